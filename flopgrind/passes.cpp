// Pass routines: operand set-up around the kernels, the exact checks and the error lines.
// Every error line is flushed as it is written, so it reaches the file even if the machine
// fails a moment later.
#include "flopgrind/passes.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/log.h"
#include "common/shell.h"
#include "flopgrind/checks.h"

float* random_floats = nullptr;
double* random_doubles = nullptr;
float* result_floats = nullptr;
double* result_doubles = nullptr;
void* register_save_block = nullptr;
float expected_floats[random_count];
double expected_doubles[random_count];

void* work_area = nullptr;
uint64_t work_area_bytes = 0;

int test_code = sse_cpu_test;
int first_pass = 0;
int pass_number = 0;
int64_t pass_multiplier = 1;
double area_units = 1.0;
int pass_errors = 0;
bool pass_cut = false;
double pass_mflop = 0;
double pass_mb = 0;
double total_mflop = 0;
double total_mb = 0;
int ram_phase = 0;
int ram_set_index = 0;
int ram_fill_set = 0;
LogFile* log_file = nullptr;
JsonRecord* run_record = nullptr;
FaultHook fault_hook = nullptr;

bool is_sse2_test(int code) { return code == sse2_cpu_test || code == sse2_cache_test || code == sse2_ram_test; }
bool is_cpu_test(int code) { return code == sse_cpu_test || code == sse2_cpu_test; }
bool is_cache_test(int code) { return code == sse_cache_test || code == sse2_cache_test; }
bool is_ram_test(int code) { return code == sse_ram_test || code == sse2_ram_test; }

