// The 16-colour graph bitmap and its PNG twin: palette, colour mapping, nibble packing,
// bottom-up rows, and a save that never leaves a half-written file where a good one stood.
#include "common/graph_bitmap.h"

#include "common/shell.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/png.h"
#include "platform/sysquery.h"
#include "platform/ui.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Index: red, green, blue.
constexpr uint8_t palette[16][3] = {
    {0, 0, 0},     {0, 0, 128},   {0, 128, 0},   {0, 128, 128}, {128, 0, 0},   {128, 0, 128},
    {128, 128, 0}, {128, 128, 128}, {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
    {255, 0, 0},   {255, 0, 255}, {255, 255, 0}, {255, 255, 255},
};

// BMP fields are stored least significant byte first. Placing the bytes one by one gives that
// order on any host, and `at` needs no alignment.
void put16(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}

void say(const BitmapSave& how, const char* text) {
  char caption[512];
  printable_copy(caption, sizeof caption, how.file_name);  // a name from the command line
  if (how.quiet) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return;
  }
  ui_message_box(nullptr, text, caption, icon_information, buttons_ok);
}

// `pieces` holds the lengths of consecutive runs in `bytes`, each passed to its own file_write. A
// short write counts as a failure, and nothing after it is attempted.
bool write_pieces(FileHandle* file, const uint8_t* bytes, const size_t* pieces, int count) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    uint32_t done = 0;
    if (!file_write(file, bytes + at, uint32_t(pieces[i]), &done) || done != pieces[i]) return false;
    at += pieces[i];
  }
  return true;
}

// Writes the pieces under a temporary name beside the target, then renames it into place. The
// target is where a symbolic link points (the link stays a link), and one that is not a regular
// file (a device such as /dev/full) is written as it is: renaming over it would replace the
// device node, which a save run as root must never do.
bool write_whole_file(const char* name, const uint8_t* bytes, const size_t* pieces, int count) {
  char target[4096];
  if (!file_save_target(name, target, sizeof target)) return false;
  if (file_is_special(target)) {
    FileHandle device;
    if (!file_open_special_for_writing(&device, target)) return false;
    bool ok = write_pieces(&device, bytes, pieces, count);
    // The close stands first so that the device is closed even when a write failed; either failure
    // makes the result false.
    return file_close(&device) && ok;
  }
  char temporary[4200];
  // Built on the resolved target, the temporary name is in the same folder, so the rename stays
  // within one file system. The process id keeps two processes saving the same name from sharing
  // one temporary file.
  int length = snprintf(temporary, sizeof temporary, "%s.tmp%d", target, int(sys_process_id()));
  if (length < 0 || size_t(length) >= sizeof temporary) return false;
  FileHandle file;
  if (!file_create(&file, temporary, 0)) return false;
  bool ok = write_pieces(&file, bytes, pieces, count);
  // A close can report a write error held back until then, so it has to succeed before the rename
  // replaces the old file.
  if (!file_close(&file)) ok = false;
  if (ok && !file_rename(temporary, target)) ok = false;
  if (!ok) file_delete(temporary);
  return ok;
}

bool is_png_name(const char* name) {
  const size_t length = strlen(name);
  // The length test keeps the pointer from landing before the start of a short name. "plot.PNG"
  // matches, and so does ".png" by itself.
  return length >= 4 && crt_strnicmp(name + length - 4, ".png", 4) == 0;
}

}  // namespace

uint8_t bmp_colour_index(Colour colour) {
  if (colour == make_colour(255, 0, 0)) return bmp_red;
  if (colour == make_colour(0, 0, 255)) return bmp_blue;
  if (colour == make_colour(255, 255, 255)) return bmp_white;
  return bmp_black;
}

Colour bmp_palette_colour(uint8_t index) {
  const uint8_t* c = palette[index & 15];
  return make_colour(c[0], c[1], c[2]);
}

// Width 5 needs (5 + 1) / 2 = 3 bytes, which becomes (3 + 3) / 4 * 4 = 4; width 12 needs 6 bytes
// and gets 8.
int bmp_row_bytes(int width) { return ((width + 1) / 2 + 3) / 4 * 4; }

size_t bmp_file_bytes(int width, int height) {
  // Both factors are widened first, so the product is not computed in int. A 12 × 10 image takes
  // 118 + 8 × 10 = 198 bytes.
  return bmp_headers_size + size_t(bmp_row_bytes(width)) * size_t(height);
}

