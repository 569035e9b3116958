// The graph renderer. Every text is drawn opaque in its own background colour and keeps its
// trailing spaces, so a shorter text wipes a longer one drawn there before.
#include "spectra/graph.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "common/graph_bitmap.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/log_entry.h"
#include "spectra/resources.h"
#include "spectra/state.h"

// Paints the whole benchmark picture afresh on each call, from global state that the run, reload
// and comparison code fills in. draw_graph first has compute_min_times refresh the minimum tables
// and report the largest value, which scale_top rounds up to the axis top shared by the labels and
// bars. The painters then run in layers: white background, title, headings, frame, table, axis,
// bars and system lines. Window redraws and the saved bitmap both go through this path, so they
// show the same picture.
double drawn_scale_top = 0.0;

namespace {

constexpr Colour black = make_colour(0, 0, 0);
constexpr Colour white = make_colour(255, 255, 255);
constexpr Colour red = make_colour(255, 0, 0);
constexpr Colour blue = make_colour(0, 0, 255);
constexpr Colour cyan = make_colour(0, 255, 255);

// Each step is ten times the one before, so the tenth multiple of one step meets the first
// multiple of the next and scale_top leaves no gap.
constexpr double scale_steps[] = {0.001, 0.01, 0.1, 1, 10, 100, 1000, 10000, 100000, 1000000};
constexpr double no_minimum = std::numeric_limits<double>::infinity();  // above every time

// What differs between the two precisions on the graph.
struct PrecisionStyle {
  Colour colour;
  int text_top;      // table text of band 0
  int bar_top;       // first bar row of band 0
  const int* marker;
  double* min_ms;
  const char* lead;  // before the value: the size (SP) or blanks under it (DP)
  int kb_per_k;      // memory a transform of one K uses, in comparison mode
};

// Indexed by the same p that is passed to results_of, so the SP row must stay first. The markers
// and minimum arrays are pointers, so a draw reads their current contents.
const PrecisionStyle styles[precision_count] = {
    {red, sp_text_top, sp_bar_top, &sp_marker, min_ms_sp, "%4d", 16},
    {blue, dp_text_top, dp_bar_top, &dp_marker, min_ms_dp, "           ", 28},
};

// Holds metrics of the 8-point font, so it is only valid for text drawn while that font is
// selected.
struct Pen {
  Canvas* canvas;
  int h;  // character height and average width of the small font
  int w;
};

void text(Canvas* c, int x, int y, const char* s, Colour fg, Colour bg) {
  canvas_set_text_colour(c, fg);
  canvas_set_background_colour(c, bg);
  canvas_text_out(c, x, y, s);
}

// The value cut for drawing: to graph_scale when one is chosen, to the top of the scale when
// the value is beyond the last step.
double cut_value(double v, double top, bool* cut) {
  // A chosen scale need not be a round number: with graph_scale 25 the axis top is 30, and a value
  // of 40 is cut to 25, ending its bar at 400 of the 480 pixels.
  double limit = graph_scale > 0 ? graph_scale : top;
  *cut = v > limit;
  return *cut ? limit : v;
}

// A running test takes precedence over comparison mode. A comparison in a build that does not
// track log versions falls through to the ordinary title.
void draw_title(Canvas* c) {
  canvas_set_font(c, "Times New Roman", font_height_for_points(12));
  char line[160];
  Colour colour = black;
  if (running_flag) {
    snprintf(line, sizeof line, "%s",
             "Test Running - Press Esc Key To Kill If Running Time Too Long                  ");
    if (this_build->running_title_red) colour = red;
  } else if (compare_mode && this_build->tracks_log_version) {
    if (a_version == log_version_number) {
      snprintf(line, sizeof line, "FFT Results Comparison Version %d Tests                               ",
               a_version);
    } else {
      snprintf(line, sizeof line, "Comparison WARNING A = Version %d B = %d                              ",
               a_version, log_version_number);
      colour = red;
    }
  } else {
    // graph_title is itself the printf format and is given one int, so a build's title may hold at
    // most one int conversion, and a literal percent sign must be doubled.
    snprintf(line, sizeof line, this_build->graph_title, graph_version);
  }
  text(c, 215, 3, line, colour, white);
}

void draw_headings(const Pen& p) {
  Canvas* c = p.canvas;
  char line[256];
  text(c, 185, p.h + 10,
       compare_mode ? "  Speed Comparison of running times  >1 A is faster      "
                    : this_build->memory_heading,
       black, white);
  text(c, 10, p.h - 2, compare_mode ? "Size   KBytes Used  " : "Size   Min Millisecs  ", black,
       white);
  text(c, 10, 2 * p.h - 2, " K     SP     DP     ", black, white);
  text(c, 285, p.h + 331, compare_mode ? "Millisecs Ratio B/A " : "Millisecs / K Size  ", black,
       white);
  // The first two of four lines stacked from button_top, one character height apart; draw_info
  // fills the third and fourth.
  if (compare_mode) {
    snprintf(line, sizeof line, "A %s  ", a_os_text);
    text(c, 15, button_top, line, black, white);
    snprintf(line, sizeof line, "B %s  ", b_os_text);
    text(c, 15, button_top + p.h, line, black, white);
  } else {
    snprintf(line, sizeof line, " %d Passes, Min %dK, Max %dK, Max Seconds %d    ",
             passes_per_size, size_k[first_size], size_k[last_size], max_seconds);
    text(c, 15, button_top, line, black, white);
    snprintf(line, sizeof line, " Memory Size %lld KBytes     ", total_ram_kb);
    text(c, 15, button_top + p.h, line, black, white);
  }
  text(c, 5, 335, "Key ", black, white);
  text(c, 45, 335, "  SP", white, red);
  text(c, 95, 335, "  DP", white, blue);
}

void draw_frame(Canvas* c) {
  canvas_set_pen(c, black, 1);
  canvas_move_to(c, chart_left, chart_top);
  canvas_line_to(c, chart_left, chart_bottom);
  canvas_line_to(c, chart_right, chart_bottom);
  canvas_line_to(c, chart_right, chart_top);
  canvas_line_to(c, chart_left - 3, chart_top);
}

// Draws every size, including those outside the run: their minimum is 0, which format_cell turns
// into seven blanks that wipe an older number.
void draw_table(Canvas* c) {
  for (int r = 0; r < size_count; ++r) {
    for (int p = 0; p < precision_count; ++p) {
      const PrecisionStyle& s = styles[p];
      char value[16];
      if (compare_mode) {
        snprintf(value, sizeof value, "%7.0f%s", double(s.kb_per_k * size_k[r]),
                 this_build->kb_plus && r >= 4 ? "+" : "");
      } else {
        format_cell(s.min_ms[r], value);
      }
      char line[48];
      char lead[16];
      // The DP lead has no conversion, so the size argument is ignored. Its 11 blanks equal the
      // 4-character size plus the 7-character SP cell, which puts the DP value in the next column.
      snprintf(lead, sizeof lead, s.lead, size_k[r]);
      snprintf(line, sizeof line, "%s%s", lead, value);
      Colour fg = black, bg = white;
      // Only the row of the current size is highlighted: marker 1 gives white on the precision's
      // own colour, 2 gives red on cyan, and other values leave it plain.
      if (r == current_size && *s.marker == 1) {
        fg = white;
        bg = s.colour;
      } else if (r == current_size && *s.marker == 2) {
        fg = red;
        bg = cyan;
      }
      text(c, 0, s.text_top + band_height * r, line, fg, bg);
    }
  }
  canvas_set_text_colour(c, black);
  canvas_set_background_colour(c, white);
}

// Labels of up to three characters centred on their tick, longer ones ending one and a half
// characters right of it.
void draw_axis(const Pen& p, double top) {
  Canvas* c = p.canvas;
  char label[32];
  text(c, chart_left - p.w / 2, 331, "0", black, white);
  for (int k = 1; k <= 9; ++k) {
    const int x = chart_left + 48 * k;
    format_axis_label(k * top / 10, top, label, sizeof label);
    const int n = int(strlen(label));
    const int a = n == 1 ? p.w / 2 : n == 2 ? 0 : -(p.w / 2);
    text(c, x - (n - 1) * p.w - a, 331, label, black, white);
  }
  format_axis_label(top, top, label, sizeof label);
  const int n = int(strlen(label));
  text(c, chart_right - (n - 1) * p.w - (n == 1 ? p.w / 2 : 0), 331, label, black, white);
  canvas_set_pen(c, black, 1);
  // The grid columns sit at chart_left + 48k for k = 1 to 9, the same positions as the labels
  // above: 183 is 135 + 48 and 567 is 135 + 432. A change of chart width must alter both loops.
  for (int x = 183; x <= 567; x += 48) {
    canvas_move_to(c, x, 331);
    canvas_line_to(c, x, chart_top);
  }
}

// Each pass gets one pixel row. With a top of 30, one unit is 16 pixels, so 2.5 draws 40 pixels.
// An unmeasured pass holds 0, and its zero-length line leaves no pixel under GDI's rule that the
// end point is not drawn. SP and DP rows start 13 apart, so more than 13 passes would run into
// each other.
void draw_bars(Canvas* c, double top) {
  const double per_unit = chart_width / top;
  for (int p = 0; p < precision_count; ++p) {
    const PrecisionStyle& s = styles[p];
    const ResultTable& table = results_of(p);
    canvas_set_pen(c, s.colour, 1);
    for (int r = 0; r < size_count; ++r) {
      bool any_cut = false;
      for (int j = 0; j < max_passes; ++j) {
        bool cut = false;
        const double v = cut_value(table[r][j], top, &cut);
        any_cut = any_cut || cut;
        const int y = s.bar_top + band_height * r + j;
        canvas_move_to(c, chart_left, y);
        canvas_line_to(c, chart_left + int(v * per_unit), y);
      }
      // One flag per size and precision, however many of its passes were cut.
      if (any_cut) text(c, chart_right, s.bar_top + band_height * r - 4, ">", s.colour, white);
    }
  }
}

void draw_info(const Pen& p) {
  Canvas* c = p.canvas;
  char line[512];
  if (compare_mode) {
    snprintf(line, sizeof line, "A %s ", a_cpu_text);
    text(c, 15, button_top + 2 * p.h, line, black, white);
    snprintf(line, sizeof line, "B %s ", b_cpu_text);
  } else {
    // A reloaded run keeps the stamp it was loaded with; otherwise the stamp is renewed at every
    // draw.
    if (!reloaded_flag) make_time_stamp();
    // The last character of the stamp is left off, and the length test keeps an empty stamp from
    // giving a negative precision, which printf would treat as no limit.
    size_t stamp = strlen(time_stamp);
    snprintf(line, sizeof line, "%s %.*s", summary_os_line, int(stamp ? stamp - 1 : 0),
             time_stamp);
    text(c, 15, button_top + 2 * p.h, line, black, white);
    snprintf(line, sizeof line, "%s ", summary_cpu_line);
  }
  text(c, 15, button_top + 3 * p.h, line, black, white);
}

}  // namespace

