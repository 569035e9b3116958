// The graph bitmap: header fields, row padding, nibble order, bottom-up rows, colour mapping,
// and a save that never damages the file it replaces.
#include "common/graph_bitmap.h"

#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/testing/batch_run.h"
#include "platform/png.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Draws on small canvases, encodes or saves them and compares the bytes with the BMP layout: 118
// bytes of headers and palette, then rows with two pixels to a byte. Multi-byte fields are put
// together from single bytes, lowest first, so the host's byte order does not matter. The first
// tests call the encoder directly; later ones go through save_canvas_image and use the encoder's
// output as their reference, so an encoder failure is best looked for in the first group. The
// saving tests share planned file failures and recorded message boxes, which the fixture resets.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}
uint32_t get16(const std::vector<uint8_t>& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }

// The width may be smaller than the canvas's: the columns to the right are then left out, which is
// how the save tests build their expected bytes.
std::vector<uint8_t> encode(const Canvas* canvas, int width, int height) {
  std::vector<uint8_t> bytes(bmp_file_bytes(width, height));
  bmp_encode(canvas, width, height, bytes.data());
  return bytes;
}


TEST(GraphBitmap, HeaderFieldsForTheUsualAndAnUnevenWidth) {
  struct Case {
    int width, height, row;
  };
  // A row takes half a byte a pixel, rounded up to a multiple of 4: 632 pixels give 316 bytes as
  // they are, 636 give 318 and so 320, and 4 give 2 and so 4.
  const Case cases[] = {{632, 437, 316}, {636, 437, 320}, {4, 1, 4}};
  for (const Case& c : cases) {
    Canvas* canvas = canvas_create(c.width, c.height);
    std::vector<uint8_t> b = encode(canvas, c.width, c.height);
    const uint32_t image = uint32_t(c.row * c.height);
    EXPECT_EQ(bmp_row_bytes(c.width), c.row);
    // 118 is the 14-byte file header, the 40-byte info header and 16 palette entries of 4 bytes.
    EXPECT_EQ(b.size(), 118 + image);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(get32(b, 2), 118 + image);
    EXPECT_EQ(get32(b, 6), 0u);
    EXPECT_EQ(get32(b, 10), 118u);
    EXPECT_EQ(get32(b, 14), 40u);
    EXPECT_EQ(get32(b, 18), uint32_t(c.width));
    EXPECT_EQ(get32(b, 22), uint32_t(c.height));
    EXPECT_EQ(get16(b, 26), 1u);
    EXPECT_EQ(get16(b, 28), 4u);
    EXPECT_EQ(get32(b, 30), 0u);
    EXPECT_EQ(get32(b, 34), image);
    // Resolution and colour counts; a count of 0 means the full 16 colours at 4 bits a pixel.
    for (size_t at = 38; at < 54; at += 4) EXPECT_EQ(get32(b, at), 0u);
    // Palette entries are blue, green, red, 0: index 12 is red, 9 blue.
    EXPECT_EQ(get32(b, 54 + 4 * 12), 0x00FF0000u);
    EXPECT_EQ(get32(b, 54 + 4 * 9), 0x000000FFu);
    // The palette has this light grey, yet no pixel is mapped to it: the colour test below expects
    // 192,192,192 to become index 0.
    EXPECT_EQ(get32(b, 54 + 4 * 8), 0x00C0C0C0u);
    canvas_destroy(canvas);
  }
}

TEST(GraphBitmap, LeftPixelInTheHighNibbleBottomRowFirstPaddingZero) {
  // 636 pixels fill 318 of a row's 320 bytes, which leaves two padding bytes to check.
  Canvas* canvas = canvas_create(636, 3);
  canvas_set_pixel(canvas, 0, 2, make_colour(255, 0, 0));  // bottom row, leftmost
  canvas_set_pixel(canvas, 1, 2, make_colour(0, 0, 255));
  canvas_set_pixel(canvas, 635, 0, make_colour(0, 0, 0));  // top row, rightmost
  std::vector<uint8_t> b = encode(canvas, 636, 3);
  const size_t row = 320;
  EXPECT_EQ(b[118], 0xC9);          // file row 0 is the bottom: red then blue
  // Pixels nobody set come out as index 15, so this also relies on a new canvas being white.
  EXPECT_EQ(b[118 + 1], 0xFF);      // white, white
  EXPECT_EQ(b[118 + 317], 0xFF);    // the last data byte of the bottom row
  EXPECT_EQ(b[118 + 318], 0x00);    // two padding bytes
  EXPECT_EQ(b[118 + 319], 0x00);
  // Canvas row 0 is file row 2. Pixel 635 is odd, so it sits in the low nibble of byte 635 / 2 =
  // 317.
  EXPECT_EQ(b[118 + 2 * row + 317], 0xF0);  // top row: white, then the black pixel
  canvas_destroy(canvas);
}

