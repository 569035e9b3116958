// The shared numbers of the FFT builds: array slices, bit reversal, tables, signal, permutation,
// gather and the check line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "spectra/fft_arrays.h"
#include "spectra/tests/fft_test_support.h"

namespace spectra {
namespace {

using test::BoundArrays;

// Checks the steps that the FFT builds share, one at a time, against values recomputed here. Most
// tests first create a BoundArrays and then read and write the global fft_arrays, so a table must
// be filled before the permutation or gather that uses it. The bit-by-bit reversal below is the
// reference for the tables, the permutation and the gather. Tables and signal are compared with
// exact equality, so the expected values must be formed with the same precision and order of
// operations as the shared code.
int reverse_bits(int j, int bits) {  // reference, written the other way round
  int r = 0;
  for (int b = 0; b < bits; ++b) {
    // Bit b moves to bits - 1 - b: over 13 bits, 6 (bits 1 and 2) becomes bits 11 and 10, 2048 +
    // 1024 = 3072.
    if (j & (1 << b)) r |= 1 << (bits - 1 - b);
  }
  return r;
}

TEST(FftArrays, BindSlicesTheBlocksAtTheDescribedOffsets) {
  BoundArrays mem(2048);
  ASSERT_TRUE(mem.ok());
  const FftArrays& a = fft_arrays;
  // Distances are taken in bytes, so one formula serves slices of different element types; both
  // pointers must lie in the same block for the subtraction to be defined.
  auto offset = [](const void* p, const void* base) {
    return static_cast<long>(static_cast<const char*>(p) - static_cast<const char*>(base));
  };
  const void* sp = a.work_sp;
  const void* dp = a.work_dp;
  EXPECT_EQ(a.nmax, 2048);
  // An SP element takes 8 bytes and a DP element 16, so the data slice starts right after nmax
  // work elements in either block.
  EXPECT_EQ(offset(a.data_sp, sp), 8 * 2048);
  EXPECT_EQ(offset(a.twiddles_sp, sp), 16 * 2048);
  EXPECT_EQ(offset(a.block_twiddles_sp, sp), 20 * 2048);
  EXPECT_EQ(offset(a.bitrev_table, sp), 24 * 2048);
  EXPECT_EQ(offset(a.data_dp, dp), 16 * 2048);
  EXPECT_EQ(offset(a.twiddles_dp, dp), 32 * 2048);
  EXPECT_EQ(offset(a.block_twiddles_dp, dp), 40 * 2048);
  // These two members share one address, so what is stored through one does not survive a write
  // through the other.
  EXPECT_EQ(static_cast<const void*>(a.twiddle_vectors_dp),
            static_cast<const void*>(a.swap_scratch));
  EXPECT_EQ(fft_block_bytes(1048576), 52u * 1048576u);
}

TEST(FftArrays, BindRefusesMisalignedBlocksAndBadSizes) {
  alignas(16) static unsigned char small[4][1024];
  std::vector<unsigned char> big(fft_block_bytes(1024) + 32);
  // Moves up to a 16-byte boundary by 1 to 16 bytes: remainder 8 adds 8, remainder 0 adds a full
  // 16. The 32 spare bytes cover this shift.
  unsigned char* base = big.data() + (16 - reinterpret_cast<std::uintptr_t>(big.data()) % 16);
  EXPECT_FALSE(bind_fft_arrays(base + 4, base, 1024, small[0], small[1], small[2]));
  EXPECT_FALSE(bind_fft_arrays(base, base, 1000, small[0], small[1], small[2]));
  // 512 is a power of two and is still refused, so being a power of two is not enough.
  EXPECT_FALSE(bind_fft_arrays(base, base, 512, small[0], small[1], small[2]));
  EXPECT_FALSE(bind_fft_arrays(base, nullptr, 1024, small[0], small[1], small[2]));
  // Rows of 1024 bytes keep each small buffer 16-byte aligned; the offset of 8 breaks the
  // alignment of just one of them.
  EXPECT_FALSE(bind_fft_arrays(base, base, 1024, small[0], small[1] + 8, small[2]));
  EXPECT_TRUE(valid_nmax(1048576));
  EXPECT_FALSE(valid_nmax(1048575));
}

struct BitrevCase {
  int bits;
  int j;
  int expected;
};

TEST(BitReversal, KnownEntriesOver10And13Bits) {
  // Over 10 bits, 5 has bits 0 and 2, which go to 9 and 7: 512 + 128 = 640. Rows such as 48 and
  // 513 read the same both ways and map to themselves.
  const BitrevCase cases[] = {
      {10, 0, 0},       {10, 1, 512},     {10, 2, 256},      {10, 3, 768},
      {10, 5, 640},     {10, 64, 8},      {10, 513, 513},    {10, 48, 48},
      {10, 1022, 511},  {10, 1023, 1023}, {13, 1, 4096},     {13, 6, 3072},
      {13, 4097, 4097}, {13, 512, 8},     {13, 8190, 4095},  {13, 8191, 8191},
  };
  std::vector<std::int32_t> table(8192);
  for (const BitrevCase& c : cases) {
    fill_bitrev(table.data(), c.bits);
    EXPECT_EQ(table[c.j], c.expected) << c.bits << " bits, j = " << c.j;
  }
}

// Being its own inverse is what lets the permutation be done in place by exchanging pairs. The
// seen flags show separately that no index is left out.
TEST(BitReversal, EveryEntryIsTheReversalAndAnInvolution) {
  for (int bits : {10, 13}) {
    const int m = 1 << bits;
    std::vector<std::int32_t> table(m);
    fill_bitrev(table.data(), bits);
    std::vector<bool> seen(m, false);
    for (int j = 0; j < m; ++j) {
      // This check comes first because it also proves that table[j] is a valid index for the two
      // lines that follow.
      ASSERT_EQ(table[j], reverse_bits(j, bits)) << bits << " bits, j = " << j;
      ASSERT_EQ(table[table[j]], j);
      seen[table[j]] = true;
    }
    for (int j = 0; j < m; ++j) EXPECT_TRUE(seen[j]);
  }
}

TEST(BitReversal, TableOfTheArraysStopsAt13Bits) {
  BoundArrays mem(32768);
  ASSERT_TRUE(mem.ok());
  fill_bitrev_table(10);
  EXPECT_EQ(fft_arrays.bitrev_table[1], 512);
  fill_bitrev_table(13);
  EXPECT_EQ(fft_arrays.bitrev_table[1], 4096);
  // No reversal is negative, so a fill that ran past 8192 entries would replace this marker.
  fft_arrays.bitrev_table[8192] = -7;  // beyond the 13-bit table: left alone
  fill_bitrev_table(15);
  // A 15-bit reversal would give 16384 here, and 32764 for entry 8191 below.
  EXPECT_EQ(fft_arrays.bitrev_table[1], 4096);
  EXPECT_EQ(fft_arrays.bitrev_table[8191], 8191);
  EXPECT_EQ(fft_arrays.bitrev_table[8192], -7);
}

TEST(Twiddles, SinglePrecisionAngleIsFormedInFloat) {
  BoundArrays mem(16384);
  ASSERT_TRUE(mem.ok());
  const int n = 16384;
  make_twiddles_sp(n);
  const float pf = static_cast<float>(3.141592653589793);
  // Doubling, negating and dividing by a power of two are exact, so rounding enters only when pi
  // becomes a float and when k is multiplied by the step.
  const float step = (pf * 2.0f * -1.0f) / static_cast<float>(n);
  const float block_step = (pf * 2.0f * -1.0f) / 8192.0f;
  int differs_from_double_angle = 0;
  for (int k = 0; k < n / 2; ++k) {
    const float angle = static_cast<float>(k) * step;
    ASSERT_EQ(fft_arrays.twiddles_sp[k].re, cosf(angle)) << k;
    ASSERT_EQ(fft_arrays.twiddles_sp[k].im, sinf(angle)) << k;
    const double exact = -2.0 * 3.141592653589793 * k / n;
    if (fft_arrays.twiddles_sp[k].im != static_cast<float>(std::sin(exact))) {
      ++differs_from_double_angle;
    }
  }
  // The float angle is visible in the table: a double-formed table would not match it.
  EXPECT_GT(differs_from_double_angle, 0);
  // An 8192-point table needs only the first half turn, hence 4096 factors.
  for (int k = 0; k < 4096; ++k) {
    const float angle = static_cast<float>(k) * block_step;
    ASSERT_EQ(fft_arrays.block_twiddles_sp[k].re, cosf(angle)) << k;
    ASSERT_EQ(fft_arrays.block_twiddles_sp[k].im, sinf(angle)) << k;
  }
  EXPECT_EQ(fft_arrays.twiddles_sp[0].re, 1.0f);
  // Zero times the negative step is -0.0 and the sine keeps that sign; the comparison treats -0.0
  // and 0.0 as equal.
  EXPECT_EQ(fft_arrays.twiddles_sp[0].im, 0.0f);
  EXPECT_NEAR(fft_arrays.twiddles_sp[n / 4].im, -1.0f, 1e-6f);  // W^(N/4) = -i
}

TEST(Twiddles, DoublePrecisionAndTheBlockTableOfSmallSizes) {
  BoundArrays mem(16384);
  ASSERT_TRUE(mem.ok());
  make_twiddles_dp(16384);
  const double step = (3.141592653589793 * 2.0 * -1.0) / 16384.0;
  const double block_step = (3.141592653589793 * 2.0 * -1.0) / 8192.0;
  for (int k = 0; k < 8192; ++k) {
    ASSERT_EQ(fft_arrays.twiddles_dp[k].re, std::cos(k * step)) << k;
    ASSERT_EQ(fft_arrays.twiddles_dp[k].im, std::sin(k * step)) << k;
  }
  for (int k = 0; k < 4096; ++k) {
    ASSERT_EQ(fft_arrays.block_twiddles_dp[k].im, std::sin(k * block_step)) << k;
  }
  // Below 8192 points the block table is the full table of N.
  make_twiddles_dp(1024);
  // Both precisions are rebuilt for 1024 points, so the loop no longer sees the 16384-point
  // factors checked above.
  make_twiddles_sp(1024);
  for (int k = 0; k < 512; ++k) {
    ASSERT_EQ(fft_arrays.block_twiddles_dp[k].im, fft_arrays.twiddles_dp[k].im);
    ASSERT_EQ(fft_arrays.block_twiddles_sp[k].re, fft_arrays.twiddles_sp[k].re);
  }
}

TEST(TestSignal, ExactFloatAndDoubleFormation) {
  BoundArrays mem(4096);
  ASSERT_TRUE(mem.ok());
  const int n = 4096;
  make_test_signal_sp(n);
  make_test_signal_dp(n);
  const float pf = static_cast<float>(3.141592653589793);
  // n * 0.0625 is the number of turns over the signal, 256 for 4096 points, which puts the spike
  // in bin N/16. The step is then pi/8 whatever power of two n is.
  const float step_sp = (pf * 2.0f) * (static_cast<float>(n) * 0.0625f) / static_cast<float>(n);
  const double step_dp = (3.141592653589793 * 2.0) *
                         static_cast<double>(static_cast<float>(n) * 0.0625f) /
                         static_cast<double>(n);
  for (int i = 0; i < n; ++i) {
    const float a = static_cast<float>(i) * step_sp;
    ASSERT_EQ(fft_arrays.data_sp[i].re, cosf(a)) << i;
    ASSERT_EQ(fft_arrays.data_sp[i].im, sinf(a)) << i;
    ASSERT_EQ(fft_arrays.data_dp[i].re, std::cos(i * step_dp)) << i;
    ASSERT_EQ(fft_arrays.data_dp[i].im, std::sin(i * step_dp)) << i;
  }
  // One turn every 16 samples.
  EXPECT_NEAR(fft_arrays.data_dp[16].re, 1.0, 1e-12);
  // Sample 4 is a quarter turn, where the sine is 1.
  EXPECT_NEAR(fft_arrays.data_dp[4].im, 1.0, 1e-12);
  EXPECT_NEAR(fft_arrays.data_sp[16].re, 1.0f, 1e-5f);
}

TEST(Permutation, EveryElementMovesToItsReversalAndIsScaledOnce) {
  BoundArrays mem(1024);
  ASSERT_TRUE(mem.ok());
  const int n = 1024;
  fill_bitrev_table(10);
  std::vector<ComplexSp> in_sp(n);
  std::vector<ComplexDp> in_dp(n);
  for (int i = 0; i < n; ++i) {
    // Each element gets its own nonzero values, so a misplaced one cannot pass. The integers are
    // small and the scale is a power of two, so the products are exact.
    in_sp[i] = {static_cast<float>(i + 1), -static_cast<float>(2 * i + 1)};
    in_dp[i] = {static_cast<double>(i + 1), -static_cast<double>(2 * i + 1)};
    fft_arrays.data_sp[i] = in_sp[i];
    fft_arrays.data_dp[i] = in_dp[i];
  }
  const float s_sp = 1.0f / 1024.0f;
  const double s_dp = 1.0 / 1024.0;
  permute_scale_sp(fft_arrays.data_sp, fft_arrays.bitrev_table, n, s_sp);
  permute_scale_dp(fft_arrays.data_dp, fft_arrays.bitrev_table, n, s_dp, fft_arrays.swap_scratch);
  for (int j = 0; j < n; ++j) {
    const int d = reverse_bits(j, 10);
    ASSERT_EQ(fft_arrays.data_sp[j].re, s_sp * in_sp[d].re) << j;
    ASSERT_EQ(fft_arrays.data_sp[j].im, s_sp * in_sp[d].im) << j;
    ASSERT_EQ(fft_arrays.data_dp[j].re, s_dp * in_dp[d].re) << j;
    ASSERT_EQ(fft_arrays.data_dp[j].im, s_dp * in_dp[d].im) << j;
  }
  // Palindromic indices stay in place with one factor 1/N, not two.
  for (int j : {0, 48, 258, 513, 975, 1023}) {
    // Guards the list itself: an index that is not its own reversal would not test the single
    // scaling. For j = 48 the result must be 49/1024; a second factor would make it 1024 times
    // smaller.
    ASSERT_EQ(reverse_bits(j, 10), j);
    EXPECT_EQ(fft_arrays.data_sp[j].re, static_cast<float>(j + 1) / 1024.0f) << j;
    EXPECT_EQ(fft_arrays.data_dp[j].im, -static_cast<double>(2 * j + 1) / 1024.0) << j;
  }
}

// With an odd number of bits the middle bit maps to itself. Since the input is all ones, order
// does not matter: an element missed stays 1 and one scaled twice becomes 2^-26.
TEST(Permutation, PalindromicIndicesOver13BitsScaledOnce) {
  BoundArrays mem(8192);
  ASSERT_TRUE(mem.ok());
  fill_bitrev_table(13);
  for (int i = 0; i < 8192; ++i) fft_arrays.data_sp[i] = {1.0f, 1.0f};
  permute_scale_sp(fft_arrays.data_sp, fft_arrays.bitrev_table, 8192, 1.0f / 8192.0f);
  for (int j = 0; j < 8192; ++j) {
    ASSERT_EQ(fft_arrays.data_sp[j].re, 1.0f / 8192.0f) << j;
  }
}

TEST(Gather, BlockHoldsTheScaledBitReversedSequence) {
  BoundArrays mem(32768);
  ASSERT_TRUE(mem.ok());
  const int n = 32768;  // four blocks, r = 2
  const int nb = 4;
  // The table stays at 13 bits although n has 15; the block index supplies the other two.
  fill_bitrev_table(15);
  test::fill_random_sp(fft_arrays.data_sp, n, 11);
  test::fill_random_dp(fft_arrays.data_dp, n, 12);
  const float s_sp = 1.0f / 32768.0f;
  const double s_dp = 1.0 / 32768.0;
  for (int i = 0; i < nb; ++i) {
    // Block i belongs at the reversal of i over the two extra bits. For i = 1 that is position 2,
    // so its element 2 is m = 16386, whose source is 8193 = 4 * 2048 + 1: the 13-bit reversal
    // times nb, plus i.
    const int pos = block_position(i, 2);
    ComplexSp* block_sp = fft_arrays.work_sp + pos * block_points;
    ComplexDp* block_dp = fft_arrays.work_dp + pos * block_points;
    gather_block_sp(block_sp, fft_arrays.data_sp, fft_arrays.bitrev_table, i, nb, s_sp);
    gather_block_dp(block_dp, fft_arrays.data_dp, fft_arrays.bitrev_table, i, nb, s_dp);
  }
  // Element m of the work array is s x input element reverse_bits(m, 15), for every m.
  for (int m = 0; m < n; ++m) {
    const int src = reverse_bits(m, 15);
    ASSERT_EQ(fft_arrays.work_sp[m].re, s_sp * fft_arrays.data_sp[src].re) << m;
    ASSERT_EQ(fft_arrays.work_sp[m].im, s_sp * fft_arrays.data_sp[src].im) << m;
    ASSERT_EQ(fft_arrays.work_dp[m].re, s_dp * fft_arrays.data_dp[src].re) << m;
  }
}

TEST(Gather, BlockPositionIsTheReversalOverTheExtraBits) {
  // Each row is block index, extra bits, position. Over 7 bits, 3 becomes 64 + 32 = 96; with no
  // extra bits there is a single block, at position 0.
  const int cases[][3] = {{0, 1, 0}, {1, 1, 1}, {1, 2, 2}, {2, 2, 1}, {1, 7, 64},
                          {3, 7, 96}, {127, 7, 127}, {5, 0, 0}};
  for (const auto& c : cases) EXPECT_EQ(block_position(c[0], c[1]), c[2]) << c[0] << "," << c[1];
}

TEST(Check, LineFormatAndTheBinsItSkips) {
  BoundArrays mem(1024);
  ASSERT_TRUE(mem.ok());
  const int n = 1024;
  // At this size the check reads the data arrays; at 16384 points, in the next test, it reads the
  // work arrays.
  for (int k = 0; k < n; ++k) {
    fft_arrays.data_sp[k] = {0.0f, 0.0f};
    fft_arrays.data_dp[k] = {0.0, 0.0};
  }
  // Bin 0 is never examined; bin N/16 is the peak; the divisor is N - 2.
  fft_arrays.data_sp[0] = {5.0f, 0.0f};
  fft_arrays.data_sp[64] = {1.0f, 0.0f};
  fft_arrays.data_sp[3] = {0.5f, 0.0f};
  fft_arrays.data_dp[0] = {0.0, 7.0};
  fft_arrays.data_dp[64] = {0.0, 1.0};
  // The last bin must be counted too. Values are squared magnitudes, so 0.5 gives a maximum of
  // 0.25 and a mean of 0.25 / 1022 = 2.446184e-04.
  fft_arrays.data_dp[1023] = {0.0, 0.5};
  check_sp(n);
  check_dp(n);
  EXPECT_STREQ(fft_arrays.check_text_sp, " Checks SP   1.000000e+00  2.500000e-01  2.446184e-04");
  EXPECT_STREQ(fft_arrays.check_text_dp, " Checks DP   1.000000e+00  2.500000e-01  2.446184e-04");
}

TEST(Check, SinglePrecisionSumsInFloat) {
  BoundArrays mem(16384);
  ASSERT_TRUE(mem.ok());
  const int n = 16384;
  // |X[1]|^2 = 1 first, then 16381 bins of 1e-8 each: a float sum stays at 1.0 (each term is
  // below half an ulp of 1), a double sum grows to 1.00016381.
  for (int k = 0; k < n; ++k) {
    fft_arrays.work_sp[k] = {1e-4f, 0.0f};
    fft_arrays.work_dp[k] = {static_cast<double>(1e-4f), 0.0};
  }
  // The large term has to sit in the first bin examined: if the small ones were added first, they
  // would build up in float as well and the sums would not separate.
  fft_arrays.work_sp[1] = {1.0f, 0.0f};
  fft_arrays.work_dp[1] = {1.0, 0.0};
  // An empty spike bin makes the printed peak 0 and keeps that bin from adding to the sum.
  fft_arrays.work_sp[n / 16] = {0.0f, 0.0f};
  fft_arrays.work_dp[n / 16] = {0.0, 0.0};
  check_sp(n);
  check_dp(n);
  char expected_sp[64];
  std::snprintf(expected_sp, sizeof expected_sp, " Checks SP %14e  %10e  %10e", 0.0, 1.0,
                static_cast<double>(1.0f / 16382.0f));
  EXPECT_STREQ(fft_arrays.check_text_sp, expected_sp);
  // Squares the float 1e-4 after widening, because that is the value stored in the DP array; the
  // double 1e-4 differs slightly.
  const double q = static_cast<double>(1e-4f) * static_cast<double>(1e-4f);
  double sum = 1.0;
  // Bins 1 to n - 1 without the spike are n - 2 = 16382; the first is already in sum, which leaves
  // n - 3 = 16381 additions.
  for (int k = 0; k < n - 3; ++k) sum += q;
  char expected_dp[64];
  std::snprintf(expected_dp, sizeof expected_dp, " Checks DP %14e  %10e  %10e", 0.0, 1.0,
                sum / 16382.0);
  EXPECT_STREQ(fft_arrays.check_text_dp, expected_dp);
  // The two lines differ in the mean, as the Part says they do.
  EXPECT_STRNE(fft_arrays.check_text_sp + 10, fft_arrays.check_text_dp + 10);
}

}  // namespace
}  // namespace spectra
