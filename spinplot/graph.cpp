// The graph: fixed pixel geometry on a 640 × 480 window, GDI's pixel rules from the canvas,
// opaque texts clipped to the client area rounded down to a multiple of four pixels (the width
// a saved bitmap has).
#include "spinplot/graph.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "common/timer.h"
#include "platform/canvas.h"
#include "platform/ui.h"
#include "spinplot/engine.h"
#include "spinplot/resources.h"
#include "spinplot/result_log.h"
#include "spinplot/screen.h"

// Paints the result chart. redraw_graph passes the window's canvas to draw_graph, which copies the
// result tables into plot arrays for the current graph_kind, derives both scales from them, clears
// the area and then paints title, axes, grid, bars and side texts. The order matters, because
// later steps paint over earlier ones and rely on the font, pen and colours left set on the
// canvas. The rotated axis titles are copied from an off-screen strip, so make_axis_strip has to
// run before they can appear.
int graph_kind = graph_normal;
// Gates the driver's redraws; finish_run also writes the result log only while this is set.
bool graph_enabled = false;
bool graph_loaded = false;
// Chooses the logged system lines and stamp in bottom_lines, while graph_loaded chooses the logged
// version in the title. They are cleared at different times: this one by setup_run, graph_loaded
// by the first write step.
bool loaded_date = false;
char loaded_version[loaded_version_size] = "";
char loaded_stamp[32] = "";
char loaded_os_line[detail_line_size] = "";
char loaded_cpu_id_line[detail_line_size] = "";
char loaded_memory_line[detail_line_size] = "";

