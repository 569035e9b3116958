// Kernels against scalar models of the same operations (each rounded on its own, in the same
// order), against fixed points of the recurrence, and the RAM sumcheck's sensitivity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "flopgrind/kernels.h"

namespace {

// One CPU-kernel chain: ×a ×b +c +d twice per iteration, each operation rounded in T.
template <typename T>
T cpu_model(T v, T a, T b, T c, T d, int64_t iterations) {
  if (iterations < 1) iterations = 1;  // the loop tests its count at the bottom
  // One count stands for two rounds of four operations, so 25 iterations are 200 operations on
  // each value.
  for (int64_t i = 0; i < iterations; ++i)
    for (int half = 0; half < 2; ++half) {
      // The order is part of the result. Each step rounds, so multiplying by the product of a and
      // b, or adding the sum of c and d, could give other last bits.
      v = v * a;
      v = v * b;
      v = v + c;
      v = v + d;
    }
  return v;
}

template <typename T>
T cache_model(T v, T a, T b, T c, T d, int64_t iterations) {
  // One round per iteration, half of what the CPU chain does, and a count of zero returns v
  // unchanged.
  for (int64_t i = 0; i < iterations; ++i) {
    v = v * a;
    v = v * b;
    v = v + c;
    v = v + d;
  }
  return v;
}

// Five 16-byte vectors each: the running value in vector 0, then a, b, c and d. The alignment lets
// the kernels use aligned loads and stores.
alignas(16) float block_f[20];
alignas(16) double block_d[10];

TEST(CpuKernel, MatchesTheScalarChainForEveryCount) {
  // The lanes get very different values, so a kernel that mixed up lanes would not match. The
  // spread also exercises rounding at very small and very large magnitudes.
  const float rf[4] = {0.37f, 1.9f, 3.0e-20f, 7.5e12f};
  const double rd[2] = {0.123456789, 4.2e-200};
  for (int64_t count : {int64_t(0), int64_t(1), int64_t(2), int64_t(25), int64_t(1000)}) {
    SCOPED_TRACE(count);
    // The kernel overwrites vectors 0 to 3, so the block is built again for every count.
    make_operand_block_sse(block_f, rf);
    float a[4], b[4], c[4], d[4];
    for (int j = 0; j < 4; ++j) {
      // The operands are copied out now because a, b and c are gone once the kernel has stored its
      // results over them.
      a[j] = block_f[4 + j], b[j] = block_f[8 + j], c[j] = block_f[12 + j], d[j] = block_f[16 + j];
    }
    cpu_kernel_sse(block_f, count);
    for (int j = 0; j < 4; ++j) {
      float expected = cpu_model(rf[j], a[j], b[j], c[j], d[j], count);
      // Vectors 0 to 3 all end as copies of the same result, which is what lets the program
      // compare them with each other.
      for (int k = 0; k < 4; ++k) EXPECT_EQ(block_f[4 * k + j], expected) << "vector " << k;
      EXPECT_EQ(block_f[16 + j], d[j]) << "vector 4 is left as it was";
    }

    make_operand_block_sse2(block_d, rd);
    double ad[2], bd[2], cd[2], dd[2];
    for (int j = 0; j < 2; ++j) {
      ad[j] = block_d[2 + j], bd[j] = block_d[4 + j], cd[j] = block_d[6 + j], dd[j] = block_d[8 + j];
    }
    cpu_kernel_sse2(block_d, count);
    for (int j = 0; j < 2; ++j) {
      double expected = cpu_model(rd[j], ad[j], bd[j], cd[j], dd[j], count);
      for (int k = 0; k < 4; ++k) EXPECT_EQ(block_d[2 * k + j], expected) << "vector " << k;
      EXPECT_EQ(block_d[8 + j], dd[j]);
    }
  }
}

TEST(CpuKernel, OperandBlocksUseSinglePrecisionConstantsInBothForms) {
  const float rf[4] = {2.0f, 2.0f, 2.0f, 2.0f};
  const double rd[2] = {2.0, 2.0};
  make_operand_block_sse(block_f, rf);
  make_operand_block_sse2(block_d, rd);
  EXPECT_EQ(block_f[4], 0.6f / 2.0f);
  EXPECT_EQ(block_f[12], 2.0f * -0.7f);
  // The long decimal is the exact value of 0.6f. The double block therefore widens the
  // single-precision constant, and a block built from the double 0.6 would fail here.
  EXPECT_EQ(block_d[2], 0.60000002384185791015625 / 2.0);
  EXPECT_EQ(block_d[6], 2.0 * -0.699999988079071044921875);
  EXPECT_EQ(block_d[8], 2.0 * 1.39999997615814208984375);
}

// The start value r is also the value the recurrence settles on, so the expected result does not
// depend on the number of iterations.
struct FixedPoint {
  double r;
  int64_t iterations;
  double expected;
};

TEST(CpuKernel, FixedPointsStayExact) {
  const FixedPoint cases[] = {{1.0, 1, 1.0}, {1.0, 25, 1.0}, {1.0, 2500, 1.0}, {3.0, 25, 3.0}};
  for (const FixedPoint& c : cases) {
    SCOPED_TRACE(c.r);
    const float rf[4] = {float(c.r), float(c.r), float(c.r), float(c.r)};
    const double rd[2] = {c.r, c.r};
    make_operand_block_sse(block_f, rf);
    cpu_kernel_sse(block_f, c.iterations);
    make_operand_block_sse2(block_d, rd);
    cpu_kernel_sse2(block_d, c.iterations);
    // 16 floats or 8 doubles cover the four result vectors and leave out the last one, which still
    // holds d.
    for (int j = 0; j < 16; ++j) EXPECT_EQ(block_f[j], float(c.expected));
    for (int j = 0; j < 8; ++j) EXPECT_EQ(block_d[j], c.expected);
  }
}

// A cache area of one block for one set of 32 floats or 16 doubles, all equal to r or random.
struct CacheSetUp {
  alignas(16) float set_f[32];
  alignas(16) float block_f[128];
  alignas(16) float out_f[32];
  alignas(16) double set_d[16];
  alignas(16) double block_d[64];
  alignas(16) double out_d[16];
  std::vector<float> random_f = std::vector<float>(random_count);
  std::vector<double> random_d = std::vector<double>(random_count);

