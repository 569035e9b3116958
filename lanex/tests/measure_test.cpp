// The ladder, the passes calibration and one measured test end to end on the real arrays.
#include <gtest/gtest.h>

#include <cstdint>

#include "common/timer.h"
#include "lanex/measure.h"
#include "lanex/tests/test_support.h"

namespace {

TEST(LanexLadder, StepSizesInThousandsOfBytes) {
  const int64_t expected_kb[size_table_count] = {
      4,      8,      16,     32,     64,      128,     256,     512,     1024,    2048,   4096,
      8192,   16384,  32768,  65536,  131072,  262144,  524288,  1048576, 2097152, 4194304};
  for (int step = 0; step < size_table_count; step++) {
    EXPECT_EQ(step_kbytes(step), expected_kb[step]) << step;
    EXPECT_EQ(step_mem_used(step), 16 * size_table[step] + 200);
  }
}

TEST(LanexLadder, ArraysHoldTheLargestStepAndTheDotTestsExtraElements) {
  EXPECT_EQ(run_array_bytes(1), 2048u);
  EXPECT_EQ(run_array_bytes(21), 2147483648u);
  for (int steps = 1; steps <= size_table_count; steps++)
    EXPECT_LE(uint64_t(size_table[steps - 1] + 6) * 8, run_array_bytes(steps)) << steps;
}

// Without the 200 bytes of mem_used: one step shows as 3 KB in the dialogs.
TEST(LanexLadder, LargestSizeOfARun) {
  EXPECT_EQ(max_test_kb_for(1), 3);
  EXPECT_EQ(max_test_kb_for(10), 2048);
  EXPECT_EQ(max_test_kb_for(21), 4194304);
}

TEST(LanexLadder, KbValueSelectsTheLargestSizeNotAboveIt) {
  const struct {
    int kb, steps;
  } cases[] = {{100, 5}, {64, 5}, {63, 4}, {3, 1}, {4, 1}, {8, 2}, {2048, 10},
               {4194303, 20}, {4194304, 21}, {9999999, 21}};
  for (const auto& c : cases) EXPECT_EQ(size_steps_for_kb(c.kb), c.steps) << c.kb;
}

TEST(LanexPasses, FirstRunOfAStep) {
  EXPECT_EQ(first_passes(240), 6400000 / 240);
  EXPECT_EQ(first_passes(6400000), 1);
  EXPECT_EQ(first_passes(8192000), 1);
  EXPECT_EQ(first_passes(262144000), 1);
}

TEST(LanexPasses, CalibrationAfterAShortRun) {
  const struct {
    int32_t passes;
    double t, min_seconds;
    int32_t expected;
  } cases[] = {
      {1000, 0.01, 0.1, 10000},    // under an eighth of the minimum: ten times more
      {1000, 0.0, 0.1, 10000},     // below one tick: no division by zero
      {1000, 0.05, 0.1, 2501},     // 2.5 × passes + 1
      {1000, 0.0125, 0.1, 10001},  // at an eighth: scaled to 1.25 × the minimum
      {3, 0.07, 0.1, 6},           // truncated: 5.357... + 1
      {300000000, 0.001, 0.1, INT32_MAX},  // a clock that stands still cannot overflow
  };
  for (const auto& c : cases)
    EXPECT_EQ(next_passes(c.passes, c.t, c.min_seconds), c.expected) << c.passes << " " << c.t;
}

TEST(LanexRunStates, EachTimedStateFillsItsColumn) {
  const struct {
    int state;
    const char* name;
    int column;
  } cases[] = {{2, "dot_sse2", 0}, {3, "dot_sse", 1}, {6, "add_sse2", 4}, {7, "add_sse", 5}};
  for (const auto& c : cases) {
    const ReadTest* test = test_for_state(c.state);
    ASSERT_NE(test, nullptr) << c.state;
    EXPECT_STREQ(test->name, c.name);
    EXPECT_EQ(test->column, c.column);
  }
  for (int state : {0, 1, 4, 5, 8, 9}) EXPECT_EQ(test_for_state(state), nullptr) << state;
}

class LanexMeasurement : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state();
    size_steps = 2;
    ASSERT_TRUE(allocate_arrays());
    min_test_seconds = 0.002;
    step_index = 1;
    select_step();
  }
  void TearDown() override { free_arrays(); }
};

TEST_F(LanexMeasurement, ArraysAreAlignedAndFreed) {
  for (const void* block : {static_cast<void*>(x_array), static_cast<void*>(y_array),
                            static_cast<void*>(sum_block)})
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
  EXPECT_EQ(array_bytes, 4096u);
  free_arrays();
  EXPECT_EQ(x_array, nullptr);
  EXPECT_EQ(y_array, nullptr);
  EXPECT_EQ(sum_block, nullptr);
}

// The arrays after the last timed run show that it ran exactly `passes` kernel calls on
// freshly prepared data, and the stored figure is the one those passes and that time give.
TEST_F(LanexMeasurement, StoredFiguresComeFromTheLastTimedRun) {
  EXPECT_EQ(element_count, 496);
  EXPECT_EQ(mem_used, 16 * 496 + 200);
  for (const ReadTest& test : read_tests) {
    measure_test(test);
    EXPECT_GE(timer_seconds, min_test_seconds) << test.name;
    const int64_t n = element_count * test.elements_per_double;
    const double expected_mbs =
        double(passes) * n * test.bytes_per_element / 1000000 / timer_seconds;
    EXPECT_DOUBLE_EQ(speed_rows[1][test.column], expected_mbs) << test.name;
    EXPECT_DOUBLE_EQ(max_mflops[test.column], expected_mbs * test.flops_per_byte);
    EXPECT_EQ(speed_rows[0][test.column], 0.0) << "another row was written";
  }
  // add_sse ran last: x started at 0 and had 1 added per pass, in single precision.
  const float* xf = reinterpret_cast<const float*>(x_array);
  EXPECT_EQ(xf[0], float(passes));
  EXPECT_EQ(xf[2 * element_count - 1], float(passes));
  for (int column : {2, 3, 6, 7}) {
    EXPECT_EQ(speed_rows[1][column], 0.0);
    EXPECT_EQ(max_mflops[column], 0.0);
  }
}

TEST_F(LanexMeasurement, DotTestSumsOnesOverEveryPass) {
  measure_test(read_tests[0]);
  EXPECT_EQ(sum_block[0], double(passes) * element_count / 2);
  EXPECT_EQ(sum_block[1], double(passes) * element_count / 2);
}

TEST_F(LanexMeasurement, MaximumKeepsTheLargestOverSteps) {
  max_mflops[0] = 1e12;
  measure_test(read_tests[0]);
  EXPECT_EQ(max_mflops[0], 1e12);
  EXPECT_GT(speed_rows[1][0], 0.0);
}

}  // namespace
