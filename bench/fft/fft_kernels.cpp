// FFT kernel benchmark: times the transforms of the three FFT builds (portable, SSE/SSE2,
// version 1) against a textbook radix-2 transform and FFTW, for 1 K to 1024 K points in single
// and double precision, and prints milliseconds per K points with the check line of each of
// our kernels.
//
// Timed as the benchmark program times a pass: the tables and the signal are built before every pass,
// outside the timed interval (start_timer2 / end_timer2 around the transform alone), and a
// size's figure is the minimum over its passes. FFTW plans with FFTW_MEASURE before the
// passes; each pass runs the plan once untimed (its twiddles in cache, as our freshly built
// tables are), writes the signal into FFTW's input, and times fftw_execute.
//
//   fft_kernels [--max-k K] [--passes P]
//     --max-k K   largest size in K points (power of two, 1 to 1024; default 1024)
//     --passes P  fewest passes per size and kernel (default 5); small sizes take more,
//                 until 20 ms of transforms or 400 passes, so their minimum is not one tick.
//                 The passes of the five contenders of a size take turns.
//   fft_kernels --alone portable|sse|v1 [...]
//                 times that kernel alone, its passes one after another as a program's run
//                 makes them (no other contender's arrays between them); table only.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <algorithm>
#include <string>
#include <type_traits>
#include <vector>

#include "bench/fft/radix2.h"
#include "common/timer.h"
#include "spectra/fft_arrays.h"
#include "spectra/fft_portable.h"
#include "spectra/fft_sse.h"
#include "spectra/fft_v1.h"

#if defined(BENCH_HAVE_FFTW)
#include <fftw3.h>
#endif

namespace {

using spectra::Complex;
using spectra::ComplexDp;
using spectra::ComplexSp;

constexpr int smallest_bits = 10;
constexpr int largest_bits = 20;
constexpr double min_timed_seconds = 0.02;
constexpr int max_passes = 400;

enum Column { col_portable, col_sse, col_v1, col_radix2, col_fftw, columns };
const char* const column_names[columns] = {"portable", "SSE/SSE2", "v1", "radix-2", "FFTW"};

struct Options {
  int max_bits = largest_bits;
  int passes = 5;
  int alone = -1;  // a Column of our kernels timed on its own, -1 for all five in turns
};

// ---------------------------------------------------------------------------------------
// Our three builds, one row each; index 0 of every pair is single, 1 double precision.

void prepare_v3_sp(int L, int N) {
  spectra::fill_bitrev_table(L);
  spectra::make_twiddles_sp(N);
  spectra::make_test_signal_sp(N);
}
void prepare_v3_dp(int L, int N) {
  spectra::fill_bitrev_table(L);
  spectra::make_twiddles_dp(N);
  spectra::make_test_signal_dp(N);
}
void prepare_v1_sp(int L, int N) {
  spectra::v1::fill_bitrev_table(L);
  spectra::v1::make_twiddles_sp(N);
  spectra::v1::make_test_signal_sp(N);
}
void prepare_v1_dp(int L, int N) {
  spectra::v1::fill_bitrev_table(L);
  spectra::v1::make_twiddles_dp(N);
  spectra::v1::make_test_signal_dp(N);
}
const char* v3_text_sp() { return spectra::fft_arrays.check_text_sp; }
const char* v3_text_dp() { return spectra::fft_arrays.check_text_dp; }
const char* v1_text_sp() { return spectra::v1::v1_arrays.check_text_sp; }
const char* v1_text_dp() { return spectra::v1::v1_arrays.check_text_dp; }
const void* v3_result_sp(int N) { return spectra::result_sp(N); }
const void* v3_result_dp(int N) { return spectra::result_dp(N); }
const void* v1_result_sp(int) { return spectra::v1::v1_arrays.data_sp; }
const void* v1_result_dp(int) { return spectra::v1::v1_arrays.data_dp; }

struct OurKernel {
  Column column;
  void (*prepare[2])(int L, int N);
  void (*fft[2])(int L, int N);
  void (*check[2])(int N);
  const char* (*text[2])();
  const void* (*result[2])(int N);
};

const OurKernel our_kernels[] = {
    {col_portable,
     {prepare_v3_sp, prepare_v3_dp},
     {spectra::portable::fft_sp, spectra::portable::fft_dp},
     {spectra::check_sp, spectra::check_dp},
     {v3_text_sp, v3_text_dp},
     {v3_result_sp, v3_result_dp}},
    {col_sse,
     {prepare_v3_sp, prepare_v3_dp},
     {spectra::sse::fft_sp, spectra::sse::fft_dp},
     {spectra::check_sp, spectra::check_dp},
     {v3_text_sp, v3_text_dp},
     {v3_result_sp, v3_result_dp}},
    {col_v1,
     {prepare_v1_sp, prepare_v1_dp},
     {spectra::v1::fft_sp, spectra::v1::fft_dp},
     {spectra::v1::check_sp, spectra::v1::check_dp},
     {v1_text_sp, v1_text_dp},
     {v1_result_sp, v1_result_dp}},
};

// ---------------------------------------------------------------------------------------

// One timed contender at one size: prepare() before every pass, untimed; run() timed.
struct Contender {
  Column column;
  std::function<void()> prepare;
  std::function<void()> run;
  double best = 1e30;  // seconds, the minimum so far
  int passes = 0;
};

double timed_pass(Contender& c) {
  c.prepare();
  start_timer2();
  c.run();
  end_timer2();
  if (timer2_seconds < c.best) c.best = timer2_seconds;
  ++c.passes;
  return timer2_seconds;
}

// The passes of the contenders of one size go round in turn, so that a burst of load from
// elsewhere on the machine falls on all of them alike. Each takes at least `passes` passes,
// and small sizes more, until 20 ms of transforms or 400 passes.
void time_contenders(std::vector<Contender>& contenders, int passes) {
  std::vector<int> wanted(contenders.size());
  for (std::size_t i = 0; i < contenders.size(); ++i) {
    const double first = timed_pass(contenders[i]);
    int n = first > 0 ? static_cast<int>(min_timed_seconds / first) : max_passes;
    wanted[i] = std::max(passes, std::min(max_passes, n));
  }
  for (bool more = true; more;) {
    more = false;
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      if (contenders[i].passes < wanted[i]) {
        timed_pass(contenders[i]);
        more = true;
      }
    }
  }
}

