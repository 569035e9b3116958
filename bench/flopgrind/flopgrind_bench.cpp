// flopgrind's speed figures beside independent measurements on this machine.
//
// For each of the six tests: the rate flopgrind logs for a short run (its driver, a few
// one-second steps, then Esc, read back from the log's testing-time line; best of three
// runs), an independent timing of the same kernel calls on the same data (steady_clock around
// the kernel calls only), and a ceiling for the instruction mix:
//  - CPU kernel: four dependent chains of ×A ×B +C +D; an iteration cannot be faster than
//    4 multiply + 4 add latencies, measured here on one dependent chain of each instruction.
//  - cache kernel: eight chains of ×, ×, +, + per iteration: 2 multiply + 2 add latencies;
//    and, as a second row, that or the issue rate of its 32 memory-operand instructions,
//    whichever is slower.
//  - RAM kernel: a streaming read of the same area with eight independent accumulators, with
//    the widest loads the processor has (AVX2 when present), one thread as flopgrind uses.
//
// Usage: flopgrind_bench [steps per run (3)] [RAM size in KB (1048576)]
#include <immintrin.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/shell.h"
#include "flopgrind/driver.h"
#include "flopgrind/kernels.h"
#include "flopgrind/passes.h"
#include "flopgrind/records.h"
#include "platform/crt.h"
#include "platform/keyboard.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- latency of one dependent chain ----------------------------------------------------------

// 32 dependent instructions per loop turn on xmm0; the operand keeps the value unchanged
// (×1.0 or +0.0), so no denormals or overflow slow the chain.
#define CHAIN8(op) op " %%xmm1, %%xmm0\n\t" op " %%xmm1, %%xmm0\n\t" op " %%xmm1, %%xmm0\n\t" \
  op " %%xmm1, %%xmm0\n\t" op " %%xmm1, %%xmm0\n\t" op " %%xmm1, %%xmm0\n\t"                  \
  op " %%xmm1, %%xmm0\n\t" op " %%xmm1, %%xmm0\n\t"
#define CHAIN(op, set1)                                                      \
  [](int64_t turns) {                                                        \
    __asm__ volatile(set1 "1:\n\t" CHAIN8(op) CHAIN8(op) CHAIN8(op) CHAIN8(op) \
                     "sub $1, %[n]\n\t"                                      \
                     "jg 1b\n\t"                                             \
                     : [n] "+r"(turns)                                       \
                     : [one] "r"(1.0f), [oned] "r"(1.0)                      \
                     : "xmm0", "xmm1", "cc");                                \
  }

// Seconds per dependent instruction: the best of several timed runs.
double chain_latency(void (*chain)(int64_t)) {
  const int64_t turns = 4000000;  // 128 million instructions
  double best = 1e9;
  for (int run = 0; run < 10; ++run) {
    auto start = Clock::now();
    chain(turns);
    best = std::min(best, seconds_since(start));
  }
  return best / double(turns * 32);
}

struct Latencies {
  double mulps, addps, mulpd, addpd;
};

Latencies measure_latencies() {
  // xmm0 starts at 1.0 in every lane; xmm1 is 1.0 for products and 0.0 for sums.
  auto mulps = CHAIN("mulps", "movd %[one], %%xmm0\n\tshufps $0, %%xmm0, %%xmm0\n\tmovaps %%xmm0, %%xmm1\n\t");
  auto addps = CHAIN("addps", "movd %[one], %%xmm0\n\tshufps $0, %%xmm0, %%xmm0\n\txorps %%xmm1, %%xmm1\n\t");
  auto mulpd = CHAIN("mulpd", "movq %[oned], %%xmm0\n\tunpcklpd %%xmm0, %%xmm0\n\tmovapd %%xmm0, %%xmm1\n\t");
  auto addpd = CHAIN("addpd", "movq %[oned], %%xmm0\n\tunpcklpd %%xmm0, %%xmm0\n\txorpd %%xmm1, %%xmm1\n\t");
  return {chain_latency(mulps), chain_latency(addps), chain_latency(mulpd), chain_latency(addpd)};
}

