// The test driver: start_run prepares the data, opens the log entry and calibrates the pass
// length on two first passes; run_step then runs passes for about a second per call between
// window messages, shows progress, logs once a minute and ends the test on time, on Esc or
// after too many errors.
#pragma once

#include <cstdint>

#include "flopgrind/passes.h"

struct Window;

enum RunState { state_idle = 0, state_start = 1, state_running = 2, state_finished = 3 };

extern Window* main_window;  // null when the driver runs without a window (tests)

extern const char* const test_names[test_code_count];
extern double elapsed_seconds;    // seconds since the timing start at the last end_timer,
                                  // the compares after the passes included
extern double next_display_time;  // the elapsed time at which the current step may end
extern double next_log_minute;    // the elapsed time of the next progress line
extern int error_steps;           // steps in which errors were found
extern int status_blink;          // the status line alternates once errors exist
extern int results_ready;         // the panel lists the last run's results
extern int run_errors_found;      // any error of the run, first passes included

constexpr int screen_text_size = 256;
extern char test_title[screen_text_size];  // kept for the results panel
extern char name_line[screen_text_size];
extern char status_line[screen_text_size];
extern char log_hint_line[screen_text_size];
extern char time_line[screen_text_size];
extern char speed_line[screen_text_size];

// Truncated MFLOPS or MB/Sec since the timing start: the work over the time of the passes,
// without the compares after them; 0 before any time has passed.
int current_rate();

// A first pass of `seconds` gives the largest whole number of such passes in one second, at
// least 1; a pass below a millisecond gives 1024.
int64_t calibrate_multiplier(double seconds);

// Returns 1, or 0 after a failure that ends the program (reported; the caller releases the
// buffers, which ends it).
int start_run();
// Returns 1; sets run_state to state_finished when the test ends.
int run_step();

void free_work_area();
// The bytes of the work area the chosen test takes.
uint64_t work_area_size();

// Test seam: the probe that refreshes the system details at the end of a test.
extern void (*end_of_run_probe)();