double ms_per_k(double seconds, int N) { return seconds * 1000.0 / (N / 1024); }

// Largest |a - scale x b| over all parts.
template <typename T>
double max_difference(const Complex<T>* a, const Complex<T>* b, int n, double scale) {
  double worst = 0.0;
  for (int k = 0; k < n; ++k) {
    worst = std::fmax(worst, std::fabs(a[k].re - scale * b[k].re));
    worst = std::fmax(worst, std::fabs(a[k].im - scale * b[k].im));
  }
  return worst;
}

// Memory of the textbook transform, aligned as ours, for the largest size.
template <typename T>
struct PeerArrays {
  Complex<T>* signal = nullptr;
  Complex<T>* twiddles = nullptr;
  explicit PeerArrays(int n) {
    signal = static_cast<Complex<T>*>(
        std::aligned_alloc(spectra::fft_block_alignment, sizeof(Complex<T>) * n));
    twiddles = static_cast<Complex<T>*>(
        std::aligned_alloc(spectra::fft_block_alignment, sizeof(Complex<T>) * n / 2));
  }
  ~PeerArrays() {
    std::free(signal);
    std::free(twiddles);
  }
};

void fill_signal(ComplexSp* x, int n) { spectra::fill_test_signal_sp(x, n); }
void fill_signal(ComplexDp* x, int n) { spectra::fill_test_signal_dp(x, n); }
void fill_twiddles(ComplexSp* x, int n) { spectra::fill_twiddles_sp(x, n, n / 2); }
void fill_twiddles(ComplexDp* x, int n) { spectra::fill_twiddles_dp(x, n, n / 2); }
void radix2(ComplexSp* x, const ComplexSp* tw, int n) { bench::radix2_fft_sp(x, tw, n); }
void radix2(ComplexDp* x, const ComplexDp* tw, int n) { bench::radix2_fft_dp(x, tw, n); }

