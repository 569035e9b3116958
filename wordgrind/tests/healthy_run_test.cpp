// Healthy runs stay at 0 errors with every word compared and every sum looked at, in the
// caches and above the last-level cache; and an area that fits in that cache says so.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>

#include "common/json_record.h"
#include "common/shell.h"
#include "platform/keyboard.h"
#include "platform/sysquery.h"
#include "platform/testing/batch_run.h"
#include "wordgrind/driver.h"

namespace {

// The search restarts one character past each hit, so overlapping matches count too: "aa" is found
// twice in "aaa". The texts counted in these tests cannot overlap themselves.
int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// The JSON file is named without a folder, so a caller makes its FreshFolder first and
// expect_clean then reads this run's files by their bare names.
ProgramRun run_wordgrind(int kb) {
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", std::to_string(kb), "Seconds", "1", "--json=w.jsonl"};
  launch.timeout = 120;
  return run_program(launch);
}

// Reads what run_wordgrind left in the current folder. A failed ASSERT in here leaves only this
// helper, and the calling test carries on.
void expect_clean(const ProgramRun& r) {
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string log = file_text("BurnLog.txt");
  // Twelve is six write/read tests plus six read tests, the same six per table that the JSON check
  // below expects.
  EXPECT_EQ(count_of(log, "Result OK"), 12) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_EQ(log.find("errors found"), std::string::npos) << log;
  const nlohmann::json j = nlohmann::json::parse(file_lines("w.jsonl").at(0));
  EXPECT_EQ(j["outcome"], "complete");
  EXPECT_EQ(j["error_lines"], 0);
  for (const char* table : {"write_read", "read"}) {
    // The keys are checked first because indexing a const JSON object with a missing key is
    // undefined.
    ASSERT_TRUE(j.contains(table) && j[table].contains("ok")) << j.dump();
    EXPECT_EQ(j[table]["ok"].size(), 6u) << table;
    for (const auto& ok : j[table]["ok"]) EXPECT_EQ(ok, true) << table;
  }
}

TEST(WordgrindCacheWarning, AnAreaInTheCacheSaysSoAndOneAboveItDoesNot) {
  CacheLevel cache;
  if (!sys_last_level_cache(sys_current_cpu(), &cache))
    GTEST_SKIP() << "sysfs gives no cache sizes on this machine";
  {
    FreshFolder folder("cache_warning_small");
    ProgramRun r = run_wordgrind(64);
    expect_clean(r);
    const std::string line = "wordgrind: warning: the test area of 64 KB fits in the " +
                             std::to_string(cache.bytes / 1024) + " KB L" +
                             std::to_string(cache.level) + " cache";
    EXPECT_EQ(count_of(r.err, line), 1) << r.err;
    // The exact line was counted above; this count shows that no other warning stands beside it.
    EXPECT_EQ(count_of(r.err, "warning"), 1) << r.err;
    const nlohmann::json j = nlohmann::json::parse(file_lines("w.jsonl").at(0));
    EXPECT_EQ(j["cache_warning"]["area_kb"], 64);
    EXPECT_EQ(j["cache_warning"]["cache_kb"], cache.bytes / 1024);
    // The smallest size that no longer fits is one KB more than the cache: 8193 for a cache of
    // 8192 KB.
    EXPECT_EQ(j["cache_warning"]["smallest_kb"], cache.bytes / 1024 + 1);
  }
  {
    // Above the cache: memory is tested, and nothing is said.
    FreshFolder folder("cache_warning_large");
    // A margin of 1024 KB over the cache: 9216 KB for a cache of 8192 KB.
    ProgramRun r = run_wordgrind(int(cache.bytes / 1024) + 1024);
    expect_clean(r);
    EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
    const nlohmann::json j = nlohmann::json::parse(file_lines("w.jsonl").at(0));
    EXPECT_FALSE(j.contains("cache_warning"));
  }
}

void no_fault(FaultMoment) {}

// The seam's interrupted sum calls, for every read test: the same sums as the kernel's calls.
TEST(WordgrindHealthy, EveryTestStaysCleanThroughTheFaultSeam) {
  snprintf(log_file_name, log_name_size, "%s", "healthy_seam.txt");
  std::remove(log_file_name);
  // The settings are put straight into the driver's globals, so they must agree with this text by
  // hand: 64 KB, 1 second.
  strcpy(batch_text, "AUTO KBYTES 64 SECONDS 1 ");
  test_kb = 64;
  test_seconds = 1;
  paging_mode = 0;
  auto_mode = 1;
  exit_status = 0;
  main_window = nullptr;
  take_escape_baseline();
  fault_hook = no_fault;
  ASSERT_TRUE(start_run());
  run_state = state_read;
  // The loop has no increment of its own: read_test_step moves test_position on when a test is
  // done, and the next test then starts again from phase_setup.
  for (test_position = 0; test_position < first_write_position;) {
    test_phase = phase_setup;
    const int p = test_position;
    for (int i = 0; i < 20 && test_position == p; i++) ASSERT_EQ(read_test_step(), 1);
  }
  end_run_log();
  // The hook and auto_mode are globals that outlive this test, so both are put back for whatever
  // runs next in the same process.
  fault_hook = nullptr;
  EXPECT_EQ(exit_status, 0);
  const std::string log = file_text(log_file_name);
  // Only the read positions below first_write_position were stepped through, hence six results and
  // not the twelve of a whole run.
  EXPECT_EQ(count_of(log, "Result OK"), 6) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  auto_mode = 0;
}

}  // namespace
