// The graph: its scale rule and axis labels, the minimum times it computes, and its pixels
// (bars, cut marks, the row being measured, title colours), then the bitmap of a window whose
// client width is not a multiple of four.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/graph_bitmap.h"
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/graph.h"
#include "spectra/resources.h"
#include "spectra/state.h"
#include "spectra/tests/test_support.h"

namespace {

// Draws the graph from the program's global state and checks single pixels of the result. A test
// sets results, sizes, passes or markers, calls draw_graph on the fixture's own canvas and reads
// colours back at positions derived from the layout constants. The bitmap tests go through the
// main window and a saved file instead, and decode the bytes themselves. As the state is global,
// the fixture resets it before each test.
constexpr Colour red = make_colour(255, 0, 0);
constexpr Colour blue = make_colour(0, 0, 255);
constexpr Colour white = make_colour(255, 255, 255);
constexpr Colour black = make_colour(0, 0, 0);
constexpr Colour cyan = make_colour(0, 255, 255);

TEST(SpectraScale, TopIsTheFirstStepNotBelowTheLargestValue) {
  struct Case {
    double largest, top;
  };
  // Zero still gets the smallest step, 0.001, and a value equal to a step keeps that step. Above
  // 1e7 there is no further step, so 2e7 and 1e300 both give 1e7.
  const Case cases[] = {{0.25, 0.3},  {7.3, 8},    {10.5, 20}, {95, 100},     {0, 0.001},
                        {0.001, 0.001}, {1e7, 1e7}, {2e7, 1e7}, {1e300, 1e7}};
  for (const Case& c : cases) EXPECT_NEAR(scale_top(c.largest), c.top, c.top * 1e-12) << c.largest;
}

TEST(SpectraScale, AxisLabelsHaveTheDecimalsOfTheirScale) {
  struct Case {
    double value, top;
    const char* label;
  };
  // The decimals follow the top of the scale and not the value: 0.001 on a scale of 0.001 is
  // written 0.0010, so that the labels of one axis line up.
  const Case cases[] = {{0.0001, 0.001, "0.0001"}, {0.0009, 0.001, "0.0009"},
                        {0.001, 0.001, "0.0010"},  {0.03, 0.3, "0.03"},
                        {0.8, 8, "0.8"},           {10, 100, "10"},
                        {0.002, 0.02, "0.002"},    {1000000, 1e7, "1000000"}};
  for (const Case& c : cases) {
    char label[32];
    format_axis_label(c.value, c.top, label, sizeof label);
    EXPECT_STREQ(label, c.label) << c.value << " of " << c.top;
  }
}

class SpectraGraph : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(portable_build);
    canvas = canvas_create(624, 422);
  }
  void TearDown() override { canvas_destroy(canvas); }
  Colour at(int x, int y) { return canvas_get_pixel(canvas, x, y); }
  // The right and bottom edges are left out, so neighbouring areas can share a limit without
  // sharing pixels.
  bool any_of(Colour colour, int left, int top, int right, int bottom) {
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x)
        if (at(x, y) == colour) return true;
    return false;
  }
  Canvas* canvas = nullptr;
};

TEST_F(SpectraGraph, MinimumTimesComeFromTheRunsSizesAndPassesOnly) {
  passes_per_size = 2;
  first_size = 1;
  last_size = 2;
  results_sp[1][0] = 0.5;
  results_sp[1][1] = 0.25;
  results_sp[1][2] = 0.01;  // beyond the passes of the run
  results_sp[0][0] = 9.0;   // outside its sizes
  // Pass 0 of this size stays at zero, which means not measured. The minimum must pass over it and
  // come from 0.75 ms per K times 4 K, which is 3 ms.
  results_dp[2][1] = 0.75;
  // The return value is the largest time per K within the run, here 0.75 from double precision.
  // The 9.0 would win if the sizes were not respected.
  EXPECT_DOUBLE_EQ(compute_min_times(), 0.75);
  EXPECT_DOUBLE_EQ(min_ms_sp[1], 0.5);  // 2 K x 0.25 ms per K
  // Zero stands for a size without a minimum, here because size 0 lies outside the run.
  EXPECT_EQ(min_ms_sp[0], 0.0);
  EXPECT_EQ(min_ms_sp[2], 0.0);
  EXPECT_DOUBLE_EQ(min_ms_dp[2], 3.0);
  graph_scale = 0.5;  // cut values count as the scale, the minimum stays uncut
  EXPECT_DOUBLE_EQ(compute_min_times(), 0.5);
  EXPECT_DOUBLE_EQ(min_ms_dp[2], 3.0);
}