#if defined(BENCH_HAVE_FFTW)
// FFTW's two libraries behind one shape.
struct FftwSp {
  using T = float;
  fftwf_complex* in;
  fftwf_complex* out;
  fftwf_plan plan = nullptr;
  explicit FftwSp(int n)
      : in(fftwf_alloc_complex(n)), out(fftwf_alloc_complex(n)) {}
  ~FftwSp() {
    if (plan) fftwf_destroy_plan(plan);
    fftwf_free(in);
    fftwf_free(out);
  }
  void make_plan(int n) {
    if (plan) fftwf_destroy_plan(plan);
    plan = fftwf_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  }
  void execute() { fftwf_execute(plan); }
};
struct FftwDp {
  using T = double;
  fftw_complex* in;
  fftw_complex* out;
  fftw_plan plan = nullptr;
  explicit FftwDp(int n) : in(fftw_alloc_complex(n)), out(fftw_alloc_complex(n)) {}
  ~FftwDp() {
    if (plan) fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
  }
  void make_plan(int n) {
    if (plan) fftw_destroy_plan(plan);
    plan = fftw_plan_dft_1d(n, in, out, FFTW_FORWARD, FFTW_MEASURE);
  }
  void execute() { fftw_execute(plan); }
};
#endif

// One row of the table.
struct Row {
  int L = 0;
  int precision = 0;              // 0 SP, 1 DP
  double ms[columns] = {};        // milliseconds per K; < 0 when not measured
  std::string check[3];           // portable, SSE/SSE2, v1
  bool peers_agree = true;        // radix-2 and FFTW results match ours to rounding
};

template <typename T>
void run_precision(const Options& options, std::vector<Row>& rows) {
  constexpr int p = sizeof(T) == sizeof(float) ? 0 : 1;
  const int nmax = 1 << options.max_bits;
  PeerArrays<T> peer(nmax);
  std::vector<Complex<T>> reference(nmax);
#if defined(BENCH_HAVE_FFTW)
  using Fftw = std::conditional_t<sizeof(T) == sizeof(float), FftwSp, FftwDp>;
  Fftw fftw(nmax);
#endif
  const double tolerance = p == 0 ? 1e-4 : 1e-10;  // outputs are at most about 1 in size

  for (int L = smallest_bits; L <= options.max_bits; ++L) {
    const int N = 1 << L;
    Row row;
    row.L = L;
    row.precision = p;
    for (double& m : row.ms) m = -1.0;

    std::vector<Contender> contenders;
    for (const OurKernel& k : our_kernels) {
      if (options.alone >= 0 && k.column != options.alone) continue;
      contenders.push_back({k.column, [&k, L, N] { k.prepare[p](L, N); },
                            [&k, L, N] { k.fft[p](L, N); }});
    }
    if (options.alone < 0) contenders.push_back({col_radix2,
                          [&peer, N] {
                            fill_twiddles(peer.twiddles, N);
                            fill_signal(peer.signal, N);
                          },
                          [&peer, N] { radix2(peer.signal, peer.twiddles, N); }});
#if defined(BENCH_HAVE_FFTW)
    fftw.make_plan(N);  // FFTW_MEASURE overwrites the arrays: the signal comes after it
    auto* fftw_in = reinterpret_cast<Complex<T>*>(fftw.in);
    // Our tables are rebuilt, and so in cache, before every pass; FFTW's live in its plan, so
    // its preparation runs the plan once, untimed, before it writes the signal.
    if (options.alone < 0) contenders.push_back({col_fftw,
                          [&fftw, fftw_in, N] {
                            fftw.execute();
                            fill_signal(fftw_in, N);
                          },
                          [&fftw] { fftw.execute(); }});
#endif
    time_contenders(contenders, options.passes);
    for (const Contender& c : contenders) row.ms[c.column] = ms_per_k(c.best, N);

    // Results, untimed: one more pass of each, as the program checks after every pass.
    for (int i = 0; i < 3; ++i) {
      const OurKernel& k = our_kernels[i];
      k.prepare[p](L, N);
      k.fft[p](L, N);
      k.check[p](N);
      row.check[i] = k.text[p]();
      if (k.column == col_portable) {
        const auto* r = static_cast<const Complex<T>*>(k.result[p](N));
        reference.assign(r, r + N);
      }
    }
    fill_twiddles(peer.twiddles, N);
    fill_signal(peer.signal, N);
    radix2(peer.signal, peer.twiddles, N);
    if (max_difference(reference.data(), peer.signal, N, 1.0) > tolerance) row.peers_agree = false;
#if defined(BENCH_HAVE_FFTW)
    fill_signal(fftw_in, N);
    fftw.execute();
    const auto* out = reinterpret_cast<const Complex<T>*>(fftw.out);
    if (max_difference(reference.data(), out, N, 1.0 / N) > tolerance) row.peers_agree = false;
#endif
    rows.push_back(row);
  }
}

