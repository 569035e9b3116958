// The log entry of a run, byte for byte: results fed straight into the tables, so only the
// time stamps and the machine's system details differ from the fixture, and those are
// checked for their form and against the probe's lines.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "common/probe.h"
#include "common/shell.h"
#include "lanex/measure.h"
#include "lanex/resources.h"
#include "lanex/results.h"
#include "lanex/shell.h"
#include "lanex/tests/test_support.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

namespace {

std::string fixture(const char* name) {
  return read_text(std::string(LANEX_FIXTURES) + "/" + name);
}

// ctime text, as "Mon Jan  1 09:05:00 2024".
std::string mask_stamps(const std::string& text) {
  static const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
                                "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  return std::regex_replace(text, stamp, "<STAMP>");
}

std::string system_details_text() {
  std::string text;
  for (int i = 0; i < detail_line_count; i++) {
    if (i) text += "\n";
    text += system_details[i];
  }
  return text;
}

std::string expected_entry(const char* name) {
  std::string text = fixture(name);
  size_t at = text.find("<SYSTEM DETAILS>");
  if (at != std::string::npos) text.replace(at, strlen("<SYSTEM DETAILS>"), system_details_text());
  return text;
}

class LanexResultsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_main_window();
    reset_program_state();
    folder = enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override { reset_program_state(); }
  void feed_two_sizes() {
    const double rows[2][speed_columns] = {{12345.4, 23456.6, 0, 0, 3456.7, 4567.2, 0, 0},
                                           {9876.4, 19876.6, 0, 0, 2345.2, 3345.8, 0, 0}};
    for (step_index = 0; step_index < 2; step_index++) {
      memcpy(speed_rows[step_index], rows[step_index], sizeof rows[0]);
      select_step();
      write_size_line();
      rows_done = step_index + 1;
    }
    const double maxima[speed_columns] = {1543.2, 5864.1, 0, 0, 216.0, 570.9, 0, 0};
    memcpy(max_mflops, maxima, sizeof maxima);
  }
  std::string folder;
};

TEST_F(LanexResultsLog, EntryOfARunMatchesTheFixture) {
  size_steps = 2;
  min_test_seconds = 0.005;
  ASSERT_TRUE(start_run());
  EXPECT_EQ(have_results, 1);
  ASSERT_NE(x_array, nullptr);
  feed_two_sizes();
  end_run();
  EXPECT_EQ(results_log, nullptr);
  EXPECT_EQ(x_array, nullptr);
  EXPECT_EQ(tests_running, 0);
  EXPECT_EQ(mask_stamps(read_text("Lanex.txt")), expected_entry("short_run_log.txt"));
  // Interactive: the results panel follows, and nothing asked anyone anything.
  EXPECT_NE(ui_test_find_dialog("DIALOG_8"), nullptr);
  EXPECT_EQ(ui_test_box_count(), 0);
}

TEST_F(LanexResultsLog, EntriesAreAppendedToWhatTheLogHeld) {
  {
    std::ofstream old("Lanex.txt");
    old << "earlier entry\n";
  }
  size_steps = 2;
  min_test_seconds = 0.005;
  auto_mode = 1;
  ASSERT_TRUE(start_run());
  feed_two_sizes();
  end_run();
  EXPECT_EQ(mask_stamps(read_text("Lanex.txt")),
            "earlier entry\n" + expected_entry("short_run_log.txt"));
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), nullptr) << "no panel after a batch run";
}

TEST_F(LanexResultsLog, LogThatCannotBeOpenedEndsTheProgram) {
  std::filesystem::create_directory("Lanex.txt");
  for (int batch : {0, 1}) {
    reset_program_state();
    auto_mode = batch;
    EXPECT_FALSE(start_run());
    EXPECT_EQ(quit_flag, 1);
    EXPECT_NE(exit_status, 0);
    EXPECT_EQ(x_array, nullptr);
    if (batch) {
      EXPECT_EQ(ui_test_box_count(), 0) << "a batch run waits for nobody";
    } else {
      ASSERT_EQ(ui_test_box_count(), 1);
      EXPECT_STREQ(ui_test_box(0)->caption, "ERROR WILL EXIT");
      EXPECT_STREQ(ui_test_box(0)->text, "Cannot open results file");
      EXPECT_EQ(ui_test_box(0)->icon, icon_warning);
    }
  }
}

