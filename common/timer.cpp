// The high-resolution timer: one counter read to start, and at the end the counter first, then
// its frequency (read afresh each time), then the arithmetic, so as little of the timer's own
// cost as possible falls inside the measured interval.
#include "common/timer.h"

#include "platform/crt.h"
#include "platform/sysquery.h"

#include <cstring>

double timer_seconds = 0.0;
int32_t timer_msecs = 0;
double timer2_seconds = 0.0;
char time_stamp[32];

namespace {

int64_t start_count = 0;
int64_t start_count2 = 0;
int64_t test_count = 0;
int64_t test_frequency = 0;

int64_t read_counter() { return test_frequency ? test_count : sys_perf_counter(); }
int64_t read_frequency() { return test_frequency ? test_frequency : sys_perf_frequency(); }

}  // namespace

void start_timer() { start_count = read_counter(); }

void end_timer() {
  int64_t ticks = read_counter() - start_count;
  double frequency = double(read_frequency());
  timer_seconds = double(ticks) / frequency;
  timer_msecs = int32_t(timer_seconds * 1000.0);
}

void start_timer2() { start_count2 = read_counter(); }

void end_timer2() {
  int64_t ticks = read_counter() - start_count2;
  timer2_seconds = double(ticks) / double(read_frequency());
}

void make_time_stamp() { crt_ctime_now(time_stamp); }

void timer_test_set_counter(int64_t count, int64_t frequency) {
  test_count = count;
  test_frequency = frequency;
}
