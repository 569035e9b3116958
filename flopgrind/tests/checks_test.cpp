// The compares after every pass: their lines to the character, a paired RAM change that the
// sums cancel, and their time kept out of the MFLOPS and MB/Sec figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>

#include "common/log.h"
#include "common/timer.h"
#include "flopgrind/checks.h"
#include "flopgrind/driver.h"
#include "flopgrind/passes.h"
#include "flopgrind/records.h"
#include "flopgrind/tests/test_support.h"

namespace {

using Checks = RunFixture;

// Damages data between passes and checks what run_pass logs, then replaces the clock to check
// which time the rates count. The Checks tests build an area and run a first pass, by calibrate or
// by a refill, before they change anything; a change made earlier would become part of the values
// compared against. The CheckTime test drives whole runs and adds time through the inject hook.
TEST_F(Checks, SameChangeInBothHalvesOfAUnitIsFoundWordByWord) {
  test_code = sse_ram_test;
  area_units = 1;
  make_area();
  ram_phase = 0;
  run_pass();  // the refill
  ram_phase = 3;
  test_fault = [](int point, void* data, int64_t) {
    if (point != fault_ram_area) return;
    float* area = static_cast<float*>(data);
    // Words 69 and 101 are 32 apart and should hold the same number. One is added and the other
    // subtracted, so flipping both signs leaves the sum at zero and only a word-by-word compare
    // can see it.
    for (int w : {69, 101}) area[w] = -area[w];
  };
  run_pass();
  char first[128], second[128];
  std::snprintf(first, sizeof first,
                "  Word         69 Compare ERROR was %17.7e should be %17.7e",
                -double(random_floats[5]), double(random_floats[5]));
  std::snprintf(second, sizeof second,
                "  Word        101 Compare ERROR was %17.7e should be %17.7e",
                -double(random_floats[5]), double(random_floats[5]));
  const std::vector<std::string> expected = {first, second};
  EXPECT_EQ(log_lines(), expected) << "the sumcheck is zero";
  EXPECT_EQ(pass_errors, 2);
}

// One damaged element and the exact line it must produce. units is the work-area size in units of
// 1024 values, so 0.5 is 512 doubles.
struct LineCase {
  int code;
  double units;
  bool number;  // a random number, else a cache data element
  int element;
  const char* line;
};

TEST_F(Checks, ReferenceComparesNameTheElementAndBothValues) {
  const LineCase cases[] = {
      {sse_cache_test, 1, false, 940,
       "  Data        940 Compare ERROR was    3.37806463e-14 should be    3.37806429e-14"},
      {sse2_cache_test, 0.5, false, 7,
       "  Data          7 Compare ERROR was   1.1458001320429996e-204 should be   1.1458001320429994e-204"},
      {sse_cpu_test, 1, true, 1023,
       "  Number 1023 Compare ERROR was    3.17229182e-01 should be    3.17229152e-01"},
      {sse2_ram_test, 0.5, true, 0,
       "  Number    0 Compare ERROR was   8.9709893192963363e-155 should be   8.9709893192963346e-155"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case gets an empty log, so lines from the case before cannot match.
    log_close(&log_file);
    std::remove(log_path);
    log_file = log_open(log_path);
    test_code = c.code;
    area_units = c.units;
    // Made again for each case because the "Number" cases alter the random arrays in place.
    make_random_numbers();
    make_area();
    calibrate();
    const bool sse2 = is_sse2_test(c.code);
    void* values = c.number ? (sse2 ? static_cast<void*>(random_doubles) : random_floats) : work_area;
    if (sse2) {
      // nextafter moves the value to its nearest larger neighbour, the smallest change possible.
      // The expected lines show 9 digits for a float and 17 for a double, enough to tell such
      // neighbours apart.
      double* v = static_cast<double*>(values) + c.element;
      *v = std::nextafter(*v, 1e300);
    } else {
      float* v = static_cast<float*>(values) + c.element;
      *v = std::nextafter(*v, 1e30f);
    }
    run_pass();
    EXPECT_EQ(lines_starting(log_lines(), c.number ? "  Number" : "  Data"),
              std::vector<std::string>{c.line});
  }
}

TEST_F(Checks, AreaGoneWrongEverywhereLogsEightLinesAPass) {
  test_code = sse_cache_test;
  area_units = 1;
  make_area();
  calibrate();
  float* area = static_cast<float*>(work_area);
  // One unit is 1024 floats, so every element is wrong, yet the pass may log only eight of them.
  for (int k = 0; k < 1024; ++k) area[k] = std::nextafter(area[k], 1e30f);
  run_pass();
  EXPECT_EQ(lines_starting(log_lines(), "  Data").size(), 8u);
}

using CheckTime = DriverFixture;

// Each pass takes 0.3 s and its compares 0.2 s more: the rates count the 0.3 s, the testing
// time both.
TEST_F(CheckTime, ComparesStayOutOfTheRates) {
  const struct {
    int code;
    double units;
  } cases[] = {{sse_cpu_test, 1}, {sse2_cache_test, 0.5}, {sse_ram_test, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    std::remove(log_path);
    // Moves the fake clock just before a compare: 200000 ticks at 1000000 a second is 0.2 s.
    inject = [](int point, void*, int64_t) {
      if (point != fault_before_compare) return;
      ticks += 200000;
      timer_test_set_counter(ticks, 1000000);
    };
    run_minutes = 1;
    begin(c.code, c.units);
    // Passes made during begin are not part of the measured run.
    const int64_t passes_before = pass_number;
    run_to_end();
    // A RAM run has two passes more than its totals count, the two whose speed lines are checked
    // below.
    const double passes = double(pass_number - passes_before) - (is_ram_test(c.code) ? 2 : 0);
    EXPECT_NEAR(elapsed_seconds, passes * 0.5, 1e-6);
    const double total = is_ram_test(c.code) ? total_mb : total_mflop;
    // Were 120 passes counted, the testing time would be 60 s but the rate would divide by 36 s.
    // Including the compares would give only three fifths of the expected figure.
    EXPECT_EQ(current_rate(), int(total / (passes * 0.3)));
    free_work_area();
    // Closed before reading, so that buffered lines have reached the file.
    log_close(&log_file);
    if (is_ram_test(c.code)) {
      // The speed lines of passes 1 and 2 time the pass alone.
      const std::vector<std::string> lines = lines_starting(read_lines(log_path), "  Pass ");
      ASSERT_EQ(lines.size(), 2u);
      for (const std::string& line : lines)
        EXPECT_NE(line.find(" in   0.30000000 Seconds"), std::string::npos) << line;
    }
  }
}

}  // namespace