  // With spread, each number differs from its neighbours: for r = 0.75 the floats run 0.75,
  // 0.7575, 0.765 and so on. Without it, all of them equal r.
  void fill(double r, bool spread) {
    for (int i = 0; i < random_count; ++i) {
      random_f[i] = spread ? float(r * (1 + i * 0.01)) : float(r);
      random_d[i] = spread ? r * (1 + i * 0.001) : r;
    }
    // The first block is built from the first numbers of the table, so the set must be a copy of
    // those same numbers.
    std::memcpy(set_f, random_f.data(), sizeof set_f);
    std::memcpy(set_d, random_d.data(), sizeof set_d);
    // One block is four groups of operands, a to d, each as long as the set: 4 x 32 floats or 4 x
    // 16 doubles, 512 bytes in both forms.
    prepare_cache_area(false, block_f, 128, random_f.data(), random_d.data());
    prepare_cache_area(true, block_d, 64, random_f.data(), random_d.data());
  }
};

TEST(CacheKernel, MatchesTheScalarRecurrenceLaneByLane) {
  CacheSetUp s;
  s.fill(0.75, true);
  for (int64_t count : {int64_t(1), int64_t(3), int64_t(1024)}) {
    SCOPED_TRACE(count);
    // The model below reads the set and the block after this call, and the next count uses them
    // again. The test therefore relies on the kernel writing to the output only.
    cache_kernel_sse(s.set_f, s.block_f, count, s.out_f);
    for (int j = 0; j < 32; ++j)
      EXPECT_EQ(s.out_f[j], cache_model(s.set_f[j], s.block_f[j], s.block_f[32 + j],
                                        s.block_f[64 + j], s.block_f[96 + j], count));
    cache_kernel_sse2(s.set_d, s.block_d, count, s.out_d);
    for (int j = 0; j < 16; ++j)
      EXPECT_EQ(s.out_d[j], cache_model(s.set_d[j], s.block_d[j], s.block_d[16 + j],
                                        s.block_d[32 + j], s.block_d[48 + j], count));
  }
}

TEST(CacheKernel, FixedPoints) {
  CacheSetUp s;
  // For r = 1 the operands are 0.6, 0.5, -0.7 and 1.4. One round goes 1 to 0.6 to 0.3 to -0.4 and
  // back to 1, so the value stays put however often it repeats.
  s.fill(1.0, false);
  cache_kernel_sse(s.set_f, s.block_f, 1024, s.out_f);
  cache_kernel_sse2(s.set_d, s.block_d, 1024, s.out_d);
  for (float v : s.out_f) EXPECT_EQ(v, 1.0f);
  for (double v : s.out_d) EXPECT_EQ(v, 1.0);

  // Repeatable, not exact: the double-precision constants nearest 0.6, -0.7 and 1.4.
  s.fill(3.0, false);
  cache_kernel_sse2(s.set_d, s.block_d, 1024, s.out_d);
  // This is the double just below 3, one rounding step away. All sixteen lanes must settle on
  // exactly this value.
  for (double v : s.out_d) EXPECT_EQ(v, 2.9999999999999996);
}

TEST(PrepareCacheArea, Sse2AreaOf4KbHoldsEightBlocksFromSetsOneApart) {
  std::vector<float> rf(random_count);
  std::vector<double> rd(random_count);
  // Every number is different, so an operand taken from the wrong index shows up.
  for (int i = 0; i < random_count; ++i) rd[i] = 1.0 + i;
  // 512 doubles are the 4 KB area, and the 64 after them are room for one more block, so a write
  // past the end lands in memory the test owns.
  alignas(16) static double area[512 + 64];
  for (double& v : area) v = -1;
  prepare_cache_area(true, area, 512, rf.data(), rd.data());
  for (int k = 0; k < 8; ++k) {
    const double* block = area + 64 * k;
    for (int j = 0; j < 16; ++j) {
      // Block k takes the 16 numbers from 16k on, so the eight blocks use numbers 0 to 127.
      const double r = rd[16 * k + j];
      EXPECT_EQ(block[j], 0.6 / r);
      EXPECT_EQ(block[16 + j], r * 0.5);
      EXPECT_EQ(block[32 + j], r * -0.7);
      EXPECT_EQ(block[48 + j], r * 1.4);
    }
  }
  EXPECT_EQ(area[512], -1) << "nothing written past the area";
}

TEST(PrepareCacheArea, SetsRepeatCyclicallyInLargeAreas) {
  std::vector<float> rf(random_count);
  std::vector<double> rd(random_count);
  for (int i = 0; i < random_count; ++i) rf[i] = 1.0f + i;
  const int64_t floats = 64 * 1024 / 4;  // 64 KB: 128 blocks, four times round the numbers
  std::vector<float> storage(floats + 4);
  float* area = storage.data();
  prepare_cache_area(false, area, floats, rf.data(), rd.data());
  // Blocks 0 and 31 use the first and last of the 32 sets. Block 32 wraps round to set 0, block 33
  // to the set at 32, and block 127 ends the fourth round on the set at 992.
  for (int k : {0, 1, 31, 32, 33, 127}) {
    SCOPED_TRACE(k);
    const int set = (32 * k) % 1024;
    EXPECT_EQ(area[128 * k], 0.6f / rf[set]);
    // The last value of the block, made from the last number of its set.
    EXPECT_EQ(area[128 * k + 96 + 31], rf[set + 31] * 1.4f);
  }
}

// A RAM area of a few 256-byte units filled from one set.
template <typename T>
struct RamArea {
  // One set is 128 bytes, 32 floats or 16 doubles, and a fill unit writes it once.
  static constexpr int per_set = 128 / sizeof(T);
  std::vector<T> set = std::vector<T>(per_set);
  // Points into storage, so a copy of this struct would still point into the storage of the
  // original.
  T* area;
  std::vector<unsigned char> storage;
  int64_t units;  // 128-byte fill units
  // One value per lane. The double kernels have two lanes, so the tests look at the first two
  // only.
  alignas(16) T check[4];

