// Faults placed from outside into the running program, as a faulty machine would place them:
// the built program runs a test, and the test changes values of its work area through the
// process's memory (the area found through the program's own symbols), so no seam of the
// program can hide a fault that the real program misses. Needs root to write another
// process's memory.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"
#include "platform/testing/process_memory.h"

namespace {

struct OutsideCase {
  const char* name;
  std::vector<std::string> args;
  const char* ready;           // the log line after which the area holds its data
  std::vector<int64_t> words;  // floats of the area changed the same way
  bool one_ulp;                // one ulp up; otherwise bit 3 flipped
  int64_t distinct;
};

const OutsideCase outside_cases[] = {
    // The same change in both halves of a 256-byte read unit: the sums cancel it.
    {"RAM unit halves", {"SSE", "RAM", "KB", "4096", "Mins", "1", "Auto", "--json=run.json"},
     "Pass 2 read only", {64000, 64032}, false, 2},
    // One ulp of a cache data element: the recurrence can round it away.
    {"cache data ulp", {"SSE", "Cache", "KB", "4", "Mins", "1", "Auto", "--json=run.json"},
     "Start at", {940}, true, 1},
};

struct OutsideFault : ::testing::Test {
  FreshFolder folder{"flopgrind_outside"};
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to write into the running program's memory";
  }
};

// The work area's address once the program has one; 0 after `seconds`.
uint64_t area_address(int pid, double seconds) {
  const uint64_t at = process_symbol_address(pid, FLOPGRIND_EXE, "work_area");
  for (double waited = 0; at && waited < seconds; waited += 0.05) {
    uint64_t area = 0;
    if (read_process_memory(pid, at, &area, sizeof area) && area) return area;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

TEST_F(OutsideFault, AChangedValueInTheRunningProgramFailsTheRun) {
  for (const OutsideCase& c : outside_cases) {
    SCOPED_TRACE(c.name);
    std::remove("SoakLog.txt");
    std::remove("run.json");
    ProgramLaunch launch;
    launch.program = FLOPGRIND_EXE;
    launch.args = c.args;
    launch.timeout = 90;
    StartedProgram p = start_program(launch);
    ASSERT_TRUE(wait_for_file("SoakLog.txt", c.ready, 30));
    const uint64_t area = area_address(p.pid, 10);
    ASSERT_NE(area, 0u) << "no work_area symbol or no area";
    float before = 0, after = 0;
    // A refill that runs while the change is made writes over it: then it is made again.
    for (int attempt = 0; attempt < 3 && file_text("SoakLog.txt").find("Compare ERROR") == std::string::npos;
         ++attempt) {
      for (int64_t w : c.words) {
        const uint64_t at = area + uint64_t(w) * sizeof(float);
        ASSERT_TRUE(read_process_memory(p.pid, at, &before, sizeof before));
        if (c.one_ulp) {
          after = std::nextafter(before, 1e30f);
        } else {
          uint32_t bits;
          std::memcpy(&bits, &before, sizeof bits);
          bits ^= 8;
          std::memcpy(&after, &bits, sizeof after);
        }
        ASSERT_TRUE(write_process_memory(p.pid, at, &after, sizeof after));
      }
      wait_for_file("SoakLog.txt", "Compare ERROR", 10);
    }
    kill(p.pid, SIGTERM);  // a fault that stays to the end ends the run itself first
    const ProgramRun r = wait_program(p, 30);
    EXPECT_EQ(r.status, 3) << file_text("SoakLog.txt");
    const std::vector<std::string> lines = file_lines("run.json");
    ASSERT_FALSE(lines.empty());
    const nlohmann::json j = nlohmann::json::parse(lines.back());
    EXPECT_EQ(j["outcome"], "test_errors");
    EXPECT_EQ(j["test_errors"], c.distinct);
    ASSERT_TRUE(j["errors"].is_array());
    for (int64_t w : c.words) {
      bool named = false;
      for (const nlohmann::json& e : j["errors"])
        named = named || (e["offset"] == w && e["found"].get<double>() == double(after) &&
                          e["expected"].get<double>() == double(before));
      EXPECT_TRUE(named) << w << " " << j["errors"].dump();
    }
  }
}

}  // namespace