// Seconds per packed instruction with a 16-byte memory operand when nothing waits on
// anything: twelve independent accumulators, multiplies and adds mixed, operands in L1. This
// is the issue rate of the cache kernel's instruction form, which a processor may cap below
// what its dependency chains would allow (load ports feeding the FP unit).
double memory_operand_rate() {
  alignas(16) static float block[48] = {};
  for (int i = 0; i < 24; ++i) block[i] = 1.0f;  // ×1.0 from the first half, +0.0 after
  const int64_t turns = 4000000;
  double best = 1e9;
  for (int run = 0; run < 10; ++run) {
    int64_t n = turns;
    auto start = Clock::now();
    __asm__ volatile(
        "xorps %%xmm0, %%xmm0\n\txorps %%xmm1, %%xmm1\n\txorps %%xmm2, %%xmm2\n\t"
        "xorps %%xmm3, %%xmm3\n\txorps %%xmm4, %%xmm4\n\txorps %%xmm5, %%xmm5\n\t"
        "xorps %%xmm6, %%xmm6\n\txorps %%xmm7, %%xmm7\n\txorps %%xmm8, %%xmm8\n\t"
        "xorps %%xmm9, %%xmm9\n\txorps %%xmm10, %%xmm10\n\txorps %%xmm11, %%xmm11\n\t"
        "1:\n\t"
        "mulps 0(%[b]), %%xmm0\n\tmulps 16(%[b]), %%xmm1\n\tmulps 32(%[b]), %%xmm2\n\t"
        "mulps 48(%[b]), %%xmm3\n\tmulps 64(%[b]), %%xmm4\n\tmulps 80(%[b]), %%xmm5\n\t"
        "addps 96(%[b]), %%xmm6\n\taddps 112(%[b]), %%xmm7\n\taddps 128(%[b]), %%xmm8\n\t"
        "addps 144(%[b]), %%xmm9\n\taddps 160(%[b]), %%xmm10\n\taddps 176(%[b]), %%xmm11\n\t"
        "sub $1, %[n]\n\t"
        "jg 1b\n\t"
        : [n] "+r"(n)
        : [b] "r"(block)
        : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
          "xmm10", "xmm11", "cc", "memory");
    best = std::min(best, seconds_since(start));
  }
  return best / double(turns * 12);
}

// ---- streaming read ceiling ------------------------------------------------------------------

__attribute__((target("avx2"))) double avx2_read(const void* area, size_t bytes) {
  const __m256d* p = static_cast<const __m256d*>(area);
  const size_t vectors = bytes / 32;
  __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0,
          a7 = a0;
  for (size_t i = 0; i + 8 <= vectors; i += 8) {
    a0 = _mm256_add_pd(a0, _mm256_load_pd(reinterpret_cast<const double*>(p + i)));
    a1 = _mm256_add_pd(a1, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 1)));
    a2 = _mm256_add_pd(a2, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 2)));
    a3 = _mm256_add_pd(a3, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 3)));
    a4 = _mm256_add_pd(a4, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 4)));
    a5 = _mm256_add_pd(a5, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 5)));
    a6 = _mm256_add_pd(a6, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 6)));
    a7 = _mm256_add_pd(a7, _mm256_load_pd(reinterpret_cast<const double*>(p + i + 7)));
  }
  __m256d s = _mm256_add_pd(_mm256_add_pd(_mm256_add_pd(a0, a1), _mm256_add_pd(a2, a3)),
                            _mm256_add_pd(_mm256_add_pd(a4, a5), _mm256_add_pd(a6, a7)));
  double lanes[4];
  _mm256_storeu_pd(lanes, s);
  return lanes[0] + lanes[1] + lanes[2] + lanes[3];
}