namespace {

// What differs between the single- and double-precision forms of a test.
template <typename T>
struct Precision;

template <>
struct Precision<float> {
  static constexpr int lanes = 4;
  static constexpr int cpu_cap = 7;    // the pass ends once the count exceeds this
  static constexpr int cache_cap = 31;
  static constexpr const char* cpu_end = "  End pass %d as 8 errors\n";
  static constexpr const char* cpu_word = "  W%4d ERROR was %17.7e should be %17.7e";
  static constexpr const char* cache_word = "  W%d ERROR was %17.7e should be %17.7e";
};

template <>
struct Precision<double> {
  static constexpr int lanes = 2;
  static constexpr int cpu_cap = 3;
  static constexpr int cache_cap = 15;
  static constexpr const char* cpu_end = "  End pass %d as 4 errors\n";
  static constexpr const char* cpu_word = "  W%4d ERROR was %25.15e should be %25.15e";
  static constexpr const char* cache_word = "  W%d ERROR was %25.15e should be %25.15e";
};

constexpr int cache_part_bytes = cache_block_bytes / 4;  // a, b, c or d of one set

void fault(int point, void* data, int64_t index) {
  if (fault_hook) fault_hook(point, data, index);
}

int next_set(int index, int step) { return index + step > random_count - 1 ? 0 : index + step; }

void register_report(const float* block) {
  write_log("  Registers different values\n");
  for (int k = 0; k < 4; ++k)
    write_log("  R%d %17.7e  %17.7e  %17.7e  %17.7e\n", k, block[4 * k], block[4 * k + 1],
              block[4 * k + 2], block[4 * k + 3]);
}

void register_report(const double* block) {
  write_log("  Registers different values\n");
  for (int k = 0; k < 4; ++k)
    write_log("  R%d %25.15e %25.15e\n", k, block[2 * k], block[2 * k + 1]);
}

template <typename T>
void cpu_pass(const T* random, T* results, const T* expected, void (*kernel)(T*, int64_t),
              void (*make_block)(T*, const T*)) {
  using P = Precision<T>;
  constexpr int lanes = P::lanes;
  constexpr int groups = random_count / lanes;
  const int64_t iterations = 25 * pass_multiplier;
  pass_errors = 0;
  pass_mflop = double(iterations) / 1000000.0 * groups * 32 * lanes;
  T* block = static_cast<T*>(work_area);  // the operand block is the area's first 80 bytes
  tally_pass_begin();

  for (int i = 0; i < random_count; i += lanes) {
    make_block(block, random + i);
    fault(fault_cpu_operands, block, i);
    kernel(block, iterations);
    fault(fault_cpu_block, block, i);

    // The four accumulators had identical operations; checked on the first pass too.
    bool registers_differ = false;
    for (int j = 0; j < lanes && !registers_differ; ++j) {
      T v = block[j];
      for (int k = 1; k < 4; ++k) {
        if (v == block[k * lanes + j]) continue;
        register_report(block);
        ++pass_errors;
        json_push_value_error(run_record, "errors", "registers", i + j, double(v),
                              double(block[k * lanes + j]));
        registers_differ = true;
        break;
      }
    }
    int wrong_words = 0;
    if (first_pass) {
      std::memcpy(results + i, block, lanes * sizeof(T));
    } else {
      for (int j = 0; j < lanes; ++j) {
        if (block[j] != expected[i + j]) {
          ++pass_errors;
          ++wrong_words;
          error_line(P::cpu_word, i + j, double(block[j]), double(expected[i + j]));
          json_push_value_error(run_record, "errors", "word", i + j, double(expected[i + j]),
                                double(block[j]));
          tally_wrong(place_result, i + j);
        }
      }
    }
    // A wrong accumulator 0 is also a wrong word: one value.
    if (registers_differ && wrong_words == 0) tally_wrong(place_registers, i);
    if (pass_errors > P::cpu_cap) {
      write_log(P::cpu_end, pass_number);
      break;
    }
  }
  after_pass_compares();
  total_mflop += pass_mflop;  // the whole pass's work, also after an early end
}

template <typename T>
void cache_pass(const T* random, T* results, const T* expected,
                void (*kernel)(const T*, const T*, int64_t, T*)) {
  using P = Precision<T>;
  constexpr int set_values = cache_part_bytes / int(sizeof(T));  // 32 floats, 16 doubles
  constexpr int block_values = 4 * set_values;
  const int64_t iterations = 1024 * pass_multiplier;
  pass_errors = 0;
  pass_mflop = double(iterations) / 1000000.0 * 1024 * area_units;
  const int64_t elements = int64_t(area_units * 1024);
  T* area = static_cast<T*>(work_area);
  tally_pass_begin();

  int c = 0;
  for (int64_t o = 0; o + block_values <= elements; o += block_values) {
    fault(fault_cache_block, area + o, o);
    kernel(random + c, area + o, iterations, results + c);
    fault(fault_cache_results, results + c, o);
    if (!first_pass) {
      for (int j = 0; j < set_values; ++j) {
        if (results[c + j] == expected[c + j]) continue;
        ++pass_errors;
        error_line(P::cache_word, int(o + j), double(results[c + j]),
                   double(expected[c + j]));
        json_push_value_error(run_record, "errors", "word", o + j, double(expected[c + j]),
                              double(results[c + j]));
        tally_wrong(place_result, o + j);
        if (pass_errors > P::cache_cap) {
          // Both precisions report the cap under the same words.
          write_log("  End pass %d as 32 errors\n", pass_number);
          goto done;
        }
      }
    }
    c = next_set(c, set_values);
  }
done:
  after_pass_compares();
  total_mflop += pass_mflop;
}

template <typename T>
void ram_pass(const T* random, T* results, void (*fill)(const T*, T*, int64_t, T*),
              void (*read)(const T*, int64_t, int64_t, T*)) {
  using P = Precision<T>;
  constexpr int lanes = P::lanes;
  constexpr int set_values = ram_set_bytes / int(sizeof(T));  // 32 floats, 16 doubles
  constexpr int64_t fill_unit_values = 128 / int64_t(sizeof(T));
  T* area = static_cast<T*>(work_area);
  pass_errors = 0;
  pass_cut = false;
  const double bytes = area_units * int(sizeof(T)) * 1024;  // the whole area
  pass_mb = double(pass_multiplier) * area_units * int(sizeof(T)) * 1024 / 1000000.0;
  const int64_t fill_units = int64_t(area_units * int(sizeof(T)) * 1024 * 0.0078125);
  const int64_t read_units = fill_units / 2;
  tally_pass_begin();

  if (ram_phase == 0 || ram_phase == 7) {
    ram_fill_set = ram_set_index;
    ram_set_index = next_set(ram_set_index, set_values);
    pass_mb += bytes / 1000000.0;  // the bytes written
    // In slices, so a stop is acted on within a few milliseconds, not after the whole area;
    // the refill's check looks at the first unit, as one call would.
    alignas(16) T scratch[lanes];
    for (int64_t done = 0; done < fill_units && !pass_cut; done += ram_slice_units) {
      const int64_t n = fill_units - done < ram_slice_units ? fill_units - done : ram_slice_units;
      fill(random + ram_fill_set, area + done * fill_unit_values, n, done == 0 ? results : scratch);
      pass_cut = escape_pressed();
    }
    fault(fault_after_fill, area, ram_fill_set);
    fault(fault_ram_check, results, 0);
    for (int l = 0; l < lanes; ++l) {
      if (results[l] != 0.0) {
        ++pass_errors;
        error_line("  Initial ERROR was %17.7e should be %17.7e", double(results[l]), 0.0);
        json_push_value_error(run_record, "errors", "initial", l, 0.0, double(results[l]));
        tally_wrong(place_sum, 8 + l);
      }
    }
  }

  for (int l = 0; l < lanes; ++l) results[l] = 0;
  fault(fault_ram_area, area, 0);
  // The sweeps in slices, in the order one call would read them, so a stop is acted on within
  // a few milliseconds. Every unit's adds and subtracts cancel exactly, so the slices' sums add
  // up to the whole's.
  constexpr int64_t slice = ram_slice_units / 2;
  for (int64_t sweep = 0; sweep < pass_multiplier && !pass_cut; ++sweep) {
    for (int64_t done = 0; done < read_units && !pass_cut; done += slice) {
      alignas(16) T part[lanes] = {};
      read(area + done * 2 * fill_unit_values, read_units - done < slice ? read_units - done : slice,
           1, part);
      for (int l = 0; l < lanes; ++l) results[l] += part[l];
      pass_cut = escape_pressed();
    }
  }
  for (int l = 0; l < lanes; ++l) {
    if (results[l] != 0.0) {
      ++pass_errors;
      error_line("  Sumcheck ERROR was %17.7e should be %17.7e", double(results[l]), 0.0);
      json_push_value_error(run_record, "errors", "sumcheck", l, 0.0, double(results[l]));
      tally_wrong(place_sum, l);
    }
  }

  // Every word against what the last refill stored there, after every pass: the sums cancel
  // the same change in both halves of a unit.
  after_pass_compares();
  if (!pass_cut) total_mb += pass_mb;
}

}  // namespace