  // The 16 spare bytes cover the shift to an aligned start, and the 256 leave room for a marker
  // just past the area.
  explicit RamArea(int64_t fill_units) : storage(fill_units * 128 + 256 + 16), units(fill_units) {
    uintptr_t p = reinterpret_cast<uintptr_t>(storage.data());
    // Rounds up to the next multiple of 16: an address ending in hex 08 becomes one ending in 10,
    // and an aligned address stays as it is.
    area = reinterpret_cast<T*>((p + 15) & ~uintptr_t(15));
    // Exact small values, so start values other than zero pass through unrounded.
    for (int i = 0; i < per_set; ++i) set[i] = T(1 + i * 0.5);
  }
  int64_t elements() const { return units * per_set; }
};

TEST(RamKernels, FillWritesThePatternAndAReadBackOfZero) {
  RamArea<float> f(6);
  // A marker that the fill must leave alone, checked again after the pattern.
  f.area[f.elements()] = -5;  // just past the area
  ram_fill_sse(f.set.data(), f.area, f.units, f.check);
  for (int64_t w = 0; w < f.elements(); ++w) ASSERT_EQ(f.area[w], f.set[w % 32]) << w;
  EXPECT_EQ(f.area[f.elements()], -5);
  // Each read unit holds the set twice. Its first half is added and its second subtracted, so a
  // correct fill cancels to zero.
  for (int l = 0; l < 4; ++l) EXPECT_EQ(f.check[l], 0.0f);

  RamArea<double> d(6);
  ram_fill_sse2(d.set.data(), d.area, d.units, d.check);
  for (int64_t w = 0; w < d.elements(); ++w) ASSERT_EQ(d.area[w], d.set[w % 16]) << w;
  for (int l = 0; l < 2; ++l) EXPECT_EQ(d.check[l], 0.0);
}

TEST(RamKernels, UntouchedAreaSumsToPositiveZero) {
  RamArea<float> f(8);
  ram_fill_sse(f.set.data(), f.area, f.units, f.check);
  std::memset(f.check, 0, sizeof f.check);
  // The read kernel counts units of 256 bytes and the fill kernel units of 128, hence half the
  // number.
  ram_read_sse(f.area, f.units / 2, 3, f.check);
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(f.check[l], 0.0f);
    // Negative zero equals zero in a comparison, so the sign needs a check of its own.
    EXPECT_FALSE(std::signbit(f.check[l]));
  }
  RamArea<double> d(8);
  ram_fill_sse2(d.set.data(), d.area, d.units, d.check);
  std::memset(d.check, 0, sizeof d.check);
  ram_read_sse2(d.area, d.units / 2, 3, d.check);
  for (int l = 0; l < 2; ++l) {
    EXPECT_EQ(d.check[l], 0.0);
    EXPECT_FALSE(std::signbit(d.check[l]));
  }
}

