// Every JSON line the eight programs write, checked against schema/hwbench.schema.json with
// Debian's python3-jsonschema (tests/validate_json_lines.py): a short batch run of each, a
// --cpus run, stopped runs and error entries; the run ids that tell runs apart; and bad lines
// the validator must refuse, so a pass means something.
#include <gtest/gtest.h>
#include <sys/uio.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/program_table.h"

namespace {

using nlohmann::json;

const char python[] = "/usr/bin/python3";

// The validator's verdict on a file of lines: status 0 when every line is valid; its output
// names each failing line with its error.
ProgramRun validate(const std::string& path) {
  ProgramLaunch launch;
  launch.program = python;
  launch.args = {VALIDATOR_SCRIPT, SCHEMA_FILE, path};
  return run_program(launch);
}

void expect_valid(const std::string& path) {
  ProgramRun v = validate(path);
  EXPECT_EQ(v.status, 0) << path << " has lines the schema refuses:\n" << v.out << v.err;
}

std::vector<json> records_of(const std::string& path) {
  std::vector<json> records;
  for (const std::string& line : file_lines(path)) records.push_back(json::parse(line, nullptr, false));
  return records;
}

class Schema : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramLaunch probe;
    probe.program = python;
    probe.args = {"-c", "import jsonschema"};
    if (run_program(probe).status != 0)
      FAIL() << python << " cannot import jsonschema: install python3-jsonschema (tools/setup.sh)";
  }
};

struct ShortRun {
  const char* program;
  std::vector<std::string> args;
  std::vector<std::string> env;
  double stop_after;  // SIGTERM this long after the start (a run without a shorter form); 0: none
};

ProgramRun run_short(const ShortRun& s, const std::string& json_file) {
  ProgramLaunch launch;
  launch.program = program(s.program).exe;
  launch.args = s.args;
  launch.args.push_back("--json=" + json_file);
  launch.env = s.env;
  launch.signal_after = s.stop_after;
  return run_program(launch);
}

TEST_F(Schema, EveryLineOfEveryProgramIsValid) {
  const ShortRun runs[] = {
      {"lanex", {"Auto", "KB", "8"}, {}, 0},
      {"flopgrind", {"SSE2", "Cache", "KB", "8", "Mins", "1", "Auto"}, {}, 2},
      {"flopgrind", {"SSE2", "RAM", "KB", "256", "Mins", "1", "Auto"}, {}, 3},
      {"wordgrind", {"Auto", "Kbytes", "64", "Seconds", "1"}, {}, 0},
      {"spinplot", {"F", "1", "M", "1"}, {"SPINPLOT_TEST_SHORT_RUN=1"}, 0},
      {"spectra", {"--run", "--to=4", "--passes=1"}, {}, 0},
      {"spectra-sse", {"--run", "--to=4", "--passes=1"}, {}, 0},
      {"spectra-v1", {"--run", "--to=4", "--passes=1"}, {}, 0},
      {"mediarun", {"--path=.", "--mb=1"}, {}, 0},
  };
  for (const ShortRun& s : runs) {
    SCOPED_TRACE(s.program);
    FreshFolder folder(std::string("schema_") + s.program);
    ProgramRun r = run_short(s, "lines.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> records = records_of("lines.jsonl");
    ASSERT_FALSE(records.empty());
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const json& j) {
      return j.value("entry", "") == "result" && j.value("program", "") == s.program;
    })) << file_text("lines.jsonl");
    expect_valid("lines.jsonl");
  }
  // A comparison, an error entry and a log entry of the disk benchmark's calibration.
  FreshFolder folder("schema_entries");
  const ShortRun more[] = {
      {"spectra", {"--run", "--to=2", "--passes=1"}, {}, 0},
      {"spectra", {"--run", "--to=2", "--passes=1"}, {}, 0},
      {"spectra", {"--compare=Spectra.txt,Spectra.txt", "--entry=1,2"}, {}, 0},
  };
  for (const ShortRun& s : more) ASSERT_EQ(run_short(s, "lines.jsonl").status, 0);
  ProgramRun refused = run_short({"wordgrind", {"Auto", "Kbytes", "99999999999999999999"}, {}, 0},
                                 "lines.jsonl");
  EXPECT_EQ(refused.status, 1);
  const std::vector<json> records = records_of("lines.jsonl");
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[2]["entry"], "comparison");
  EXPECT_EQ(records[3]["entry"], "error");
  expect_valid("lines.jsonl");
}