// The largest ladder needs two areas of 2 GB; an address-space limit makes the system refuse
// them, as a machine without that much memory would.
TEST_F(LanexResultsLog, MemoryThatCannotBeHadIsLoggedAndReported) {
  size_steps = 21;
  rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit tight = saved;
  tight.rlim_cur = 3ull << 30;  // more than this process has mapped, less than the areas
  {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0)
        tight.rlim_cur = (std::stoull(line.substr(7)) << 10) + (1ull << 30);
  }
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const bool started = start_run();
  setrlimit(RLIMIT_AS, &saved);
  EXPECT_FALSE(started);
  EXPECT_EQ(quit_flag, 1);
  EXPECT_NE(exit_status, 0);
  EXPECT_EQ(x_array, nullptr);
  EXPECT_EQ(y_array, nullptr);
  EXPECT_EQ(sum_block, nullptr);
  EXPECT_EQ(results_log, nullptr);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot allocate memory");
  EXPECT_EQ(mask_stamps(read_text("Lanex.txt")), expected_entry("no_memory_log.txt"));
}

// Esc after the first size: its line is in the log, then three newlines; the run is closed
// down and the program told to end.
TEST_F(LanexResultsLog, EscapeEndsTheRunAfterTheLastCompletedSize) {
  size_steps = 3;
  min_test_seconds = 0.001;
  auto_mode = 1;
  run_state = 1;
  idle_step();
  ASSERT_EQ(run_state, 2);
  while (step_index == 0 && !quit_flag) idle_step();
  ASSERT_EQ(step_index, 1);
  ASSERT_EQ(run_state, 2);
  keyboard_test_press_escape();
  idle_step();
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(run_state, 0);
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(results_log, nullptr);
  EXPECT_EQ(x_array, nullptr);
  EXPECT_EQ(ui_test_find_dialog("DIALOG_9"), nullptr);
  const std::string log = read_text("Lanex.txt");
  static const std::regex ending("\n      4 ( +[0-9]+){8}\n\n\n\n$");
  EXPECT_TRUE(std::regex_search(log, ending)) << log;
  EXPECT_EQ(log.find("MFLOPS"), std::string::npos);
}

// A press while nothing runs (on the About box, in another window) must not stop the next run.
TEST_F(LanexResultsLog, AnEscPressedWhileIdleDoesNotStopTheNextRun) {
  size_steps = 1;
  min_test_seconds = 0.001;
  keyboard_test_press_escape();
  window_proc(main_window, WindowEvent{window_command, command_run});
  int steps = 0;
  while (run_state != 0 && !quit_flag && steps < 100) {
    idle_step();
    steps++;
  }
  EXPECT_EQ(steps, 1 + 8);  // every step of the size, none cut short
  EXPECT_EQ(quit_flag, 0);
  EXPECT_NE(read_text("Lanex.txt").find("End of test"), std::string::npos);
}

// A whole run through the run states: eight steps per size, one log line per size.
TEST_F(LanexResultsLog, RunStatesWalkEverySizeAndEndTheBatch) {
  size_steps = 2;
  min_test_seconds = 0.001;
  auto_mode = 1;
  run_state = 1;
  int steps = 0;
  while (!quit_flag && steps < 100) {
    idle_step();
    steps++;
  }
  EXPECT_EQ(steps, 1 + 2 * 8);
  EXPECT_EQ(run_state, 0);
  EXPECT_EQ(rows_done, 2);
  EXPECT_EQ(exit_status, 0);
  for (int column : {0, 1, 4, 5}) {
    EXPECT_GT(speed_rows[0][column], 0.0);
    EXPECT_GT(speed_rows[1][column], 0.0);
  }
  const std::string log = read_text("Lanex.txt");
  static const std::regex sizes("\n\n      4 ( +[0-9]+){8}\n      8 ( +[0-9]+){8}\n\n");
  EXPECT_TRUE(std::regex_search(log, sizes)) << log;
  EXPECT_NE(log.find("End of test"), std::string::npos);
}

}  // namespace