int graph_width(int client_width) { return client_width / 4 * 4; }

// For 0.0237 the 0.001 step ends at 0.01, then 0.01 × 3 gives 0.03. An input of 0 yields 0.001, so
// the result is never zero and draw_bars can divide by it.
double scale_top(double largest) {
  for (double f : scale_steps)
    for (int i = 1; i <= 10; ++i)
      if (i * f >= largest) return i * f;
  return 10 * scale_steps[sizeof scale_steps / sizeof scale_steps[0] - 1];
}

// Must run before draw_table, which reads the minimums it stores. Both arrays are cleared first,
// so sizes outside the current range do not keep old values.
double compute_min_times() {
  double largest = 0.0;
  for (int i = 0; i < size_count; ++i) {
    min_ms_sp[i] = 0.0;
    min_ms_dp[i] = 0.0;
  }
  for (int i = first_size; i <= last_size && i < size_count; ++i) {
    for (int p = 0; p < precision_count; ++p) {
      double smallest = no_minimum;
      for (int j = 0; j < passes_per_size && j < max_passes; ++j) {
        const double v = results_of(p)[i][j];
        const double drawn = graph_scale > 0 && v > graph_scale ? graph_scale : v;
        if (drawn > largest) largest = drawn;
        // Zero means not measured and must not win the minimum. The uncut value is used here, so a
        // chosen scale changes the bars but not the table.
        if (v > 0 && v < smallest) smallest = v;
      }
      // The tables hold time per K, so the size turns it back into milliseconds: passes of 0, 0.5
      // and 0.4 at 64 K give 25.6.
      if (smallest < no_minimum) styles[p].min_ms[i] = size_k[i] * smallest;
    }
  }
  return graph_scale > 0 ? graph_scale : largest;
}