TEST_F(Schema, StoppedRunsAreValidAndSayStopped) {
  const ShortRun runs[] = {
      {"wordgrind", {"Auto", "Kbytes", "64", "Seconds", "60"}, {}, 1.5},
      {"lanex", {"Auto", "KB", "65536"}, {}, 1.5},
  };
  for (const ShortRun& s : runs) {
    SCOPED_TRACE(s.program);
    FreshFolder folder(std::string("schema_stopped_") + s.program);
    ProgramRun r = run_short(s, "lines.jsonl");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<json> records = records_of("lines.jsonl");
    ASSERT_EQ(records.size(), 1u) << file_text("lines.jsonl");
    EXPECT_EQ(records[0]["outcome"], "stopped");
    expect_valid("lines.jsonl");
  }
}

// The copies of a --cpus run write lines of one run, told apart by "cpu"; another invocation
// is another run; an id given from outside (a fleet's scheduler) is taken as it is.
TEST_F(Schema, RunIdsTellRunsApartAndCopiesShareTheirs) {
  FreshFolder folder("schema_run_ids");
  const ShortRun copies{"wordgrind", {"Auto", "Kbytes", "64", "Seconds", "1", "--cpus=0,1"}, {}, 0};
  ProgramRun r = run_short(copies, "copies.jsonl");
  ASSERT_EQ(r.status, 0) << r.out << r.err;
  expect_valid("copies.jsonl");
  std::set<std::string> ids;
  std::set<int> cpus;
  for (const json& j : records_of("copies.jsonl")) {
    ids.insert(j["run_id"].get<std::string>());
    cpus.insert(j["cpu"].get<int>());
    EXPECT_EQ(j["repeat_index"], 0);
  }
  EXPECT_EQ(ids.size(), 1u) << file_text("copies.jsonl");
  EXPECT_EQ(cpus, (std::set<int>{0, 1}));

  const ShortRun single{"lanex", {"Auto", "KB", "8"}, {}, 0};
  ASSERT_EQ(run_short(single, "single.jsonl").status, 0);
  ASSERT_EQ(run_short(single, "single.jsonl").status, 0);
  const std::vector<json> singles = records_of("single.jsonl");
  ASSERT_EQ(singles.size(), 2u);
  EXPECT_NE(singles[0]["run_id"], singles[1]["run_id"]);
  EXPECT_EQ(ids.count(singles[0]["run_id"].get<std::string>()), 0u);
  EXPECT_FALSE(singles[0].contains("cpu"));

  ShortRun given = single;
  given.env = {"HWBENCH_RUN_ID=fleet-42.batch_7"};
  ASSERT_EQ(run_short(given, "given.jsonl").status, 0);
  EXPECT_EQ(records_of("given.jsonl").at(0)["run_id"], "fleet-42.batch_7");
  // One that would not go into a file name or a label unquoted is made safe, and cut.
  given.env = {"HWBENCH_RUN_ID=job 9/" + std::string(300, 'z')};
  ASSERT_EQ(run_short(given, "unsafe.jsonl").status, 0);
  EXPECT_EQ(records_of("unsafe.jsonl").at(0)["run_id"], "job_9_" + std::string(122, 'z'));
  expect_valid("unsafe.jsonl");
}