void sse_cpu_pass() {
  cpu_pass(random_floats, result_floats, expected_floats, cpu_kernel_sse,
           make_operand_block_sse);
  fault(fault_pass_end, nullptr, 0);
}

void sse2_cpu_pass() {
  cpu_pass(random_doubles, result_doubles, expected_doubles, cpu_kernel_sse2,
           make_operand_block_sse2);
  fault(fault_pass_end, nullptr, 0);
}

void sse_cache_pass() {
  cache_pass(random_floats, result_floats, expected_floats, cache_kernel_sse);
  fault(fault_pass_end, nullptr, 0);
}

void sse2_cache_pass() {
  cache_pass(random_doubles, result_doubles, expected_doubles, cache_kernel_sse2);
  fault(fault_pass_end, nullptr, 0);
}

void sse_ram_pass() {
  ram_pass(random_floats, result_floats, ram_fill_sse, ram_read_sse);
  fault(fault_pass_end, nullptr, 0);
}

void sse2_ram_pass() {
  ram_pass(random_doubles, result_doubles, ram_fill_sse2, ram_read_sse2);
  fault(fault_pass_end, nullptr, 0);
}

void run_pass() {
  static void (*const routines[test_code_count])() = {
      sse_cpu_pass, sse2_cpu_pass, nullptr, sse_cache_pass, sse2_cache_pass,
      nullptr,      sse_ram_pass,  sse2_ram_pass, nullptr};
  if (test_code >= 0 && test_code < test_code_count && routines[test_code])
    routines[test_code]();
}
