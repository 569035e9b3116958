// The measurement side of the memory reading test: the ladder, the arrays, the four timed
// tests and the tables their figures go into.
#include "lanex/measure.h"

#include <immintrin.h>

#include <cstring>

#include "common/shell.h"
#include "common/timer.h"
#include "lanex/kernels.h"
#include "platform/crt.h"
#include "platform/sysquery.h"
#include "platform/threads.h"

const int64_t size_table[size_table_count] = {
    240,      496,      1008,     2000,     4000,      8000,      16000,
    32000,    64000,    128000,   256000,   512000,    1024000,   2048000,
    4096000,  8192000,  16384000, 32768000, 65536000,  131072000, 262144000};

int size_steps = 10;
int step_index = 0;
int64_t element_count = 0;
int64_t mem_used = 0;
uint32_t array_bytes = 0;
double* x_array = nullptr;
double* y_array = nullptr;
double* sum_block = nullptr;
int32_t passes = 1;
double min_test_seconds = 0.1;
double speed_rows[size_table_count][speed_columns];
double max_mflops[speed_columns];
int rows_done = 0;
double timed_seconds_total = 0;
double prepare_seconds_total = 0;

namespace {

// The dot tests set six doubles (twelve floats) beyond the count; array_bytes leaves room.
constexpr int dot_extra_doubles = 6;
constexpr uint64_t x_array_slack = 65536;
constexpr size_t sum_block_bytes = 64;

float* x_floats() { return reinterpret_cast<float*>(x_array); }
float* y_floats() { return reinterpret_cast<float*>(y_array); }

// The preparation runs before every timed run and, at the large sizes, writes as much as the
// run reads; 16-byte stores keep it at memory speed, where a loop of 4-byte float stores
// (not vectorised at -O2) takes twice as long. Every count here is a whole number of
// 16-byte groups.
void fill_doubles(double* a, double value, int64_t count) {
  const __m128d v = _mm_set1_pd(value);
  for (int64_t i = 0; i < count; i += 2) _mm_store_pd(a + i, v);
}

void fill_floats(float* a, float value, int64_t count) {
  const __m128 v = _mm_set1_ps(value);
  for (int64_t i = 0; i < count; i += 4) _mm_store_ps(a + i, v);
}

// Above the caches the fill is spread over the processors: at RAM sizes it would otherwise
// take a third of the run. Smaller arrays are filled on this core, so what the test reads is in
// its own caches, as a one-thread fill leaves it.
constexpr int64_t parallel_fill_bytes = int64_t(64) << 20;
constexpr int64_t fill_grain_bytes = int64_t(1) << 20;

struct FillJob {
  char* base;
  double dvalue;
  float fvalue;
  bool doubles;
};

void fill_slice(int64_t begin, int64_t end, void* context) {
  const FillJob& job = *static_cast<const FillJob*>(context);
  if (job.doubles)
    fill_doubles(reinterpret_cast<double*>(job.base + begin), job.dvalue, (end - begin) / 8);
  else
    fill_floats(reinterpret_cast<float*>(job.base + begin), job.fvalue, (end - begin) / 4);
}

void fill(double* a, double value, int64_t count) {
  FillJob job = {reinterpret_cast<char*>(a), value, 0, true};
  parallel_for(count * 8, fill_grain_bytes, parallel_fill_bytes, fill_slice, &job);
}

void fill(float* a, float value, int64_t count) {
  FillJob job = {reinterpret_cast<char*>(a), 0, value, false};
  parallel_for(count * 4, fill_grain_bytes, parallel_fill_bytes, fill_slice, &job);
}

void prepare_dot_sse2(int64_t count) {
  sum_block[0] = sum_block[1] = 0.0;
  fill(x_array, 1.0, count + dot_extra_doubles);
  fill(y_array, 1.0, count + dot_extra_doubles);
}

void prepare_dot_sse(int64_t count) {
  fill(reinterpret_cast<float*>(sum_block), 0.0f, 4);
  fill(x_floats(), 1.0f, 2 * (count + dot_extra_doubles));
  fill(y_floats(), 1.0f, 2 * (count + dot_extra_doubles));
}

void prepare_add_sse2(int64_t count) {
  fill(x_array, 0.0, count);
  fill(y_array, 1.0, count);
}

void prepare_add_sse(int64_t count) {
  fill(x_floats(), 0.0f, 2 * count);
  fill(y_floats(), 1.0f, 2 * count);
}

}  // namespace