// Each later test that holds overwrites the label, so the smallest matching range wins. For a top
// of 0.03 the value 0.003 ends as "0.003". The decimals are just enough to show tenths of the top;
// from 10 upwards those tenths are whole numbers and the int cast loses nothing.
void format_axis_label(double value, double top, char* label, int size) {
  snprintf(label, size_t(size), "%d", int(value));
  if (top < 10) snprintf(label, size_t(size), "%3.1f", value);
  if (top < 1) snprintf(label, size_t(size), "%4.2f", value);
  if (top < 0.1) snprintf(label, size_t(size), "%5.3f", value);
  if (top < 0.01) snprintf(label, size_t(size), "%6.4f", value);
}

void draw_graph(Canvas* c) {
  if (!c) return;
  const double top = scale_top(compute_min_times());
  drawn_scale_top = top;
  const int width = canvas_width(c), height = canvas_height(c);
  canvas_set_clip(c, 0, 0, width, height);
  canvas_set_background_mode(c, background_opaque);

  // White over everything but the buttons.
  canvas_set_brush(c, white);
  canvas_set_pen(c, white, 1);
  // The three rectangles leave a gap to the right of x = 379 between button_top - 1 and 388, where
  // the buttons are. The pen is white too, or each rectangle would get a visible outline.
  canvas_rectangle(c, 0, 0, width, button_top - 1);
  canvas_rectangle(c, 0, button_top - 1, 379, 388);
  canvas_rectangle(c, 0, 388, width, height);

  draw_title(c);
  canvas_set_font(c, "Courier New", font_height_for_points(8));
  // Measured after the small font is selected, since draw_title leaves its larger one on the
  // canvas.
  const TextMetrics m = canvas_text_metrics(c);
  const Pen p = {c, m.height, m.average_width};
  draw_headings(p);
  draw_frame(c);
  draw_table(c);
  draw_axis(p, top);
  // Bars come after the axis so that they cover the grid lines instead of being crossed by them.
  draw_bars(c, top);
  draw_info(p);
  canvas_clear_clip(c);
}