namespace {

constexpr Colour black = make_colour(0, 0, 0), white = make_colour(255, 255, 255),
                 red = make_colour(255, 0, 0), blue = make_colour(0, 0, 255);

// Null until make_axis_strip succeeds; rotated_title then draws nothing and the rest of the graph
// is unaffected.
Canvas* axis_strip = nullptr;
constexpr int strip_width = 200, strip_height = 60;
constexpr int upper_title_chars = 21, lower_title_chars = 16;

// Chart geometry: the upper chart's bottom and height, the lower one's, bar group spacing.
constexpr int upper_base = 230, upper_pixels = 210, upper_step = 21;
// Each chart is exactly ten steps high (10 × 21 = 210, 10 × 13 = 130), which keeps labels and grid
// lines in agreement with bar_height. The frame tops in draw_graph, 20 and 246, are base minus
// height, so these numbers have to change together.
constexpr int lower_base = 376, lower_pixels = 130, lower_step = 13;
constexpr int chart_left = 90, chart_right = 480, grid_left = 87, group_width = 35;
constexpr int write_bar_x = 94, read_bar_x = 111;

const char running_notice[] =
    "Disk Test Running - Press Esc Key To Kill If Running Time Too Long                   ";
// A label to a 5-character cell; 56 characters are drawn, so the cells end before the legend.
const char x_axis_labels[] = "  1    2    4    8    16   32   64  128  256  512  1024   ";
constexpr int x_axis_label_chars = 56;

// What changes with the kind of graph: title, legend, which axis title of the strip, and the
// four variables lines with the value each shows.
struct KindText {
  const char* title;
  const char* legend;
  int strip_row;  // top of the upper axis title in the strip
  const char* variables[4];
};
// Indexed by graph_kind, so the entries must stay in the order of its values. Each variables
// string is a printf format that receives one int; those without a conversion ignore it.
const KindText kind_texts[] = {
    {"Keldane's Disk Write and Read Benchmark %s", "KB blocks ", 0,
     {"Files     %4d   ", "Size      %4d MB", "Min Block %4d KB", "Max Block %4d KB"}},
    {"Keldane's Disk DMA Read Benchmark %s      ", "KB blocks ", 0,
     {"Reread Block        ", "DMA Transfer?       ", "Min Block %4d KB  ", "Max Block %4d KB  "}},
    {"Keldane's 1KB Block Random Read Benchmark %s            ", "MB files  ", 20,
     {"Read 1KB Blocks     ", "Random Read         ", "Min File %4d MB   ", "Max File %4d MB   "}},
};

// The zeros belong to lines that print no number. An unknown kind gets the normal values, matching
// draw_graph's fallback to the first entry of kind_texts.
void variables_values(int kind, int values[4]) {
  const RunVariables& v = run_variables;
  const int normal[4] = {v.files, int(v.file_mb), block_sizes_kb[v.min_block_index],
                         block_sizes_kb[v.max_block_index]};
  const int dma[4] = {0, 0, 1, 1024};
  const int random[4] = {0, 0, 1, int(v.file_mb)};
  memcpy(values, kind == graph_dma ? dma : kind == graph_random ? random : normal, sizeof normal);
}

// A rate or time rounded to a whole number, kept where an int holds it.
int rounded(double value) {
  // Written as a negated test so that NaN, like zero and negative values, gives 0 and never
  // reaches the conversion to int.
  if (!(value > 0)) return 0;
  const double r = std::trunc(value + 0.5);
  return r > 1e9 ? 1000000000 : int(r);
}

// The Rand label's figures: more decimals for smaller times.
void format_label_ms(double value, char* out, size_t size) {
  // 0.004 prints as 0.004, 0.25 as 0.25, 12.34 as 12.3 and 250.7 as 250, since the fraction is cut
  // off before rounded sees it.
  if (value < 0.01) snprintf(out, size, "%5.3f", value);
  else if (value < 1) snprintf(out, size, "%4.2f", value);
  else if (value < 10) snprintf(out, size, "%3.1f", value);
  else if (value < 100) snprintf(out, size, "%4.1f", value);
  else snprintf(out, size, "%d", rounded(std::trunc(value)));
}

void line(Canvas* c, int x1, int y1, int x2, int y2) {
  canvas_move_to(c, x1, y1);
  canvas_line_to(c, x2, y2);
}

// One continuous path; the top edge runs on past the left axis to x = 87, giving the same
// three-pixel tick that the grid lines have.
void frame(Canvas* c, int top, int bottom) {
  canvas_move_to(c, chart_left, top);
  canvas_line_to(c, chart_left, bottom);
  canvas_line_to(c, chart_right, bottom);
  canvas_line_to(c, chart_right, top);
  canvas_line_to(c, grid_left, top);
}

void scale_labels(Canvas* c, int top, int width, int base, int step, int h, int w) {
  for (int k = 1; k <= 10; ++k) {
    char label[32];
    // Label k stands for k tenths of the top: with a top of 500, k = 3 prints 150. The product is
    // formed in 64 bits because a top of 1000000000 times 10 does not fit in an int.
    snprintf(label, sizeof label, "%*d", width, int(int64_t(k) * top / 10));
    canvas_text_out(c, chart_left - (width + 1) * w, base - h / 2 - step * k, label, width);
  }
}

// The axis title read from bottom to top: strip columns become window rows.
void rotated_title(Canvas* c, int strip_row, int chars, int x, int bottom, int h, int w) {
  if (!axis_strip) return;
  // Strip column j goes j pixels up from bottom and strip row r goes r pixels right, a quarter
  // turn anticlockwise. The strip limits cut a title short when the font is wider or taller than
  // the strip allows for.
  for (int j = 0; j < chars * w && j < strip_width; ++j)
    for (int r = 0; r < h && strip_row + r < strip_height; ++r)
      canvas_set_pixel(c, x + r, bottom - j, canvas_get_pixel(axis_strip, j, strip_row + r));
}

void bars(Canvas* c, const double (*rates)[max_files], const double (*cpu)[max_files], int rows,
          int files, int first_x, const GraphScales& s) {
  for (int i = 0; i < rows && i < block_size_count; ++i)
    for (int f = 0; f < files; ++f) {
      // Each file is a bar one pixel wide: block index 2, file 3 is drawn at 94 + 70 + 3 = 167 for
      // writing and at 184 for reading.
      const int x = first_x + group_width * i + f;
      // By GDI's rule a line leaves out its end pixel, so a height of zero draws nothing.
      line(c, x, upper_base, x, upper_base - bar_height(rates[i][f], s.upper_top, upper_pixels));
      line(c, x, lower_base, x, lower_base - bar_height(cpu[i][f], s.lower_top, lower_pixels));
    }
}

void dma_and_random_labels(Canvas* c) {
  const ResultTables& r = results;
  if (!r.has_dma_results) {
    // Blanks in opaque mode wipe whatever part of the title runs past x = 500.
    canvas_text_out(c, 500, 2, "                          ");
    canvas_text_out(c, 500, 17, "                          ");
    return;
  }
  double dma = 0, fastest = 0, slowest = 0;
  for (int k = 0; k < block_size_count; ++k) {
    if (r.dma_mbs[k] > dma) dma = r.dma_mbs[k];
    // Zero means "not measured" in the table and "none found yet" in fastest, so zeros have to be
    // skipped here; slowest needs no such test. Before any random figure exists, both ends of the
    // label read 0.000.
    if (r.random_ms[k] > 0 && (fastest == 0 || r.random_ms[k] < fastest)) fastest = r.random_ms[k];
    if (r.random_ms[k] > slowest) slowest = r.random_ms[k];
  }
  char text[128], low[32], high[32];
  canvas_set_text_colour(c, blue);
  snprintf(text, sizeof text, "DMA %6.1f MB/sec", dma);
  canvas_text_out(c, 500, 2, text);
  format_label_ms(fastest, low, sizeof low);
  format_label_ms(slowest, high, sizeof high);
  snprintf(text, sizeof text, "Rand %s - %s ms", low, high);
  canvas_text_out(c, 500, 17, text);
  // The texts that follow do not set a colour of their own and expect black.
  canvas_set_text_colour(c, black);
}

void notes_panel(Canvas* c, const KindText& kind, int h) {
  const RunVariables& v = run_variables;
  canvas_text_out(c, 500, h + 20, "Disk Type/Notes:");
  if (v.note_1[0] || v.note_2[0] || v.note_3[0]) {
    canvas_text_out(c, 500, 2 * h + 20, v.note_1);
    canvas_text_out(c, 500, 3 * h + 20, v.note_2);
    canvas_text_out(c, 500, 4 * h + 20, v.note_3);
  }
  canvas_text_out(c, 498, 6 * h + 20, "   Variables:   ");
  int values[4];
  variables_values(graph_kind, values);
  // Rows are counted in text heights from y = 20: variables in 7 to 10, settings in 11 to 13, the
  // cache text in 14. At a height of 14 pixels row 14 starts at 216 and ends just above the legend
  // at 231, which leaves no room for another row.
  for (int i = 0; i < 4; ++i) {
    char text[64];
    snprintf(text, sizeof text, kind.variables[i], values[i]);
    canvas_text_out(c, 498, (7 + i) * h + 20, text);
  }
  canvas_text_out(c, 498, 11 * h + 20, v.use_file_cache ? "Use File Cache " : "File Cache N/A      ");
  canvas_text_out(c, 498, 12 * h + 20, v.memory_option ? "RAMSize = FileSize " : "Minimum RAM Data   ");
  canvas_text_out(c, 498, 13 * h + 20, v.measure_cpu ? "Measure CPU Ut       " : "CPU Ut N/A          ");
  // Whether the figures bypassed the page cache, so a cached result is never taken for the
  // device's.
  char cache[64];
  cache_graph_text(cache, sizeof cache);
  if (cache[0]) canvas_text_out(c, 498, 14 * h + 20, cache);
}

void bottom_lines(Canvas* c, int h) {
  const char* os = loaded_date ? loaded_os_line : system_details[os_line];
  const char* cpu = loaded_date ? loaded_cpu_id_line : system_details[cpu_id_line];
  const char* memory = loaded_date ? loaded_memory_line : system_details[memory_line];
  // A graph of live results takes a new stamp at each redraw; a loaded one keeps the stamp it was
  // logged with.
  if (!loaded_date) make_time_stamp();
  const char* stamp = loaded_date ? loaded_stamp : time_stamp;
  char text[1024];
  // The logged stamp begins with a space; the live one is set apart like it.
  const size_t os_length = strlen(os);
  // The length is tested before the index, because an empty system line has no last character.
  const bool apart = stamp[0] != ' ' && os_length > 0 && os[os_length - 1] != ' ';
  snprintf(text, sizeof text, "%.199s%s%.31s", os, apart ? " " : "", stamp);
  const size_t length = strlen(text);
  // Drops a newline at the end of the stamp, which would otherwise be handed to the canvas as a
  // character.
  if (length > 0 && text[length - 1] == '\n') text[length - 1] = 0;
  canvas_text_out(c, 20, 380, text);
  canvas_text_out(c, 20, 380 + h, cpu);
  snprintf(text, sizeof text, "%s: %s %d MB, Free %d MB ", memory, disk_label,
           int(total_disk_mb), int(free_disk_mb));
  canvas_text_out(c, 20, 380 + 2 * h, text);
}

}  // namespace

