// Whole --cpus runs of the built program on processors 0 and 1, each in a fresh folder without
// a display: the copies' logs and the summary, a copy killed, Ctrl-C, memory that cannot be
// backed, and commands refused.
#include "platform/sysquery.h"
#include "platform/testing/batch_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sched.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each test drives the built program from outside and judges it by exit status, standard output
// and error, and the files left behind. The tests launch through launch() and pick one processor's
// summary out of the output with line_of().
struct CpusRun : ::testing::Test {
  // gtest builds a new fixture object for each test, so files named relative to the current
  // directory are never left over from another test.
  FreshFolder folder{"wordgrind_cpus"};

  void SetUp() override {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The set is read only after the call has succeeded; a skip raised in SetUp keeps the test
    // body from running.
    if (sched_getaffinity(0, sizeof set, &set) != 0 || !CPU_ISSET(0, &set) || !CPU_ISSET(1, &set))
      GTEST_SKIP() << "needs processors 0 and 1";
  }
  ProgramLaunch launch(std::vector<std::string> args) const {
    ProgramLaunch l;
    l.program = WORDGRIND_EXE;
    l.args = std::move(args);
    l.timeout = 30;
    return l;
  }
  static std::string line_of(const std::string& out, int cpu) {
    // The colon belongs to the search text, so processor 1 does not match a line for processor 10.
    const std::string head = "CPU " + std::to_string(cpu) + ": ";
    const size_t at = out.find(head);
    // A missing line gives an empty string, which fails the callers' prefix checks. Without a
    // closing newline the count is huge and substr stops at the end of the text.
    return at == std::string::npos ? "" : out.substr(at, out.find('\n', at) - at);
  }
  static bool ends_with(const std::string& text, const std::string& end) {
    // The size is compared first because the unsigned subtraction would wrap for a text shorter
    // than the ending.
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  }
};

// The summary line of each processor agrees with its JSON line in the user's one file.
TEST_F(CpusRun, TwoCopiesWriteTwoLogsAndTwoSummaryLines) {
  ProgramRun r = run_program(
      launch({"Auto,", "Kbytes", "64,", "Seconds", "1", "--cpus=0,1", "--json=runs.jsonl"}));
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  const std::vector<std::string> json = file_lines("runs.jsonl");
  ASSERT_EQ(json.size(), 2u);
  for (const std::string& line : json) {
    // With exceptions turned off, bad JSON yields a discarded value, which the is_object check
    // then reports along with the line.
    const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_TRUE(record.is_object()) << line;
    // The processor comes from the record itself, so the two lines may stand in either order.
    const int cpu = record["cpu"].get<int>();
    double passes = 0, mbs = 0;
    for (const char* table : {"write_read", "read"})
      for (const nlohmann::json& p : record[table]["passes"]) passes += double(p.get<int64_t>());
    // Six read results each add a sixth, giving their mean; rounding happens once, when the text
    // is printed.
    for (const nlohmann::json& m : record["read"]["mb_per_s"]) mbs += m.get<double>() / 6;
    char expected[160];
    snprintf(expected, sizeof expected, "CPU %d: complete, %.0f passes, 0 errors, %.0f MB/sec, ", cpu,
             passes, mbs);
    EXPECT_EQ(line_of(r.out, cpu).rfind(expected, 0), 0u) << expected << "\n" << r.out;
  }
  for (int cpu : {0, 1}) {
    const std::string log = "BurnLog-cpu" + std::to_string(cpu) + ".txt";
    const std::vector<std::string> lines = file_lines(log);
    // A clean log has 11 header lines (0 to 10), six write/read results, a Max line, the Read
    // heading and six read results. That puts the second Max at 25, the end line at 29 and the
    // last line at 40. Stopping here on another size also protects the indexing below.
    ASSERT_EQ(lines.size(), 41u) << file_text(log);
    // The logged command is upper-cased, without the commas and without the --cpus and --json
    // options.
    EXPECT_EQ(lines[6], "  Batch Command AUTO KBYTES 64 SECONDS 1 ");
    EXPECT_EQ(lines[29].rfind("             Reliability Test Ended ", 0), 0u) << lines[29];
    EXPECT_EQ(line_of(r.out, cpu).rfind("CPU " + std::to_string(cpu) + ": complete, ", 0), 0u)
        << r.out;
    EXPECT_TRUE(ends_with(line_of(r.out, cpu), ", log " + log)) << r.out;
  }
  EXPECT_FALSE(std::filesystem::exists("BurnLog.txt"));

  // Both areas fit in the cache the two processors share: the parent says so once, for both,
  // and each copy's record holds it.
  CacheLevel cache;
  if (sys_last_level_cache(0, &cache) && sys_cache_shared_by(cache, 1)) {
    const std::string said = "wordgrind: warning: the test areas of 2 copies, 128 KB together, "
                             "fit in the " + std::to_string(cache.bytes / 1024) + " KB L" +
                             std::to_string(cache.level) + " cache they share";
    EXPECT_EQ(r.err.find(said), 0u) << r.err;
    // The search starts after the expected message, since that message contains the word itself.
    EXPECT_EQ(r.err.find("warning", said.size()), std::string::npos) << r.err;
    for (const std::string& line : json) {
      const nlohmann::json record = nlohmann::json::parse(line);
      EXPECT_EQ(record["cache_warning"]["copies"], 2) << line;
      // The record holds the sum of both areas, 2 x 64 KB, not one copy's share.
      EXPECT_EQ(record["cache_warning"]["area_kb"], 128) << line;
    }
  }
}