std::string cpu_model() {
  FILE* f = std::fopen("/proc/cpuinfo", "r");
  if (!f) return "unknown processor";
  char line[512];
  std::string model = "unknown processor";
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "model name", 10) == 0) {
      const char* colon = std::strchr(line, ':');
      if (colon) {
        model = colon + 2;
        if (!model.empty() && model.back() == '\n') model.pop_back();
      }
      break;
    }
  }
  std::fclose(f);
  return model;
}

void print_cell(double value, const char* format) {
  if (value < 0) {
    std::printf(" %10s", "n/a");
  } else {
    std::printf(format, value);
  }
}

double ratio(double a, double b) { return (a > 0 && b > 0) ? a / b : -1.0; }

bool parse_options(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--max-k") == 0 && i + 1 < argc) {
      const int k = std::atoi(argv[++i]);
      int bits = 10;
      while ((1 << (bits - 10)) < k) ++bits;
      if (k < 1 || k > 1024 || (1 << (bits - 10)) != k) return false;
      o.max_bits = bits;
    } else if (std::strcmp(argv[i], "--alone") == 0 && i + 1 < argc) {
      const char* name = argv[++i];
      const char* const names[] = {"portable", "sse", "v1"};
      for (int c = 0; c < 3; ++c)
        if (std::strcmp(name, names[c]) == 0) o.alone = c;
      if (o.alone < 0) return false;
    } else if (std::strcmp(argv[i], "--passes") == 0 && i + 1 < argc) {
      o.passes = std::atoi(argv[++i]);
      if (o.passes < 1 || o.passes > 1000) return false;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse_options(argc, argv, options)) {
    std::fprintf(stderr, "usage: fft_kernels [--max-k 1|2|4|...|1024] [--passes 1..1000] "
                         "[--alone portable|sse|v1]\n");
    return 2;
  }

  // The two blocks, sized for the largest size, as the program reserves them.
  const int nmax = 1 << options.max_bits;
  void* sp_block = std::aligned_alloc(spectra::fft_block_alignment, spectra::fft_block_bytes(nmax));
  void* dp_block = std::aligned_alloc(spectra::fft_block_alignment, spectra::fft_block_bytes(nmax));
  void* swap_block = std::aligned_alloc(16, spectra::scratch_bytes);
  void* vector_block = std::aligned_alloc(16, spectra::scratch_bytes);
  void* register_block = std::aligned_alloc(16, spectra::register_scratch_bytes);
  if (!spectra::bind_fft_arrays(sp_block, dp_block, nmax, swap_block, vector_block,
                                register_block)) {
    std::fprintf(stderr, "fft_kernels: cannot allocate %zu bytes\n",
                 2 * spectra::fft_block_bytes(nmax));
    return 1;
  }
  spectra::v1::clear_arrays();

  std::printf("FFT kernels: milliseconds per K points, minimum of at least %d passes, transform only\n",
              options.passes);
  std::printf("Processor: %s\n", cpu_model().c_str());
#if defined(BENCH_HAVE_FFTW)
  std::printf("FFTW: %s, FFTW_MEASURE, out of place, one thread, unscaled\n", fftw_version);
#else
  std::printf("FFTW: not found at configure time (install libfftw3-dev), column n/a\n");