void build_plot_arrays(int kind, PlotArrays* plot) {
  // The DMA and random kinds fill only column 0 of the read arrays, so everything else must be
  // zero: their results appear as blue read bars and the red bars have no height.
  memset(plot, 0, sizeof *plot);
  const ResultTables& r = results;
  if (kind == graph_normal) {
    for (int k = 0; k < block_size_count; ++k)
      for (int f = 0; f < max_files; ++f) {
        plot->write_mb[k][f] = r.write_mbs[k][f];
        plot->read_mb[k][f] = r.read_mbs[k][f];
        plot->write_cpu[k][f] = r.write_cpu[k][f];
        plot->read_cpu[k][f] = r.read_cpu[k][f];
      }
    return;
  }
  const double* values = kind == graph_dma ? r.dma_mbs : r.random_ms;
  const double* cpu = kind == graph_dma ? r.dma_cpu : r.random_cpu;
  for (int k = 0; k < block_size_count; ++k) {
    plot->read_mb[k][0] = values[k];
    plot->read_cpu[k][0] = cpu[k];
  }
}

// Rounds up to a tenth of the enclosing power of ten: 437 lies under 1000, the step is 100 and the
// top becomes 500; 95 gives 100.
int upper_scale_top(int largest) {
  for (int64_t l = 1; l <= 100000000; l *= 10)
    if (largest <= 100 * l) {
      const int64_t step = 10 * l;
      return int((largest + step - 1) / step * step);
    }
  return 2000000000;
}