TEST_F(SpectraGraph, AnEmptyGraphHasNoBarsAndTheSmallestScale) {
  draw_graph(canvas);
  EXPECT_DOUBLE_EQ(drawn_scale_top, 0.001);
  EXPECT_FALSE(any_of(red, chart_left, chart_top, chart_right, chart_bottom));
  EXPECT_FALSE(any_of(blue, chart_left, chart_top, chart_right, chart_bottom));
  EXPECT_EQ(at(chart_left, 200), black);        // the frame
  // The top line is drawn to x 132, which a line leaves out: two pixels stick out.
  EXPECT_EQ(at(chart_left - 2, chart_top), black);
  EXPECT_EQ(at(chart_left - 3, chart_top), white);
  EXPECT_EQ(at(183, 200), black);  // a grid line
}

TEST_F(SpectraGraph, BarsAreAsLongAsTheirValueOnTheScale) {
  passes_per_size = 2;
  first_size = 0;
  last_size = 0;
  results_sp[0][0] = 0.5;   // the largest: the top of the scale, the whole chart
  results_sp[0][1] = 0.21;  // 201 pixels
  results_dp[0][0] = 0.0;   // nothing drawn
  draw_graph(canvas);
  EXPECT_DOUBLE_EQ(drawn_scale_top, 0.5);
  EXPECT_EQ(at(chart_left, sp_bar_top), red);
  EXPECT_EQ(at(chart_right - 1, sp_bar_top), red);
  EXPECT_EQ(at(chart_right, sp_bar_top), black);  // the frame, never the bar
  // Each pass has its own pixel row, so the second one is looked for one row further down. 0.21 of
  // 0.5 fills 42 percent of the chart, and its 201 pixels have the offsets 0 to 200.
  EXPECT_EQ(at(chart_left + 200, sp_bar_top + 1), red);
  EXPECT_EQ(at(chart_left + 201, sp_bar_top + 1), white);
  // A zero value paints nothing, so the frame line shows through where a bar would begin.
  EXPECT_EQ(at(chart_left, dp_bar_top), black);
  EXPECT_FALSE(any_of(red, chart_right, sp_bar_top - 4, 624, sp_bar_top + 10));  // nothing cut
}

TEST_F(SpectraGraph, ValuesAboveAChosenScaleAreCutAndFlagged) {
  passes_per_size = 1;
  graph_scale = 1.0;
  results_sp[3][0] = 3.0;
  results_dp[3][0] = 0.5;
  results_dp[5][0] = 2.0;
  draw_graph(canvas);
  EXPECT_DOUBLE_EQ(drawn_scale_top, 1.0);
  // Rows of one precision are band_height apart, so the size index times band_height leads to the
  // row of that size.
  const int sp_row = sp_bar_top + band_height * 3, dp_row = dp_bar_top + band_height * 5;
  EXPECT_EQ(at(chart_right - 1, sp_row), red);
  EXPECT_EQ(at(chart_right - 1, dp_row), blue);
  // The offsets 239 and 241 stand on either side of the middle. The pixel between them is left
  // unchecked, so rounding by one pixel does not matter.
  EXPECT_EQ(at(chart_left + 239, dp_bar_top + band_height * 3), blue);  // 0.5: half way
  EXPECT_EQ(at(chart_left + 241, dp_bar_top + band_height * 3), white);
  EXPECT_TRUE(any_of(red, chart_right, sp_row - 4, 624, sp_row + 9));
  EXPECT_TRUE(any_of(blue, chart_right, dp_row - 4, 624, dp_row + 9));
  // A bar that fits the scale must have no mark to its right, even while other rows have one.
  EXPECT_FALSE(any_of(blue, chart_right, dp_bar_top + band_height * 3 - 4, 624,
                      dp_bar_top + band_height * 3 + 9));
}

