// Faults placed from outside the running program, as root, through process_vm_writev: the
// built wordgrind is run as a user runs it, and a word of its test area is changed while its
// first read test runs. The driver's hook cannot hide a fault here that the program misses.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/uio.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <thread>

#include "platform/testing/batch_run.h"

namespace {

struct OutsideCase {
  const char* name;
  int64_t word;     // from the start of the area; -1: the middle of the area
  int bit;
  double seconds;   // how long the change stays before it is put back; 0: it stays
  const char* expected_record;  // a text the log must hold ("" for none)
};

// At 64 KB a sum call makes 100 sweeps, so bit 63 of word 1 cancels out of every sum: only
// the end compare can see it. A one-off change of 0.15 s is seen by the sums alone.
const OutsideCase cases[] = {
    {"Word1Bit63Stored", 1, 63, 0, " Pattern 0000000000000000 Was 8000000000000000 Word 1\n"},
    {"InnerWordOneOff", -1, 4, 0.15, ""},
};

void PrintTo(const OutsideCase& c, std::ostream* out) { *out << c.name; }

bool poke(int pid, uint64_t address, uint64_t value) {
  iovec local = {&value, sizeof value};
  iovec remote = {reinterpret_cast<void*>(address), sizeof value};
  return process_vm_writev(pid, &local, 1, &remote, 1, 0) == ssize_t(sizeof value);
}

bool peek(int pid, uint64_t address, uint64_t* value) {
  iovec local = {value, sizeof *value};
  iovec remote = {reinterpret_cast<void*>(address), sizeof *value};
  return process_vm_readv(pid, &local, 1, &remote, 1, 0) == ssize_t(sizeof *value);
}

struct WordgrindOutside : ::testing::TestWithParam<OutsideCase> {};

TEST_P(WordgrindOutside, AWordChangedInTheRunningProgramFailsTheRun) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root: writing another process's memory takes CAP_SYS_PTRACE";
  const OutsideCase& c = GetParam();
  FreshFolder folder(std::string("outside_") + c.name);
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", "64", "Seconds", "1", "--json=run.jsonl", "--metrics=run.prom"};
  launch.env = {"WORDGRIND_TEST_AREA_FILE=area.txt"};
  launch.timeout = 60;
  StartedProgram started = start_program(launch);
  ASSERT_GT(started.pid, 0);
  ASSERT_TRUE(wait_for_file("area.txt", "\n", 20));
  void* start = nullptr;
  int64_t words = 0;
  ASSERT_EQ(sscanf(file_text("area.txt").c_str(), "%p %" SCNd64, &start, &words), 2);
  const int64_t word = c.word >= 0 ? c.word : words / 2 + 5;
  const uint64_t address = reinterpret_cast<uint64_t>(start) + uint64_t(word) * 8;

  // The first read test fills its area, calibrates, and then sums for a second.
  ASSERT_TRUE(wait_for_file("BurnLog.txt", " Read\n", 40));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint64_t original = 0;
  ASSERT_TRUE(peek(started.pid, address, &original)) << "process_vm_readv: " << strerror(errno);
  ASSERT_TRUE(poke(started.pid, address, original ^ (uint64_t(1) << c.bit)));
  if (c.seconds > 0) {
    std::this_thread::sleep_for(std::chrono::duration<double>(c.seconds));
    ASSERT_TRUE(poke(started.pid, address, original));
  }
  ProgramRun r = wait_program(started, 60);
  const std::string log = file_text("BurnLog.txt");
  EXPECT_EQ(r.status, 3) << log;
  EXPECT_NE(log.find(c.expected_record), std::string::npos) << c.expected_record << log;
  // The terminal's verdict says so, with the first error and where the rest are.
  EXPECT_NE(r.out.find("\nFAIL: "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nFirst error: word offset "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\nAll errors are in BurnLog.txt\n"), std::string::npos) << r.out;
  // The first error shown is the log's first error record.
  std::smatch record;
  ASSERT_TRUE(std::regex_search(log, record,
                                std::regex(" Pattern ([0-9A-F]{16}) Was ([0-9A-F]{16}) Word (\\d+)\n")))
      << log;
  const std::string first = "\nFirst error: word offset " + record[3].str() + ", expected " +
                            record[1].str() + ", found " + record[2].str() + "\n";
  EXPECT_NE(r.out.find(first), std::string::npos) << first << r.out;
  // The JSON line's summary and the metrics file give the same verdict.
  const nlohmann::json summary = nlohmann::json::parse(file_lines("run.jsonl").back())["summary"];
  EXPECT_EQ(summary["passed"], false);
  EXPECT_EQ(summary["first_error"]["text"], first.substr(14, first.size() - 15));
  const std::string errors = std::to_string(summary["errors"].get<int64_t>());
  const std::string metrics = file_text("run.prom");
  EXPECT_NE(metrics.find("\nhwbench_wordgrind_errors{program=\"wordgrind\"} " + errors + "\n"),
            std::string::npos) << metrics;
  EXPECT_NE(metrics.find("\nhwbench_wordgrind_passed{program=\"wordgrind\"} 0\n"), std::string::npos)
      << metrics;
  // The first read test is the one struck: its result is an error.
  const size_t line = log.find("  1 ", log.find(" Read\n"));
  ASSERT_NE(line, std::string::npos) << log;
  const std::string first_read = log.substr(line, log.find('\n', line) - line);
  if (c.seconds > 0) {
    EXPECT_NE(first_read.find("ERROR Was"), std::string::npos) << first_read;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, WordgrindOutside, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<OutsideCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
