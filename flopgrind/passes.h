// One pass of each of the six tests: the kernels over all of the test's data once, every
// result compared exactly (no tolerance; a NaN never matches), one log line per error, a cap
// on the lines per pass, and the work done added to the run's totals.
#pragma once

#include <cstdint>

#include "flopgrind/kernels.h"

struct JsonRecord;
struct LogFile;

enum TestCode {
  sse_cpu_test = 0,
  sse2_cpu_test = 1,
  sse_cache_test = 3,
  sse2_cache_test = 4,
  sse_ram_test = 6,
  sse2_ram_test = 7,
  test_code_count = 9,  // codes 2, 5 and 8 name no test
};

bool is_sse2_test(int code);
bool is_cpu_test(int code);
bool is_cache_test(int code);
bool is_ram_test(int code);

// Start-up buffers, 16-byte aligned, alive for the program's life.
extern float* random_floats;        // 1024
extern double* random_doubles;      // 1024
extern float* result_floats;        // 1024
extern double* result_doubles;      // 1024
extern void* register_save_block;   // 64 bytes of scratch the kernels may use
extern float expected_floats[random_count];    // first-pass results of the run
extern double expected_doubles[random_count];

// The run's work area: area_units × 1024 elements of the test's precision.
extern void* work_area;
extern uint64_t work_area_bytes;

extern int test_code;
extern int first_pass;        // calibration passes store results instead of comparing
extern int pass_number;       // current later pass, 1 upward
extern int64_t pass_multiplier;  // 1 to 1024
extern double area_units;     // work area in units of 1024 elements (0.5 for SSE2 at 4 KB)
extern int pass_errors;       // errors found by the current pass
// A RAM pass ended early by a stop: its work is not counted, and a refill it cut is not
// compared (the area holds two sets).
extern bool pass_cut;
constexpr int64_t ram_slice_units = 1 << 19;  // 128-byte units: 64 MB between stop looks
extern double pass_mflop;     // millions of operations of one CPU or cache pass
extern double pass_mb;        // millions of bytes moved by one RAM pass
extern double total_mflop;
extern double total_mb;
extern int ram_phase;         // 0, 1, 2..7, 2..7, ...; refills at 0 and 7
extern int ram_set_index;     // set the next refill uses
extern int ram_fill_set;      // set the last refill used, which the word compare expects
extern LogFile* log_file;
extern JsonRecord* run_record;  // the entry's JSON record (null without --json)

void sse_cpu_pass();
void sse2_cpu_pass();
void sse_cache_pass();
void sse2_cache_pass();
void sse_ram_pass();
void sse2_ram_pass();
// The pass routine of test_code.
void run_pass();

// Test seam: called at named moments of a run so a test can change a value on purpose (and put
// it back at a later moment, for a fault that lasts a while), or move the test clock; null in
// the program.
enum FaultPoint {
  fault_cpu_block,       // data: the operand block after the kernel; index: word index i
  fault_cache_results,   // data: the results at set c after the kernel; index: block offset o
  fault_ram_check,       // data: the initial-check vector after a refill
  fault_ram_area,        // data: the work area, just before the read sweeps
  fault_pass_end,        // data: null; after the pass has added its totals
  fault_after_prepare,   // data: the work area, prepared when the run starts (before the
                         // calibration passes of the CPU and cache tests)
  fault_after_fill,      // data: the work area after a refill; index: the set it used
  fault_cpu_operands,    // data: the operand block before the kernel; index: word index i
  fault_cache_block,     // data: the cache data block before the kernel; index: offset o
  fault_before_compare,  // data: the work area, before the compares after the pass
};
typedef void (*FaultHook)(int point, void* data, int64_t index);
extern FaultHook fault_hook;