double sse2_read(const void* area, size_t bytes) {
  const __m128d* p = static_cast<const __m128d*>(area);
  const size_t vectors = bytes / 16;
  __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0, a7 = a0;
  for (size_t i = 0; i + 8 <= vectors; i += 8) {
    a0 = _mm_add_pd(a0, p[i]);
    a1 = _mm_add_pd(a1, p[i + 1]);
    a2 = _mm_add_pd(a2, p[i + 2]);
    a3 = _mm_add_pd(a3, p[i + 3]);
    a4 = _mm_add_pd(a4, p[i + 4]);
    a5 = _mm_add_pd(a5, p[i + 5]);
    a6 = _mm_add_pd(a6, p[i + 6]);
    a7 = _mm_add_pd(a7, p[i + 7]);
  }
  __m128d s = _mm_add_pd(_mm_add_pd(_mm_add_pd(a0, a1), _mm_add_pd(a2, a3)),
                         _mm_add_pd(_mm_add_pd(a4, a5), _mm_add_pd(a6, a7)));
  double lanes[2];
  _mm_storeu_pd(lanes, s);
  return lanes[0] + lanes[1];
}

volatile double read_sink;

// One sweep of the streaming read; returns its seconds.
double ceiling_sweep(const void* area, size_t bytes, bool wide) {
  auto start = Clock::now();
  read_sink = wide ? avx2_read(area, bytes) : sse2_read(area, bytes);
  return seconds_since(start);
}

// ---- flopgrind's own figure --------------------------------------------------------------------

// A short run of the driver: start_run, `steps` steps of about a second, Esc before the last
// one; the rate comes from the testing-time line of the log.
int one_logged_rate(int code, double units, int steps) {
  std::remove(log_file_name);
  test_code = code;
  sse2_selected = is_sse2_test(code);
  area_units = units;
  run_minutes = 1440;
  if (!start_run()) return -1;
  run_state = state_running;
  for (int step = 0; step < steps && run_state == state_running; ++step) {
    if (step == steps - 1) keyboard_test_press_escape();
    run_step();
  }
  write_log_end();
  std::ifstream log(log_file_name);
  int rate = -1;
  for (std::string line; std::getline(log, line);) {
    auto at = line.find("  Testing time");
    auto rate_at = line.find(" at ");
    if (at == 0 && rate_at != std::string::npos) rate = std::atoi(line.c_str() + rate_at + 4);
  }
  return rate;
}

// The best of three runs, as the independent timings take the best of three seconds: other
// work on the machine can only lower a figure.
int logged_rate(int code, double units, int steps) {
  int best = -1;
  for (int run = 0; run < 3; ++run) best = std::max(best, one_logged_rate(code, units, steps));
  return best;
}

// ---- independent timings of the kernels --------------------------------------------------------

// Repeats `one_pass` (which returns its work in millions) until a second has passed and
// gives the best rate of three such seconds.
template <typename Pass>
double best_rate(Pass one_pass) {
  double best = 0;
  for (int round = 0; round < 3; ++round) {
    double work = 0;
    auto start = Clock::now();
    double elapsed = 0;
    do {
      work += one_pass();
      elapsed = seconds_since(start);
    } while (elapsed < 1.0);
    best = std::max(best, work / elapsed);
  }
  return best;
}

template <typename T>
double cpu_independent(const T* random, void (*make)(T*, const T*), void (*kernel)(T*, int64_t),
                       int64_t multiplier) {
  constexpr int lanes = 16 / sizeof(T);
  constexpr int groups = random_count / lanes;
  constexpr int block_values = operand_block_bytes / sizeof(T);
  // All operand blocks made before the timing, so only the kernel calls are timed.
  T* blocks = static_cast<T*>(crt_aligned_malloc(groups * operand_block_bytes, 16));
  std::vector<T> fresh(groups * block_values);
  for (int g = 0; g < groups; ++g) make(fresh.data() + g * block_values, random + g * lanes);
  const int64_t iterations = 25 * multiplier;
  const double mflop = double(iterations) * 32 * lanes * groups / 1e6;
  double rate = best_rate([&] {
    // The kernel overwrites its accumulators; refreshing them is a small copy per pass,
    // outside the kernel but inside the timing, as flopgrind builds its blocks per group.
    std::memcpy(blocks, fresh.data(), groups * operand_block_bytes);
    for (int g = 0; g < groups; ++g) kernel(blocks + g * block_values, iterations);
    return mflop;
  });
  crt_aligned_free(blocks);
  return rate;
}