TEST_F(SpectraGraph, ValuesBeyondTheLastScaleStepAreCutThere) {
  passes_per_size = 1;
  // The value is above the largest step, 1e7, so it is cut without any scale having been chosen.
  // The 5e6 below it still ends half way.
  results_sp[0][0] = 5e7;
  results_sp[1][0] = 5e6;
  draw_graph(canvas);
  EXPECT_DOUBLE_EQ(drawn_scale_top, 1e7);
  EXPECT_EQ(at(chart_right - 1, sp_bar_top), red);
  EXPECT_TRUE(any_of(red, chart_right, sp_bar_top - 4, 624, sp_bar_top + 9));
  EXPECT_EQ(at(chart_left + 239, sp_bar_top + band_height), red);
  EXPECT_EQ(at(chart_left + 241, sp_bar_top + band_height), white);
}

TEST_F(SpectraGraph, TheRowBeingMeasuredFlashes) {
  current_size = 2;
  sp_marker = 1;
  draw_graph(canvas);
  EXPECT_EQ(at(1, sp_text_top + band_height * 2 + 1), red);  // white on red
  EXPECT_EQ(at(1, sp_text_top + 1), white);
  // The same canvas is drawn on again without being cleared, so the drawing has to replace the
  // colours of the previous flash by itself.
  sp_marker = 2;
  draw_graph(canvas);
  EXPECT_EQ(at(1, sp_text_top + band_height * 2 + 1), cyan);  // red on cyan
  sp_marker = 0;
  dp_marker = 1;
  draw_graph(canvas);
  // With its marker back at zero, the single precision row must return to the plain background
  // while the double precision row flashes.
  EXPECT_EQ(at(1, sp_text_top + band_height * 2 + 1), white);
  EXPECT_EQ(at(1, dp_text_top + band_height * 2 + 1), blue);
}

TEST_F(SpectraGraph, TitleColoursOfEachBuild) {
  struct Case {
    const BuildDescription* build;
    int running, compare, a_version, b_version;
    bool red_title;
  };
  // In the portable build the title is red during a run, and in a comparison when the two versions
  // differ (1 and 3, but not 3 and 3). The version 1 build keeps it black in the same situations.
  const Case cases[] = {
      {&portable_build, 1, 0, 0, 0, true},  {&portable_build, 0, 0, 0, 0, false},
      {&portable_build, 0, 1, 3, 3, false}, {&portable_build, 0, 1, 1, 3, true},
      {&v1_build, 1, 0, 0, 0, false},       {&v1_build, 0, 1, 1, 3, false},
  };
  for (const Case& c : cases) {
    // Each case needs a fresh state, since the reset also selects the build and the case before it
    // has changed the flags.
    reset_program_state(*c.build);
    running_flag = c.running;
    compare_mode = c.compare;
    a_version = c.a_version;
    log_version_number = c.b_version;
    draw_graph(canvas);
    EXPECT_EQ(any_of(red, 215, 3, 624, 20), c.red_title)
        << c.build->program_name << " running " << c.running << " compare " << c.compare;
    // Without this check a title that was not drawn at all would pass as one that is not red.
    EXPECT_TRUE(any_of(c.red_title ? red : black, 215, 3, 624, 20));
  }
}

