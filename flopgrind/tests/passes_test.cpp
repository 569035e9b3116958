// Pass routines with faults injected into their results: the error lines to the character,
// the caps per pass, exact comparison (NaN never matches, -0 matches +0) and the totals.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "common/log.h"
#include "flopgrind/passes.h"
#include "flopgrind/tests/test_support.h"

namespace {

using Passes = RunFixture;

// Runs single passes of the CPU, cache and RAM tests and checks the error count, the log lines and
// the work totals. A test sets test_code and area_units, calls make_area, for most CPU and cache
// cases calibrate, and then run_pass. During the pass the test_fault hook is called with a point,
// a data pointer and an index, and the lambda installed there overwrites values just before they
// are compared. Hook lambdas capture nothing, so case data reaches them through static variables.
// Loops over cases clear the hook and start a new log before each setup, so that one case cannot
// affect the next.
const double nan_value = std::numeric_limits<double>::quiet_NaN();

struct CleanCase {
  int code;
  double units;
  double mflop;  // one pass at multiplier 1
};

TEST_F(Passes, CleanPassesWriteNothingAndAddTheirWork) {
  // Both CPU cases come to 0.8192, since 256 groups of 4 floats and 512 groups of 2 doubles are
  // each 1024 words. The cache cases grow with the units, from 0.524288 for half a unit to
  // 16.777216 for 16.
  const CleanCase cases[] = {
      {sse_cpu_test, 1, 25e-6 * 256 * 32 * 4},
      {sse2_cpu_test, 1, 25e-6 * 512 * 32 * 2},
      {sse_cache_test, 1, 1024e-6 * 1024 * 1},
      {sse2_cache_test, 0.5, 1024e-6 * 1024 * 0.5},
      {sse_cache_test, 16, 1024e-6 * 1024 * 16},  // 64 KB: the sets repeat four times
  };
  for (const CleanCase& c : cases) {
    SCOPED_TRACE(c.code);
    test_code = c.code;
    area_units = c.units;
    make_area();
    calibrate();
    run_pass();
    EXPECT_EQ(pass_errors, 0);
    // One pass of work is expected in each case, so the total must not carry over from the case
    // before. The tolerance is relative because the cases differ in size.
    EXPECT_NEAR(total_mflop, c.mflop, c.mflop * 1e-12);
  }
  // Checked once after the loop: the log is not renewed between cases, so an empty one covers them
  // all.
  EXPECT_TRUE(log_lines().empty());
}

// Sets every accumulator of a CPU group's lane to one value: a wrong word, no register error.
template <typename T>
void set_lane(void* data, int lane, T value) {
  T* block = static_cast<T*>(data);
  // A register holds 16 bytes, so 4 floats or 2 doubles. Lane 1 is then elements 1, 5, 9 and 13 of
  // a float block, or 1, 3, 5 and 7 of a double block.
  constexpr int lanes = 16 / sizeof(T);
  for (int k = 0; k < 4; ++k) block[k * lanes + lane] = value;
}

TEST_F(Passes, FirstPassReportsRegisterDifferencesButNoWords) {
  test_code = sse_cpu_test;
  make_area();
  test_fault = [](int point, void* data, int64_t index) {
    // The index is the number of the group's first word, not of the group: 8 is the third group of
    // four floats.
    if (point != fault_cpu_block || index != 8) return;
    float* b = static_cast<float*>(data);
    // One row per register. Only the last value of the second row differs, yet the report prints
    // all four rows and counts as one error.
    const float v[16] = {1, 2, 3, 4, 1, 2, 3, 5, 1, 2, 3, 4, 1, 2, 3, 4};
    std::copy(v, v + 16, b);
  };
  // On a first pass there are no expected words to compare with, which is why calibrate is not
  // called and the changed values add no word errors.
  first_pass = 1;
  run_pass();
  EXPECT_EQ(pass_errors, 1);
  const std::vector<std::string> expected = {
      "  Registers different values",
      "  R0     1.0000000e+00      2.0000000e+00      3.0000000e+00      4.0000000e+00",
      "  R1     1.0000000e+00      2.0000000e+00      3.0000000e+00      5.0000000e+00",
      "  R2     1.0000000e+00      2.0000000e+00      3.0000000e+00      4.0000000e+00",
      "  R3     1.0000000e+00      2.0000000e+00      3.0000000e+00      4.0000000e+00",
  };
  EXPECT_EQ(log_lines(), expected);
}

TEST_F(Passes, Sse2RegisterRows) {
  test_code = sse2_cpu_test;
  make_area();
  calibrate();
  test_fault = [](int point, void* data, int64_t index) {
    if (point != fault_cpu_block || index != 0) return;
    double* b = static_cast<double*>(data);
    const double v[8] = {1, 2, 1, 2.5, 1, 2, 1, 2};
    std::copy(v, v + 8, b);
  };
  run_pass();
  const std::vector<std::string> lines = log_lines();
  // The heading and four register rows; the word errors follow them. The check guards the indexing
  // below.
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[0], "  Registers different values");
  EXPECT_EQ(lines[2], "  R1     1.000000000000000e+00     2.500000000000000e+00");
  // Vector 0 also differs from the expected values: the register report and two words.
  EXPECT_EQ(pass_errors, 3);
}