template <typename T>
double cache_independent(const T* random, T* results,
                         void (*kernel)(const T*, const T*, int64_t, T*), double units,
                         int64_t multiplier) {
  constexpr int set_values = 128 / sizeof(T);
  constexpr int block_values = 4 * set_values;
  const int64_t elements = int64_t(units * 1024);
  T* area = static_cast<T*>(crt_test_area_alloc(uint64_t(elements * sizeof(T))));
  prepare_cache_area(sizeof(T) == 8, area, elements, random_floats, random_doubles);
  const int64_t iterations = 1024 * multiplier;
  const double mflop = double(iterations) * 32 * (16 / sizeof(T)) * (elements / block_values) / 1e6;
  double rate = best_rate([&] {
    int c = 0;
    for (int64_t o = 0; o + block_values <= elements; o += block_values) {
      kernel(random + c, area + o, iterations, results + c);
      c = c + set_values > random_count - 1 ? 0 : c + set_values;
    }
    return mflop;
  });
  crt_test_area_free(area, uint64_t(elements * sizeof(T)));
  return rate;
}

struct RamFigures {
  double independent;
  double ceiling;         // the widest loads
  double narrow_ceiling;  // 128-bit loads, the kernel's own width
  bool wide;
};

// The RAM kernel and the streaming read take turns, sweep by sweep, so that other work on the
// machine weighs on both alike; the best sweep of each counts.
template <typename T>
RamFigures ram_figures(const T* random, T* results, void (*fill)(const T*, T*, int64_t, T*),
                       void (*read)(const T*, int64_t, int64_t, T*), double units) {
  const uint64_t bytes = uint64_t(units * 1024 * sizeof(T));
  T* area = static_cast<T*>(crt_test_area_alloc(bytes));
  RamFigures f = {};
  if (!area) return f;
  f.wide = __builtin_cpu_supports("avx2");
  const int64_t fill_units = int64_t(bytes / 128);
  fill(random, area, fill_units, results);
  double kernel_best = 1e9, ceiling_best = 1e9, narrow_best = 1e9;
  for (int round = 0; round < 12; ++round) {
    results[0] = results[1] = 0;
    auto start = Clock::now();
    read(area, fill_units / 2, 1, results);
    kernel_best = std::min(kernel_best, seconds_since(start));
    ceiling_best = std::min(ceiling_best, ceiling_sweep(area, bytes, f.wide));
    narrow_best = std::min(narrow_best, ceiling_sweep(area, bytes, false));
  }
  f.independent = double(bytes) / kernel_best / 1e6;
  f.ceiling = double(bytes) / ceiling_best / 1e6;
  f.narrow_ceiling = double(bytes) / narrow_best / 1e6;
  crt_test_area_free(area, bytes);
  return f;
}

void row(const char* name, int logged, double independent, double ceiling, const char* unit) {
  std::printf("%-17s %10d %12.0f %8.3f %12.0f %8.3f %8.3f  %s\n", name, logged, independent,
              logged / independent, ceiling, independent / ceiling, logged / ceiling, unit);
}

}  // namespace

