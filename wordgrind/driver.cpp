// The test driver and the results log "BurnLog.txt".
//
// A write/read test rewrites the area with a pattern pair that swaps places on every pass and
// checks it; a read test writes the area once, then streams it through alternating_sum for
// the chosen time and compares every word at the end. Each step runs at least a second of
// passes, then draws its texts and looks for Esc, so the window stays alive between steps.
#include "wordgrind/driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cache_fit.h"
#include "common/copies.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/crt.h"
#include "platform/ui.h"
#include "wordgrind/resources.h"
#include "wordgrind/run_log.h"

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
void (*fault_hook)(FaultMoment moment) = nullptr;

static uint64_t test_area_bytes = 0;
static const char write_title[] = " Write Reliability Test Using 64 bit Instructions";
static const char error_caption[] = "ERROR WILL EXIT";

static void show_error(const char* text) { report_error(text, error_caption); }

// ---- run resources ----------------------------------------------------------------------------

void release_area() {
  wrong_words_end();
  if (test_area) crt_test_area_free(test_area, test_area_bytes);
  test_area = nullptr;
  test_area_bytes = 0;
}

void abandon_run() {
  release_area();
  log_close(&run_log);
  shell_end_run();
}

// The test that changes words of the running program from outside the process finds the area
// here: its address and its tested words, written to the file the variable names.
static void tell_area_address() {
  const char* path = getenv("WORDGRIND_TEST_AREA_FILE");
  if (!path || !path[0]) return;
  FILE* file = fopen(path, "w");
  bool written = file && fprintf(file, "%p %d\n", static_cast<void*>(test_area), test_kb * 128) > 0;
  if (file && fclose(file) != 0) written = false;
  if (!written) fprintf(stderr, "WORDGRIND_TEST_AREA_FILE: cannot write %s\n", path);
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
  mismatches_counted = 0;
  unexplained_sums = 0;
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
  if (test_area && !wrong_words_begin(int64_t(test_kb) * 128)) release_area();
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

  tell_area_address();
  warn_if_cache_only(uint64_t(test_kb) * 1024, run_json);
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
    fault_point(fault_after_fill);
    check_memory();
    n += 1;
    end_timer();
    // A stop is looked at between the passes of a step as well; a step cut short is dropped.
    if (stop_requested()) return stop_on_escape();
  } while (timer_seconds < 1.0 && error_count == 0);
  test_total_seconds += timer_seconds;
  pass_count += double(n);
  copy_report_progress(test_position, int64_t(pass_count), run_errors_so_far(),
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

  json_test_line("write_read", p, pattern, error_count == 0, error_count == 0 ? &pass_count : nullptr);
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

// ---- end --------------------------------------------------------------------------------------

void end_run_log() {
  if (!paging_mode) {
    log_printf(run_log, " Max %6.0f 64 bit MIPS\n", read_max_mips);
    log_printf(run_log, "\n");
    log_printf(run_log, " Minimum seconds - generate/check data %11.7f, compare %11.7f\n",
               min_generate_seconds, min_compare_seconds);
    json_number(run_json, "read.max_mips", read_max_mips);
    json_number(run_json, "minimum.generate_check_seconds", min_generate_seconds);
    json_number(run_json, "minimum.compare_seconds", min_compare_seconds);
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