#endif
  std::printf("\n");
  std::fflush(stdout);

  start_timer();
  std::vector<Row> rows;
  run_precision<float>(options, rows);
  run_precision<double>(options, rows);
  end_timer();

  std::printf("  Size Prec");
  for (const char* name : column_names) std::printf(" %10s", name);
  std::printf("   check lines: portable | SSE/SSE2 | v1\n");
  bool identical = true;
  bool peers_agree = true;
  for (const Row& r : rows) {
    std::printf(" %4dK   %s", 1 << (r.L - 10), r.precision == 0 ? "SP" : "DP");
    for (double m : r.ms) print_cell(m, " %10.5f");
    std::printf("  %s |%s |%s\n", r.check[0].c_str(), r.check[1].c_str(), r.check[2].c_str());
    if (r.check[0] != r.check[1]) identical = false;
    if (!r.peers_agree) peers_agree = false;
  }

  if (options.alone >= 0) return identical ? 0 : 1;  // one kernel: nothing to set beside it

  std::printf("\nRatios of times (greater than 1: the second is faster)\n");
  std::printf("  Size Prec  port/SSE    v1/port     v1/SSE  radix2/port radix2/SSE  radix2/v1"
              "  port/FFTW   SSE/FFTW    v1/FFTW\n");
  bool sse_faster_sp = true;
  bool blocked_beats_v1 = true;
  bool sse_beats_v1 = true;
  bool not_slower_than_radix2 = true;
  bool v1_not_slower_than_radix2 = true;
  for (const Row& r : rows) {
    const double* m = r.ms;
    const double values[] = {
        ratio(m[col_portable], m[col_sse]), ratio(m[col_v1], m[col_portable]),
        ratio(m[col_v1], m[col_sse]),       ratio(m[col_radix2], m[col_portable]),
        ratio(m[col_radix2], m[col_sse]),   ratio(m[col_radix2], m[col_v1]),
        ratio(m[col_portable], m[col_fftw]), ratio(m[col_sse], m[col_fftw]),
        ratio(m[col_v1], m[col_fftw])};
    std::printf(" %4dK   %s", 1 << (r.L - 10), r.precision == 0 ? "SP" : "DP");
    for (double v : values) print_cell(v, " %10.2f");
    std::printf("\n");
    if (r.precision == 0 && !(m[col_sse] < m[col_portable])) sse_faster_sp = false;
    if (r.L >= 17 && !(m[col_portable] < m[col_v1])) blocked_beats_v1 = false;
    if (r.L >= 17 && !(m[col_sse] < m[col_v1])) sse_beats_v1 = false;
    if (m[col_portable] > m[col_radix2] || m[col_sse] > m[col_radix2]) not_slower_than_radix2 = false;
    if (m[col_v1] > m[col_radix2]) v1_not_slower_than_radix2 = false;
  }

  std::printf("\nGoals\n");
  std::printf(" SSE/SSE2 faster than portable at every SP size:                 %s\n",
              sse_faster_sp ? "yes" : "NO");
  std::printf(" Blocked large path faster than version 1 from 128K up, portable: %s\n",
              blocked_beats_v1 ? "yes" : "NO");
  std::printf(" Blocked large path faster than version 1 from 128K up, SSE/SSE2: %s\n",
              sse_beats_v1 ? "yes" : "NO");
  std::printf(" Portable and SSE/SSE2 never slower than textbook radix-2:       %s\n",
              not_slower_than_radix2 ? "yes" : "NO");
  std::printf(" Version 1 never slower than textbook radix-2:                    %s\n",
              v1_not_slower_than_radix2 ? "yes" : "NO");
  std::printf(" Radix-2 and FFTW results agree with ours to rounding:            %s\n",
              peers_agree ? "yes" : "NO");
  std::printf("\nPortable and SSE/SSE2 check lines identical at every size: %s\n",
              identical ? "yes" : "NO");
  std::printf("(benchmark ran %.1f seconds)\n", timer_seconds);

  spectra::unbind_fft_arrays();
  std::free(sp_block);
  std::free(dp_block);
  std::free(swap_block);
  std::free(vector_block);
  std::free(register_block);
  return identical ? 0 : 1;
}
