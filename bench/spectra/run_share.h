// In-process measurements of one whole run of a build: its wall time against the time inside
// the timed transforms, and the time of one graph redraw.
#pragma once

struct BuildDescription;

struct RunShare {
  double start_seconds;   // start_run: time stamp, system summary (clock measured), title
  double steps_seconds;   // every pass with its tables, signal, check, redraw, and the log
  double timed_seconds;   // inside start_timer2 / end_timer2, from the results tables
  double redraw_mean_ms;  // one draw_graph into the window and its repaint
  double redraw_min_ms;
  double draw_only_ms;    // draw_graph alone, into the client canvas
};

// Runs passes_per_size passes of every size the machine allows in the current folder.
RunShare measure_run_share(const BuildDescription& build, int passes);
