// The four kernels against results worked out element by element in the same order: the
// dot kernels add each turn's four products one after another into one register lane-wise.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lanex/kernels.h"

namespace {

// 16-byte aligned storage with room for guard elements after n.
template <typename T>
struct Aligned {
  explicit Aligned(size_t count) : data(static_cast<T*>(std::aligned_alloc(64, (count * sizeof(T) + 63) / 64 * 64))) {}
  ~Aligned() { std::free(data); }
  T* data;
};

// Values whose products and sums are exact in either precision, so the order is checked,
// not the rounding: small integers.
template <typename T>
void fill_pattern(T* a, size_t count, int seed) {
  for (size_t i = 0; i < count; i++) a[i] = T(int((i * 7 + seed) % 13) - 6);
}

template <typename T>
void dot_reference(const T* x, const T* y, int64_t n, T* sum, int lanes) {
  for (int64_t i = 0; i < n; i++) sum[i % lanes] = sum[i % lanes] + x[i] * y[i];
}

// One turn, two turns, the first ladder size, a larger one.
constexpr int64_t counts[] = {8, 16, 240, 4000};

TEST(LanexKernels, DotOfOnesCountsTheElementsInEveryLane) {
  for (int64_t n : counts) {
    Aligned<double> x(n + 8), y(n + 8);
    Aligned<double> sum(2);
    for (int64_t i = 0; i < n + 8; i++) x.data[i] = y.data[i] = 1.0;
    sum.data[0] = sum.data[1] = 0.0;
    dot_sse2(x.data, y.data, n, sum.data);
    EXPECT_EQ(sum.data[0], n / 2.0) << n;
    EXPECT_EQ(sum.data[1], n / 2.0) << n;

    Aligned<float> xf(2 * n + 16), yf(2 * n + 16), sumf(4);
    for (int64_t i = 0; i < 2 * n + 16; i++) xf.data[i] = yf.data[i] = 1.0f;
    for (int i = 0; i < 4; i++) sumf.data[i] = 0.0f;
    dot_sse(xf.data, yf.data, 2 * n, sumf.data);
    for (int i = 0; i < 4; i++) EXPECT_EQ(sumf.data[i], float(n / 2)) << n;
  }
}

TEST(LanexKernels, DotMatchesLaneWiseReferenceAndKeepsTheAccumulator) {
  for (int64_t n : counts) {
    Aligned<double> x(n + 8), y(n + 8), sum(2);
    fill_pattern(x.data, n + 8, 1);
    fill_pattern(y.data, n + 8, 5);
    // Elements past n must not be read: a NaN there would show in the sums.
    for (int i = 0; i < 8; i++) x.data[n + i] = NAN;
    double expected[2] = {3.0, -2.0};
    sum.data[0] = 3.0;
    sum.data[1] = -2.0;
    dot_reference(x.data, y.data, n, expected, 2);
    dot_sse2(x.data, y.data, n, sum.data);
    EXPECT_EQ(sum.data[0], expected[0]) << n;
    EXPECT_EQ(sum.data[1], expected[1]) << n;

    const int64_t nf = 2 * n;
    Aligned<float> xf(nf + 16), yf(nf + 16), sumf(4);
    fill_pattern(xf.data, nf + 16, 2);
    fill_pattern(yf.data, nf + 16, 9);
    for (int i = 0; i < 16; i++) yf.data[nf + i] = NAN;
    float expectedf[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    for (int i = 0; i < 4; i++) sumf.data[i] = expectedf[i];
    dot_reference(xf.data, yf.data, nf, expectedf, 4);
    dot_sse(xf.data, yf.data, nf, sumf.data);
    for (int i = 0; i < 4; i++) EXPECT_EQ(sumf.data[i], expectedf[i]) << n << " lane " << i;
  }
}

TEST(LanexKernels, AddWritesXPlusYAndNothingPastTheCount) {
  for (int64_t n : counts) {
    Aligned<double> x(n + 8), y(n + 8);
    fill_pattern(x.data, n + 8, 3);
    fill_pattern(y.data, n + 8, 4);
    std::vector<double> before(x.data, x.data + n + 8);
    add_sse2(x.data, y.data, n);
    for (int64_t i = 0; i < n + 8; i++)
      ASSERT_EQ(x.data[i], i < n ? before[i] + y.data[i] : before[i]) << n << " at " << i;

    const int64_t nf = 2 * n;
    Aligned<float> xf(nf + 16), yf(nf + 16);
    fill_pattern(xf.data, nf + 16, 6);
    fill_pattern(yf.data, nf + 16, 8);
    std::vector<float> beforef(xf.data, xf.data + nf + 16);
    add_sse(xf.data, yf.data, nf);
    for (int64_t i = 0; i < nf + 16; i++)
      ASSERT_EQ(xf.data[i], i < nf ? beforef[i] + yf.data[i] : beforef[i]) << n << " at " << i;
  }
}

TEST(LanexKernels, AddLeavesYUntouched) {
  const int64_t n = 240;
  Aligned<double> x(n), y(n);
  fill_pattern(x.data, n, 1);
  fill_pattern(y.data, n, 2);
  std::vector<double> y_before(y.data, y.data + n);
  add_sse2(x.data, y.data, n);
  add_sse(reinterpret_cast<float*>(x.data), reinterpret_cast<float*>(y.data), 2 * n);
  for (int64_t i = 0; i < n; i++) ASSERT_EQ(y.data[i], y_before[i]);
}

}  // namespace
