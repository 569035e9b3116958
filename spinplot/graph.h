// The graph of the client area in its three kinds: write and read rates by block size and
// file, the one-block DMA reread rates, and the random 1 KB read times; the CPU utilisation
// below each, the notes and variables panel and three lines of system details. Everything that
// matters is drawn in black, white, pure red and pure blue, the colours a saved bitmap keeps.
#pragma once

#include "common/probe.h"
#include "spinplot/variables.h"

struct Canvas;

enum GraphKind { graph_normal, graph_dma, graph_random };

extern int graph_kind;
extern bool graph_enabled;  // set once the start-up calibration is done
extern bool graph_loaded;   // the figures came from a log: its version is in the title
extern bool loaded_date;    // the bottom lines show the logged machine and date

// What a reloaded entry shows instead of this machine's own lines and the current time.
constexpr int loaded_version_size = 64;
extern char loaded_version[loaded_version_size];  // "Version 1.3B"
extern char loaded_stamp[32];                     // " Thu Jan  1 00:00:00 2024\n"
extern char loaded_os_line[detail_line_size];
extern char loaded_cpu_id_line[detail_line_size];
extern char loaded_memory_line[detail_line_size];

// The plotted values of a kind: the four block tables, or the DMA or random values in the
// read column of file 0.
struct PlotArrays {
  double write_mb[block_size_count][max_files];
  double read_mb[block_size_count][max_files];
  double write_cpu[block_size_count][max_files];
  double read_cpu[block_size_count][max_files];
};
void build_plot_arrays(int kind, PlotArrays* plot);

// Scale tops: the largest rounded rate M (at least 10) gives the upper top A, the largest CPU
// value C the lower top B.
struct GraphScales {
  int upper_top;    // A
  int lower_top;    // B
  int upper_width;  // characters of the upper labels, c
  int lower_width;  // c2
};
int upper_scale_top(int largest);
int lower_scale_top(int largest);
GraphScales graph_scales(const PlotArrays& plot, int files);
// Bar height in pixels for a value on a scale of `top` over `pixels`.
int bar_height(double value, int top, int pixels);

// The off-screen strip with the three axis titles, made once at start-up.
void make_axis_strip();
void free_axis_strip();

// Draws the graph into a canvas of the client size: red bars of block rows below write_rows,
// blue ones below read_rows (so the graph grows during a run), everything else whole.
void draw_graph(Canvas* canvas, int client_width, int client_height, int write_rows,
                int read_rows);
// The same into the main window, shown at once.
void redraw_graph(int write_rows, int read_rows);
