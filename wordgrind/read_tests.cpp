// The six read tests: the area written and checked once, then streamed through alternating_sum
// for the chosen time, each call's sum written back into word 0, and every word compared at
// the end.
#include <cstdio>
#include <cstring>

#include "common/burn_samples.h"
#include "common/copies.h"
#include "common/shell.h"
#include "common/timer.h"
#include "wordgrind/run_log.h"

static const char read_title[] = " Read Reliability Test Using 64 bit Instructions";

int64_t calibrated_multiplier(double one_sweep_seconds) {
  if (one_sweep_seconds <= 0.001) return 100;
  int64_t m = int64_t(0.1 / one_sweep_seconds);
  return m < 1 ? 1 : m;
}

static void inside_sum() { fault_hook(fault_inside_pass); }

// The first call of the test whose sum was not A. The sum is written back into word 0 and the
// next call starts from it, so an error held there is multiplied by (1 - m) at every call; for
// odd m that factor is even and the error shifts out of the word within a few calls. Only a
// look at every call's result keeps a short fault.
static bool sum_went_wrong = false;
static uint64_t first_wrong_sum = 0;
static bool generation_failed = false;

static void look_at_sum(uint64_t sum) {
  if (sum != pattern_a && !sum_went_wrong) {
    sum_went_wrong = true;
    first_wrong_sum = sum;
  }
}

// One sum call. The seam's interrupted call runs only while a test has set its hook.
static inline uint64_t sum_call() {
  if (fault_hook)
    return alternating_sum_interrupted(test_area, unit_count, read_multiplier,
                                       fault_split_unit(unit_count), inside_sum);
  return sum_kernel(test_area, unit_count, read_multiplier);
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
  fault_point(fault_after_fill);
  check_memory();
  end_timer();
  if (timer_seconds < min_generate_seconds) min_generate_seconds = timer_seconds;
  generation_failed = error_count > 0;
  sum_went_wrong = false;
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
  uint64_t sum = sum_call();
  end_timer();
  look_at_sum(sum);
  read_multiplier = calibrated_multiplier(timer_seconds);
  fault_point(fault_between_sums);

  test_phase = phase_timed;
  pass_count = 0;
  test_total_seconds = 0;
}

static int read_timed_step() {
  int64_t n = 0;
  start_timer();
  do {
    uint64_t sum = sum_call();
    n += 1;
    end_timer();
    // One compare of a register per call, after the call's time is taken.
    look_at_sum(sum);
    fault_point(fault_between_sums);
    if (stop_requested()) return stop_on_escape();
  } while (timer_seconds < 1.0);
  test_total_seconds += timer_seconds;
  pass_count += double(n);
  // A wrong sum counts once the test ends; until then it is one more.
  copy_report_progress(test_position, read_multiplier * int64_t(pass_count),
                       run_errors_so_far() + (sum_went_wrong ? 1 : 0),
                       double(read_multiplier) * area_mb * pass_count, "MB/sec");
  samples_tick();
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
  snprintf(result, sizeof result, HEX16, first_wrong_sum);
  const double passes = double(read_multiplier) * pass_count;
  if (!sum_went_wrong) {
    snprintf(result_texts[p], result_text_size, ok_result_format, pattern, '\t', passes);
  } else {
    snprintf(result_texts[p], result_text_size, " Pattern %s %c ERROR Was %s", pattern, '\t',
             result);
    // From now on every word is compared, so the end compares show whether a word is wrong.
    force_scan = 1;
    // A wrong sum is an error of the run even when the words compare clean afterwards.
    mark_errors();
    mismatches_counted += 1;
  }
  set_last_test_line(p);
  log_printf(run_log, " %2d %7.0f MB/sec %s\n", p + 1, test_speed[p], result_texts[p]);

  // Every word is compared: word 1 against A, and word 0, which holds the last sum written
  // back, against A too, the value the sums leave there when nothing is wrong.
  skip_words = 0;
  word_0_holds_sum = 1;
  fault_point(fault_before_end_compare);
  start_timer();
  check_memory();
  end_timer();
  if (timer_seconds < min_compare_seconds) min_compare_seconds = timer_seconds;
  const bool compare_failed = error_count > 0;
  // A wrong sum that no wrong word explains was a word wrong only while the sums read it.
  if (sum_went_wrong && error_count == sum_word_mismatch) unexplained_sums += 1;
  if (error_count == 0) {
    if (force_scan)
      log_printf(run_log, " %dK 4 byte words checked but no errors found\n", test_kb >> 2);
  } else {
    if (!force_scan)
      log_printf(run_log, " No Errors in Reliability/Speed Test FAILED ON END COMPARE\n");
    log_error_details();
  }
  json_test_line("read", p, pattern, !(generation_failed || sum_went_wrong || compare_failed),
                 sum_went_wrong ? nullptr : &passes);
  if (sum_went_wrong)
    json_push_text(run_json, "read.wrong_sum", result);
  else
    json_push_null(run_json, "read.wrong_sum");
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
