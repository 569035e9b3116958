// The test driver and its log: a run of six write/read tests and six read tests over one test
// area, advanced one bounded step per idle pass of the message loop, with the screen texts and
// the entries of the results log.
#pragma once

#include <cstdint>

#include "wordgrind/kernels.h"

struct Window;

// ---- run settings (set by the batch command and the panel) ------------------------------------

constexpr int log_name_size = 256;
constexpr int batch_text_size = 2816;  // ten tokens of up to 255 characters, each with a space

extern Window* main_window;  // null: the driver draws nothing (tests)
extern int test_kb;
extern int test_seconds;
extern int paging_mode;
extern int position_given;
extern char log_file_name[log_name_size];
extern char batch_text[batch_text_size];

// ---- run state -------------------------------------------------------------------------------

// run_state (common/shell.h): 0 idle, 1 start requested, 2 write/read tests, 3 read tests,
// 4 end of run.
enum RunStates { state_idle = 0, state_start = 1, state_write = 2, state_read = 3, state_end = 4 };
enum TestPhases { phase_setup = 1, phase_timed = 2, phase_finish = 3 };

constexpr int first_write_position = 6;
constexpr int paging_position = 9;    // the single write/read test of the paging mode
constexpr int paging_done_position = 22;
constexpr int result_text_size = 256;

extern int test_phase;
extern int test_position;  // -1 idle; 6 to 11 write/read; 0 to 5 read
extern double area_mb;     // millions of bytes under test
extern double pass_count;
extern double test_total_seconds;
extern double test_speed[test_count];
extern char result_texts[test_count][result_text_size];
extern double write_max_mips, read_max_mips;
extern double min_generate_seconds, min_compare_seconds;
extern int read_tests_done;
extern int results_exist;
extern int last_run_kb;        // the size the listed results were measured at
extern int run_errors_found;   // any error in the current or last run
extern int log_appended;       // a run has written to the log
extern char last_test_line[512];
extern char error_banner[512];

// Opens the log, writes the entry header and allocates the area. False after a failure that
// ends the program (quit_flag is set). A run still in progress is abandoned first: its area is
// released and its log closed, and the new entry follows the unfinished one.
bool start_run();
// One step of the current test; 0 when Esc ended the program (the log is closed), else 1.
int write_test_step();
int read_test_step();
// The end of the log entry; closes the log and releases the area.
void end_run_log();
// Releases the area and closes the log of an unfinished run, writing nothing more.
void abandon_run();
// The bytes of the test area a run at test_kb takes.
uint64_t run_area_bytes();

// Sweeps per alternating_sum call so that one call takes about 0.1 s, from the time of one
// single-sweep call.
int64_t calibrated_multiplier(double one_sweep_seconds);

// Test seam: the fill and sum kernels the driver calls, so a test can disturb the area
// between the kernels as a failing memory would.
extern void (*fill_kernel)(uint64_t* area, int64_t units);
extern uint64_t (*sum_kernel)(uint64_t* area, int64_t units, int64_t multiplier);

// Test seam: the moments at which a test may change words of the area, as a failing memory
// or bus would, between the kernels or while one runs.
enum FaultMoment {
  fault_after_fill,          // after every fill, before its check
  fault_between_sums,        // after every sum call of a read test, the calibration's included
  fault_before_end_compare,  // after a read test's last sum, before its end compare
  fault_inside_pass,         // in the middle of every sum call, inside its first sweep
};
// Called at each moment when set. With it set, the read tests' sums run through
// alternating_sum_interrupted (split at half the units), and sum_kernel is not called.
extern void (*fault_hook)(FaultMoment moment);
constexpr int64_t fault_split_unit(int64_t units) { return units / 2; }
