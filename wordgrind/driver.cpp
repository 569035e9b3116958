// The test driver and the results log "BurnLog.txt".
//
// A write/read test rewrites the area with a pattern pair that swaps places on every pass and
// checks it; a read test writes the area once, then streams it through alternating_sum for
// the chosen time and compares every word at the end. Each step runs at least a second of
// passes, then draws its texts and looks for Esc, so the window stays alive between steps.
#include "wordgrind/driver.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/copies.h"
#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/crt.h"
#include "platform/ui.h"
#include "wordgrind/resources.h"

Window* main_window = nullptr;
int test_kb = 2048;
int test_seconds = 5;
int paging_mode = 0;
int position_given = 0;
char log_file_name[log_name_size] = "BurnLog.txt";
char batch_text[batch_text_size] = "None";

int test_phase = 0;
int test_position = -1;
double area_mb = 0;
double pass_count = 0;
double test_total_seconds = 0;
double test_speed[test_count];
char result_texts[test_count][result_text_size];
double write_max_mips = 0, read_max_mips = 0;
double min_generate_seconds = 9999999.0, min_compare_seconds = 9999999.0;
int read_tests_done = 0;
int results_exist = 0;
int last_run_kb = 0;
int run_errors_found = 0;
int log_appended = 0;
char last_test_line[512] = " ";
char error_banner[512] = " ";

void (*fill_kernel)(uint64_t* area, int64_t units) = fill_pattern;
uint64_t (*sum_kernel)(uint64_t* area, int64_t units, int64_t multiplier) = alternating_sum;

static LogFile* run_log = nullptr;
static const char paging_line_start[] = "  Write/Read ";
static bool paging_line_pending = false;  // the paging test's line has not been written yet
static JsonRecord* run_json = nullptr;      // the entry's JSON record (null without --json)
static int64_t errors_logged = 0;           // errors of the entry's error lines, all tests

// How the entry ended, and the record written with the end of the text entry.
static void write_json(bool stopped) {
  json_flag(run_json, "stopped", stopped);
  if (run_errors_found)
    json_outcome(run_json, "test_errors", nullptr, errors_logged);
  else
    json_outcome(run_json, stopped ? "stopped" : "complete");
  json_write(&run_json);
}

// One test's line of the Write/Read or Read table.
static void json_test_line(const char* table, int p, const char* pattern, bool ok, double passes) {
  char key[64];
  snprintf(key, sizeof key, "%s.mbs", table);
  json_push_number(run_json, key, test_speed[p]);
  snprintf(key, sizeof key, "%s.pattern", table);
  json_push_text(run_json, key, pattern);
  snprintf(key, sizeof key, "%s.result", table);
  json_push_text(run_json, key, ok ? "ok" : "error");
  snprintf(key, sizeof key, "%s.passes", table);
  if (ok)
    json_push_number(run_json, key, passes);
  else
    json_push_null(run_json, key);
}
static uint64_t test_area_bytes = 0;

// The texts a step draws again with its running line, so a covered window shows them.
static char test_of_12_line[64];
static char title_line[128];
static char test_line[256];

// A 64-bit value as 16 upper-case hexadecimal digits, the form every pattern is shown in.
#define HEX16 "%016" PRIX64

static const char write_title[] = " Write Reliability Test Using 64 bit Instructions";
static const char read_title[] = " Read Reliability Test Using 64 bit Instructions";
static const char ok_result_format[] = " Pattern %s %c Result OK %9.0f passes";
static const char error_caption[] = "ERROR WILL EXIT";

// ---- screen -----------------------------------------------------------------------------------

static void draw_text(int x, int y, const char* text) {
  if (main_window) ui_draw_status(main_window, x, y, text);
}

// The fixed texts of a test. A batch run on a terminal shows the last text drawn on its status
// line, so the blank banner goes first and the test line last; the caller adds the running line.
static void draw_test_texts() {
  draw_text(120, 300, error_banner);
  draw_text(10, 200, last_test_line);
  draw_text(120, 50, title_line);
  if (position_given) draw_text(10, 10, test_of_12_line);
  draw_text(80, 100, test_line);
}

static void draw_running(double mb_per_second) {
  char line[128];
  snprintf(line, sizeof line, "  Running %6.1f Seconds, %6.0f MB/Second                 ",
           test_total_seconds, mb_per_second);
  draw_test_texts();
  draw_text(160, 250, "  Press ESC to exit program");
  draw_text(130, 150, line);
}

static void show_error(const char* text) { report_error(text, error_caption); }

// ---- run resources ----------------------------------------------------------------------------

