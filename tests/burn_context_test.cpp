// What stands beside a burn-in's figures, on the built programs as a user runs them: the
// temperature and clock samples of wordgrind and flopgrind in their result lines and terminal
// summaries, a shorter interval giving more of them, the parent's samples in every copy's line
// of a --cpus run, and the physical address of a word changed in the running program (root).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

std::vector<nlohmann::json> results_of(const std::string& path) {
  std::vector<nlohmann::json> results;
  for (const std::string& line : file_lines(path)) {
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && record["entry"] == "result") results.push_back(record);
  }
  return results;
}

bool machine_has_hwmon() {
  std::error_code ec;
  return std::filesystem::exists("/sys/class/hwmon", ec) &&
         !std::filesystem::is_empty("/sys/class/hwmon", ec);
}

bool machine_has_clocks() {
  if (std::filesystem::exists("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq")) return true;
  return file_text("/proc/cpuinfo").find("cpu MHz") != std::string::npos;
}

// The samples of one result line: the start's at 0 s, in time order, a clock per processor.
void samples_are_sound(const nlohmann::json& record, size_t least) {
  const nlohmann::json& samples = record["samples"];
  ASSERT_TRUE(samples.is_array()) << record.dump();
  ASSERT_GE(samples.size(), least) << samples.dump();
  EXPECT_EQ(samples[0]["t_seconds"], 0);
  double last = -1;
  for (const nlohmann::json& s : samples) {
    EXPECT_GE(s["t_seconds"].get<double>(), last);
    last = s["t_seconds"].get<double>();
    const nlohmann::json& clocks = s["clock_mhz"];
    ASSERT_TRUE(clocks.is_array());
    EXPECT_GE(clocks.size(), size_t(sysconf(_SC_NPROCESSORS_ONLN)));
    for (const nlohmann::json& c : clocks) {
      EXPECT_TRUE(c.is_null() || c.get<double>() > 0) << c;
      if (machine_has_clocks() && !c.is_null()) continue;
      EXPECT_FALSE(machine_has_clocks() && c.is_null()) << "a clock left out: " << clocks;
    }
    if (!machine_has_hwmon()) {
      EXPECT_TRUE(s["package_temp_c"].is_null()) << s;
      EXPECT_EQ(s["core_temps_c"], nlohmann::json::array());
      EXPECT_EQ(s["dimm_temps_c"], nlohmann::json::array());
    }
  }
  const nlohmann::json& figures = record["summary"]["figures"];
  EXPECT_TRUE(figures["throttled"].is_boolean()) << figures;
  if (!machine_has_hwmon()) EXPECT_TRUE(figures["max_temp_c"].is_null()) << figures;
  if (machine_has_clocks()) EXPECT_GT(figures["min_clock_mhz"].get<double>(), 0) << figures;
}

// "Max temperature ..., min clock ..." after the verdict's first line.
void summary_says_it(const std::string& out, const nlohmann::json& record) {
  const size_t at = out.find("\nMax temperature ");
  ASSERT_NE(at, std::string::npos) << out;
  const std::string line = out.substr(at + 1, out.find('\n', at + 1) - at - 1);
  if (!machine_has_hwmon())
    EXPECT_EQ(line.rfind("Max temperature - (no sensors), ", 0), 0u) << line;
  char clock[64];
  snprintf(clock, sizeof clock, ", min clock %.0f MHz, ",
           record["summary"]["figures"]["min_clock_mhz"].get<double>());
  if (machine_has_clocks()) EXPECT_NE(line.find(clock), std::string::npos) << line << "\n" << clock;
  EXPECT_NE(line.find(" " + std::to_string(record["samples"].size()) + " samples"),
            std::string::npos) << line;
}

TEST(BurnContext, AShortWordgrindRunCarriesItsSamples) {
  FreshFolder folder("context_wordgrind");
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", "64", "Seconds", "1", "--json=w.jsonl"};
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<nlohmann::json> results = results_of("w.jsonl");
  ASSERT_EQ(results.size(), 1u);
  samples_are_sound(results[0], 2);  // at least the start and the end in 12 s
  summary_says_it(r.out, results[0]);
  EXPECT_EQ(r.out.find("PASS\n"), r.out.find('\n', r.out.find("Results appended")) + 1) << r.out;
}

// A test interval of a second gives a sample between nearly every two steps of a second.
TEST(BurnContext, AShorterIntervalGivesMoreSamplesBetweenThePasses) {
  FreshFolder folder("context_interval");
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Paging", "Kbytes", "64", "Seconds", "4", "--json=w.jsonl"};
  launch.env = {"HWBENCH_TEST_SAMPLE_SECONDS=1"};
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<nlohmann::json> results = results_of("w.jsonl");
  ASSERT_EQ(results.size(), 1u);
  samples_are_sound(results[0], 4);
  const nlohmann::json& s = results[0]["samples"];
  for (size_t i = 1; i + 1 < s.size(); ++i)  // the end's comes when the run ends
    EXPECT_GE(s[i]["t_seconds"].get<double>() - s[i - 1]["t_seconds"].get<double>(), 1.0) << s;
}