// A word changed from outside the running program (as root: process_vm_writev), so the line
// carries its error records; they keep to the schema too.
TEST_F(Schema, AFailingBurnInsErrorRecordsAreValid) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root: writing another process's memory takes CAP_SYS_PTRACE";
  FreshFolder folder("schema_fault");
  ProgramLaunch launch;
  launch.program = program("wordgrind").exe;
  launch.args = {"Auto", "Kbytes", "64", "Seconds", "1", "--json=lines.jsonl"};
  launch.env = {"WORDGRIND_TEST_AREA_FILE=area.txt"};
  launch.timeout = 60;
  StartedProgram started = start_program(launch);
  ASSERT_GT(started.pid, 0);
  ASSERT_TRUE(wait_for_file("area.txt", "\n", 20));
  void* start = nullptr;
  int64_t words = 0;
  ASSERT_EQ(sscanf(file_text("area.txt").c_str(), "%p %" SCNd64, &start, &words), 2);
  // Bit 63 of word 1, changed for good once the read tests run: the end compare finds it.
  ASSERT_TRUE(wait_for_file("BurnLog.txt", " Read\n", 40));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  uint64_t word = 0;
  iovec local = {&word, sizeof word};
  iovec remote = {static_cast<char*>(start) + 8, sizeof word};
  ASSERT_EQ(process_vm_readv(started.pid, &local, 1, &remote, 1, 0), ssize_t(sizeof word));
  word ^= uint64_t(1) << 63;
  ASSERT_EQ(process_vm_writev(started.pid, &local, 1, &remote, 1, 0), ssize_t(sizeof word));
  ProgramRun r = wait_program(started, 60);
  EXPECT_EQ(r.status, 3) << r.err;
  const std::vector<json> records = records_of("lines.jsonl");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0]["outcome"], "test_errors");
  ASSERT_FALSE(records[0].value("errors", json::array()).empty()) << records[0].dump();
  expect_valid("lines.jsonl");
}

// Lines the schema must refuse, made from a valid one, each with the error the validator
// names; the valid line itself passes.
TEST_F(Schema, TheValidatorRefusesBadLines) {
  FreshFolder folder("schema_refused");
  ASSERT_EQ(run_short({"lanex", {"Auto", "KB", "8"}, {}, 0}, "good.jsonl").status, 0);
  const json good = records_of("good.jsonl").at(0);
  expect_valid("good.jsonl");
  const struct {
    const char* what;
    json (*spoil)(json);
    const char* said;  // in the validator's message
  } cases[] = {
      {"a figure as a text",
       [](json j) { j["sizes"]["mb_per_s"]["sse_add"][0] = "81228"; return j; }, "sizes/mb_per_s/sse_add/0"},
      {"no schema version", [](json j) { j.erase("schema_version"); return j; }, "'schema_version' is a required property"},
      {"another schema version", [](json j) { j["schema_version"] = 2; return j; }, "schema_version"},
      {"a count with a fraction", [](json j) { j["sizes"]["kb"][0] = 4.0; return j; }, "sizes/kb/0"},
      {"a figure without its unit", [](json j) { j["speed"] = 12.5; return j; }, "speed"},
      {"a host without its governor", [](json j) { j["host"].erase("governor"); return j; }, "'governor' is a required property"},
      {"a check as a text", [](json j) { j["host"]["smt"] = "on"; return j; }, "host/smt"},
      {"an unknown outcome", [](json j) { j["outcome"] = "fine"; return j; }, "outcome"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::ofstream out("bad.jsonl");
      out << good.dump() << "\n" << c.spoil(good).dump() << "\n";
    }
    ProgramRun v = validate("bad.jsonl");
    EXPECT_EQ(v.status, 1) << v.out << v.err;
    EXPECT_NE(v.out.find("line 2: "), std::string::npos) << v.out;
    EXPECT_EQ(v.out.find("line 1: "), std::string::npos) << v.out;
    EXPECT_NE(v.out.find(c.said), std::string::npos) << v.out;
  }
}

}  // namespace
