// The driver's shared pieces: the error details of the results log and the JSON record, the
// screen texts of a step, and the stop on Esc.
#include "wordgrind/run_log.h"

#include <cmath>
#include <cstdio>

#include "common/shell.h"
#include "platform/crt.h"
#include "platform/ui.h"

LogFile* run_log = nullptr;
JsonRecord* run_json = nullptr;
bool paging_line_pending = false;
const char paging_line_start[] = "  Write/Read ";
const char ok_result_format[] = " Pattern %s %c Result OK %9.0f passes";
int64_t mismatches_counted = 0;
int64_t unexplained_sums = 0;

char test_of_12_line[64];
char title_line[128];
char test_line[256];

// ---- screen -----------------------------------------------------------------------------------

void draw_text(int x, int y, const char* text) {
  if (main_window) ui_draw_status(main_window, x, y, text);
}

// The fixed texts of a test. A batch run on a terminal shows the last text drawn on its status
// line, so the blank banner goes first and the test line last; the caller adds the running line.
void draw_test_texts() {
  draw_text(120, 300, error_banner);
  draw_text(10, 200, last_test_line);
  draw_text(120, 50, title_line);
  if (position_given) draw_text(10, 10, test_of_12_line);
  draw_text(80, 100, test_line);
}

void draw_running(double mb_per_second) {
  char line[128];
  snprintf(line, sizeof line, "  Running %6.1f Seconds, %6.0f MB/Second                 ",
           test_total_seconds, mb_per_second);
  draw_test_texts();
  draw_text(160, 250, "  Press ESC to exit program");
  draw_text(130, 150, line);
}

// ---- log and record ---------------------------------------------------------------------------

int64_t run_errors_so_far() { return wrong_words_count() + unexplained_sums; }

void write_json(bool stopped) {
  json_flag(run_json, "stopped", stopped);
  // The errors of a run are its wrong words, each once however many checks found it; the
  // error lines count every mismatch the checks found and every wrong sum.
  json_integer(run_json, "error_lines", mismatches_counted);
  if (run_errors_found)
    json_outcome(run_json, "test_errors", nullptr, run_errors_so_far());
  else
    json_outcome(run_json, stopped ? "stopped" : "complete");
  json_write(&run_json);
}

void json_test_line(const char* table, int p, const char* pattern, bool ok, const double* passes) {
  char key[64];
  snprintf(key, sizeof key, "%s.mb_per_s", table);
  json_push_number(run_json, key, test_speed[p]);
  snprintf(key, sizeof key, "%s.pattern", table);
  json_push_text(run_json, key, pattern);
  snprintf(key, sizeof key, "%s.ok", table);
  json_push_flag(run_json, key, ok);
  snprintf(key, sizeof key, "%s.passes", table);
  if (passes)
    json_push_integer(run_json, key, int64_t(llround(*passes)));  // whole passes, as logged
  else
    json_push_null(run_json, key);
}

// The banner stays on the screen for the rest of the run; the panel and the exit status
// follow it.
void mark_errors() {
  snprintf(error_banner, sizeof error_banner, "      ERRORS - See %.480s logfile ", log_file_name);
  run_errors_found = 1;
}

void log_error_details() {
  log_printf(run_log, " %dK 4 byte words checked and %" PRId64 " errors found\n", test_kb >> 2,
             error_count);
  if (error_count >= max_error_records)
    log_printf(run_log, " First 12 errors\n");
  else
    log_printf(run_log, " %d errors\n", logged_errors);
  for (int i = 0; i < logged_errors; i++) {
    log_printf(run_log, " Pattern " HEX16 " Was " HEX16 " Word %" PRId64 "\n",
               error_records[i].expected, error_records[i].found, error_records[i].word);
    json_push_error(run_json, "errors", error_records[i].word, error_records[i].expected,
                    error_records[i].found);
  }
  mismatches_counted += error_count;
  mark_errors();
}

void set_last_test_line(int p) {
  snprintf(last_test_line, sizeof last_test_line,
           " Last test %s %6.0f MB/sec                              ", result_texts[p],
           test_speed[p]);
}

void store_first_words() {
  for (int k = 0; k < 4; k++) test_area[k] = pattern_a;
  for (int k = 4; k < 8; k++) test_area[k] = pattern_b;
}

// ---- stop ---------------------------------------------------------------------------------------

int stop_on_escape() {
  log_printf(run_log, "%s\nESCAPE Pressed\n\n", paging_line_pending ? paging_line_start : "");
  paging_line_pending = false;
  write_json(true);
  release_area();
  log_close(&run_log);
  shell_end_run();
  quit_flag = 1;
  // A stop is no failure of its own; errors found before it still fail the burn-in, and a
  // log that could not be written still fails the run.
  if (run_errors_found)
    exit_status = exit_test_errors;
  else if (!log_write_failed())
    exit_status = 0;
  return 0;
}
