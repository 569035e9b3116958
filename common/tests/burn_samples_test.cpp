// The samples beside a burn-in on a fake sysfs: a clock that drops and a sensor that passes its
// critical mark give the warning lines and the summary figures; a drop to exactly 90 % is no
// throttling; the parent judges each busy processor; a copy's result lines get the samples.
#include "common/burn_samples.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/headline.h"
#include "common/json_record.h"
#include "platform/testing/fake_machine.h"

namespace {

std::vector<std::string> lines_said;
void collect(const char* line) { lines_said.push_back(line); }

struct BurnSamples : ::testing::Test {
  int cpus = int(sysconf(_SC_NPROCESSORS_CONF));
  void SetUp() override {
    setenv("HWBENCH_TEST_SAMPLE_SECONDS", "0.05", 1);
    samples_set_busy_cpus(nullptr, 0);
    samples_set_left_to_parent(false);  // a copy's run of an earlier test
    // The summary object of the records written here is gathered from the samples' lines.
    headline_set_source({samples_summary_lines, true, 1000000});
    lines_said.clear();
  }
  void TearDown() override {
    unsetenv("HWBENCH_TEST_SAMPLE_SECONDS");
    samples_set_busy_cpus(nullptr, 0);
    headline_set_source({nullptr, false, 1000000});
    json_set_file(nullptr);
    std::remove(record_file().c_str());
  }
  // Every processor at `khz` but `other_cpu` at `other_khz` (-1: none), the package at `c`.
  void machine_at(FakeMachine& m, long long khz, double c, int other_cpu = -1,
                  long long other_khz = 0) {
    for (int cpu = 0; cpu < cpus; ++cpu) ASSERT_TRUE(m.cpu(cpu, cpu == other_cpu ? other_khz : khz));
    const FakeTemp chip[] = {{1, "Package id 0", c, 100, -1}, {2, "Core 0", c - 2, 100, -1}};
    ASSERT_TRUE(m.hwmon(0, "coretemp", chip, 2));
    const FakeTemp module[] = {{1, nullptr, 33, 0, -1}};
    ASSERT_TRUE(m.hwmon(1, "jc42", module, 1));
  }
  static void wait_interval() { std::this_thread::sleep_for(std::chrono::milliseconds(60)); }
  // Tests of one binary run at once in its folder (ctest --parallel): files of their own.
  static std::string record_file() {
    return std::string("samples_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
           ".jsonl";
  }
  static nlohmann::json record_written() {
    json_set_file(record_file().c_str());
    JsonRecord* record = json_begin("result");
    samples_to_json(record);
    EXPECT_TRUE(json_write(&record));
    std::ifstream in(record_file());
    std::string line;
    std::getline(in, line);
    return nlohmann::json::parse(line, nullptr, false);
  }
};

TEST_F(BurnSamples, AClockDropAndACriticalTemperatureAreWarnedOf) {
  FakeMachine m("drop");
  machine_at(m, 3000000, 60);
  samples_begin();
  EXPECT_EQ(samples_tick(), 0);  // the interval has not passed: no sample
  wait_interval();
  machine_at(m, 2600000, 101);
  EXPECT_GT(samples_tick(), 0);
  machine_at(m, 3000000, 70);
  samples_end();

  const nlohmann::json r = record_written();
  ASSERT_TRUE(r.is_object());
  const nlohmann::json& s = r["samples"];
  ASSERT_EQ(s.size(), 3u) << s.dump();
  std::vector<double> package, seconds;
  for (const nlohmann::json& one : s) {
    package.push_back(one["package_temp_c"].get<double>());
    seconds.push_back(one["t_seconds"].get<double>());
    EXPECT_EQ(one["clock_mhz"].size(), size_t(cpus));
    EXPECT_EQ(one["dimm_temps_c"], nlohmann::json::parse("[33]"));
  }
  EXPECT_EQ(package, (std::vector<double>{60, 101, 70}));
  EXPECT_EQ(s[1]["core_temps_c"], nlohmann::json::parse("[99]"));
  EXPECT_EQ(s[1]["clock_mhz"][0], 2600);
  EXPECT_EQ(seconds[0], 0);
  EXPECT_GE(seconds[1], 0.05);
  EXPECT_GE(seconds[2], seconds[1]);
  const nlohmann::json& figures = r["summary"]["figures"];
  EXPECT_EQ(figures["throttled"], true);
  EXPECT_EQ(figures["max_temp_c"], 101);
  EXPECT_EQ(figures["min_clock_mhz"], 2600);

  samples_lines(collect);
  ASSERT_EQ(lines_said.size(), 3u);
  EXPECT_EQ(lines_said[0], "Max temperature 101 C, min clock 2600 MHz, 3 samples");
  EXPECT_EQ(lines_said[1].rfind("WARNING: throttling: the clock of processor ", 0), 0u);
  EXPECT_NE(lines_said[1].find(" fell to 2600 MHz, below 90 % of its 3000 MHz at the start"),
            std::string::npos) << lines_said[1];
  EXPECT_EQ(lines_said[2], "WARNING: coretemp Package id 0 reached 101 C, past its critical mark of 100 C");
}

TEST_F(BurnSamples, AClockAtNinetyPercentIsNoThrottling) {
  FakeMachine m("ninety");
  machine_at(m, 3000000, 50);
  samples_begin();
  wait_interval();
  machine_at(m, 2700000, 50);
  samples_tick();
  samples_end();
  const nlohmann::json r = record_written();
  EXPECT_EQ(r["summary"]["figures"]["throttled"], false);
  EXPECT_EQ(r["summary"]["figures"]["min_clock_mhz"], 2700);
  samples_lines(collect);
  EXPECT_EQ(lines_said, std::vector<std::string>{"Max temperature 50 C, min clock 2700 MHz, 3 samples"});
}

// The parent of a --cpus run judges the processors its copies keep busy, each on its own.
TEST_F(BurnSamples, TheParentJudgesEachBusyProcessor) {
  if (cpus < 2) GTEST_SKIP() << "needs two processors";
  const struct {
    int dropped;
    bool throttled;
  } cases[] = {{1, true}, {0, false}};
  for (const auto& c : cases) {
    FakeMachine m("busy" + std::to_string(c.dropped));
    const int busy[] = {1};
    samples_set_busy_cpus(busy, 1);
    machine_at(m, 3000000, 50);
    samples_begin();
    wait_interval();
    machine_at(m, 3000000, 50, c.dropped, 1000000);
    samples_tick();
    samples_end();
    lines_said.clear();
    samples_lines(collect);
    ASSERT_FALSE(lines_said.empty());
    EXPECT_EQ(lines_said.size() == 2 && lines_said[1].find("processor 1 fell to 1000 MHz") !=
                                            std::string::npos,
              c.throttled) << lines_said.back();
  }
}

TEST_F(BurnSamples, NoSensorsGiveNullTemperaturesAndSaySo) {
  FakeMachine m("no_sensors");
  for (int cpu = 0; cpu < cpus; ++cpu) ASSERT_TRUE(m.cpu(cpu, 2000000));
  samples_begin();
  samples_end();
  const nlohmann::json r = record_written();
  EXPECT_TRUE(r["samples"][0]["package_temp_c"].is_null());
  EXPECT_EQ(r["samples"][0]["core_temps_c"], nlohmann::json::array());
  EXPECT_TRUE(r["summary"]["figures"]["max_temp_c"].is_null());
  samples_lines(collect);
  EXPECT_EQ(lines_said, std::vector<std::string>{"Max temperature - (no sensors), min clock 2000 MHz, 2 samples"});
}

// A copy's summary file: its result lines get the parent's samples, the others stay as they are.
TEST_F(BurnSamples, ACopysResultLinesGetTheParentsSamples) {
  FakeMachine m("copy_lines");
  machine_at(m, 3000000, 60);
  samples_begin();
  samples_end();
  const std::string error_line = R"({"entry":"error","outcome":"error"})";
  {
    std::ofstream out("copy.jsonl");
    out << error_line << "\n" << R"({"entry":"result","cpu":3,"summary":{"figures":{"x":1}}})" << "\n";
  }
  ASSERT_TRUE(samples_add_to_lines("copy.jsonl"));
  std::ifstream in("copy.jsonl");
  std::string first, second;
  std::getline(in, first);
  std::getline(in, second);
  std::remove("copy.jsonl");
  EXPECT_EQ(first, error_line);
  const nlohmann::json r = nlohmann::json::parse(second, nullptr, false);
  ASSERT_TRUE(r.is_object()) << second;
  EXPECT_EQ(r["cpu"], 3);
  EXPECT_EQ(r["samples"].size(), 2u);
  EXPECT_EQ(r["summary"]["figures"]["x"], 1);  // the copy's own figures kept
  EXPECT_EQ(r["summary"]["figures"]["max_temp_c"], 60);
  EXPECT_EQ(r["summary"]["figures"]["throttled"], false);
}

}  // namespace
