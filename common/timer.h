// The high-resolution timer every program times its loops with, a second instance for the
// FFT timings, and the ctime time stamp of log entries and titles.
#pragma once

#include <cstdint>

extern double timer_seconds;  // elapsed seconds at the last end_timer
extern int32_t timer_msecs;   // the same in milliseconds, truncated toward zero
extern double timer2_seconds;

void start_timer();
// May be called any number of times after one start_timer; each gives the time since it.
void end_timer();
void start_timer2();
void end_timer2();

// The ctime text of now: 24 characters, a newline and a NUL.
extern char time_stamp[32];
void make_time_stamp();

// Test seam: the counter reads these values instead of the clock while set (frequency 0
// returns to the real counter).
void timer_test_set_counter(int64_t count, int64_t frequency);
