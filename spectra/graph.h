// The FFT graph: one band per size with a thin bar per pass, red for single and blue for double
// precision, the table of minimum times beside it, and the title, headings, parameters and
// system lines around it; in comparison mode ratios B / A and the memory each size used.
// Drawn whole, on the client canvas with GDI's pixel rules, and saved as a 16-colour bitmap.
#pragma once

#include "platform/canvas.h"

// Fixed geometry of the client area, in pixels.
constexpr int chart_left = 135, chart_right = 615, chart_top = 44, chart_bottom = 330;
constexpr int chart_width = 480;
constexpr int band_height = 26;
constexpr int sp_bar_top = 45, dp_bar_top = 58;  // first bar row of band 0
constexpr int sp_text_top = 42, dp_text_top = 55;

// The bitmap's width: the client width rounded down to a multiple of 4.
int graph_width(int client_width);
// The smallest i × f (f = 0.001, 0.01 ... 1,000,000; i = 1 to 10) not below the largest value;
// above the last step, the last step (the bars beyond it are cut and flagged).
double scale_top(double largest);
// min_ms_sp and min_ms_dp from the tables; returns the largest value the scale must hold.
double compute_min_times();
// The axis label of a value on a scale with the given top ("%d", or 1 to 4 decimals).
void format_axis_label(double value, double top, char* text, int size);

void draw_graph(Canvas* canvas);
// Draws into the main window and shows it now (after a pass, a reload or a comparison).
void redraw_graph();
// The title " FFT Graph Benchmark  " and the graph.
void view_graph();
// The graph as it is now in the window, to file_name (relative to the current folder).
bool save_graph_bitmap(const char* file_name);

extern double drawn_scale_top;  // the top of the scale of the last draw
