// lanex benchmark. For every ladder size memory allows and each of the four kernels it prints
// the MB/s lanex computes (its own calibrated timed loop, measure_test), an independent
// steady-clock timing of the same kernel on the same prepared data, and a reference loop
// written for speed as the machine's ceiling. Then it runs lanex's default batch run
// in-process and reports the share of its wall time spent outside timed runs.
//
//   lanex_bench [--min-kb N] [--max-kb N] [--rounds R] [--no-ladder] [--no-default-run]
//               [--run-kb N]
//
// --run-kb adds "KB N" to the default run's command, for a shorter ladder.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/lanex/reference_loops.h"
#include "lanex/kernels.h"
#include "lanex/measure.h"
#include "lanex/shell.h"
#include "platform/crt.h"
#include "platform/sysquery.h"

namespace {

using Clock = std::chrono::steady_clock;

volatile double sink;

float* xf() { return reinterpret_cast<float*>(x_array); }
float* yf() { return reinterpret_cast<float*>(y_array); }

// The same four kernels, called straight from this file's own loop.
void (*const direct_kernels[read_test_count])(int64_t n) = {
    [](int64_t n) { dot_sse2(x_array, y_array, n, sum_block); },
    [](int64_t n) { dot_sse(xf(), yf(), n, reinterpret_cast<float*>(sum_block)); },
    [](int64_t n) { add_sse2(x_array, y_array, n); },
    [](int64_t n) { add_sse(xf(), yf(), n); },
};

void (*const reference_kernels[read_test_count])(int64_t n) = {
    [](int64_t n) { sink = reference_dot_double(x_array, y_array, n); },
    [](int64_t n) { sink = reference_dot_float(xf(), yf(), n); },
    [](int64_t n) { reference_add_double(x_array, y_array, n); },
    [](int64_t n) { reference_add_float(xf(), yf(), n); },
};

// Repeats a kernel until one timed batch lasts at least min_seconds, timing with
// std::chrono::steady_clock; MB/s of x and y read, as lanex counts them.
double steady_clock_mbs(const ReadTest& test, void (*kernel)(int64_t), double min_seconds) {
  const int64_t n = element_count * test.elements_per_double;
  int64_t reps = 1;
  for (;;) {
    test.prepare(element_count);
    const auto start = Clock::now();
    for (int64_t r = 0; r < reps; r++) kernel(n);
    const double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (t >= min_seconds) return double(reps) * 16.0 * double(element_count) / 1e6 / t;
    reps = t < min_seconds / 10 ? reps * 10 : int64_t(reps * 1.2 * min_seconds / t) + 1;
  }
}

int largest_steps_memory_allows(int wanted) {
  int steps = wanted;
  // Leave half of what the system could back to everything else.
  while (steps > 1 &&
         2 * uint64_t(run_array_bytes(steps)) + 65536 > sys_backable_bytes() / 2)
    steps--;
  return steps;
}

void run_ladder(int first_step, int steps, int rounds) {
  size_steps = steps;
  min_test_seconds = 0.1;
  if (!allocate_arrays()) {
    printf("cannot allocate the arrays for %d steps\n", steps);
    return;
  }
  printf("Kernel figures, best of %d interleaved rounds each (lanex/steady: ratio of the bests; "
         "median pair: median of the rounds' own ratios;\nsteady spread: best over worst of the "
         "steady-clock rounds, the noise between runs); reference loop: %s, several "
         "accumulators, one steady-clock timing\n\n",
         rounds, reference_isa());
  printf("  KBytes  kernel     lanex MB/s  steady MB/s  lanex/steady  median pair  "
         "steady spread  reference MB/s  lanex/ref\n");
  double worst = 0, worst_median = 0;
  int worst_step = first_step, worst_median_step = first_step;
  const char* worst_test = "";
  const char* worst_median_test = "";
  for (step_index = first_step; step_index < steps; step_index++) {
    select_step();
    for (int t = 0; t < read_test_count; t++) {
      const ReadTest& test = read_tests[t];
      double lanex = 0, steady = 0, steady_low = 1e300;
      std::vector<double> pair_ratios;
      // Interleaved, so a change of clock or neighbour load hits both alike.
      for (int r = 0; r < rounds; r++) {
        measure_test(test);
        const double one_lanex = speed_rows[step_index][test.column];
        // The same minimum length as lanex's runs, so both see the same interference.
        const double one_steady = steady_clock_mbs(test, direct_kernels[t], min_test_seconds);
        lanex = std::max(lanex, one_lanex);
        steady = std::max(steady, one_steady);
        steady_low = std::min(steady_low, one_steady);
        pair_ratios.push_back(one_lanex / one_steady);
      }
      std::sort(pair_ratios.begin(), pair_ratios.end());
      const double median_ratio = pair_ratios[pair_ratios.size() / 2];
      const double reference = steady_clock_mbs(test, reference_kernels[t], 0.2);
      const double ratio = lanex / steady;
      if (std::fabs(median_ratio - 1) > worst_median) {
        worst_median = std::fabs(median_ratio - 1);
        worst_median_step = step_index;
        worst_median_test = test.name;
      }
      if (std::fabs(ratio - 1) > worst) {
        worst = std::fabs(ratio - 1);
        worst_step = step_index;
        worst_test = test.name;
      }
      printf("%8lld  %-9s %11.0f  %11.0f  %12.3f  %11.3f  %11.1f %%  %14.0f  %9.3f\n",
             (long long)step_kbytes(step_index), test.name, lanex, steady, ratio, median_ratio,
             100 * (steady / steady_low - 1), reference, lanex / reference);
      fflush(stdout);
    }
  }
  free_arrays();
  printf("\nLargest disagreement lanex/steady: %.2f %% of the bests (%s at %lld KB), "
         "%.2f %% of the median pairs (%s at %lld KB)\n\n",
         worst * 100, worst_test, (long long)step_kbytes(worst_step), worst_median * 100,
         worst_median_test, (long long)step_kbytes(worst_median_step));
}

// A default batch run (Auto, sizes from the RAM, 0.1 s per test) of the program itself, in a
// folder of its own; timed_seconds_total counts every timed run, calibration runs included.
// The cost of touching fresh pages, which the first preparation at every new size pays:
// one fill of a fresh area against a second fill of the same area.
void report_first_touch(uint64_t bytes) {
  double* area = static_cast<double*>(crt_test_area_alloc(bytes));
  if (!area) return;
  const int64_t count = int64_t(bytes / sizeof(double));
  double t[2];
  for (double& seconds : t) {
    const auto start = Clock::now();
    for (int64_t i = 0; i < count; i++) area[i] = 1.0;
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  sink = area[count - 1];
  crt_test_area_free(area, bytes);
  printf("  filling a fresh %.0f MB area: %.3f s first, %.3f s again (page faults %.3f s)\n",
         bytes / 1e6, t[0], t[1], t[0] - t[1]);
}

void run_default(int run_kb) {
  char folder[] = "/tmp/lanex_bench_XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) {
    printf("cannot make a working folder\n");
    return;
  }
  min_test_seconds = 0.1;
  timed_seconds_total = 0;
  prepare_seconds_total = 0;
  char name[] = "lanex", word[] = "Auto", kb[] = "KB", value[16];
  snprintf(value, sizeof value, "%d", run_kb);
  char* argv[] = {name, word, kb, value, nullptr};
  const auto start = Clock::now();
  const int status = lanex_main(run_kb > 0 ? 4 : 2, argv);
  const double wall = std::chrono::duration<double>(Clock::now() - start).count();
  const double outside = wall - timed_seconds_total;
  printf("\nDefault run (lanex Auto%s%s): %d sizes up to %lld KB, exit status %d\n",
         run_kb > 0 ? " KB " : "", run_kb > 0 ? value : "", size_steps,
         (long long)step_kbytes(size_steps - 1), status);
  printf("  wall time %.2f s, in timed runs %.2f s, outside timed runs %.2f s = %.1f %% of "
         "the run\n",
         wall, timed_seconds_total, outside, 100 * outside / wall);
  printf("  of which data preparation %.2f s (first touch of the fresh arrays included), "
         "the rest %.2f s\n",
         prepare_seconds_total, outside - prepare_seconds_total);
  printf("  log: %s/Lanex.txt\n", folder);
  report_first_touch(run_array_bytes(size_steps));
}

}  // namespace

int main(int argc, char** argv) {
  int min_kb = 4, max_kb = 4194304, rounds = 3;
  int run_kb = 0;
  bool ladder = true, default_run = true;
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "--min-kb") && i + 1 < argc) min_kb = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--max-kb") && i + 1 < argc) max_kb = atoi(argv[++i]);
    else if (!strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::max(1, atoi(argv[++i]));
    else if (!strcmp(argv[i], "--no-ladder")) ladder = false;
    else if (!strcmp(argv[i], "--no-default-run")) default_run = false;
    else if (!strcmp(argv[i], "--run-kb") && i + 1 < argc) run_kb = atoi(argv[++i]);
    else {
      fprintf(stderr, "usage: %s [--min-kb N] [--max-kb N] [--rounds R] [--no-ladder] "
              "[--no-default-run] [--run-kb N]\n",
              argv[0]);
      return 2;
    }
  }
  if (ladder)
    run_ladder(size_steps_for_kb(min_kb) - 1,
               largest_steps_memory_allows(size_steps_for_kb(max_kb)), rounds);
  if (default_run) run_default(run_kb);
  return 0;
}
