// FFT programs' benchmark. Part 1: the milliseconds per K that a --run of each build logs,
// against bench/fft/fft_kernels' independent timing of the same kernel (--alone: its passes
// one after another, as in a run), both the minimum over every pass of several rounds that take
// turns. Part 2, in this process: the share of a run's wall time outside the timed transforms,
// and the time of one graph redraw (goal: under 2 ms).
//
//   spectra_bench [--rounds R] [--passes P]
//     --rounds R  runs of each side, taking turns (default 3)
//     --passes P  passes per size of every run (default 12, the largest the program allows)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/support/bench_support.h"
#include "bench/spectra/run_share.h"
#include "spectra/build.h"
#include "spectra/state.h"

namespace {

constexpr int sizes = 11;
constexpr double none = 1e30;

struct Build {
  const char* name;
  const char* program;
  const char* alone;  // fft_kernels --alone
  const BuildDescription* description;
};
const Build builds[] = {
    {"spectra", SPECTRA_PROGRAM, "portable", &portable_build},
    {"spectra-sse", SPECTRA_SSE_PROGRAM, "sse", &sse_build},
    {"spectra-v1", SPECTRA_V1_PROGRAM, "v1", &v1_build},
};
const int column_of_alone[] = {0, 1, 2};  // fft_kernels' table columns: portable, SSE/SSE2, v1

struct Minimums {
  double ms_per_k[2][sizes];
  double cell_ms[2][sizes];  // the logged cell of the minimum, for its rounding
};


std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

int index_of_k(int k) {
  for (int i = 0; i < sizes; ++i)
    if (k == 1 << i) return i;
  return -1;
}

// The log's rows: a five-character size, then seven-character cells in milliseconds.
void take_logged(const std::string& log, Minimums* m) {
  int precision = -1;
  for (const std::string& line : lines_of(log)) {
    if (line.rfind(" Size  Single", 0) == 0) precision = 0;
    if (line.rfind(" Size  Double", 0) == 0) precision = 1;
    if (precision < 0 || line.size() < 12) continue;
    const int i = index_of_k(atoi(line.substr(0, 5).c_str()));
    if (i < 0 || line.find_first_not_of(" 0123456789.") != std::string::npos) continue;
    for (size_t at = 5; at + 7 <= line.size(); at += 7) {
      const double ms = atof(line.substr(at, 7).c_str());
      if (ms > 0 && ms / (1 << i) < m->ms_per_k[precision][i]) {
        m->ms_per_k[precision][i] = ms / (1 << i);
        m->cell_ms[precision][i] = ms;
      }
    }
  }
}

// fft_kernels' table: " 1024K   DP  <portable> <SSE/SSE2> <v1> <radix-2> <FFTW> ..."
void take_kernels(const std::string& table, int column, Minimums* m) {
  for (const std::string& line : lines_of(table)) {
    int k = 0;
    char prec[4] = "";
    char cells[5][16] = {};
    if (sscanf(line.c_str(), " %dK %3s %15s %15s %15s", &k, prec, cells[0], cells[1],
               cells[2]) != 5)
      continue;
    const int i = index_of_k(k);
    const int p = strcmp(prec, "SP") == 0 ? 0 : strcmp(prec, "DP") == 0 ? 1 : -1;
    if (i < 0 || p < 0 || strcmp(cells[column], "n/a") == 0) continue;
    const double v = atof(cells[column]);
    if (v > 0 && v < m->ms_per_k[p][i]) m->ms_per_k[p][i] = v;
  }
}

// Half the last digit a cell keeps, as a share of the cell: the log's own resolution.
double cell_rounding(double ms) {
  const double step = ms < 1 ? 0.001 : ms < 10 ? 0.01 : ms < 100 ? 0.1 : 1;
  return 0.5 * step / ms;
}

void compare_build(const Build& b, int rounds, int passes) {
  Minimums logged, kernels;
  for (int p = 0; p < 2; ++p)
    for (int i = 0; i < sizes; ++i) logged.ms_per_k[p][i] = kernels.ms_per_k[p][i] = none;
  const std::string env = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen ";
  for (int r = 0; r < rounds; ++r) {
    unlink("bench_run.txt");
    command_output(env + b.program + " --run --log=bench_run.txt --passes=" +
                   std::to_string(passes) + " > /dev/null");
    FILE* f = fopen("bench_run.txt", "r");
    std::string log;
    char buffer[4096];
    size_t got;
    while (f && (got = fread(buffer, 1, sizeof buffer, f)) > 0) log.append(buffer, got);
    if (f) fclose(f);
    take_logged(log, &logged);
    take_kernels(command_output(std::string(FFT_KERNELS_PROGRAM) + " --alone " + b.alone +
                                " --passes " + std::to_string(passes)),
                 column_of_alone[&b - builds], &kernels);
  }
  printf("\n%s: logged by --run vs fft_kernels --alone %s (ms per K, minimum of %d rounds)\n",
         b.name, b.alone, rounds);
  printf("  Size Prec     logged  fft_kernels   ratio  within 3%%  log rounding\n");
  int within = 0, measured = 0, resolution_limited = 0;
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < sizes; ++i) {
      const double a = logged.ms_per_k[p][i], k = kernels.ms_per_k[p][i];
      if (a >= none || k >= none) continue;
      const double ratio = a / k;
      const double rounding = cell_rounding(logged.cell_ms[p][i]);
      const bool ok = std::fabs(ratio - 1) <= 0.03;
      ++measured;
      within += ok;
      if (!ok && rounding > 0.01) ++resolution_limited;
      printf(" %4dK   %s  %9.5f    %9.5f   %5.3f  %-9s  %5.1f%%\n", 1 << i, p ? "DP" : "SP", a,
             k, ratio, ok ? "yes" : "NO", 100 * rounding);
    }
  }
  printf("  %d of %d sizes within 3%%; %d of the others are logged with a rounding above 1%%\n",
         within, measured, resolution_limited);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3, passes = 12;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) rounds = atoi(argv[++i]);
    else if (strcmp(argv[i], "--passes") == 0 && i + 1 < argc) passes = atoi(argv[++i]);
    else {
      fprintf(stderr, "usage: spectra_bench [--rounds R] [--passes 1..12]\n");
      return 2;
    }
  }
  if (rounds < 1 || passes < 1 || passes > 12) return 2;
  char folder[] = "/tmp/spectra_bench.XXXXXX";
  if (!mkdtemp(folder) || chdir(folder) != 0) return 1;
  snprintf(program_directory, sizeof program_directory, "%s", folder);

  printf("FFT programs: the logged figures of a run against the kernels' own timing\n");
  for (const Build& b : builds) compare_build(b, rounds, passes);

  printf("\nOne run in process (%d passes, every size): time outside the timed transforms\n",
         passes);
  printf("  build          start s   passes s  timed s  outside  outside   redraw ms      draw ms\n");
  printf("                 (probe)   and log            of run   of steps  mean   min     alone\n");
  for (const Build& b : builds) {
    const RunShare s = measure_run_share(*b.description, passes);
    const double wall = s.start_seconds + s.steps_seconds;
    printf("  %-12s  %7.3f   %7.3f   %7.3f   %5.1f%%   %5.1f%%   %6.3f %6.3f   %6.3f\n", b.name,
           s.start_seconds, s.steps_seconds, s.timed_seconds,
           wall > 0 ? 100 * (wall - s.timed_seconds) / wall : 0,
           s.steps_seconds > 0 ? 100 * (s.steps_seconds - s.timed_seconds) / s.steps_seconds : 0,
           s.redraw_mean_ms, s.redraw_min_ms, s.draw_only_ms);
  }
  printf("  goal: one redraw under 2 ms\n");
  unlink("bench_run.txt");
  unlink("Spectra.txt");
  chdir("/");
  rmdir(folder);
  return 0;
}