struct WordCase {
  int code;
  double found, expected;
  int errors;
  const char* line;  // the error line, when there is one
};

TEST_F(Passes, CpuWordsCompareExactly) {
  // Both signs of zero compare equal, so those cases expect no error. A NaN differs even from an
  // identical NaN, so it fails the register comparison and the word comparison and gives two
  // errors.
  const WordCase cases[] = {
      {sse_cpu_test, 2.0, 3.0, 1, "  W1021 ERROR was     2.0000000e+00 should be     3.0000000e+00"},
      {sse2_cpu_test, 2.0, 3.0, 1,
       "  W1021 ERROR was     2.000000000000000e+00 should be     3.000000000000000e+00"},
      {sse_cpu_test, -0.0, 0.0, 0, nullptr},
      {sse2_cpu_test, 0.0, -0.0, 0, nullptr},
      // A NaN equals nothing, not even the other accumulators: a register report and a word.
      {sse_cpu_test, nan_value, nan_value, 2, nullptr},
      {sse2_cpu_test, nan_value, 1.0, 2, nullptr},
  };
  for (const WordCase& c : cases) {
    SCOPED_TRACE(c.found);
    SCOPED_TRACE(c.code);
    // Cleared before make_area and calibrate, so the fault of the previous case cannot reach the
    // setup of this one.
    test_fault = nullptr;
    log_close(&log_file);
    std::remove(log_path);
    log_file = log_open(log_path);
    test_code = c.code;
    make_area();
    calibrate();
    const bool sse2 = c.code == sse2_cpu_test;
    const int group = 1020, lane = 1;
    // Written after calibrate, so that nothing stored by that call can replace it.
    if (sse2)
      expected_doubles[group + lane] = c.expected;
    else
      expected_floats[group + lane] = float(c.expected);
    // The lambda cannot capture locals. A static is initialized only once, so the values are
    // assigned separately for each case.
    static double found;
    static bool double_lanes;
    found = c.found;
    double_lanes = sse2;
    test_fault = [](int point, void* data, int64_t index) {
      // Word 1020 starts the group and the fault is in lane 1, hence W1021 in the error lines.
      if (point != fault_cpu_block || index != 1020) return;
      if (double_lanes)
        set_lane<double>(data, 1, found);
      else
        set_lane<float>(data, 1, float(found));
    };
    run_pass();
    EXPECT_EQ(pass_errors, c.errors);
    const std::vector<std::string> lines = log_lines();
    if (c.line) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], c.line);
    }
    if (c.errors == 0) {
      EXPECT_TRUE(lines.empty());
    }
  }
}

struct CapCase {
  int code;
  int pass;
  int groups_run;
  int word_lines;
  const char* end_line;
};

// Each group is compared whole: two groups of 4 floats reach the cap of 8, and two groups of 2
// doubles reach the cap of 4. The rest of the groups are not run.
TEST_F(Passes, CpuPassEndsAtItsCapAndStillCountsTheWholePass) {
  const CapCase cases[] = {
      {sse_cpu_test, 7, 2, 8, "  End pass 7 as 8 errors"},
      {sse2_cpu_test, 12, 2, 4, "  End pass 12 as 4 errors"},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.code);
    test_fault = nullptr;
    log_close(&log_file);
    std::remove(log_path);
    log_file = log_open(log_path);
    test_code = c.code;
    make_area();
    calibrate();
    static int groups;
    static bool double_lanes;
    // Reset after calibrate, with the hook installed later still, so only groups of the measured
    // pass are counted.
    groups = 0;
    double_lanes = c.code == sse2_cpu_test;
    // Every word of every group wrong, the four accumulators still equal.
    test_fault = [](int point, void* data, int64_t) {
      if (point != fault_cpu_block) return;
      ++groups;
      for (int lane = 0; lane < (double_lanes ? 2 : 4); ++lane) {
        if (double_lanes)
          set_lane<double>(data, lane, -1.0);
        else
          set_lane<float>(data, lane, -1.0f);
      }
    };
    pass_number = c.pass;
    run_pass();
    EXPECT_EQ(groups, c.groups_run);
    const std::vector<std::string> lines = log_lines();
    EXPECT_EQ(lines_starting(lines, "  W").size(), size_t(c.word_lines));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.end_line);
    EXPECT_EQ(lines[0].substr(0, 20), "  W   0 ERROR was   ");
    // The full 0.8192 is added although the pass stopped after two groups.
    EXPECT_NEAR(total_mflop, 25e-6 * 1024 * 32, 1e-12);  // the whole pass
  }
}