int main(int argc, char** argv) {
  const int steps = argc > 1 ? std::max(2, std::atoi(argv[1])) : 3;
  const int ram_size_kb = argc > 2 ? std::max(4, std::atoi(argv[2])) : 1048576;

  // Logs go to a folder of their own, removed at the end.
  std::string folder = (std::filesystem::temp_directory_path() / "flopgrind_bench_XXXXXX").string();
  if (!mkdtemp(folder.data())) return 1;
  std::filesystem::current_path(folder);
  default_settings();
  if (!make_start_buffers()) return 1;
  make_random_numbers();
  end_of_run_probe = [] {};  // the system details are not needed here

  const Latencies lat = measure_latencies();
  std::printf("Dependent-chain latency (ns): mulps %.3f  addps %.3f  mulpd %.3f  addpd %.3f\n",
              lat.mulps * 1e9, lat.addps * 1e9, lat.mulpd * 1e9, lat.addpd * 1e9);
  const double memory_op = memory_operand_rate();
  std::printf("Independent packed ops with a memory operand: %.3f ns each\n", memory_op * 1e9);
  std::printf("Steps per flopgrind run: %d; RAM size %d KB\n\n", steps, ram_size_kb);
  std::printf("%-17s %10s %12s %8s %12s %8s %8s\n", "test", "logged", "independent", "log/ind",
              "ceiling", "ind/ceil", "log/ceil");

  // CPU: 32 × lanes operations per iteration, four chains of 4 multiplies and 4 adds.
  const double cpu_ceiling_sse = 32.0 * 4 / (4 * lat.mulps + 4 * lat.addps) / 1e6;
  const double cpu_ceiling_sse2 = 32.0 * 2 / (4 * lat.mulpd + 4 * lat.addpd) / 1e6;
  // Cache: the same work per iteration in eight chains of 2 multiplies and 2 adds.
  const double cache_ceiling_sse = 32.0 * 4 / (2 * lat.mulps + 2 * lat.addps) / 1e6;
  const double cache_ceiling_sse2 = 32.0 * 2 / (2 * lat.mulpd + 2 * lat.addpd) / 1e6;
  // Its 32 memory operands per iteration cannot issue faster than the measured rate either.
  const double cache_issue_sse = 32.0 * 4 / (32 * memory_op) / 1e6;
  const double cache_issue_sse2 = 32.0 * 2 / (32 * memory_op) / 1e6;

  int logged = logged_rate(sse_cpu_test, 1, steps);
  row("SSE CPU", logged,
      cpu_independent(random_floats, make_operand_block_sse, cpu_kernel_sse, pass_multiplier),
      cpu_ceiling_sse, "MFLOPS");
  logged = logged_rate(sse2_cpu_test, 1, steps);
  row("SSE2 CPU", logged,
      cpu_independent(random_doubles, make_operand_block_sse2, cpu_kernel_sse2, pass_multiplier),
      cpu_ceiling_sse2, "MFLOPS");
  logged = logged_rate(sse_cache_test, 1, steps);
  double independent =
      cache_independent(random_floats, result_floats, cache_kernel_sse, 1, pass_multiplier);
  row("SSE Cache 4 KB", logged, independent, cache_ceiling_sse, "MFLOPS");
  row("  issue-bound", logged, independent, std::min(cache_ceiling_sse, cache_issue_sse),
      "MFLOPS");
  logged = logged_rate(sse2_cache_test, 0.5, steps);
  independent =
      cache_independent(random_doubles, result_doubles, cache_kernel_sse2, 0.5, pass_multiplier);
  row("SSE2 Cache 4 KB", logged, independent, cache_ceiling_sse2, "MFLOPS");
  row("  issue-bound", logged, independent, std::min(cache_ceiling_sse2, cache_issue_sse2),
      "MFLOPS");

  const double ram_units_sse = ram_size_kb / 4, ram_units_sse2 = ram_size_kb / 8;
  char name[32];
  logged = logged_rate(sse_ram_test, ram_units_sse, steps + 1);
  RamFigures ram = ram_figures(random_floats, result_floats, ram_fill_sse, ram_read_sse,
                               ram_units_sse);
  std::snprintf(name, sizeof name, "SSE RAM %d KB", ram_size_kb);
  row(name, logged, ram.independent, ram.ceiling, "MB/Sec");
  row("  128-bit read", logged, ram.independent, ram.narrow_ceiling, "MB/Sec");
  logged = logged_rate(sse2_ram_test, ram_units_sse2, steps + 1);
  ram = ram_figures(random_doubles, result_doubles, ram_fill_sse2, ram_read_sse2, ram_units_sse2);
  std::snprintf(name, sizeof name, "SSE2 RAM %d KB", ram_size_kb);
  row(name, logged, ram.independent, ram.ceiling, "MB/Sec");
  row("  128-bit read", logged, ram.independent, ram.narrow_ceiling, "MB/Sec");
  std::printf("\nRAM ceiling: eight-accumulator streaming read with %s loads; the row below it\n"
              "uses 128-bit SSE2 loads, as the kernel does.\n",
              ram.wide ? "256-bit AVX2" : "128-bit SSE2");

  free_start_buffers();
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(folder);
  return 0;
}