TEST_F(CpusRun, AKilledCopyFailsTheRunWhileTheOtherCompletes) {
  StartedProgram p = start_program(
      launch({"Auto,", "Paging,", "Kbytes", "64,", "Seconds", "2", "--cpus=0,1"}));
  // Waiting for the header ensures that copy 1 is running and has its log before it is killed.
  ASSERT_TRUE(wait_for_file("BurnLog-cpu1.txt", "Start at", 10));
  const int copy = child_with_argument(p.pid, "--cpus-copy=1,");
  // This must stop the test: kill() with 0 would signal the test's own process group, and with -1
  // every process it may signal.
  ASSERT_GT(copy, 0);
  kill(copy, SIGKILL);
  ProgramRun r = wait_program(p, 30);
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(line_of(r.out, 1), "CPU 1: DIED (SIGKILL), log BurnLog-cpu1.txt") << r.out;
  EXPECT_EQ(line_of(r.out, 0).rfind("CPU 0: complete, ", 0), 0u) << r.out;
  EXPECT_NE(file_text("BurnLog-cpu0.txt").find("Reliability Test Ended"), std::string::npos);
  // SIGKILL cannot be caught, so the copy has no chance to write its end line.
  EXPECT_EQ(file_text("BurnLog-cpu1.txt").find("Reliability Test Ended"), std::string::npos);
}

// A log named with L is upper-cased, and so are its copies' names.
TEST_F(CpusRun, CtrlCAtTheParentStopsEveryCopyAsEscDoes) {
  StartedProgram p =
      start_program(launch({"Auto", "Kbytes", "64", "Seconds", "1", "Log", "mylog.txt", "--cpus=0,1"}));
  ASSERT_TRUE(wait_for_file("MYLOG-CPU0.TXT", "Write/Read", 10));
  ASSERT_TRUE(wait_for_file("MYLOG-CPU1.TXT", "Write/Read", 10));
  // Only the parent is signalled, unlike a Ctrl-C typed at a terminal, which reaches the whole
  // foreground group. The copies therefore have to be stopped through the parent.
  kill(p.pid, SIGINT);
  ProgramRun r = wait_program(p, 30);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  for (int cpu : {0, 1}) {
    const std::string log = "MYLOG-CPU" + std::to_string(cpu) + ".TXT";
    // The escape text must be the very last thing in the log, with no end line or system details
    // after it.
    EXPECT_TRUE(ends_with(file_text(log), "\nESCAPE Pressed\n\n")) << file_text(log);
    EXPECT_NE(line_of(r.out, cpu).find("stopped"), std::string::npos) << r.out;
  }
}

TEST_F(CpusRun, MoreMemoryThanTheSystemCanBackIsRefusedBeforeAnyCopyStarts) {
  // Each size fits a signed 32-bit integer (at most 2147483647), but the total of 4000000000 KB
  // named in the message does not.
  ProgramRun r = run_program(launch({"Auto", "Kbytes", "2000000000", "Seconds", "1", "--cpus=0,1"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ERROR WILL EXIT: Cannot allocate 4000000000 KB memory"), std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, "");
  // The absence of any log whose name starts this way shows that no copy got as far as opening
  // one.
  for (const auto& entry : std::filesystem::directory_iterator("."))
    EXPECT_EQ(entry.path().filename().string().rfind("BurnLog", 0), std::string::npos)
        << entry.path();
}

TEST_F(CpusRun, CommandsThatCannotRunAsCopiesAreRefused) {
  struct Case {
    std::vector<std::string> args;
    int status;
    // Only a part of the error output, so text around it may change freely.
    const char* said;
  };
  const Case cases[] = {
      {{"Kbytes", "64", "--cpus=0,1"}, 2, "Kbytes nnnn"},  // no Auto: the usage
      {{"Auto", "Kbytes", "64", "--cpus=0-x"}, 1, "--cpus: bad value '0-x'"},
      {{"Auto", "Kbytes", "64", "--cpus", "0,0"}, 1, "--cpus: bad value '0,0' (processor 0 is listed twice)"},
  };
  for (const Case& c : cases) {
    ProgramRun r = run_program(launch(c.args));
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    // A refusal has to come before any file is created, logs included.
    EXPECT_TRUE(std::filesystem::is_empty(".")) << c.args.back();
  }
}

}  // namespace