TEST(GraphBitmap, OnlyPureRedBlueAndWhiteKeepTheirColour) {
  struct Case {
    Colour colour;
    uint8_t index;
  };
  // The match is exact, with no nearest colour: red 254 is already black, and so is an invalid
  // colour.
  const Case cases[] = {
      {make_colour(255, 0, 0), 12},   {make_colour(254, 0, 0), 0},   {make_colour(0, 0, 255), 9},
      {make_colour(255, 255, 255), 15}, {make_colour(192, 192, 192), 0}, {make_colour(0, 0, 0), 0},
      {make_colour(0, 255, 0), 0},    {colour_invalid, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(bmp_colour_index(c.colour), c.index) << std::hex << c.colour;
  for (uint8_t i : {bmp_black, bmp_blue, bmp_red, bmp_white})
    EXPECT_EQ(bmp_colour_index(bmp_palette_colour(i)), i);
}

// Resets the planned file failures on both sides of a test, so one that ends early cannot make a
// later test's files fail. Boxes are cleared beforehand, so the counts start from 0.
struct GraphBitmapSave : ::testing::Test {
  void SetUp() override {
    files_test_reset();
    ui_test_clear_boxes();
  }
  void TearDown() override { files_test_reset(); }
};

TEST_F(GraphBitmapSave, WritesTheFileAndRoundsTheWidthDownToFour) {
  const char* name = "graph_bitmap_save.bmp";
  Canvas* canvas = canvas_create(639, 10);
  BitmapSave how = {name, "Cannot open file", false, false};
  ASSERT_TRUE(save_canvas_image(canvas, 639, 10, how));
  std::string bytes = file_text(name);
  // 639 rounds down to 636, so the last three columns are missing from the file.
  std::vector<uint8_t> expected = encode(canvas, 636, 10);
  EXPECT_EQ(bytes, std::string(expected.begin(), expected.end()));
  EXPECT_EQ(ui_test_box_count(), 0);
  canvas_destroy(canvas);
  remove(name);
}

TEST_F(GraphBitmapSave, AFailedWriteLeavesTheOldFileAndNoTemporaryOne) {
  const char* name = "graph_bitmap_keep.bmp";
  FILE* old = fopen(name, "wb");
  fputs("the good old graph", old);
  fclose(old);
  Canvas* canvas = canvas_create(640, 480);
  BitmapSave how = {name, "Cannot open bmp file", false, false};
  // The first pass fails the write at once; the second lets the headers and 1000 pixel bytes
  // through, so a partly written file has to be cleaned up.
  for (int failing_write : {0, 2}) {
    // Drops the failure and the box of the pass before, or the count of one box below would not
    // hold.
    files_test_reset();
    ui_test_clear_boxes();
    if (failing_write == 0)
      files_test_fail(op_write, ENOSPC);
    else
      files_test_fail_after_bytes(118 + 1000, ENOSPC);  // the pixels run out of room
    EXPECT_FALSE(save_canvas_image(canvas, 640, 480, how));
    EXPECT_EQ(file_text(name), "the good old graph");
    ASSERT_EQ(ui_test_box_count(), 1);
    EXPECT_STREQ(ui_test_box(0)->text, "Cannot open bmp file");
    EXPECT_STREQ(ui_test_box(0)->caption, name);
    EXPECT_EQ(ui_test_box(0)->icon, icon_information);
  }
  files_test_reset();
  files_test_fail(op_open, EACCES);
  EXPECT_FALSE(save_canvas_image(canvas, 640, 480, how));
  EXPECT_EQ(file_text(name), "the good old graph");
  // Nothing but the old file is left in the folder.
  char temporary[256];
  // Spells out the name a temporary file would have; it must follow the saver's naming, or the
  // check below would pass without proving anything.
  snprintf(temporary, sizeof temporary, "%s.tmp%d", name, int(getpid()));
  EXPECT_NE(access(temporary, F_OK), 0);
  canvas_destroy(canvas);
  remove(name);
}

// The PNG export is the bitmap export's pixels: the same four colours at the same places.
TEST_F(GraphBitmapSave, APngNameSavesThePixelsOfTheBitmapAfterItsColourMapping) {
  Canvas* canvas = canvas_create(637, 9);
  canvas_set_pixel(canvas, 0, 0, make_colour(255, 0, 0));
  canvas_set_pixel(canvas, 635, 8, make_colour(0, 0, 255));
  canvas_set_pixel(canvas, 3, 4, make_colour(200, 200, 200));  // a grey: black in both
  canvas_set_pixel(canvas, 636, 0, make_colour(255, 0, 0));    // past the rounded width
  // The ending in capitals also checks that the format is chosen whatever the case of the letters.
  BitmapSave how = {"graph_bitmap_twin.PNG", "Cannot open file", false, false};
  ASSERT_TRUE(save_canvas_image(canvas, 637, 9, how));
  const std::string png = file_text(how.file_name);
  int width = 0, height = 0;
  Colour* colours = nullptr;
  ASSERT_TRUE(png_decode_colours(reinterpret_cast<const uint8_t*>(png.data()), png.size(), &width, &height, &colours));
  EXPECT_EQ(width, 636);
  EXPECT_EQ(height, 9);
  std::vector<uint8_t> bmp = encode(canvas, 636, 9);
  const int row = bmp_row_bytes(636);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 636; ++x) {
      // Bitmap rows run bottom-up and the decoded PNG's top-down, hence 8 - y. The blue pixel at
      // 635,8 is in file row 0, byte 118 + 317, and being odd in the low nibble.
      const uint8_t byte = bmp[118 + size_t(8 - y) * size_t(row) + size_t(x / 2)];
      const uint8_t index = x % 2 ? byte & 15 : byte >> 4;
      // Stops at the first wrong pixel instead of reporting up to 5724 of them.
      ASSERT_EQ(colours[y * width + x], bmp_palette_colour(index)) << x << "," << y;
    }
  EXPECT_EQ(colours[0], make_colour(255, 0, 0));
  EXPECT_EQ(colours[4 * width + 3], make_colour(0, 0, 0));
  free(colours);
  canvas_destroy(canvas);
  remove(how.file_name);
}

// A save never replaces what it must not: a device stays a device (a save as root to /dev/full
// fails, it does not put a file there), and a symbolic link stays a link to the saved file.
TEST_F(GraphBitmapSave, ADeviceIsWrittenInPlaceAndALinkKeepsPointingAtTheSave) {
  Canvas* canvas = canvas_create(64, 8);
  // Left out where the device is missing or not writable. Opening it works but writing fails for
  // lack of space, so the save fails without a planned failure.
  if (access("/dev/full", W_OK) == 0) {
    BitmapSave full = {"/dev/full", "Cannot open bmp file", false, false};
    EXPECT_FALSE(save_canvas_image(canvas, 64, 8, full));
    struct stat info;
    ASSERT_EQ(stat("/dev/full", &info), 0);
    EXPECT_TRUE(S_ISCHR(info.st_mode));
    ASSERT_EQ(ui_test_box_count(), 1);
    EXPECT_STREQ(ui_test_box(0)->text, "Cannot open bmp file");
  }
  // Removes leftovers first, as symlink fails on an existing name. The target does not exist yet,
  // so the save has to create it through the link.
  remove("graph_bitmap_target.bmp");
  remove("graph_bitmap_link.bmp");
  ASSERT_EQ(symlink("graph_bitmap_target.bmp", "graph_bitmap_link.bmp"), 0);
  BitmapSave through = {"graph_bitmap_link.bmp", "Cannot open bmp file", false, false};
  ASSERT_TRUE(save_canvas_image(canvas, 64, 8, through));
  struct stat info;
  // lstat looks at the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat("graph_bitmap_link.bmp", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode));
  EXPECT_EQ(file_text("graph_bitmap_target.bmp").size(), bmp_file_bytes(64, 8));
  remove("graph_bitmap_target.bmp");
  remove("graph_bitmap_link.bmp");
  canvas_destroy(canvas);
}

// A pipe nobody reads is refused at once, never waited on, and stays a pipe.
TEST_F(GraphBitmapSave, APipeWithoutAReaderIsRefusedAndStaysAPipe) {
  const char* name = "graph_bitmap_pipe.bmp";
  remove(name);
  ASSERT_EQ(mkfifo(name, 0600), 0);
  Canvas* canvas = canvas_create(64, 8);
  BitmapSave how = {name, "Cannot open file", false, false};
  // A plain blocking open for writing would wait here for a reader and hang the test.
  EXPECT_FALSE(save_canvas_image(canvas, 64, 8, how));
  struct stat info;
  ASSERT_EQ(stat(name, &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open file");
  canvas_destroy(canvas);
  remove(name);
}

TEST_F(GraphBitmapSave, TheCaptionShowsControlBytesAsQuestionMarks) {
  Canvas* canvas = canvas_create(64, 8);
  // The folder does not exist, so the save fails and shows a box. The escape byte 0x1b becomes one
  // question mark, while the printable "[2J" after it stays.
  BitmapSave how = {"no/such/folder/\x1b[2J.bmp", "Cannot open file", false, false};
  EXPECT_FALSE(save_canvas_image(canvas, 64, 8, how));
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->caption, "no/such/folder/?[2J.bmp");
  canvas_destroy(canvas);
}

}  // namespace
