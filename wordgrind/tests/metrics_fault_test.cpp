// A word planted wrong in the test area, as a failing memory leaves it: the run's verdict is FAIL
// with that word as its first error on the terminal, in the JSON line's summary and in the
// --metrics file, which agree.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/headline.h"
#include "common/json_record.h"
#include "common/summary.h"
#include "wordgrind/driver.h"
#include "wordgrind/tests/batch_setup.h"
#include "wordgrind/summary.h"

namespace {

constexpr int64_t planted_word = 1;
uint64_t planted_original = 0, planted_faulty = 0;
bool planted = false;

// Bit 63 of word 1 after the first fill, left in place.
void plant(FaultMoment moment) {
  if (planted || moment != fault_after_fill) return;
  planted_original = test_area[planted_word];
  planted_faulty = planted_original ^ (uint64_t(1) << 63);
  test_area[planted_word] = planted_faulty;
  planted = true;
}

std::string hex(uint64_t value) {
  char text[20];
  snprintf(text, sizeof text, "%016" PRIX64, value);
  return text;
}

struct WordgrindVerdict : ::testing::Test {
  void SetUp() override {
    for (const char* name : {"verdict.txt", "verdict.jsonl", "verdict.prom"}) std::remove(name);
    set_up_batch_run("verdict.txt");
    shell_set_identity("wordgrind", "test");
    json_set_file("verdict.jsonl");
    headline_set_source({wordgrind_summary, true, 1000000});
    ASSERT_TRUE(headline_set_metrics_file("verdict.prom"));
    planted = false;
    fault_hook = plant;
  }
  void TearDown() override {
    fault_hook = nullptr;
    json_set_file(nullptr);
    headline_test_forget_metrics_file();
    headline_set_source({nullptr, false, 1000000});
    abandon_run();
    auto_mode = 0;
    quit_flag = 0;
    exit_status = 0;
  }
};

TEST_F(WordgrindVerdict, APlantedWordFailsTheRunOnTheTerminalInJsonAndInTheMetrics) {
  ASSERT_TRUE(start_run());
  test_position = 8;  // a write/read test
  run_state = state_write;
  test_phase = phase_setup;
  for (int i = 0; i < 20 && test_position == 8; i++) ASSERT_EQ(write_test_step(), 1);
  end_run_log();
  ASSERT_TRUE(planted);
  ASSERT_EQ(exit_status, exit_test_errors);
  summary_print(wordgrind_summary);  // as the batch end gives it, after naming the log

  const std::string first = "word offset 1, expected " + hex(planted_original) + ", found " +
                            hex(planted_faulty);
  const std::string terminal = summary_text();
  EXPECT_EQ(terminal.rfind("FAIL: 1 errors\nFirst error: " + first + "\n", 0), 0u) << terminal;

  std::ifstream in("verdict.jsonl");
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const nlohmann::json summary = nlohmann::json::parse(line)["summary"];
  EXPECT_EQ(summary["outcome"], "test_errors");
  EXPECT_EQ(summary["passed"], false);
  EXPECT_EQ(summary["errors"], 1);
  EXPECT_EQ(summary["first_error"]["offset"], planted_word);
  EXPECT_EQ(summary["first_error"]["expected"], hex(planted_original));
  EXPECT_EQ(summary["first_error"]["found"], hex(planted_faulty));
  EXPECT_EQ(summary["first_error"]["text"], first);

  std::ifstream metrics("verdict.prom");
  const std::string text((std::istreambuf_iterator<char>(metrics)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nhwbench_wordgrind_errors{program=\"wordgrind\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nhwbench_wordgrind_passed{program=\"wordgrind\"} 0\n"), std::string::npos) << text;
}

}  // namespace
