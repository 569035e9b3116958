// A whole run of a build in this process, on the offscreen platform, timed from outside the
// driver: the run's wall time, the part of it inside the timed transforms, and the redraw.
#include "bench/spectra/run_share.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "common/shell.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/driver.h"
#include "spectra/graph.h"
#include "spectra/memory.h"
#include "spectra/resources.h"
#include "spectra/shell.h"
#include "spectra/state.h"

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void ensure_window() {
  if (main_window) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static char name[] = "spectra_bench";
  static char* argv[] = {name, nullptr};
  ui_init(1, argv);
  const WindowSpec spec = {main_title, 0, 0, 640, 480, main_menu, main_menu_rows, false,
                           window_proc};
  main_window = ui_create_window(spec);
  ui_show_window(main_window);
  ui_process_events();
}

}  // namespace

RunShare measure_run_share(const BuildDescription& build, int passes) {
  this_build = &build;
  ensure_window();
  auto_mode = 1;  // a time warning is answered Continue
  quit_flag = 0;
  size_fft_memory();
  RunShare share = {};
  if (!reserve_fft_memory()) return share;
  passes_per_size = passes;
  first_size = 0;
  last_size = max_size_index;

  const double t0 = now();
  start_run();
  const double t1 = now();
  while (run_state != 0) run_step();
  const double t2 = now();
  share.start_seconds = t1 - t0;
  share.steps_seconds = t2 - t1;
  for (int i = 0; i < size_count; ++i)
    for (int j = 0; j < passes_per_size; ++j)
      share.timed_seconds += (results_sp[i][j] + results_dp[i][j]) * size_k[i] / 1000.0;

  // The graph of the finished run, redrawn as after every pass.
  constexpr int redraws = 200;
  double total = 0, best = 1e30;
  for (int i = 0; i < redraws; ++i) {
    const double a = now();
    redraw_graph();
    const double b = now();
    total += b - a;
    best = std::min(best, b - a);
  }
  share.redraw_mean_ms = total / redraws * 1000;
  share.redraw_min_ms = best * 1000;
  const double a = now();
  for (int i = 0; i < redraws; ++i) draw_graph(ui_client_canvas(main_window));
  share.draw_only_ms = (now() - a) / redraws * 1000;
  release_fft_memory();
  return share;
}