// A block has four times as many elements as results: 128 floats give 32 results, 64 doubles give
// 16. The sizes provide 128 and 64 blocks, well above the caps of 32 and 16 at one error per
// block.
struct CacheCapCase {
  int code;
  double units;      // enough blocks to reach the cap
  int values_per_block;
  int block_values;  // elements per block
  int lines_before_end;
};

TEST_F(Passes, CachePassCapsAtThirtyTwoOrSixteenErrors) {
  const CacheCapCase cases[] = {
      {sse_cache_test, 16, 32, 128, 32},   // 64 KB: 128 blocks
      {sse2_cache_test, 4, 16, 64, 16},    // 32 KB: 64 blocks
  };
  for (const CacheCapCase& c : cases) {
    SCOPED_TRACE(c.code);
    test_fault = nullptr;
    log_close(&log_file);
    std::remove(log_path);
    log_file = log_open(log_path);
    test_code = c.code;
    area_units = c.units;
    make_area();
    calibrate();
    static int per_block;
    static bool doubles;
    per_block = c.values_per_block;
    doubles = c.code == sse2_cache_test;
    // One faulty result in every block: value j = block number mod the set size.
    test_fault = [](int point, void* data, int64_t offset) {
      if (point != fault_cache_results) return;
      // The offset counts elements, and a block is 4 × per_block of them: for floats, offset 128
      // is block 1 and offset 256 is block 2. Moving the fault along with the block number checks
      // the position within the block as well.
      const int block = int(offset / (4 * per_block));
      if (doubles)
        static_cast<double*>(data)[block % per_block] = 5.0;
      else
        static_cast<float*>(data)[block % per_block] = 5.0f;
    };
    pass_number = 3;
    run_pass();
    const std::vector<std::string> lines = log_lines();
    // One line per error and the closing line, so 33 or 17.
    ASSERT_EQ(lines.size(), size_t(c.lines_before_end + 1));
    EXPECT_EQ(lines.back(), "  End pass 3 as 32 errors");
    // Block 1 at element offset 4 × set size, its value 1: "W" with offset + j.
    const std::string second = "  W" + std::to_string(c.block_values + 1) + " ERROR was ";
    EXPECT_EQ(lines[1].substr(0, second.size()), second);
    EXPECT_EQ(pass_errors, c.lines_before_end);
  }
}

// ---- RAM passes --------------------------------------------------------------------------------

class RamPasses : public RunFixture {
 protected:
  // Phase 0 makes the next pass refill the area. There is no calibrate here, as RAM passes compare
  // with the random numbers themselves.
  void start(int code, double units) {
    test_code = code;
    area_units = units;
    make_area();
    ram_phase = 0;
  }
};

TEST_F(RamPasses, RefillPassChecksAndCountsWrittenBytes) {
  start(sse2_ram_test, 0.5);
  run_pass();
  EXPECT_EQ(pass_errors, 0);
  EXPECT_EQ(ram_fill_set, 0);
  EXPECT_EQ(ram_set_index, 16);
  // A refill counts the 4096 bytes read and the 4096 written, 0.008192 MB together. The read-only
  // pass below adds only 0.004096.
  EXPECT_DOUBLE_EQ(total_mb, 0.5 * 8 * 1024 / 1e6 + 4096 / 1e6);
  const double* area = static_cast<const double*>(work_area);
  // The area repeats one set of 16 doubles, so word 16 equals word 0 again.
  for (int w = 0; w < 512; ++w) ASSERT_EQ(area[w], random_doubles[w % 16]);
  ram_phase = 1;  // read only
  run_pass();
  EXPECT_DOUBLE_EQ(total_mb, 2 * 0.5 * 8 * 1024 / 1e6 + 4096 / 1e6);
  EXPECT_TRUE(log_lines().empty());
}

