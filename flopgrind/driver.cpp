// The run of one floating-point test from its start to its last step.
#include "flopgrind/driver.h"

#include <cstdio>
#include <cstring>

#include "common/cache_fit.h"
#include "common/copies.h"
#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "flopgrind/checks.h"
#include "flopgrind/records.h"
#include "platform/crt.h"
#include "platform/ui.h"

Window* main_window = nullptr;

const char* const test_names[test_code_count] = {
    "SSE CPU Test",    "SSE2 CPU Test",    " ", "SSE Cache Test", "SSE2 Cache Test", " ",
    "SSE Memory Test", "SSE2 Memory Test", " "};

double elapsed_seconds;
double next_display_time;
double next_log_minute;
int error_steps;
int status_blink;
int results_ready;
int run_errors_found;

char test_title[screen_text_size];
char name_line[screen_text_size];
char status_line[screen_text_size];
char log_hint_line[screen_text_size];
char time_line[screen_text_size];
char speed_line[screen_text_size];

void (*end_of_run_probe)() = probe_system;

namespace {

constexpr int error_steps_limit = 5;
constexpr int step_error_limit = 3;  // a pass with more errors ends its step at once

void draw(int x, int y, const char* text) {
  if (main_window) ui_draw_status(main_window, x, y, text);
}

const char* rate_unit() { return is_ram_test(test_code) ? "MB/Sec" : "MFLOPS"; }
// The rate's fields in the JSON line, with its unit in the name.
const char* rate_field() { return is_ram_test(test_code) ? "rate_mb_per_s" : "rate_mflops"; }
const char* progress_rate_field() {
  return is_ram_test(test_code) ? "progress.rate_mb_per_s" : "progress.rate_mflops";
}

void fault(int point, void* data, int64_t index) {
  if (fault_hook) fault_hook(point, data, index);
}

void testing_time_line() {
  log_printf(log_file, "  Testing time%8.2f minutes out of %d.0  at %d %s\n",
             elapsed_seconds / 60, run_minutes, current_rate(), rate_unit());
}

void minutes_line() {
  log_printf(log_file, " %8.2f Minutes at %d %s, %s\n", elapsed_seconds / 60, current_rate(),
             rate_unit(), error_steps > 0 ? "HAD ERRORS" : "No Errors");
  json_push_number(run_record, "progress.elapsed_minutes", elapsed_seconds / 60);
  json_push_integer(run_record, progress_rate_field(), current_rate());
}

int64_t total_errors = 0;  // every error line of the passes, the calibration's included

// The parameters of the test, as the entry's title gives them.
void begin_json() {
  run_record = json_begin("result");
  json_text(run_record, "parameters.test", test_names[test_code]);
  json_text(run_record, "parameters.instructions", is_sse2_test(test_code) ? "SSE2" : "SSE");
  json_text(run_record, "parameters.kind",
            is_cpu_test(test_code) ? "cpu" : is_cache_test(test_code) ? "cache" : "ram");
  if (!is_cpu_test(test_code))
    json_integer(run_record, "parameters.kb", is_cache_test(test_code) ? cache_kb : ram_test_kb);
  json_integer(run_record, "parameters.minutes", run_minutes);
  json_text(run_record, "parameters.batch_command", batch_text);
  json_text(run_record, "parameters.log", log_file_name);
}

// The figures of the end lines; the record is written with the end of the entry.
void finish_json(bool stopped) {
  json_number(run_record, "elapsed_minutes", elapsed_seconds / 60);
  json_integer(run_record, rate_field(), current_rate());
  json_text(run_record, "unit", rate_unit());
  json_integer(run_record, "passes", pass_number);
  json_integer(run_record, "error_steps", error_steps);
  json_flag(run_record, "stopped", stopped);
  json_integer(run_record, "error_lines", total_errors);
  if (total_errors > 0)
    json_outcome(run_record, "test_errors", nullptr, distinct_wrong_values());
  else
    json_outcome(run_record, stopped ? "stopped" : "complete");
}

bool allocate_work_area() {
  work_area_bytes = work_area_size();
  work_area = crt_test_area_alloc(work_area_bytes);
  return work_area != nullptr;
}

// RAM passes 1 and 2: their own speed lines, and the timing restarts after each; pass 2
// also sets the pass length.
void ram_phase_step() {
  if (ram_phase == 0 || ram_phase == 1) {
    end_timer();
    elapsed_seconds = timer_seconds - check_seconds;  // the pass alone
    int rate = elapsed_seconds > 0 ? int(total_mb / elapsed_seconds) : 0;
    if (ram_phase == 0) {
      log_printf(log_file,
                 "  Pass 1 write & read %10.4f MB, %10.4f Total MB in %12.8f Seconds = %d "
                 "MB/Sec\n",
                 pass_mb * 0.5, total_mb, elapsed_seconds, rate);
      json_integer(run_record, "ram.pass1_write_read_mb_per_s", rate);
    } else {
      log_printf(log_file,
                 "  Pass 2 read only    %10.4f MB, %10.4f Total MB in %12.8f Seconds = %d "
                 "MB/Sec\n\n",
                 pass_mb, total_mb, elapsed_seconds, rate);
      json_integer(run_record, "ram.pass2_read_mb_per_s", rate);
      pass_multiplier = calibrate_multiplier(elapsed_seconds);
    }
    total_mb = 0;
    check_seconds = 0;
    start_timer();
  }
  ram_phase = ram_phase == 7 ? 2 : ram_phase + 1;
}

void end_of_test() {
  end_of_run_probe();  // the system details at the end of the entry are current
  free_work_area();
}

}  // namespace