// 37 gives 40 and 50 stays 50, but from 51 the scale jumps to the full 100 percent.
int lower_scale_top(int largest) { return largest > 50 ? 100 : (largest + 9) / 10 * 10; }

GraphScales graph_scales(const PlotArrays& plot, int files) {
  if (files < 1) files = 1;
  if (files > max_files) files = max_files;
  // Starting at 10 gives empty tables a usable scale and keeps both tops above zero. All block
  // sizes are scanned, so the scale can grow as a run adds faster results.
  int rates = 10, cpu = 10;
  for (int k = 0; k < block_size_count; ++k)
    for (int f = 0; f < files; ++f) {
      for (int v : {rounded(plot.write_mb[k][f]), rounded(plot.read_mb[k][f])})
        if (v > rates) rates = v;
      for (int v : {rounded(plot.write_cpu[k][f]), rounded(plot.read_cpu[k][f])})
        if (v > cpu) cpu = v;
    }
  GraphScales s;
  s.upper_top = upper_scale_top(rates);
  s.lower_top = lower_scale_top(cpu);
  s.upper_width = 2;
  // Counts the digits of the top: 10 keeps width 2, 500 gives 3 and 1000 gives 4. The limit is
  // 64-bit because it must pass the largest top.
  for (int64_t limit = 100; s.upper_top >= limit; limit *= 10) ++s.upper_width;
  s.lower_width = s.lower_top > 99 ? 3 : 2;
  return s;
}

int bar_height(double value, int top, int pixels) {
  // Turns away NaN, zero and negative values as well as a top that would divide by zero.
  if (!(value > 0) || top <= 0) return 0;
  // With a top of 500 on 210 pixels, 437 gives 183.54 and so a bar of 183 pixels.
  const double h = std::trunc(double(pixels) / top * value);
  // The cap is applied before the conversion, so an infinite or huge value still gives a valid
  // int.
  return h > 4 * pixels ? 4 * pixels : int(h);
}

void make_axis_strip() {
  if (axis_strip) return;
  axis_strip = canvas_create(strip_width, strip_height);
  if (!axis_strip) return;
  canvas_set_font(axis_strip, "Courier New", font_height_for_points(8));
  canvas_set_background_mode(axis_strip, background_opaque);
  canvas_set_background_colour(axis_strip, white);
  canvas_set_text_colour(axis_strip, black);
  canvas_set_clip(axis_strip, 0, 0, strip_width, strip_height);
  // The rows 40, 20 and 0 are the strip_row values in kind_texts and the 40 that draw_graph passes
  // for the lower title; moving a text here means changing them too.
  canvas_text_out(axis_strip, 0, 40, "CPU Utilisation ", lower_title_chars);
  canvas_text_out(axis_strip, 0, 20, "Millisecs Read Time  ", upper_title_chars);
  canvas_text_out(axis_strip, 0, 0, "MegaBytes Per Second  ", upper_title_chars);
}

void free_axis_strip() {
  if (axis_strip) canvas_destroy(axis_strip);
  // Clearing the pointer lets make_axis_strip build a new strip later and makes a second call
  // harmless.
  axis_strip = nullptr;
}

