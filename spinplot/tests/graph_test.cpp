// The graph: its scale rules, bars that grow with a run, the three kinds, one known result set
// against a stored bitmap pixel for pixel (bars, grid, frames), and every text inside the
// client area.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/graph_bitmap.h"
#include "platform/canvas.h"
#include "platform/ui.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/screen.h"
#include "spinplot/tests/test_support.h"

namespace {

// Paints the graph on an off-screen canvas and checks it by pixel colour, against a stored bitmap
// and by the ink of its texts. Drawn paints in its constructor from global state, so a test must
// set the results, graph kind or notes before it builds one. The checks rely on a fixed layout:
// write bars start at x 94 and read bars at 111, with 35 pixels from one block size to the next,
// and the throughput chart stands above the CPU chart. The scale tests call the rounding rules
// directly.
constexpr Colour white = make_colour(255, 255, 255), red = make_colour(255, 0, 0),
                 blue = make_colour(0, 0, 255);

// Owns its canvas and frees it in the destructor, so hand it on by reference; a copy would destroy
// the same canvas twice. The two row counts say how many block sizes have write and read bars, and
// 11 shows them all.
struct Drawn {
  Canvas* canvas;
  int width, height;
  Drawn(int write_rows = 11, int read_rows = 11) {
    width = ui_client_width(main_window);
    height = ui_client_height(main_window);
    canvas = canvas_create(width, height);
    draw_graph(canvas, width, height, write_rows, read_rows);
  }
  ~Drawn() { canvas_destroy(canvas); }
  Colour at(int x, int y) const { return canvas_get_pixel(canvas, x, y); }
  // Whether any pixel of the column between the two rows has the colour.
  bool column_has(int x, int top, int bottom, Colour colour) const {
    for (int y = top; y < bottom; ++y)
      if (at(x, y) == colour) return true;
    return false;
  }
};

TEST(SpinplotGraphScales, UpperTopRoundsUpToItsDecade) {
  // The step is the power of ten of the value's first digit: 37 goes up by tens to 40, 101 by
  // hundreds to 200. An exact multiple such as 100 stays as it is.
  const int cases[][2] = {{10, 10}, {37, 40}, {61, 70}, {100, 100}, {101, 200},
                          {250, 300}, {1001, 2000}, {999999, 1000000}};
  for (const auto& c : cases) EXPECT_EQ(upper_scale_top(c[0]), c[1]) << c[0];
}

TEST(SpinplotGraphScales, LowerTopIsATensMultipleUpTo50ElseAHundred) {
  // Past 50 the tens steps end, so 51 goes straight to 100 and not to 60.
  const int cases[][2] = {{10, 10}, {37, 40}, {50, 50}, {51, 100}, {63, 100}};
  for (const auto& c : cases) EXPECT_EQ(lower_scale_top(c[0]), c[1]) << c[0];
}

class SpinplotGraph : public SpinplotTest {};

TEST_F(SpinplotGraph, ScalesFollowTheLargestRoundedValues) {
  PlotArrays plot = {};
  plot.write_mb[3][0] = 55.4;
  plot.read_mb[4][1] = 61.2;
  plot.write_cpu[0][0] = 37;
  // With two files only columns 0 and 1 count. The larger rate, 61.2, gives a top of 70, and the
  // CPU value 37 gives 40.
  GraphScales s = graph_scales(plot, 2);
  EXPECT_EQ(s.upper_top, 70);
  EXPECT_EQ(s.upper_width, 2);
  EXPECT_EQ(s.lower_top, 40);
  EXPECT_EQ(s.lower_width, 2);
  plot.read_mb[4][1] = 123.4;
  plot.read_cpu[2][1] = 63;
  s = graph_scales(plot, 2);
  EXPECT_EQ(s.upper_top, 200);
  EXPECT_EQ(s.upper_width, 3);
  EXPECT_EQ(s.lower_top, 100);
  EXPECT_EQ(s.lower_width, 3);
  // A file column past the number of files does not count.
  plot.write_mb[0][5] = 5000;
  // The 5000 sits in column 5, outside the two files, so the top still comes from 123.4.
  EXPECT_EQ(graph_scales(plot, 2).upper_top, 200);
}

TEST_F(SpinplotGraph, BarsUseRealDivisionOnEveryScale) {
  EXPECT_EQ(bar_height(150, 300, 210), 105);  // integer 210 / 300 would draw nothing
  // 61.2 / 70 × 210 is 183.6, and the fraction is cut off, not rounded.
  EXPECT_EQ(bar_height(61.2, 70, 210), 183);
  EXPECT_EQ(bar_height(0, 70, 210), 0);
  EXPECT_EQ(bar_height(50, 100, 130), 65);
}

TEST_F(SpinplotGraph, DuringTheWritePhaseOfBlockThreeOnlyItsRedBarsAreNew) {
  fill_known_results();
  // Four write rows and three read rows are the state after block size 3 was written but before it
  // was read.
  const Drawn graph(4, 3);
  for (int i = 0; i < 11; ++i) {
    // Row 3 has its red bar at x 94 + 105 = 199, while its blue place at 216 must still be empty.
    // Rows 21 to 229 belong to the upper chart, 247 to 375 to the CPU chart.
    EXPECT_EQ(graph.column_has(94 + 35 * i, 21, 230, red), i <= 3) << "red row " << i;
    EXPECT_EQ(graph.column_has(111 + 35 * i, 21, 230, blue), i <= 2) << "blue row " << i;
    EXPECT_EQ(graph.column_has(94 + 35 * i, 247, 376, red), i <= 3) << "red CPU row " << i;
  }
  // One bar per file, side by side; a sixth file column stays empty.
  for (int f = 0; f < 5; ++f) EXPECT_TRUE(graph.column_has(94 + f, 21, 230, red)) << f;
  EXPECT_FALSE(graph.column_has(94 + 5, 21, 230, red));
}

TEST_F(SpinplotGraph, DmaAndRandomGraphsHaveOneBlueBarPerSize) {
  fill_known_results();
  graph_kind = graph_dma;
  {
    const Drawn graph;
    for (int i = 0; i < 11; ++i) {
      EXPECT_TRUE(graph.column_has(111 + 35 * i, 21, 230, blue)) << i;
      // These kinds have one value per size, so the bar is a single column and the next one, where
      // a second file's bar would stand, stays free of blue.
      EXPECT_FALSE(graph.column_has(112 + 35 * i, 21, 230, blue)) << i;
      EXPECT_FALSE(graph.column_has(94 + 35 * i, 21, 230, red)) << i;
    }
  }
  graph_kind = graph_random;
  const Drawn graph;
  // The known results hold random times for the first four sizes only.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(graph.column_has(111 + 35 * i, 21, 230, blue), i < 4) << i;
}

TEST_F(SpinplotGraph, AllZeroResultsShowBothFramesAndScalesOfTen) {
  const Drawn graph;
  // The left and right edges of both frames; y 100 samples the upper chart and y 300 the lower.
  for (int x : {90, 480}) {
    EXPECT_NE(graph.at(x, 100), white) << x;
    EXPECT_NE(graph.at(x, 300), white) << x;
  }
  for (int y : {209, 41, 363, 259}) EXPECT_NE(graph.at(200, y), white) << y;
  for (int x = 91; x < 479; ++x) {
    EXPECT_FALSE(graph.column_has(x, 21, 230, red) || graph.column_has(x, 21, 230, blue)) << x;
  }
}

// The stored bitmap of the known result set, as palette indexes by pixel.
struct Fixture {
  std::vector<uint8_t> bytes;
  int width = 0, height = 0;
  explicit Fixture(const std::string& path) {
    const std::string text = read_text(path);
    bytes.assign(text.begin(), text.end());
    // A missing or short file leaves both sizes at 0, so the size assertions stop the test before
    // index() can read outside the bytes.
    if (bytes.size() < bmp_headers_size) return;
    width = int(bytes[18] | bytes[19] << 8);
    height = int(bytes[22] | bytes[23] << 8);
  }
  int index(int x, int y) const {
    // Rows are stored bottom up, so y 0 is the last row in the file.
    const size_t row = size_t(bmp_row_bytes(width)) * size_t(height - 1 - y);
    const uint8_t b = bytes[bmp_headers_size + row + size_t(x / 2)];
    // Each byte holds two pixels with the left one in the high half: x 5 is the low half of byte
    // 2.
    return x % 2 ? b & 15 : b >> 4;
  }
};

// Where the glyphs are (fonts come from the platform): the title band, the labels and axis
// titles left of the charts, the x-axis labels, the legend and panel, the bottom lines.
bool in_text_area(int x, int y) {
  // What remains to compare is x 87 to 480 in rows 20 to 230 and 246 to 377.
  return y < 20 || x < 87 || (y > 230 && y < 246 && x < 481) || x > 480 || y >= 378;
}

TEST_F(SpinplotGraph, KnownResultsMatchTheStoredBitmapOutsideTheTexts) {
  fill_known_results();
  const Drawn graph;
  const Fixture fixture(std::string(SPINPLOT_FIXTURES) + "/known_graph.bmp");
  // The stored width is the client width cut to a multiple of 4, so up to three columns at the
  // right are not compared.
  ASSERT_EQ(fixture.width, graph.width / 4 * 4);
  ASSERT_EQ(fixture.height, graph.height);
  int differences = 0;
  for (int y = 0; y < fixture.height; ++y)
    for (int x = 0; x < fixture.width; ++x) {
      if (in_text_area(x, y)) continue;
      // The count rises only on a mismatch, and only the first nine pixels are listed, so a
      // shifted graph does not flood the output.
      if (bmp_colour_index(graph.at(x, y)) != fixture.index(x, y) && ++differences < 10)
        ADD_FAILURE() << "pixel " << x << ", " << y;
    }
  EXPECT_EQ(differences, 0);
}

struct TextItem {
  int x;
  int row;  // the y of a panel line is row × text height + 20; -1: y as given
  int y;
  const char* text;
  bool serif;  // the title font; the others are the 8-point fixed font
};

TEST_F(SpinplotGraph, EveryTextIsDrawnInsideTheClientArea) {
  fill_known_results();
  set_note(run_variables.note_1, note_1_size, "NVMe SSD");
  cache_record = {cache_direct, 0, false};
  const Drawn graph;
  // Used for measuring only, so its size does not matter; the fonts set on it must match those of
  // the graph.
  Canvas* probe = canvas_create(10, 10);
  const TextItem items[] = {
      {90, -1, 1, "Keldane's Disk Write and Read Benchmark Spinplot 64 Bit  1.3B", true},
      {500, -1, 2, "DMA  220.0 MB/sec", true},
      {500, -1, 17, "Rand 0.25 - 8.5 ms", true},
      {490, -1, 231, "KB blocks", false},
      {555, -1, 255, "Read", false},
      {500, 1, 0, "Disk Type/Notes:", false},
      {500, 2, 0, "NVMe SSD", false},
      {498, 7, 0, "Files        5", false},
      {498, 10, 0, "Max Block 1024 KB", false},
      {498, 12, 0, "Minimum RAM Data", false},
      {498, 13, 0, "Measure CPU Ut", false},
      {498, 14, 0, "O_DIRECT, No Cache", false},
      {20, -1, 380, "  Linux  Version 6.1, build 0, Debian GNU/Linux 12 (bookworm) Mon Mar  4 10:21:00 2024", false},
  };
  for (const TextItem& item : items) {
    if (item.serif)
      canvas_set_font(probe, "Times New Roman", font_height_for_points(10));
    else
      canvas_set_font(probe, "Courier New", font_height_for_points(8));
    const int h = canvas_text_metrics(probe).height;
    // Panel lines follow the measured font height: with a height of 14, row 7 starts at 7 × 14 +
    // 20 = 118.
    const int y = item.row >= 0 ? item.row * h + 20 : item.y;
    const int right = item.x + canvas_text_width(probe, item.text);
    EXPECT_LE(right, graph.width / 4 * 4) << item.text;
    EXPECT_LE(y + h, graph.height) << item.text;
    bool inked = false;
    // Looks through the box the text should fill and stops at the first pixel that is not white.
    for (int yy = y; yy < y + h && !inked; ++yy)
      for (int x = item.x; x < right && !inked; ++x) inked = graph.at(x, yy) != white;
    EXPECT_TRUE(inked) << item.text;
  }
  // The third bottom line ends above the client's bottom edge.
  canvas_set_font(probe, "Courier New", font_height_for_points(8));
  EXPECT_LE(380 + 3 * canvas_text_metrics(probe).height, graph.height);
  canvas_destroy(probe);
}

TEST_F(SpinplotGraph, RunningNoticeAndLoadedVersionChangeTheTitle) {
  Canvas* probe = canvas_create(10, 10);
  canvas_set_font(probe, "Times New Roman", font_height_for_points(10));
  // The trailing spaces are measured too and leave a little slack for the ink limits below.
  const int title = canvas_text_width(probe, "Keldane's Disk Write and Read Benchmark Spinplot 64 Bit  1.3B   ");
  const int loaded = canvas_text_width(probe, "Keldane's Disk Write and Read Benchmark Version 1.2A   ");
  canvas_destroy(probe);
  // Finds the rightmost inked column of the title band. The search ends before x 500, where the
  // DMA and random labels begin.
  auto ink_right = [](const Drawn& g) {
    int right = 0;
    for (int y = 1; y < 16; ++y)
      for (int x = 90; x < 500; ++x)
        if (g.at(x, y) != white && x > right) right = x;
    return right;
  };
  {
    const Drawn graph;
    EXPECT_LE(ink_right(graph), 90 + title);
  }
  graph_loaded = true;
  snprintf(loaded_version, sizeof loaded_version, "Version 1.2A");
  {
    const Drawn graph;
    EXPECT_LE(ink_right(graph), 90 + loaded);
    // The lower bound makes sure that the title is really there at nearly its full length, since
    // an empty band would pass the upper bound alone.
    EXPECT_GT(ink_right(graph), 90 + loaded - 60);
  }
  run_in_progress = true;
  const Drawn graph;
  EXPECT_GT(ink_right(graph), 90 + title);  // the running notice is the longer text
  // The flag is global, so it is cleared here; the check above is an EXPECT, which lets this line
  // run even when it fails.
  run_in_progress = false;
}

TEST_F(SpinplotGraph, DmaLabelsShowOnceThereAreDmaResults) {
  // Rows 2 to 31 from x 500 cover both label lines, which start at y 2 and y 17.
  auto blue_in_label = [](const Drawn& g) {
    for (int y = 2; y < 32; ++y)
      for (int x = 500; x < g.width; ++x)
        if (g.at(x, y) == blue) return true;
    return false;
  };
  {
    const Drawn graph;
    EXPECT_FALSE(blue_in_label(graph));
  }
  fill_known_results();
  graph_kind = graph_random;
  const Drawn graph;
  EXPECT_TRUE(blue_in_label(graph));
}

}  // namespace