void bmp_encode(const Canvas* canvas, int width, int height, uint8_t* out) {
  const int row = bmp_row_bytes(width);
  const uint32_t image = uint32_t(row) * uint32_t(height);
  // These zeros are part of the format: they fill the fields not set below, such as compression
  // (0, none) and colours used (0, all 16), the fourth byte of each palette entry and the padding
  // at row ends.
  memset(out, 0, bmp_file_bytes(width, height));
  out[0] = 'B';
  out[1] = 'M';
  put32(out + 2, bmp_headers_size + image);
  put32(out + 10, bmp_headers_size);
  put32(out + 14, 40);
  put32(out + 18, uint32_t(width));
  put32(out + 22, uint32_t(height));  // positive: rows bottom-up
  put16(out + 26, 1);
  put16(out + 28, 4);
  put32(out + 34, image);
  for (int i = 0; i < 16; ++i) {
    uint8_t* entry = out + 54 + 4 * i;
    entry[0] = palette[i][2];
    entry[1] = palette[i][1];
    entry[2] = palette[i][0];
  }
  uint8_t* pixels = out + bmp_headers_size;
  for (int y = 0; y < height; ++y) {
    uint8_t* line = pixels + size_t(y) * size_t(row);
    // With height 100, file row 0 takes screen row 99 and file row 99 takes screen row 0.
    const int screen_y = height - 1 - y;
    for (int x = 0; x < width; x += 2) {
      uint8_t left = bmp_colour_index(canvas_get_pixel(canvas, x, screen_y));
      uint8_t right = x + 1 < width ? bmp_colour_index(canvas_get_pixel(canvas, x + 1, screen_y)) : 0;
      // The left pixel goes in the high half: red beside white gives 12 << 4 | 15 = 0xCF. With an
      // odd width the last low half is 0.
      line[x / 2] = uint8_t(left << 4 | right);
    }
  }
}

bool png_of_canvas(const Canvas* canvas, int width, int height, uint8_t** out, size_t* size) {
  *out = nullptr;
  *size = 0;
  uint8_t* indices = static_cast<uint8_t*>(malloc(size_t(width) * size_t(height)));
  if (!indices) return false;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      indices[size_t(y) * size_t(width) + size_t(x)] = bmp_colour_index(canvas_get_pixel(canvas, x, y));
  Colour table[16];
  for (int i = 0; i < 16; ++i) table[i] = bmp_palette_colour(uint8_t(i));
  const bool ok = png_encode_indexed(indices, width, height, table, 16, out, size);
  free(indices);
  return ok;
}

bool save_canvas_image(const Canvas* canvas, int graph_width, int height, const BitmapSave& how) {
  // 643 becomes 640, while 0 to 3 become 0 and are refused below with the open failure text.
  const int width = graph_width / 4 * 4;
  if (width <= 0 || height <= 0) {
    say(how, how.open_failure_text);
    return false;
  }
  uint8_t* bytes = nullptr;
  size_t size = 0;
  bool ok;
  if (is_png_name(how.file_name)) {
    if (!png_of_canvas(canvas, width, height, &bytes, &size)) {
      say(how, "Cannot allocate memory");
      return false;
    }
    ok = write_whole_file(how.file_name, bytes, &size, 1);
  } else {
    size = bmp_file_bytes(width, height);
    bytes = static_cast<uint8_t*>(malloc(size));
    if (!bytes) {
      say(how, "Cannot allocate memory");
      return false;
    }
    bmp_encode(canvas, width, height, bytes);
    // Three writes as the original does: file header, information header and palette, pixels.
    const size_t pieces[3] = {14, bmp_headers_size - 14, size - bmp_headers_size};
    ok = write_whole_file(how.file_name, bytes, pieces, 3);
  }
  free(bytes);
  if (!ok) say(how, how.open_failure_text);
  return ok;
}

bool save_graph_image(Window* window, int graph_width, int height, const BitmapSave& how) {
  Canvas* client = ui_client_canvas(window);
  if (!client) {
    say(how, how.open_failure_text);
    return false;
  }
  if (!how.copy_first) return save_canvas_image(client, graph_width, height, how);
  // The update has to come before the copy, which takes whatever the client area holds at that
  // moment.
  ui_update(window);
  const int width = graph_width / 4 * 4;
  // A size of zero or less still gets a canvas at least 1 × 1, which leaves it to
  // save_canvas_image to refuse the size and report it.
  Canvas* copy = canvas_create(width > 0 ? width : 1, height > 0 ? height : 1);
  if (!copy) {
    say(how, "Cannot allocate memory");
    return false;
  }
  canvas_copy(copy, 0, 0, width, height, client, 0, 0);
  bool ok = save_canvas_image(copy, graph_width, height, how);
  canvas_destroy(copy);
  return ok;
}