void draw_graph(Canvas* c, int client_width, int client_height, int write_rows,
                int read_rows) {
  if (!c) return;
  const RunVariables& v = run_variables;
  // An out-of-range graph_kind falls back to 0, as it indexes kind_texts.
  const int kind_index = graph_kind >= graph_normal && graph_kind <= graph_random ? graph_kind : 0;
  const KindText& kind = kind_texts[kind_index];
  // A client width of 639 gives a right edge of 636.
  const int right = client_width / 4 * 4, bottom = client_height;
  // The same clamp as in graph_scales, so bars and scales cover the same files and stay inside the
  // max_files columns.
  const int files = v.files < 1 ? 1 : v.files > max_files ? max_files : v.files;
  PlotArrays plot;
  build_plot_arrays(kind_index, &plot);
  const GraphScales s = graph_scales(plot, files);

  canvas_set_clip(c, 0, 0, right, bottom);
  // Everything but the button column is cleared.
  canvas_set_brush(c, white);
  canvas_set_pen(c, white, 1);
  // Three bands: all above y = 279, all below 368, and between them only as far as x = 519. The
  // pen is white too, so the rectangles leave no outline.
  canvas_rectangle(c, 0, 0, right, 279);
  canvas_rectangle(c, 0, 368, right, bottom);
  canvas_rectangle(c, 0, 279, 519, 368);

  canvas_set_background_mode(c, background_opaque);
  canvas_set_background_colour(c, white);
  canvas_set_text_colour(c, black);
  canvas_set_font(c, "Times New Roman", font_height_for_points(10));
  char title[300], formatted[256];
  snprintf(formatted, sizeof formatted, kind.title, graph_loaded ? loaded_version : version_text);
  snprintf(title, sizeof title, "%s   ", formatted);
  canvas_text_out(c, 90, 1, run_in_progress ? running_notice : title);
  dma_and_random_labels(c);

  canvas_set_font(c, "Courier New", font_height_for_points(8));
  // Measured after the font is chosen: h and w belong to this font and place every label and panel
  // row below, so nothing later may switch fonts without measuring again.
  const TextMetrics m = canvas_text_metrics(c);
  const int h = m.height, w = m.average_width;
  canvas_set_pen(c, black, 1);
  canvas_text_out(c, 490, 231, kind.legend);
  canvas_text_out(c, 490, 255, "Write ");
  // The legend's colour patches are two blanks on a coloured background, which must go back to
  // white before the next text.
  canvas_set_background_colour(c, red);
  canvas_text_out(c, 530, 255, "  ");
  canvas_set_background_colour(c, white);
  canvas_text_out(c, 555, 255, "Read ");
  canvas_set_background_colour(c, blue);
  canvas_text_out(c, 590, 255, "  ");
  canvas_set_background_colour(c, white);

  frame(c, 20, upper_base);
  scale_labels(c, s.upper_top, s.upper_width, upper_base, upper_step, h, w);
  // Keeps the title left of the upper labels, whatever their width. With two digits and a 7 by 14
  // pixel font it covers x = 51 to 64 while the labels start at 69; each further digit moves both
  // by w.
  const int title_x = 65 - s.upper_width * w;
  rotated_title(c, kind.strip_row, upper_title_chars, title_x, 185, h, w);
  rotated_title(c, 40, lower_title_chars, title_x, 356, h, w);
  canvas_text_out(c, 90, 231, x_axis_labels, x_axis_label_chars);
  frame(c, 246, lower_base);
  scale_labels(c, s.lower_top, s.lower_width, lower_base, lower_step, h, w);
  // Steps 0 and 10 are left out because frame has drawn them. The grid comes before the bars so
  // that the bars lie on top of it.
  for (int k = 1; k <= 9; ++k) {
    line(c, grid_left, upper_base - upper_step * k, chart_right, upper_base - upper_step * k);
    line(c, grid_left, lower_base - lower_step * k, chart_right, lower_base - lower_step * k);
  }

  canvas_set_pen(c, red, 1);
  bars(c, plot.write_mb, plot.write_cpu, write_rows, files, write_bar_x, s);
  canvas_set_pen(c, blue, 1);
  bars(c, plot.read_mb, plot.read_cpu, read_rows, files, read_bar_x, s);

  canvas_set_pen(c, white, 1);
  notes_panel(c, kind, h);
  bottom_lines(c, h);
  // The clip was set on a canvas that the caller owns, so it is lifted before returning.
  canvas_clear_clip(c);
}

// The row counts follow the run: after a file is written at block index 3 the driver passes 4 and
// 3, so the newest group shows write bars only until its first file has been read.
void redraw_graph(int write_rows, int read_rows) {
  if (!main_window) return;
  draw_graph(ui_client_canvas(main_window), ui_client_width(main_window),
             ui_client_height(main_window), write_rows, read_rows);
  ui_update(main_window);
}