void redraw_graph() {
  if (!main_window) return;
  draw_graph(ui_client_canvas(main_window));
  ui_update(main_window);
}

void view_graph() {
  if (main_window) ui_set_title(main_window, " FFT Graph Benchmark  ");
  redraw_graph();
}

bool save_graph_bitmap(const char* file_name) {
  const BitmapSave how = {file_name, "Cannot open file", false, auto_mode != 0};
  Canvas* client = ui_client_canvas(main_window);
  const int width = graph_width(canvas_width(client)), height = canvas_height(client);
  if (width <= 0 || height <= 0) return save_canvas_image(client, width, height, how);  // refused
  Canvas* copy = canvas_create(width, height);
  // The picture as the state is now, whatever a dialog left on screen. The buttons are child
  // windows over the client area, and the palette has no grey for their faces: the picture
  // shows the white background behind them, never a black block nor text they cover.
  redraw_graph();
  // Copied without scaling, so rounding the width down drops up to three columns at the right
  // edge.
  canvas_copy(copy, 0, 0, width, height, client, 0, 0);
  for (const ButtonRow& b : main_buttons)
    canvas_fill_rect(copy, b.left, button_top, b.left + button_width, button_top + button_height,
                     white);
  // The result is kept so that the copy is destroyed whether or not the save succeeded.
  const bool saved = save_canvas_image(copy, width, height, how);
  canvas_destroy(copy);
  return saved;
}
