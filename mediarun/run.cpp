// The run record and the helpers shared by the large-file and small-file phases.
#include "mediarun/run.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "mediarun/resources.h"
#include "platform/ui.h"

// Holds the state of the one current run and the helpers its phases share. reset_run gives a run
// clean figures and flags, and the phases then fill in the record. An error goes through fail_run
// and a stop request through stop_run; both set run_failed, which the sequence tests to skip
// logging. As all of this is global, only one run can exist at a time.
RunRecord run;
DeviceInfo test_device;
int small_files_configured = 520;
char status_text[128] = "";
int run_failed = 0;
int run_stopped = 0;
int results_ready = 0;
int large_file_exists = 0;
int64_t block_count = 0;
Window* main_window = nullptr;
char program_dir[path_size] = "";

void reset_run(int read_only, const char* folder, const char* file_name, int64_t file_mb,
               int small_kb) {
  // Zeroes every figure, so it has to come before the settings below are stored.
  run = RunRecord{};
  run.read_only = read_only;
  snprintf(run.test_path, sizeof run.test_path, "%s", folder);
  snprintf(run.test_file_name, sizeof run.test_file_name, "%s", file_name);
  run.file_mb = file_mb;
  run.small_kb = small_kb;
  run.small_files_target = small_files_configured;
  run.files_that_fit = small_files_configured;
  run.files_after_time_limit = small_files_configured;
  status_text[0] = 0;
  run_failed = 0;
  run_stopped = 0;
  block_count = 0;
}

// The root folder already ends with its separator.
static const char* separator_after(const char* folder) {
  size_t length = strlen(folder);
  return length > 0 && folder[length - 1] == '/' ? "" : "/";
}

void shown_file(char* out, size_t size, const char* folder, const char* name) {
  char joined[shown_path_size];
  snprintf(joined, sizeof joined, "%s%s%s", folder, separator_after(folder), name);
  printable_copy(out, size, joined);
}

bool test_file_path(char* out, size_t size, const char* name) {
  int written = snprintf(out, size, "%s%s%s", run.test_path, separator_after(run.test_path), name);
  // snprintf returns the length the whole path needs without its terminator, so a result equal to
  // size already means a cut path.
  return written > 0 && size_t(written) < size;
}

void small_file_name(char* out, size_t size, int index) {
  snprintf(out, size, small_file_pattern, index);
}

void draw_text(int x, int y, const char* format, ...) {
  if (!main_window) return;
  char text[shown_path_size + 256];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  ui_draw_status(main_window, x, y, text);
}

void draw_notes() {
  draw_text(10, 160, "%s", buffering_note);
  draw_text(10, 180, "%s", drive_light_note);
}

bool progress_due(bool first, bool last, double seconds) {
  static double drawn_at = 0;
  // drawn_at outlives a phase, so the first call of a phase must pass `first`: its clock restarts,
  // and the difference from the old time could stay negative. After drawing at 1.00 s, 1.04 is
  // skipped and 1.06 is drawn.
  if (!first && !last && seconds - drawn_at < 0.05) return false;
  drawn_at = seconds;
  return true;
}

void fail_run(const char* text) {
  snprintf(status_text, sizeof status_text, "%s", text);
  // run_stopped stays 0 here, which makes end_of_run set the error exit status in a batch run;
  // after stop_run it prints a line instead.
  run_failed = 1;
  results_ready = 0;
  ui_wait_cursor(false);
  report_error(text, error_caption);
}

void stop_run() {
  snprintf(status_text, sizeof status_text, "%s", escape_text);
  run_failed = 1;
  run_stopped = 1;
  results_ready = 0;
  ui_wait_cursor(false);
}

double mb_per_second(double mb, double seconds) { return seconds > 0 ? mb / seconds : 0; }
