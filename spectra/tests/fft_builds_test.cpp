// Agreement between the three builds: the SSE/SSE2 stage kernels give the portable build's
// bits at every size and in every stage shape, and the version 1 transform agrees to rounding.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "spectra/fft_arrays.h"
#include "spectra/fft_portable.h"
#include "spectra/fft_sse.h"
#include "spectra/fft_v1.h"
#include "spectra/tests/fft_test_support.h"

namespace spectra {
namespace {

using test::BoundArrays;

template <typename T>
bool same_bits(const Complex<T>* a, const Complex<T>* b, int n) {
  return std::memcmp(a, b, sizeof(Complex<T>) * static_cast<std::size_t>(n)) == 0;
}

TEST(SseBuild, SameBitsAsPortableAtEverySizeInBothPrecisions) {
  BoundArrays mem(1 << 20);
  ASSERT_TRUE(mem.ok());
  std::vector<ComplexSp> portable_sp(1 << 20);
  std::vector<ComplexDp> portable_dp(1 << 20);
  for (int L = 10; L <= 20; ++L) {
    const int n = 1 << L;
    SCOPED_TRACE(testing::Message() << "N = " << n);
    fill_bitrev_table(L);

    make_twiddles_sp(n);
    make_test_signal_sp(n);
    portable::fft_sp(L, n);
    check_sp(n);
    std::memcpy(portable_sp.data(), result_sp(n), sizeof(ComplexSp) * n);
    const std::string portable_line_sp = fft_arrays.check_text_sp;
    make_test_signal_sp(n);  // the small path overwrote it
    sse::fft_sp(L, n);
    check_sp(n);
    EXPECT_TRUE(same_bits(portable_sp.data(), result_sp(n), n));
    EXPECT_EQ(portable_line_sp, fft_arrays.check_text_sp);

    make_twiddles_dp(n);
    make_test_signal_dp(n);
    portable::fft_dp(L, n);
    check_dp(n);
    std::memcpy(portable_dp.data(), result_dp(n), sizeof(ComplexDp) * n);
    const std::string portable_line_dp = fft_arrays.check_text_dp;
    make_test_signal_dp(n);
    sse::fft_dp(L, n);
    check_dp(n);
    EXPECT_TRUE(same_bits(portable_dp.data(), result_dp(n), n));
    EXPECT_EQ(portable_line_dp, fft_arrays.check_text_dp);
  }
}

// Every stage shape on random data (not only the test signal), inside a block and over a
// whole array: h = 1, 2, 4, ..., with the full and the block table.
TEST(SseBuild, EveryStageShapeGivesThePortableBits) {
  BoundArrays mem(16384);
  ASSERT_TRUE(mem.ok());
  const int n = 16384;
  make_twiddles_sp(n);
  make_twiddles_dp(n);
  std::vector<ComplexSp> a_sp(n), b_sp(n);
  std::vector<ComplexDp> a_dp(n), b_dp(n);
  // The kernels need 16-byte alignment: run them in the bound arrays.
  ComplexSp* x_sp = fft_arrays.work_sp;
  ComplexDp* x_dp = fft_arrays.work_dp;
  for (int h = 1; h <= n / 2; h *= 2) {
    SCOPED_TRACE(testing::Message() << "h = " << h);
    const int t = n / (2 * h);
    test::fill_random_sp(a_sp.data(), n, 100 + h);
    test::fill_random_dp(a_dp.data(), n, 200 + h);

    std::memcpy(x_sp, a_sp.data(), sizeof(ComplexSp) * n);
    portable::stage_sp(x_sp, n, h, fft_arrays.twiddles_sp, t);
    std::memcpy(b_sp.data(), x_sp, sizeof(ComplexSp) * n);
    std::memcpy(x_sp, a_sp.data(), sizeof(ComplexSp) * n);
    sse::stage_sp(x_sp, n, h, fft_arrays.twiddles_sp, t);
    EXPECT_TRUE(same_bits(b_sp.data(), x_sp, n));

    std::memcpy(x_dp, a_dp.data(), sizeof(ComplexDp) * n);
    portable::stage_dp(x_dp, n, h, fft_arrays.twiddles_dp, t);
    std::memcpy(b_dp.data(), x_dp, sizeof(ComplexDp) * n);
    std::memcpy(x_dp, a_dp.data(), sizeof(ComplexDp) * n);
    sse::stage_dp(x_dp, n, h, fft_arrays.twiddles_dp, t);
    EXPECT_TRUE(same_bits(b_dp.data(), x_dp, n));

    if (h <= 4096) {  // a block stage: 8192 elements, block table
      const int tb = 8192 / (2 * h);
      std::memcpy(x_sp, a_sp.data(), sizeof(ComplexSp) * 8192);
      portable::stage_sp(x_sp, 8192, h, fft_arrays.block_twiddles_sp, tb);
      std::memcpy(b_sp.data(), x_sp, sizeof(ComplexSp) * 8192);
      std::memcpy(x_sp, a_sp.data(), sizeof(ComplexSp) * n);
      sse::stage_sp(x_sp, 8192, h, fft_arrays.block_twiddles_sp, tb);
      EXPECT_TRUE(same_bits(b_sp.data(), x_sp, 8192));
      // Nothing beyond the block is touched.
      EXPECT_TRUE(same_bits(a_sp.data() + 8192, x_sp + 8192, 8192));
    }
  }
}

// The h = 1 and h = 2 loops take one prefetch per group when the array starts on a group
// boundary and two otherwise: both forms give the same bits. The portable loops need no
// alignment, so the second form runs on the work array one element past its start.
TEST(PortableBuild, StagesGiveTheSameBitsOnAnArrayOffItsLine) {
  BoundArrays mem(8192);
  ASSERT_TRUE(mem.ok());
  const int n = 4096;
  make_twiddles_sp(n);
  make_twiddles_dp(n);
  std::vector<ComplexSp> a_sp(n), b_sp(n);
  std::vector<ComplexDp> a_dp(n), b_dp(n);
  for (const int h : {1, 2, 4}) {
    SCOPED_TRACE(testing::Message() << "h = " << h);
    const int t = n / (2 * h);
    test::fill_random_sp(a_sp.data(), n, 300 + h);
    test::fill_random_dp(a_dp.data(), n, 400 + h);

    ComplexSp* x_sp = fft_arrays.work_sp;
    std::memcpy(x_sp, a_sp.data(), sizeof(ComplexSp) * n);
    portable::stage_sp(x_sp, n, h, fft_arrays.twiddles_sp, t);
    std::memcpy(b_sp.data(), x_sp, sizeof(ComplexSp) * n);
    std::memcpy(x_sp + 1, a_sp.data(), sizeof(ComplexSp) * n);
    portable::stage_sp(x_sp + 1, n, h, fft_arrays.twiddles_sp, t);
    EXPECT_TRUE(same_bits(b_sp.data(), x_sp + 1, n));

    ComplexDp* x_dp = fft_arrays.work_dp;
    std::memcpy(x_dp, a_dp.data(), sizeof(ComplexDp) * n);
    portable::stage_dp(x_dp, n, h, fft_arrays.twiddles_dp, t);
    std::memcpy(b_dp.data(), x_dp, sizeof(ComplexDp) * n);
    std::memcpy(x_dp + 1, a_dp.data(), sizeof(ComplexDp) * n);
    portable::stage_dp(x_dp + 1, n, h, fft_arrays.twiddles_dp, t);
    EXPECT_TRUE(same_bits(b_dp.data(), x_dp + 1, n));
  }
}

TEST(SseBuild, DoublePrecisionFirstStageIsSumAndDifference) {
  BoundArrays mem(1024);
  ASSERT_TRUE(mem.ok());
  const int n = 1024;
  make_twiddles_dp(n);
  ASSERT_EQ(fft_arrays.twiddles_dp[0].re, 1.0);
  ASSERT_EQ(fft_arrays.twiddles_dp[0].im, -0.0 * 1.0);
  test::fill_random_dp(fft_arrays.work_dp, n, 7);
  std::vector<ComplexDp> in(fft_arrays.work_dp, fft_arrays.work_dp + n);
  sse::stage_dp(fft_arrays.work_dp, n, 1, fft_arrays.twiddles_dp, n / 2);
  for (int g = 0; g < n; g += 2) {
    ASSERT_EQ(fft_arrays.work_dp[g].re, in[g].re + in[g + 1].re) << g;
    ASSERT_EQ(fft_arrays.work_dp[g].im, in[g].im + in[g + 1].im) << g;
    ASSERT_EQ(fft_arrays.work_dp[g + 1].re, in[g].re - in[g + 1].re) << g;
    ASSERT_EQ(fft_arrays.work_dp[g + 1].im, in[g].im - in[g + 1].im) << g;
  }
}

TEST(SseBuild, SinglePrecisionH2StageTouchesEveryGroupOfABlock) {
  BoundArrays mem(8192);
  ASSERT_TRUE(mem.ok());
  make_twiddles_sp(8192);
  for (int n : {1024, 8192}) {
    // All ones: after the h = 2 stage every group (n / 4 of them) has changed.
    for (int i = 0; i < n + 4; ++i) fft_arrays.work_sp[i] = {1.0f, 1.0f};
    sse::stage_sp(fft_arrays.work_sp, n, 2, fft_arrays.block_twiddles_sp, 8192 / 4);
    int changed_groups = 0;
    for (int g = 0; g < n; g += 4) {
      if (fft_arrays.work_sp[g].re == 2.0f && fft_arrays.work_sp[g + 2].re == 0.0f) ++changed_groups;
    }
    EXPECT_EQ(changed_groups, n / 4) << n;
    EXPECT_EQ(fft_arrays.work_sp[n].re, 1.0f) << n;  // the element after the array is untouched
  }
}

// Version 1 uses the same permutation, butterfly and full twiddle table, one twiddle at a
// time: for N <= 8192 every butterfly has the same operands as in the small path, so the bits
// agree; from 16384 up the blocks of version 3 use the 8192-point table, so the two agree to
// rounding.
TEST(V1Build, AgreesWithPortableToRoundingAtEverySize) {
  BoundArrays mem(1 << 20);
  ASSERT_TRUE(mem.ok());
  for (int L = 10; L <= 20; ++L) {
    const int n = 1 << L;
    SCOPED_TRACE(testing::Message() << "N = " << n);
    fill_bitrev_table(L);
    make_twiddles_sp(n);
    make_twiddles_dp(n);
    make_test_signal_sp(n);
    make_test_signal_dp(n);
    portable::fft_sp(L, n);
    portable::fft_dp(L, n);

    v1::fill_bitrev_table(L);
    v1::make_twiddles_sp(n);
    v1::make_twiddles_dp(n);
    v1::make_test_signal_sp(n);
    v1::make_test_signal_dp(n);
    v1::fft_sp(L, n);
    v1::fft_dp(L, n);

    const double d_sp = test::max_difference(result_sp(n), v1::v1_arrays.data_sp, n);
    const double d_dp = test::max_difference(result_dp(n), v1::v1_arrays.data_dp, n);
    EXPECT_LT(d_sp, 2e-6);
    EXPECT_LT(d_dp, 1e-14);
    if (n <= block_points) {
      EXPECT_EQ(d_sp, 0.0);
      EXPECT_EQ(d_dp, 0.0);
    }
  }
}

TEST(V1Build, FullLengthBitReversalAndStartUpClearing) {
  v1::fill_bitrev_table(20);
  EXPECT_EQ(v1::v1_arrays.bitrev_table[1], 1 << 19);
  EXPECT_EQ(v1::v1_arrays.bitrev_table[(1 << 20) - 2], (1 << 19) - 1);
  v1::fill_bitrev_table(14);
  EXPECT_EQ(v1::v1_arrays.bitrev_table[1], 8192);  // no 13-bit limit
  v1::clear_arrays();
  EXPECT_EQ(v1::v1_arrays.bitrev_table[1], 0);
  EXPECT_EQ(v1::v1_arrays.data_sp[5].re, 0.0f);
  EXPECT_EQ(v1::v1_arrays.data_dp[(1 << 20) - 1].im, 0.0);
}

}  // namespace
}  // namespace spectra