// The timed loops call the kernel directly, one call per pass and nothing else.
const ReadTest read_tests[read_test_count] = {
    {"dot_sse2", 0, 1, 16, 0.125, prepare_dot_sse2,
     [](int32_t p, int64_t n) {
       for (int32_t i = 0; i < p; i++) dot_sse2(x_array, y_array, n, sum_block);
     }},
    {"dot_sse", 1, 2, 8, 0.25, prepare_dot_sse,
     [](int32_t p, int64_t n) {
       for (int32_t i = 0; i < p; i++)
         dot_sse(x_floats(), y_floats(), n, reinterpret_cast<float*>(sum_block));
     }},
    {"add_sse2", 4, 1, 16, 0.0625, prepare_add_sse2,
     [](int32_t p, int64_t n) {
       for (int32_t i = 0; i < p; i++) add_sse2(x_array, y_array, n);
     }},
    {"add_sse", 5, 2, 8, 0.125, prepare_add_sse,
     [](int32_t p, int64_t n) {
       for (int32_t i = 0; i < p; i++) add_sse(x_floats(), y_floats(), n);
     }},
};

const ReadTest* test_for_state(int state) {
  for (const ReadTest& test : read_tests)
    if (test.column + 2 == state) return &test;
  return nullptr;
}

int64_t step_element_count(int step) { return size_table[step]; }
int64_t step_mem_used(int step) { return 16 * size_table[step] + 200; }
int64_t step_kbytes(int step) { return step_mem_used(step) / 1000; }

uint32_t run_array_bytes(int steps) { return uint32_t(2048) << (steps - 1); }

int size_steps_for_kb(int kb) {
  int steps = 1;
  while (steps < size_table_count && step_kbytes(steps) <= kb) steps++;
  return steps;
}

int max_test_kb_for(int steps) { return int(size_table[steps - 1] * 16 / 1000); }

int32_t first_passes(int64_t count) {
  int64_t p = 6400000 / count;
  return p < 1 ? 1 : int32_t(p);
}

int32_t next_passes(int32_t passes, double t, double min_seconds) {
  double next;
  if (t < min_seconds * 0.125)
    next = double(passes) * 10;
  else
    next = min_seconds * 1.25 / t * passes + 1.0;
  // Only a clock that does not advance gets here; saturate instead of overflowing.
  if (next >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(next);
}

void select_step() {
  element_count = step_element_count(step_index);
  mem_used = step_mem_used(step_index);
}

bool measure_test(const ReadTest& test) {
  const int64_t n = element_count * test.elements_per_double;
  // The double count sets the passes of all four tests, so each starts on the same bytes.
  passes = first_passes(element_count);
  int32_t chunk = passes;
  double t;
  for (;;) {
    // The second timer instance, so the preparation's own timing leaves timer_seconds alone.
    start_timer2();
    test.prepare(element_count);
    end_timer2();
    prepare_seconds_total += timer2_seconds;
    if (stop_requested()) return false;
    // The passes go in chunks of about 10 ms with a look at the stop request between them, so
    // a long test (msecs 20000) still stops within a second. One atomic load per chunk is all
    // the timed run carries beyond its kernel calls.
    bool cut = false;
    start_timer();
    for (int32_t done = 0; done < passes;) {
      const int32_t now = passes - done < chunk ? passes - done : chunk;
      test.repeat(now, n);
      done += now;
      if (done < passes && stop_requested()) {
        cut = true;
        break;
      }
    }
    end_timer();
    t = timer_seconds;
    timed_seconds_total += t;
    if (cut) return false;  // a test cut short is dropped
    if (t >= min_test_seconds || passes == INT32_MAX) break;
    if (t > 0) {
      const double per_10ms = double(passes) / t * 0.01;
      chunk = per_10ms < 1 ? 1 : per_10ms > INT32_MAX ? INT32_MAX : int32_t(per_10ms);
    }
    passes = next_passes(passes, t, min_test_seconds);
  }
  double mbs = t > 0 ? double(passes) * n * test.bytes_per_element / 1000000 / t : 0;
  speed_rows[step_index][test.column] = mbs;
  double mflops = mbs * test.flops_per_byte;
  if (mflops > max_mflops[test.column]) max_mflops[test.column] = mflops;
  return true;
}

bool allocate_arrays() {
  array_bytes = run_array_bytes(size_steps);
  const uint64_t x_bytes = uint64_t(array_bytes) + x_array_slack;
  // Each area is checked on its own below; together they must fit as well, or the system
  // would kill the program half-way through the largest size.
  if (x_bytes + array_bytes > sys_backable_bytes()) return false;
  x_array = static_cast<double*>(crt_test_area_alloc(x_bytes));
  if (x_array) y_array = static_cast<double*>(crt_test_area_alloc(array_bytes));
  if (y_array) sum_block = static_cast<double*>(crt_aligned_malloc(sum_block_bytes, 16));
  if (sum_block) return true;
  free_arrays();
  return false;
}

void free_arrays() {
  if (x_array) crt_test_area_free(x_array, uint64_t(array_bytes) + x_array_slack);
  if (y_array) crt_test_area_free(y_array, array_bytes);
  if (sum_block) crt_aligned_free(sum_block);
  x_array = y_array = sum_block = nullptr;
}