TEST(RamKernels, OneChangedElementMakesItsLaneNonZero) {
  // Elements in the first and second halves of the first, a middle and the last unit.
  for (int64_t element : {0, 5, 33, 63, 64 * 2 + 40, 64 * 3 + 63}) {
    SCOPED_TRACE(element);
    RamArea<float> f(8);  // four 256-byte units of 64 floats
    ram_fill_sse(f.set.data(), f.area, f.units, f.check);
    // Element 5, for example, goes from 3.5 to 5.25 and leaves 1.75 in lane 1. The other three
    // lanes must still cancel to zero.
    f.area[element] *= 1.5f;
    std::memset(f.check, 0, sizeof f.check);
    ram_read_sse(f.area, f.units / 2, 1, f.check);
    for (int l = 0; l < 4; ++l) EXPECT_EQ(f.check[l] != 0.0f, l == element % 4) << l;

    RamArea<double> d(8);  // four units of 32 doubles
    // Halving the index keeps the same place in bytes: float 33 and double 16 both lie at the
    // start of the second half of the first unit.
    const int64_t e = element / 2;
    ram_fill_sse2(d.set.data(), d.area, d.units, d.check);
    d.area[e] += 1.0;
    std::memset(d.check, 0, sizeof d.check);
    ram_read_sse2(d.area, d.units / 2, 1, d.check);
    for (int l = 0; l < 2; ++l) EXPECT_EQ(d.check[l] != 0.0, l == e % 2) << l;
  }
}

TEST(RamKernels, SweepsRepeatTheRead) {
  // A start value other than zero is carried by all eight accumulators through the sweeps.
  RamArea<double> d(4);
  ram_fill_sse2(d.set.data(), d.area, d.units, d.check);
  d.area[1] += 0.5;  // lane 1 gains 0.5 per sweep
  // Lane 0 has no changed element, so whatever it ends with comes from this start value alone.
  d.check[0] = 0.25;
  d.check[1] = 0;
  ram_read_sse2(d.area, d.units / 2, 4, d.check);
  // The start value is in each of the eight accumulators and they are summed at the end, which
  // gives 2.0. It is not added again for each sweep.
  EXPECT_EQ(d.check[0], 8 * 0.25);
  // Element 1 is in the half that is added, so its extra 0.5 counts as positive in each of the
  // four sweeps and comes to 2.0.
  EXPECT_EQ(d.check[1], 4 * 0.5);
}

}  // namespace