int current_rate() {
  const double total = is_ram_test(test_code) ? total_mb : total_mflop;
  const double seconds = elapsed_seconds - check_seconds;
  return seconds > 0 ? int(total / seconds) : 0;
}

int64_t calibrate_multiplier(double seconds) {
  if (seconds < 0.001) return 1024;
  int64_t multiplier = int64_t(1.0 / seconds);
  return multiplier < 1 ? 1 : multiplier;
}

uint64_t work_area_size() {
  const double element_bytes = is_sse2_test(test_code) ? 8192 : 4096;
  return uint64_t(area_units * element_bytes);
}

void free_work_area() {
  free_reference_copies();
  if (work_area) crt_test_area_free(work_area, work_area_bytes);
  work_area = nullptr;
  work_area_bytes = 0;
}

int start_run() {
  shell_begin_run();
  run_errors_found = 0;
  draw(100, 100, "                          Allocating Memory         ");

  log_file = log_open(log_file_name);
  if (!log_file) {
    report_error("Cannot open results file", "ERROR WILL EXIT");
    shell_end_run();
    return 0;
  }
  if (!allocate_work_area() || !make_reference_copies()) {
    report_error("Cannot allocate memory", "ERROR WILL EXIT");
    log_printf(log_file, "  Cannot allocate memory\n\n");
    JsonRecord* failure = json_begin("error");
    json_outcome(failure, "error", "Cannot allocate memory");
    json_write(&failure);
    log_close(&log_file);
    shell_end_run();
    return 0;
  }

  const bool sse2 = is_sse2_test(test_code);
  const size_t element_size = sse2 ? sizeof(double) : sizeof(float);
  const int64_t elements = int64_t(area_units * 1024);
  // Whole units only: the SSE2 area at 4 KB is written completely before anything reads it.
  std::memset(work_area, 0, size_t(int64_t(area_units)) * 1024 * element_size);
  if (is_cpu_test(test_code))
    std::memcpy(work_area, sse2 ? static_cast<const void*>(random_doubles) : random_floats,
                random_count * element_size);
  else if (is_cache_test(test_code))
    prepare_cache_area(sse2, work_area, elements, random_floats, random_doubles);
  fault(fault_after_prepare, work_area, 0);

  const char* name = test_names[test_code];
  if (is_cpu_test(test_code)) {
    std::snprintf(test_title, sizeof test_title, " %s at %d minutes", name, run_minutes);
    std::snprintf(name_line, sizeof name_line, " %s         ", name);
  } else {
    std::snprintf(test_title, sizeof test_title, " %s at %d minutes and %d KB", name,
                  run_minutes, is_cache_test(test_code) ? cache_kb : ram_test_kb);
    std::snprintf(name_line, sizeof name_line, " %s          ", name);
  }
  if (main_window) ui_set_title(main_window, test_title);
  std::snprintf(log_hint_line, sizeof log_hint_line, " ");

  char start_stamp[32];
  crt_ctime_now(start_stamp);
  write_log_header(test_title, start_stamp);
  total_errors = 0;
  tally_reset();
  begin_json();
  if (is_ram_test(test_code)) warn_if_cache_only(work_area_bytes, run_record);

  first_pass = 1;
  pass_multiplier = 1;
  if (!is_ram_test(test_code)) {
    // Two first passes: one to time the pass, one at the calibrated length whose results
    // every later pass must reproduce. Their errors are logged but count as no error step.
    for (int calibration = 0; calibration < 2; ++calibration) {
      check_seconds = 0;
      start_timer();
      run_pass();
      end_timer();
      elapsed_seconds = timer_seconds - check_seconds;
      if (pass_errors > 0) run_errors_found = 1;
      total_errors += pass_errors;
      if (calibration == 0) pass_multiplier = calibrate_multiplier(elapsed_seconds);
    }
    if (sse2)
      std::memcpy(expected_doubles, result_doubles, sizeof expected_doubles);
    else
      std::memcpy(expected_floats, result_floats, sizeof expected_floats);
    if (save_data) write_numbers_file();
  }

  // A fresh baseline clears a key press made during the calibration; a signal that arrived
  // meanwhile still stops the test.
  take_escape_baseline();
  check_seconds = 0;
  start_timer();
  next_display_time = 1.0;
  total_mflop = 0;
  total_mb = 0;
  next_log_minute = 60.0;
  error_steps = 0;
  ram_phase = 0;
  ram_set_index = 0;
  pass_number = 0;
  status_blink = 1;
  results_ready = 0;
  draw(100, 100, "                          Running First Pass         ");
  return 1;
}