static void release_area() {
  if (test_area) crt_test_area_free(test_area, test_area_bytes);
  test_area = nullptr;
  test_area_bytes = 0;
}

void abandon_run() {
  release_area();
  log_close(&run_log);
  shell_end_run();
}

// Esc ends the entry where it stands and the program with it.
static int stop_on_escape() {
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

// The banner stays on the screen for the rest of the run; the panel and the exit status
// follow it.
static void mark_errors() {
  snprintf(error_banner, sizeof error_banner, "      ERRORS - See %s logfile ", log_file_name);
  run_errors_found = 1;
}

static void log_error_details() {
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
  errors_logged += error_count;
  mark_errors();
}

static void set_last_test_line(int p) {
  snprintf(last_test_line, sizeof last_test_line,
           " Last test %s %6.0f MB/sec                              ", result_texts[p],
           test_speed[p]);
}

static void store_first_words() {
  for (int k = 0; k < 4; k++) test_area[k] = pattern_a;
  for (int k = 4; k < 8; k++) test_area[k] = pattern_b;
}

// ---- start ------------------------------------------------------------------------------------

uint64_t run_area_bytes() { return uint64_t(test_kb) * 1024 + area_spare_bytes; }

bool start_run() {
  abandon_run();
  shell_begin_run();
  // The paging option measures one write/read test only, the one with alternating ones.
  if (paging_mode) test_position = paging_position;

  run_log = log_open(log_file_name);
  if (!run_log) {
    show_error("Cannot open results file");
    quit_flag = 1;
    exit_status = exit_program_error;
    shell_end_run();
    return false;
  }
  log_appended = 1;
  make_time_stamp();
  log_printf(run_log, "\n #########################################################################\n");
  log_printf(run_log, "           64 Bit Integer Reliability Test %s\n\n", log_version_text);
  log_printf(run_log, " %s\n\n", program_notice);
  log_printf(run_log, "  Batch Command %.200s\n\n", batch_text);
  log_printf(run_log, "  Test %d KB at %d seconds per test, Start at %s\n", test_kb, test_seconds,
             time_stamp);
  errors_logged = 0;
  json_write(&run_json);  // nothing of an entry left unfinished by a restarted run
  run_json = json_begin("result");
  json_integer(run_json, "parameters.kb", test_kb);
  json_integer(run_json, "parameters.seconds", test_seconds);
  json_flag(run_json, "parameters.paging", paging_mode != 0);
  json_text(run_json, "parameters.batch_command", batch_text);
  json_text(run_json, "parameters.log", log_file_name);

  draw_text(100, 100, "                          Allocating Memory  ");
  strcpy(error_banner, " ");

  test_area_bytes = run_area_bytes();
  test_area = static_cast<uint64_t*>(crt_test_area_alloc(test_area_bytes));
  if (!test_area) {
    char text[64];
    snprintf(text, sizeof text, "Cannot allocate %d KB memory", test_kb);
    ui_message_box(nullptr, text, error_caption, icon_warning, buttons_ok);
    log_printf(run_log, " %s\n\n", text);
    json_text(run_json, "entry", "error");
    json_outcome(run_json, "error", text);
    json_write(&run_json);
    log_close(&run_log);
    test_area_bytes = 0;
    quit_flag = 1;
    exit_status = exit_program_error;
    shell_end_run();
    return false;
  }

  strcpy(last_test_line, " ");
  results_exist = 1;
  read_tests_done = 0;
  force_scan = 0;
  skip_words = 0;
  last_run_kb = test_kb;
  run_errors_found = 0;
  // In the paging mode the single test's figures follow on the same line, written with them
  // in one call so that copies sharing the log never split it.
  if (!paging_mode) log_printf(run_log, "  Write/Read\n");
  paging_line_pending = paging_mode;
  write_max_mips = read_max_mips = 0;
  return true;
}

// ---- write/read tests -------------------------------------------------------------------------

static void write_setup(int p) {
  pattern_a = second_patterns[p];  // swapped before the first pass
  pattern_b = first_patterns[p];
  area_mb = test_kb * 1.024 / 1000;
  unit_count = int64_t(test_kb) * 8;
  snprintf(test_of_12_line, sizeof test_of_12_line, " Test %d of 12", p - 5);
  snprintf(title_line, sizeof title_line, "%s", write_title);
  if (paging_mode)
    snprintf(test_line, sizeof test_line,
             "  One Test Only, Testing %7.1f MB, Pattern  " HEX16 "              ", area_mb,
             pattern_b);
  else
    snprintf(test_line, sizeof test_line,
             "  Test %2d of 6, Testing %d KB, Pattern  " HEX16 ", %d Seconds    ", p - 5, test_kb,
             pattern_a, test_seconds);
  draw_test_texts();
  pass_count = 0;
  test_total_seconds = 0;
  test_speed[p] = 0;
  test_phase = phase_timed;
}

static int write_timed_step() {
  int64_t n = 0;
  start_timer();
  do {
    uint64_t swap = pattern_a;
    pattern_a = pattern_b;
    pattern_b = swap;
    store_first_words();
    fill_kernel(test_area, unit_count);
    check_memory();
    n += 1;
    end_timer();
    // A stop is looked at between the passes of a step as well; a step cut short is dropped.
    if (stop_requested()) return stop_on_escape();
  } while (timer_seconds < 1.0 && error_count == 0);
  test_total_seconds += timer_seconds;
  pass_count += double(n);
  copy_report_progress(test_position, int64_t(pass_count), errors_logged + error_count,
                       area_mb * 2 * pass_count, "MB/sec");
  draw_running(area_mb * 2 * double(n) / timer_seconds);
  if (escape_pressed()) return stop_on_escape();
  if (test_total_seconds >= test_seconds || error_count > 0) test_phase = phase_finish;
  return 1;
}

static void write_finish(int p) {
  test_speed[p] = area_mb * 2 * pass_count / test_total_seconds;
  double mips = pass_count * (fill_instructions + scan_instructions) * double(unit_count) /
                1000000.0 / test_total_seconds;
  if (mips > write_max_mips) write_max_mips = mips;

  char pattern[20];
  snprintf(pattern, sizeof pattern, HEX16, pattern_a);  // what the last pass wrote at A
  if (error_count == 0)
    snprintf(result_texts[p], result_text_size, ok_result_format, pattern, '\t', pass_count);
  else
    snprintf(result_texts[p], result_text_size, " Pattern %s %c ERROR            ", pattern,
             '\t');
  set_last_test_line(p);

  json_test_line("write_read", p, pattern, error_count == 0, pass_count);
  if (paging_mode) {
    log_printf(run_log, "%s %7.1f Seconds %7.1f MB x %d passes x 2 (M = 1,000,000)\n",
               paging_line_start, test_total_seconds, area_mb, int(pass_count));
    json_number(run_json, "paging.seconds", test_total_seconds);
    json_number(run_json, "paging.mb", area_mb);
    paging_line_pending = false;
    log_printf(run_log, " %7.0f MB/sec %s\n", test_speed[p], result_texts[p]);
  } else {
    log_printf(run_log, " %2d %7.0f MB/sec %s\n", p - 5, test_speed[p], result_texts[p]);
  }
  if (error_count > 0) log_error_details();

  test_phase = phase_setup;
  if (paging_mode) {
    run_state = state_end;
    test_position = paging_done_position;
    return;
  }
  test_position = p + 1;
  if (test_position == test_count) {
    log_printf(run_log, " Max %6.0f 64 bit MIPS\n", write_max_mips);
    json_number(run_json, "write_read.max_mips", write_max_mips);
    log_printf(run_log, " Read\n");
    min_generate_seconds = 9999999.0;
    min_compare_seconds = 9999999.0;
    read_tests_done = 0;
  }
}

int write_test_step() {
  int p = test_position;
  switch (test_phase) {
    case phase_setup: write_setup(p); return 1;
    case phase_timed: return write_timed_step();
    case phase_finish: write_finish(p); return 1;
  }
  return 1;
}

// ---- read tests -------------------------------------------------------------------------------

int64_t calibrated_multiplier(double one_sweep_seconds) {
  if (one_sweep_seconds <= 0.001) return 100;
  int64_t m = int64_t(0.1 / one_sweep_seconds);
  return m < 1 ? 1 : m;
}

static void read_setup(int p) {
  pattern_a = first_patterns[p];
  pattern_b = second_patterns[p];
  area_mb = test_kb * 1.024 / 1000;
  draw_text(80, 100,
            "                             Loading Pattern                                   "
            "                               ");

  start_timer();
  store_first_words();
  unit_count = int64_t(test_kb) * 8;
  fill_kernel(test_area, unit_count);
  check_memory();
  end_timer();
  if (timer_seconds < min_generate_seconds) min_generate_seconds = timer_seconds;
  if (error_count > 0) {
    log_printf(run_log, "    ERROR found checking data after generation - Test %d\n", p + 1);
    log_error_details();
  }

  snprintf(test_of_12_line, sizeof test_of_12_line, " Test %d of 12", p + 7);
  snprintf(title_line, sizeof title_line, "%s", read_title);
  snprintf(test_line, sizeof test_line,
           "  Test %2d of 6, Testing %d KB, Pattern  " HEX16 ", %d Seconds     ", p + 1, test_kb,
           pattern_a, test_seconds);
  draw_test_texts();

  // One sweep, timed, sets how many sweeps make one call of about 0.1 s.
  read_multiplier = 1;
  unit_count = int64_t(test_kb) * 1024 / unit_bytes;
  test_speed[p] = 0;
  start_timer();
  sum_kernel(test_area, unit_count, read_multiplier);
  end_timer();
  read_multiplier = calibrated_multiplier(timer_seconds);

  test_phase = phase_timed;
  pass_count = 0;
  test_total_seconds = 0;
}

static int read_timed_step() {
  int64_t n = 0;
  start_timer();
  do {
    sum_kernel(test_area, unit_count, read_multiplier);
    n += 1;
    end_timer();
    if (stop_requested()) return stop_on_escape();
  } while (timer_seconds < 1.0);
  test_total_seconds += timer_seconds;
  pass_count += double(n);
  copy_report_progress(test_position, read_multiplier * int64_t(pass_count), errors_logged,
                       double(read_multiplier) * area_mb * pass_count, "MB/sec");
  draw_running(double(read_multiplier) * area_mb * double(n) / timer_seconds);
  if (escape_pressed()) return stop_on_escape();
  if (test_total_seconds >= test_seconds) test_phase = phase_finish;
  return 1;
}

static void read_finish(int p) {
  test_speed[p] = double(read_multiplier) * area_mb * pass_count / test_total_seconds;
  double mips = pass_count * sum_instructions * double(unit_count) * double(read_multiplier) /
                1000000.0 / test_total_seconds;
  if (mips > read_max_mips) read_max_mips = mips;

  char pattern[20], result[20];
  snprintf(pattern, sizeof pattern, HEX16, pattern_a);
  snprintf(result, sizeof result, HEX16, read_result);
  if (strcmp(pattern, result) == 0) {
    snprintf(result_texts[p], result_text_size, ok_result_format, pattern, '\t',
             double(read_multiplier) * pass_count);
  } else {
    snprintf(result_texts[p], result_text_size, " Pattern %s %c ERROR Was %s", pattern, '\t',
             result);
    // From now on every word is compared, so the end compares show whether a word is wrong.
    force_scan = 1;
    // A wrong sum is an error of the run even when the words compare clean afterwards.
    mark_errors();
    errors_logged += 1;
  }
  set_last_test_line(p);
  log_printf(run_log, " %2d %7.0f MB/sec %s\n", p + 1, test_speed[p], result_texts[p]);
  json_test_line("read", p, pattern, strcmp(pattern, result) == 0, double(read_multiplier) * pass_count);

  // Word 0 holds the sum just written back and word 1 beside it is left out with it.
  skip_words = 2;
  start_timer();
  check_memory();
  end_timer();
  if (timer_seconds < min_compare_seconds) min_compare_seconds = timer_seconds;
  if (error_count == 0) {
    if (force_scan)
      log_printf(run_log, " %dK 4 byte words checked but no errors found\n", test_kb >> 2);
  } else {
    if (!force_scan)
      log_printf(run_log, " No Errors in Reliability/Speed Test FAILED ON END COMPARE\n");
    log_error_details();
  }
  test_position = p + 1;
  read_tests_done = test_position;
  test_phase = phase_setup;
}

int read_test_step() {
  int p = test_position;
  switch (test_phase) {
    case phase_setup: read_setup(p); return 1;
    case phase_timed: return read_timed_step();
    case phase_finish: read_finish(p); return 1;
  }
  return 1;
}

// ---- end --------------------------------------------------------------------------------------

void end_run_log() {
  if (!paging_mode) {
    log_printf(run_log, " Max %6.0f 64 bit MIPS\n", read_max_mips);
    log_printf(run_log, "\n");
    log_printf(run_log, " Minimum seconds - generate/check data %11.7f, compare %11.7f\n",
               min_generate_seconds, min_compare_seconds);
    json_number(run_json, "read.max_mips", read_max_mips);
    json_number(run_json, "minimum_seconds.generate_check", min_generate_seconds);
    json_number(run_json, "minimum_seconds.compare", min_compare_seconds);
  }
  log_printf(run_log, "\n");
  make_time_stamp();
  log_printf(run_log, "             Reliability Test Ended %s", time_stamp);
  log_printf(run_log, "\n");
  log_system_details(run_log);
  log_printf(run_log, "\n");
  write_json(false);
  log_close(&run_log);
  release_area();
  shell_end_run();
  if (run_errors_found) exit_status = exit_test_errors;
}