TEST_F(RamPasses, SetIndexCyclesThroughAllNumbers) {
  start(sse2_ram_test, 0.5);
  // run_pass leaves ram_phase at 0, so each pass refills with the next set. After 64 sets of 16
  // doubles all 1024 numbers are used and the index returns to 0; for floats it takes 32 sets of
  // 32, the last starting at 992.
  for (int refill = 0; refill < 64; ++refill) {
    EXPECT_EQ(ram_set_index, 16 * refill);
    run_pass();
  }
  EXPECT_EQ(ram_set_index, 0);
  start(sse_ram_test, 1);
  for (int refill = 0; refill < 32; ++refill) run_pass();
  EXPECT_EQ(ram_fill_set, 992);
  EXPECT_EQ(ram_set_index, 0);
}

TEST_F(RamPasses, WordCompareCoversTheWholeSse2AreaAt4Kb) {
  start(sse2_ram_test, 0.5);
  test_fault = [](int point, void* data, int64_t) {
    // 4 KB holds 512 doubles, so 511 is the very last word; a compare that ended early would log
    // the sumcheck line alone.
    if (point == fault_ram_area) static_cast<double*>(data)[511] = 2.0;
  };
  run_pass();
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].substr(0, 21), "  Sumcheck ERROR was ");
  EXPECT_EQ(lines[0].substr(lines[0].size() - 27), "should be     0.0000000e+00");
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "  Word        511 Compare ERROR was     2.0000000e+00 should be %17.7e",
                random_doubles[511 % 16]);
  EXPECT_EQ(lines[1], expected);
  EXPECT_EQ(pass_errors, 2);
}

// The fault goes into the check values and leaves the area intact. That separates the Initial
// lines from the Sumcheck and Word lines, and the negative zero must add no line.
TEST_F(RamPasses, InitialErrorsComeFromTheFirst128Bytes) {
  start(sse_ram_test, 1);
  test_fault = [](int point, void* data, int64_t) {
    if (point != fault_ram_check) return;
    float* check = static_cast<float*>(data);
    check[1] = 0.5f;
    check[3] = -0.0f;  // matches zero
  };
  run_pass();
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 1u) << "the area itself is sound: no Word lines";
  EXPECT_EQ(lines[0], "  Initial ERROR was     5.0000000e-01 should be     0.0000000e+00");
}

TEST_F(RamPasses, ReadOnlyPassComparesWithTheLastRefill) {
  start(sse_ram_test, 1);
  run_pass();  // phase 0 fills set 0; the next refill would use set 32
  ram_phase = 3;
  // Installed after the refill, so the fault meets the read-only pass. Word 35 is element 3 of the
  // repeated set of 32; comparing with the next set instead would expect random_floats[35].
  test_fault = [](int point, void* data, int64_t) {
    if (point == fault_ram_area) static_cast<float*>(data)[35] = 9.0f;
  };
  run_pass();
  char expected[128];
  std::snprintf(expected, sizeof expected,
                "  Word         35 Compare ERROR was     9.0000000e+00 should be %17.7e",
                double(random_floats[3]));
  const std::vector<std::string> lines = log_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], expected);
}

TEST_F(RamPasses, WordCompareStopsAtEightErrorsNamingThePhase) {
  start(sse_ram_test, 1);
  ram_phase = 0;
  // The refill runs without a fault, so the later read-only pass has known data to compare with.
  run_pass();
  ram_phase = 4;
  // Ten bad words: four sumcheck lanes, then Word lines until the count passes seven.
  test_fault = [](int point, void* data, int64_t) {
    if (point != fault_ram_area) return;
    for (int w = 0; w < 10; ++w) static_cast<float*>(data)[w] = -3.0f;
  };
  run_pass();
  const std::vector<std::string> lines = log_lines();
  EXPECT_EQ(lines_starting(lines, "  Sumcheck").size(), 4u);
  EXPECT_EQ(lines_starting(lines, "  Word").size(), 4u);
  // The number printed is ram_phase + 1, here 4 + 1.
  EXPECT_EQ(lines.back(), "  End pass 5 as 8 errors");
  EXPECT_EQ(pass_errors, 8);
}

// A NaN makes its whole sumcheck lane NaN, and ordered comparisons with NaN are false. The check
// therefore has to treat "not equal" as the error, or this word would pass unseen.
TEST_F(RamPasses, NanInTheSumcheckIsAnError) {
  start(sse2_ram_test, 0.5);
  test_fault = [](int point, void* data, int64_t) {
    if (point == fault_ram_area) static_cast<double*>(data)[2] = std::nan("");
  };
  run_pass();
  EXPECT_GE(pass_errors, 2);
  EXPECT_EQ(lines_starting(log_lines(), "  Word          2 Compare ERROR was").size(), 1u);
}

}  // namespace
