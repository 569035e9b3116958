// Shared set-up of the FFT fuzz targets.
#include "fuzz/spectra/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <stdio_ext.h>

#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/canvas.h"
#include "spectra/build.h"
#include "spectra/state.h"

void fuzz_start() {
  static bool started = false;
  if (started) return;
  started = true;
  // The final 0 keeps a platform already chosen in the environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static char buffer[1 << 16];
  // Full buffering holds messages in memory until fuzz_drop_messages discards them; output beyond
  // 65536 bytes for one input would still be written. The buffer is static because stderr goes on
  // using it.
  setvbuf(stderr, buffer, _IOFBF, sizeof buffer);
}

void fuzz_reset(const BuildDescription& build) {
  this_build = &build;
  auto_mode = 1;  // messages to standard error, questions answered by the entry wanted
  passes_per_size = 5;
  max_seconds = 15;
  first_size = 0;
  last_size = size_count - 1;
  graph_scale = 0.0;
  compare_mode = 0;
  reloaded_flag = 0;
  log_version_number = 0;
  clear_results();
  snprintf(time_stamp, sizeof time_stamp, "Mon Jan  5 10:21:00 2026\n");
  snprintf(graph_version, sizeof graph_version, "%s", build.program_version);
}

Canvas* fuzz_canvas() {
  // Made on first use and shared by all inputs.
  static Canvas* canvas = canvas_create(624, 422);
  return canvas;
}

void fuzz_drop_messages() { __fpurge(stderr); }