TEST_F(SpectraGraph, TheBitmapOfAnUnevenClientIsRoundedDownToFourPixels) {
  enter_fresh_folder("graph_bitmap");
  // The window frame takes 16 pixels of the width, which the assertion below confirms.
  ui_move_window(main_window, 0, 0, 637 + 16, 480);
  ASSERT_EQ(ui_client_width(main_window), 637);
  passes_per_size = 1;
  first_size = last_size = 0;
  results_sp[0][0] = 0.5;
  ASSERT_TRUE(save_graph_bitmap("graph.bmp"));
  const std::string b = read_text("graph.bmp");
  auto get32 = [&](size_t at) {
    // The bytes are stored lowest first. The cast to uint8_t stops a byte above 127 from being
    // sign-extended where char is signed.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
           uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
  };
  const int height = ui_client_height(main_window);
  // 118 bytes are the two headers (14 and 40) and a palette of 16 colours at 4 bytes each. 636
  // pixels at half a byte need 318 bytes, padded to 320 because bitmap rows are a multiple of four
  // bytes long.
  ASSERT_EQ(b.size(), size_t(118 + 320 * height));
  EXPECT_EQ(get32(18), 636u);
  EXPECT_EQ(get32(22), uint32_t(height));
  EXPECT_EQ(get32(34), uint32_t(320 * height));
  // The first red pixel of the bar: screen row 45, so file row height - 1 - 45; x 135 is the
  // low nibble of byte 67, x 136 the high nibble of byte 68.
  const size_t row = 118 + size_t(320) * size_t(height - 1 - sp_bar_top);
  EXPECT_EQ(uint8_t(b[row + 67]) & 15, bmp_red);
  EXPECT_EQ(uint8_t(b[row + 68]) >> 4, bmp_red);
  EXPECT_EQ(uint8_t(b[row + 66]) >> 4, bmp_white);
  EXPECT_EQ(uint8_t(b[row + 318]), 0);  // the padding bytes
  EXPECT_EQ(uint8_t(b[row + 319]), 0);
  // The main window is shared, so its usual size is put back for the tests that follow.
  ui_move_window(main_window, 0, 0, 640, 480);
}

// The buttons are child windows over the client area: the saved picture shows the background
// behind them, not a black block, nor a text drawn under them that the window hides.
TEST_F(SpectraGraph, TheSavedBitmapShowsTheBackgroundWhereTheButtonsAre) {
  enter_fresh_folder("graph_bitmap_buttons");
  ui_move_window(main_window, 0, 0, 640, 480);
  Canvas* client = ui_client_canvas(main_window);
  // The button areas are blackened on the client canvas first, so a picture merely copied from
  // there would show up as dark pixels.
  for (const ButtonRow& b : main_buttons)
    canvas_fill_rect(client, b.left, button_top, b.left + button_width, button_top + button_height,
                     black);
  ASSERT_TRUE(save_graph_bitmap("graph.bmp"));
  const std::string b = read_text("graph.bmp");
  const int width = ui_client_width(main_window) / 4 * 4, height = ui_client_height(main_window);
  // Half a byte for each pixel, rounded up to a whole byte and then to a multiple of four: a width
  // of 636 gives 318 and then 320.
  const size_t row_bytes = size_t((width + 1) / 2 + 3) / 4 * 4;
  ASSERT_EQ(b.size(), 118 + row_bytes * size_t(height));
  auto index_at = [&](int x, int y) {
    // Rows are stored from the bottom up, and an even x is in the high half of its byte.
    const uint8_t byte = uint8_t(b[118 + row_bytes * size_t(height - 1 - y) + size_t(x / 2)]);
    return x % 2 ? byte & 15 : byte >> 4;
  };
  for (const ButtonRow& button : main_buttons) {
    int dark = 0;
    for (int y = button_top; y < button_top + button_height; ++y)
      for (int x = button.left; x < button.left + button_width && x < width; ++x)
        dark += index_at(x, y) != bmp_white;
    EXPECT_EQ(dark, 0) << button.text;
  }
}

TEST_F(SpectraGraph, ASaveThatRunsOutOfRoomKeepsTheOldBitmap) {
  enter_fresh_folder("graph_bitmap_full");
  write_text("graph.bmp", "the old graph");
  // Set only after the old file has been written, so that the limit strikes during the save. The
  // bitmap is far larger than 5000 bytes, so the failure comes part of the way through.
  files_test_fail_after_bytes(5000, ENOSPC);
  EXPECT_FALSE(save_graph_bitmap("graph.bmp"));
  files_test_reset();
  EXPECT_EQ(read_text("graph.bmp"), "the old graph");
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open file");
  EXPECT_STREQ(ui_test_box(0)->caption, "graph.bmp");
  EXPECT_EQ(ui_test_box(0)->icon, icon_information);
}

}  // namespace