TEST(BurnContext, AStoppedFlopgrindRunCarriesItsSamples) {
  FreshFolder folder("context_flopgrind");
  ProgramLaunch launch;
  launch.program = FLOPGRIND_EXE;
  launch.args = {"SSE2", "Cache", "KB", "8", "Mins", "1", "Auto", "--json=f.jsonl"};
  launch.env = {"HWBENCH_TEST_SAMPLE_SECONDS=0.5"};
  launch.watch_file = "SoakLog.txt";
  launch.stop_delay = 2.5;
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<nlohmann::json> results = results_of("f.jsonl");
  ASSERT_EQ(results.size(), 1u);
  samples_are_sound(results[0], 3);
  summary_says_it(r.out, results[0]);
}

// The parent samples; every copy's result line holds the same samples, and the parent's
// summary says what they show before its verdict.
TEST(BurnContext, EveryCopyOfACpusRunCarriesTheParentsSamples) {
  if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs two processors";
  for (const char* json : {"--json=c.jsonl", "--json=-"}) {
    SCOPED_TRACE(json);
    FreshFolder folder("context_cpus");
    ProgramLaunch launch;
    launch.program = WORDGRIND_EXE;
    launch.args = {"Auto", "Paging", "Kbytes", "64", "Seconds", "2", "--cpus=0,1", json};
    launch.env = {"HWBENCH_TEST_SAMPLE_SECONDS=1"};
    const ProgramRun r = run_program(launch);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<nlohmann::json> results;
    if (std::string(json) == "--json=-") {
      std::ofstream("out.jsonl") << r.out;
      results = results_of("out.jsonl");
    } else {
      results = results_of("c.jsonl");
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[0]["cpu"], results[1]["cpu"]);
    samples_are_sound(results[0], 2);
    EXPECT_EQ(results[0]["samples"], results[1]["samples"]);
    EXPECT_EQ(results[0]["summary"]["figures"], results[1]["summary"]["figures"]);
    const std::string& terminal = std::string(json) == "--json=-" ? r.err : r.out;
    const size_t samples_line = terminal.find("\nMax temperature ");
    ASSERT_NE(samples_line, std::string::npos) << terminal;
    EXPECT_LT(samples_line, terminal.find("\nPASS on 2 processors")) << terminal;
  }
}

bool poke(int pid, uint64_t address, uint64_t value) {
  iovec local = {&value, sizeof value};
  iovec remote = {reinterpret_cast<void*>(address), sizeof value};
  return process_vm_writev(pid, &local, 1, &remote, 1, 0) == ssize_t(sizeof value);
}

// A word of the running program changed from outside: its error record and verdict give the
// physical address of the page whose frame the test read from the program's pagemap.
TEST(BurnContext, AWordChangedInTheRunningProgramIsNamedByItsPhysicalAddress) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root: writing another process's memory and reading its frames";
  FreshFolder folder("context_physical");
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", "64", "Seconds", "1", "--json=w.jsonl"};
  launch.env = {"WORDGRIND_TEST_AREA_FILE=area.txt"};
  launch.timeout = 60;
  StartedProgram started = start_program(launch);
  ASSERT_GT(started.pid, 0);
  ASSERT_TRUE(wait_for_file("area.txt", "\n", 20));
  void* start = nullptr;
  int64_t words = 0;
  ASSERT_EQ(sscanf(file_text("area.txt").c_str(), "%p %" SCNd64, &start, &words), 2);
  // Word 1 with bit 63 changed during the first read test: its end compare sees it.
  const uint64_t address = reinterpret_cast<uint64_t>(start) + 8;
  ASSERT_TRUE(wait_for_file("BurnLog.txt", " Read\n", 40));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  uint64_t entry = 0;
  const int map = open(("/proc/" + std::to_string(started.pid) + "/pagemap").c_str(), O_RDONLY);
  ASSERT_GE(map, 0) << strerror(errno);
  const ssize_t got = pread(map, &entry, 8, off_t(address / page * 8));
  const int read_errno = errno;
  close(map);
  ASSERT_EQ(got, 8) << "the program's pagemap: " << strerror(read_errno);
  const uint64_t frame = entry & ((uint64_t(1) << 55) - 1);
  ASSERT_NE(frame, 0u);
  // Word 1 of the first read test holds its pattern A; the test's own pattern is what it reads.
  uint64_t original = 0;
  iovec local = {&original, 8}, remote = {reinterpret_cast<void*>(address), 8};
  ASSERT_EQ(process_vm_readv(started.pid, &local, 1, &remote, 1, 0), 8);
  ASSERT_TRUE(poke(started.pid, address, original ^ (uint64_t(1) << 63)));
  const ProgramRun r = wait_program(started, 60);
  ASSERT_EQ(r.status, 3) << r.out << r.err;
  const std::vector<nlohmann::json> results = results_of("w.jsonl");
  ASSERT_EQ(results.size(), 1u);
  // The check may name word 0 too (the sums are written back there): every word of the page
  // lies at its own offset from the page's frame.
  const nlohmann::json& errors = results[0]["errors"];
  ASSERT_FALSE(errors.empty());
  const uint64_t area = reinterpret_cast<uint64_t>(start);
  for (const nlohmann::json& error : errors) {
    const uint64_t word_address = area + error["offset"].get<uint64_t>() * 8;
    if (word_address / page != address / page) continue;
    EXPECT_EQ(error["physical_address"], frame * page + word_address % page) << error;
  }
  const uint64_t first = area + errors[0]["offset"].get<uint64_t>() * 8;
  ASSERT_EQ(first / page, address / page) << errors;
  char line[64];
  snprintf(line, sizeof line, "\nPhysical address: 0x%" PRIX64 "\n", frame * page + first % page);
  EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

}  // namespace
