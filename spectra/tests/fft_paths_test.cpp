// Properties of the transforms: the spike of the test signal at every size, and the small
// and large paths agreeing on one input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "spectra/fft_arrays.h"
#include "spectra/fft_portable.h"
#include "spectra/fft_sse.h"
#include "spectra/fft_v1.h"
#include "spectra/tests/fft_test_support.h"

namespace spectra {
namespace {

using test::BoundArrays;

// One row per transform under test: how to prepare, run and check a pass of 2^L points,
// and where the result is.
struct Kernel {
  const char* name;
  void (*prepare_sp)(int L, int N);
  void (*fft_sp)(int L, int N);
  void (*check_sp)(int N);
  const ComplexSp* (*result_sp)(int N);
  const char* (*text_sp)();
  void (*prepare_dp)(int L, int N);
  void (*fft_dp)(int L, int N);
  void (*check_dp)(int N);
  const ComplexDp* (*result_dp)(int N);
  const char* (*text_dp)();
};

void prepare_v3_sp(int L, int N) {
  fill_bitrev_table(L);
  make_twiddles_sp(N);
  make_test_signal_sp(N);
}
void prepare_v3_dp(int L, int N) {
  fill_bitrev_table(L);
  make_twiddles_dp(N);
  make_test_signal_dp(N);
}
void prepare_v1_sp(int L, int N) {
  v1::fill_bitrev_table(L);
  v1::make_twiddles_sp(N);
  v1::make_test_signal_sp(N);
}
void prepare_v1_dp(int L, int N) {
  v1::fill_bitrev_table(L);
  v1::make_twiddles_dp(N);
  v1::make_test_signal_dp(N);
}
const ComplexSp* v3_result_sp(int N) { return result_sp(N); }
const ComplexDp* v3_result_dp(int N) { return result_dp(N); }
const ComplexSp* v1_result_sp(int) { return v1::v1_arrays.data_sp; }
const ComplexDp* v1_result_dp(int) { return v1::v1_arrays.data_dp; }
const char* v3_text_sp() { return fft_arrays.check_text_sp; }
const char* v3_text_dp() { return fft_arrays.check_text_dp; }
const char* v1_text_sp() { return v1::v1_arrays.check_text_sp; }
const char* v1_text_dp() { return v1::v1_arrays.check_text_dp; }

const Kernel kernels[] = {
    {"portable", prepare_v3_sp, portable::fft_sp, check_sp, v3_result_sp, v3_text_sp,
     prepare_v3_dp, portable::fft_dp, check_dp, v3_result_dp, v3_text_dp},
    {"sse", prepare_v3_sp, sse::fft_sp, check_sp, v3_result_sp, v3_text_sp, prepare_v3_dp,
     sse::fft_dp, check_dp, v3_result_dp, v3_text_dp},
    {"v1", prepare_v1_sp, v1::fft_sp, v1::check_sp, v1_result_sp, v1_text_sp, prepare_v1_dp,
     v1::fft_dp, v1::check_dp, v1_result_dp, v1_text_dp},
};

// Largest |X[k]| away from the spike.
template <typename T>
double largest_off_spike(const Complex<T>* x, int n) {
  double worst = 0.0;
  for (int k = 0; k < n; ++k) {
    if (k == n / 16) continue;
    worst = std::fmax(worst, std::hypot(static_cast<double>(x[k].re), static_cast<double>(x[k].im)));
  }
  return worst;
}

TEST(Transform, SpikeAtN16AndCheckPeakCloseToOneAtEverySize) {
  BoundArrays mem(1 << 20);
  ASSERT_TRUE(mem.ok());
  for (const Kernel& kernel : kernels) {
    for (int L = 10; L <= 20; ++L) {
      const int n = 1 << L;
      SCOPED_TRACE(testing::Message() << kernel.name << " N = " << n);
      double peak = 0, max = 0, mean = 0;

      kernel.prepare_sp(L, n);
      kernel.fft_sp(L, n);
      kernel.check_sp(n);
      // The SP signal forms its angle i x step in float, so its phase drifts with i and
      // leaks a little around the spike, more at larger sizes (peak 0.99995 at 1024 K).
      const ComplexSp* x = kernel.result_sp(n);
      EXPECT_NEAR(std::hypot(x[n / 16].re, x[n / 16].im), 1.0, 1e-4);
      EXPECT_LT(largest_off_spike(x, n), 4e-9 * n);
      ASSERT_TRUE(test::parse_check(kernel.text_sp(), "SP", &peak, &max, &mean))
          << kernel.text_sp();
      EXPECT_NEAR(peak, 1.0, 1e-4);
      EXPECT_LT(max, 1e-5);
      EXPECT_LT(mean, 1e-9);

      kernel.prepare_dp(L, n);
      kernel.fft_dp(L, n);
      kernel.check_dp(n);
      const ComplexDp* y = kernel.result_dp(n);
      EXPECT_NEAR(std::hypot(y[n / 16].re, y[n / 16].im), 1.0, 1e-10);
      EXPECT_LT(largest_off_spike(y, n), 1e-17 * n);
      ASSERT_TRUE(test::parse_check(kernel.text_dp(), "DP", &peak, &max, &mean))
          << kernel.text_dp();
      EXPECT_NEAR(peak, 1.0, 1e-10);
      EXPECT_LT(max, 1e-20);
      EXPECT_LT(mean, 1e-26);
    }
  }
}

// One row per build whose paths can be called on their own.
struct Paths {
  const char* name;
  void (*small_sp)(int N);
  void (*large_sp)(int L, int N);
  void (*small_dp)(int N);
  void (*large_dp)(int L, int N);
};

const Paths builds[] = {
    {"portable", portable::small_path_sp, portable::large_path_sp, portable::small_path_dp,
     portable::large_path_dp},
    {"sse", sse::small_path_sp, sse::large_path_sp, sse::small_path_dp, sse::large_path_dp},
};

// The large path reads the data array only and writes the work array; the small path then
// transforms the same data in place, with a bit-reversal table over all L bits.
TEST(Transform, SmallAndLargePathsAgreeBinByBinAt8192And16384) {
  BoundArrays mem(16384);
  ASSERT_TRUE(mem.ok());
  for (const Paths& b : builds) {
    for (int L : {13, 14}) {
      const int n = 1 << L;
      SCOPED_TRACE(testing::Message() << b.name << " N = " << n);
      make_twiddles_sp(n);
      make_twiddles_dp(n);
      test::fill_random_sp(fft_arrays.data_sp, n, 1234);
      test::fill_random_dp(fft_arrays.data_dp, n, 5678);

      fill_bitrev_table(L);  // 13 bits
      b.large_sp(L, n);
      b.large_dp(L, n);
      fill_bitrev(fft_arrays.bitrev_table, L);
      b.small_sp(n);
      b.small_dp(n);

      // The outputs of a random input are about 0.8 / sqrt(N) in size; rounding differs
      // between the two paths only through the block twiddle table.
      const double scale_sp = test::rms(fft_arrays.data_sp, n);
      const double scale_dp = test::rms(fft_arrays.data_dp, n);
      EXPECT_GT(scale_sp, 0.1 / std::sqrt(n));
      EXPECT_LT(test::max_difference(fft_arrays.data_sp, fft_arrays.work_sp, n), 1e-6 * scale_sp);
      EXPECT_LT(test::max_difference(fft_arrays.data_dp, fft_arrays.work_dp, n), 1e-14 * scale_dp);
      if (L == 13) {
        // At 8192 points the block table is the full table and the large path is one block
        // with the same stages: the two paths give the same bits.
        EXPECT_EQ(test::max_difference(fft_arrays.data_sp, fft_arrays.work_sp, n), 0.0);
        EXPECT_EQ(test::max_difference(fft_arrays.data_dp, fft_arrays.work_dp, n), 0.0);
      }
    }
  }
}

// The result is the discrete Fourier transform scaled by 1/N, against a direct sum in long
// double on a random input.
TEST(Transform, MatchesTheDirectSumAt1024And16384) {
  BoundArrays mem(16384);
  ASSERT_TRUE(mem.ok());
  for (int L : {10, 14}) {
    const int n = 1 << L;
    fill_bitrev_table(L);
    make_twiddles_dp(n);
    test::fill_random_dp(fft_arrays.data_dp, n, 99);
    std::vector<ComplexDp> input(fft_arrays.data_dp, fft_arrays.data_dp + n);
    portable::fft_dp(L, n);
    const ComplexDp* x = result_dp(n);
    for (int k : {0, 1, 7, n / 16, n / 2 + 3, n - 1}) {
      long double re = 0, im = 0;
      for (int j = 0; j < n; ++j) {
        const long double a = -2.0L * 3.14159265358979323846L * ((static_cast<long long>(j) * k) % n) / n;
        re += input[j].re * cosl(a) - input[j].im * sinl(a);
        im += input[j].re * sinl(a) + input[j].im * cosl(a);
      }
      EXPECT_NEAR(x[k].re, static_cast<double>(re / n), 1e-14) << "N = " << n << " k = " << k;
      EXPECT_NEAR(x[k].im, static_cast<double>(im / n), 1e-14) << "N = " << n << " k = " << k;
    }
  }
}

}  // namespace
}  // namespace spectra