int run_step() {
  first_pass = 0;
  bool step_errors = false;
  for (;;) {
    ++pass_number;
    run_pass();
    const int errors = pass_errors;
    total_errors += errors;
    if (errors > 0) step_errors = true;
    if (pass_cut) {
      --pass_number;  // not a pass: the stop ends the test below
      break;
    }
    if (is_ram_test(test_code)) ram_phase_step();
    end_timer();
    elapsed_seconds = timer_seconds;
    if (errors > step_error_limit || elapsed_seconds >= next_display_time) break;
    // A pass takes up to a second: a stop is looked at between passes, not only between
    // steps, so the test ends within a second of it.
    if (escape_pressed()) break;
  }
  copy_report_progress(0, pass_number, distinct_wrong_values(),
                       is_ram_test(test_code) ? total_mb : total_mflop, rate_unit());
  next_display_time = elapsed_seconds + 1.0;
  if (step_errors) {
    ++error_steps;
    run_errors_found = 1;
  }

  if (error_steps >= error_steps_limit) {
    testing_time_line();
    log_printf(log_file, "  Too many ERRORS pass %d, program exit\n", pass_number);
    run_state = state_finished;
    finish_json(false);
    end_of_test();
    return 1;
  }
  if (escape_pressed()) {
    testing_time_line();
    log_printf(log_file, "\n  Escape Pressed, program exit\n");
    run_state = state_finished;
    finish_json(true);
    end_of_test();
    return 1;
  }
  if (elapsed_seconds < run_minutes * 60.0) {
    const double minutes = elapsed_seconds / 60;
    const int rate = current_rate();
    if (error_steps == 0 || status_blink) {
      std::snprintf(time_line, sizeof time_line, "Time  %8.2f minutes       ", minutes);
      std::snprintf(speed_line, sizeof speed_line, "Speed %8d %s          ", rate, rate_unit());
    }
    if (error_steps == 0) {
      std::snprintf(status_line, sizeof status_line,
                    " Testing time%8.2f minutes out of %d.0  at %d %s --- No Errors     ",
                    minutes, run_minutes, rate, rate_unit());
    } else {
      if (status_blink) {
        std::snprintf(status_line, sizeof status_line,
                      " %8.2f minutes out of %d.0  at %d %s --- HAD ERRORS see log file   ",
                      minutes, run_minutes, rate, rate_unit());
        status_blink = 0;
      } else {
        std::snprintf(status_line, sizeof status_line, " #################################### ");
        status_blink = 1;
      }
      std::snprintf(log_hint_line, sizeof log_hint_line, "See %.240s log file", log_file_name);
    }
    if (position_given) {
      draw(10, 10, time_line);
      draw(10, 23, speed_line);
    }
    draw(220, 60, name_line);
    draw(220, 140, log_hint_line);
    draw(180, 160, "Press ESC to stop program");
    // Drawn last, so a terminal that mirrors the drawn texts in batch mode shows this one.
    draw(80, 100, status_line);

    if (elapsed_seconds > next_log_minute) {
      next_log_minute += 60;
      minutes_line();
    }
    return 1;
  }
  minutes_line();
  run_state = state_finished;
  finish_json(false);
  end_of_test();
  return 1;
}
