// The size ladder, the test arrays, the self-calibrating timed loop and the results tables
// of the memory reading test. No drawing, logging or keyboard here: the run step calls in.
#pragma once

#include <cstdint>

constexpr int size_table_count = 21;
// Doubles per array for each step of the ladder; the first three are not powers of two.
extern const int64_t size_table[size_table_count];

extern int size_steps;          // steps of the ladder a run covers, 1 to 21
extern int step_index;          // current step, 0-based
extern int64_t element_count;   // doubles per array at the current step
extern int64_t mem_used;        // bytes shown for the current step
extern uint32_t array_bytes;    // bytes of y_array; x_array has 65536 more
extern double* x_array;
extern double* y_array;
extern double* sum_block;       // 64 bytes; the dot kernels' accumulator is its first 16
extern int32_t passes;          // kernel calls in one timed run
extern double min_test_seconds; // a timed run shorter than this is repeated with more passes

constexpr int speed_columns = 8;
// MB/s per step: SSE2, SSE, 3DNow, Sngl of s=s+x[m]*y[m], then the same of x[m]=x[m]+y[m].
// The 3DNow and Sngl columns have no test and stay 0.
extern double speed_rows[size_table_count][speed_columns];
extern double max_mflops[speed_columns];
extern int rows_done;  // rows the result dialogs show

// Seconds spent inside timed runs since start-up, calibration runs included, and in the data
// preparation before them; let a benchmark tell the timed share of a run from its overheads.
extern double timed_seconds_total;
extern double prepare_seconds_total;

// One timed test: its kernel, the column it fills and how its figures are derived.
struct ReadTest {
  const char* name;
  int column;
  int elements_per_double;  // 1 for the double kernels, 2 for the single ones
  int bytes_per_element;    // x and y together: 16 double, 8 single
  double flops_per_byte;    // MFLOPS = MB/s × this
  void (*prepare)(int64_t count);             // fills the arrays before each timed run
  void (*repeat)(int32_t passes, int64_t n);  // the timed loop; n in the kernel's elements
};
constexpr int read_test_count = 4;
extern const ReadTest read_tests[read_test_count];
// The test a run state times (state 2 + its column: 2, 3, 6, 7), or null for the states
// that time nothing.
const ReadTest* test_for_state(int state);

int64_t step_element_count(int step);
int64_t step_mem_used(int step);  // 16 × element count + 200
int64_t step_kbytes(int step);    // mem_used / 1000, as shown and logged
uint32_t run_array_bytes(int steps);
// Steps of a run that stops at the largest size not above kb; always at least the first.
int size_steps_for_kb(int kb);
int max_test_kb_for(int steps);

int32_t first_passes(int64_t count);
// Passes for the next calibration round after a run of t seconds fell short of min_seconds.
int32_t next_passes(int32_t passes, double t, double min_seconds);

// Sets element_count and mem_used for step_index.
void select_step();
// Calibrates and times one test at the current step, storing its MB/s in the current row
// and raising the column's maximum MFLOPS. False, with nothing stored, when a stop request
// cut it short.
bool measure_test(const ReadTest& test);

// The three blocks of a run of size_steps steps; false (nothing held) when the system
// cannot back them.
bool allocate_arrays();
void free_arrays();
