// The driver's steps and log lines, with the kernels disturbed the way a failing memory would
// disturb them. Settings are short: a 16 KB area and 1-second tests.
#include "wordgrind/driver.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <climits>
#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/json_record.h"
#include "common/probe.h"
#include "common/shell.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

namespace {

std::vector<std::string> read_lines(const char* name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string read_all(const char* name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool matches(const std::string& line, const char* pattern) {
  return std::regex_match(line, std::regex(pattern));
}

// The index of the first line from `from` matching `pattern`, or -1.
int find_line(const std::vector<std::string>& lines, const char* pattern, size_t from = 0) {
  for (size_t i = from; i < lines.size(); i++)
    if (matches(lines[i], pattern)) return int(i);
  return -1;
}

int calls = 0;

// A fault that shows in the check: one bit set in an A word after every fill.
void fill_with_bad_bit(uint64_t* area, int64_t units) {
  fill_pattern(area, units);
  area[17] ^= 0x20;
}

// A fault the sums cannot see: the same wrong value in a subtracted word and the added word
// beside it, planted during the calibration call.
uint64_t sum_with_cancelling_fault(uint64_t* area, int64_t units, int64_t multiplier) {
  if (calls++ == 0) area[16] = area[24] = 0x77;
  return alternating_sum(area, units, multiplier);
}

// A fault the sums see: one wrong word, planted during the first test's calibration only.
uint64_t sum_with_fault(uint64_t* area, int64_t units, int64_t multiplier) {
  if (calls++ == 0) area[9] = 0x77;
  return alternating_sum(area, units, multiplier);
}

struct WordgrindDriver : ::testing::Test {
  std::string log_name;

  void SetUp() override {
    log_name = std::string("driver_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
               ".txt";
    std::remove(log_name.c_str());
    snprintf(log_file_name, log_name_size, "%s", log_name.c_str());
    strcpy(batch_text, "AUTO KBYTES 16 SECONDS 1 ");
    test_kb = 16;
    test_seconds = 1;
    paging_mode = 0;
    position_given = 0;
    auto_mode = 1;
    quit_flag = 0;
    exit_status = 0;
    main_window = nullptr;
    fill_kernel = fill_pattern;
    sum_kernel = alternating_sum;
    calls = 0;
    ui_test_clear_boxes();
    take_escape_baseline();
  }
  void TearDown() override {
    abandon_run();
    fill_kernel = fill_pattern;
    sum_kernel = alternating_sum;
    auto_mode = 0;
    quit_flag = 0;
    exit_status = 0;
  }

  void start_at(int position, int state) {
    ASSERT_TRUE(start_run());
    test_position = position;
    run_state = state;
    test_phase = phase_setup;
  }
  // Steps the current test until it has finished.
  void run_test(int (*step)()) {
    int position = test_position;
    for (int i = 0; i < 20 && test_position == position && run_state != state_end; i++)
      ASSERT_EQ(step(), 1);
    ASSERT_NE(test_position, position);
  }
  std::vector<std::string> lines() const { return read_lines(log_name.c_str()); }
};

TEST(WordgrindCalibration, OneCallIsMadeToTakeAboutATenthOfASecond) {
  const struct {
    double seconds;
    int64_t multiplier;
  } cases[] = {{0.0, 100}, {0.0005, 100}, {0.001, 100}, {0.0011, 90}, {0.02, 5},
               {0.05, 2},  {0.2, 1},      {30.0, 1}};
  for (const auto& c : cases) EXPECT_EQ(calibrated_multiplier(c.seconds), c.multiplier) << c.seconds;
}

TEST_F(WordgrindDriver, TheEntryHeaderNamesTheCommandSizeAndStart) {
  strcpy(batch_text, std::string(300, 'X').c_str());
  start_at(first_write_position, state_write);
  std::vector<std::string> l = lines();
  ASSERT_GE(l.size(), 11u);
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], " " + std::string(73, '#'));
  EXPECT_EQ(l[2], "           64 Bit Integer Reliability Test Version 1.2 for 64 bit OS");
  EXPECT_EQ(l[3], "");
  EXPECT_TRUE(matches(l[4], " \\S.*")) << l[4];  // the notice
  EXPECT_EQ(l[5], "");
  EXPECT_EQ(l[6], "  Batch Command " + std::string(200, 'X'));
  EXPECT_EQ(l[7], "");
  EXPECT_TRUE(matches(l[8], "  Test 16 KB at 1 seconds per test, Start at "
                            "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}"))
      << l[8];
  EXPECT_EQ(l[9], "");
  EXPECT_EQ(l[10], "  Write/Read");
  EXPECT_NE(test_area, nullptr);
  EXPECT_EQ(results_exist, 1);
}

TEST_F(WordgrindDriver, AnErrorEndsAWriteReadTestAfterOneStep) {
  test_seconds = 100;
  fill_kernel = fill_with_bad_bit;
  start_at(first_write_position, state_write);
  ASSERT_EQ(write_test_step(), 1);  // set-up
  ASSERT_EQ(write_test_step(), 1);  // the first timed step finds the error
  EXPECT_EQ(test_phase, phase_finish);
  EXPECT_LT(test_total_seconds, 1.0);
  ASSERT_EQ(write_test_step(), 1);
  EXPECT_EQ(test_position, first_write_position + 1);
  EXPECT_EQ(test_phase, phase_setup);

  std::vector<std::string> l = lines();
  int at = find_line(l, "  1 +\\d+ MB/sec  Pattern 0000000000000000 \t ERROR            ");
  ASSERT_GE(at, 0) << read_all(log_name.c_str());
  ASSERT_GE(l.size(), size_t(at) + 4);
  EXPECT_EQ(l[at + 1], " 4K 4 byte words checked and 1 errors found");
  EXPECT_EQ(l[at + 2], " 1 errors");
  EXPECT_EQ(l[at + 3], " Pattern 0000000000000000 Was 0000000000000020 Word 17");
  EXPECT_EQ(std::string(error_banner), "      ERRORS - See " + log_name + " logfile ");
  EXPECT_STREQ(result_texts[first_write_position], " Pattern 0000000000000000 \t ERROR            ");
  EXPECT_EQ(run_errors_found, 1);
}

// With --json, a memory fault reaches the entry's JSON line as test errors with its record.
TEST_F(WordgrindDriver, APlantedFaultGivesTestErrorsWithItsRecordInTheJsonLine) {
  const std::string json_name = log_name + ".jsonl";
  std::remove(json_name.c_str());
  json_set_file(json_name.c_str());
  fill_kernel = fill_with_bad_bit;
  start_at(first_write_position, state_write);
  for (int i = 0; i < 3; i++) ASSERT_EQ(write_test_step(), 1);  // set-up, the error, the finish
  keyboard_test_press_escape();
  write_test_step();  // the next test's set-up, then Esc ends the entry
  write_test_step();
  json_set_file(nullptr);
  std::ifstream in(json_name);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no JSON line";
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["outcome"], "test_errors");
  EXPECT_EQ(j["test_errors"], 1);
  EXPECT_EQ(j["stopped"], true);
  ASSERT_EQ(j["errors"].size(), 1u);
  EXPECT_EQ(j["errors"][0]["offset"], 17);
  EXPECT_EQ(j["errors"][0]["expected"], "0000000000000000");
  EXPECT_EQ(j["errors"][0]["found"], "0000000000000020");
  EXPECT_EQ(j["write_read"]["ok"][0], false);
  EXPECT_TRUE(j["write_read"]["passes"][0].is_null());
  std::remove(json_name.c_str());
}

TEST_F(WordgrindDriver, ACleanWriteReadTestRunsItsTimeAndCountsPasses) {
  start_at(11, state_write);
  run_test(write_test_step);
  EXPECT_GE(test_total_seconds, 1.0);
  EXPECT_EQ(test_position, test_count);
  std::vector<std::string> l = lines();
  int at = find_line(l, "  6 +\\d+ MB/sec  Pattern (F0F0F0F0F0F0F0F0|0F0F0F0F0F0F0F0F) \t Result OK +\\d+ passes");
  ASSERT_GE(at, 0) << read_all(log_name.c_str());
  // The pattern shown is the one the last pass wrote: the first pattern after an odd count.
  bool odd = int64_t(pass_count) % 2 == 1;
  EXPECT_NE(l[at].find(odd ? "F0F0F0F0F0F0F0F0" : "0F0F0F0F0F0F0F0F"), std::string::npos);
  EXPECT_TRUE(matches(l[at + 1], " Max +\\d+ 64 bit MIPS"));
  EXPECT_EQ(l[at + 2], " Read");
  EXPECT_GT(test_speed[11], 0);
  EXPECT_GT(write_max_mips, 0);
  EXPECT_EQ(std::string(error_banner), " ");
}

TEST_F(WordgrindDriver, AnEndCompareFailureBehindARightReadResultIsLogged) {
  sum_kernel = sum_with_cancelling_fault;
  start_at(0, state_read);
  run_test(read_test_step);
  EXPECT_EQ(read_result, 0u);
  EXPECT_EQ(read_tests_done, 1);
  std::vector<std::string> l = lines();
  int at = find_line(l, "  1 +\\d+ MB/sec  Pattern 0000000000000000 \t Result OK +\\d+ passes");
  ASSERT_GE(at, 0) << read_all(log_name.c_str());
  ASSERT_GE(l.size(), size_t(at) + 6);
  EXPECT_EQ(l[at + 1], " No Errors in Reliability/Speed Test FAILED ON END COMPARE");
  EXPECT_EQ(l[at + 2], " 4K 4 byte words checked and 2 errors found");
  EXPECT_EQ(l[at + 3], " 2 errors");
  EXPECT_EQ(l[at + 4], " Pattern 0000000000000000 Was 0000000000000077 Word 16");
  EXPECT_EQ(l[at + 5], " Pattern 0000000000000000 Was 0000000000000077 Word 24");
  EXPECT_EQ(std::string(error_banner), "      ERRORS - See " + log_name + " logfile ");
  EXPECT_EQ(force_scan, 0);
  end_run_log();
  EXPECT_EQ(exit_status, exit_test_errors);  // a run that found errors fails the program
}

TEST_F(WordgrindDriver, AWrongReadResultMakesEveryLaterEndCompareScanAllWords) {
  sum_kernel = sum_with_fault;
  start_at(0, state_read);
  run_test(read_test_step);
  EXPECT_EQ(force_scan, 1);
  run_test(read_test_step);  // a fresh fill: clean, but scanned word by word
  std::vector<std::string> l = lines();
  int at = find_line(l, "  1 +\\d+ MB/sec  Pattern 0000000000000000 \t ERROR Was [0-9A-F]{16}");
  ASSERT_GE(at, 0) << read_all(log_name.c_str());
  EXPECT_EQ(l[at].find("Was 0000000000000000"), std::string::npos);
  ASSERT_GE(l.size(), size_t(at) + 7);
  // The word stays wrong, so the compare lists it, without the end-compare line; word 0 is
  // compared too and holds the last wrong sum.
  EXPECT_EQ(l[at + 1], " 4K 4 byte words checked and 2 errors found");
  EXPECT_EQ(l[at + 2], " 2 errors");
  EXPECT_TRUE(matches(l[at + 3], " Pattern 0000000000000000 Was [0-9A-F]{16} Word 0")) << l[at + 3];
  EXPECT_EQ(l[at + 3].find("Was 0000000000000000"), std::string::npos);
  EXPECT_EQ(l[at + 4], " Pattern 0000000000000000 Was 0000000000000077 Word 9");
  EXPECT_TRUE(matches(l[at + 5], "  2 +\\d+ MB/sec  Pattern FFFFFFFFFFFFFFFF \t Result OK +\\d+ passes"))
      << l[at + 5];
  EXPECT_EQ(l[at + 6], " 4K 4 byte words checked but no errors found");
  // The run counts as one with errors even though the second test was clean.
  EXPECT_NE(std::string(error_banner), " ");
  EXPECT_EQ(run_errors_found, 1);
}

TEST_F(WordgrindDriver, TheEndOfTheEntryCarriesTheBestFiguresAndTheSystemDetails) {
  probe_system();
  start_at(0, state_read);
  run_test(read_test_step);
  end_run_log();
  EXPECT_EQ(test_area, nullptr);
  EXPECT_EQ(exit_status, 0);
  std::vector<std::string> l = lines();
  int at = find_line(l, " Max +\\d+ 64 bit MIPS");
  ASSERT_GE(at, 0) << read_all(log_name.c_str());
  ASSERT_EQ(l.size(), size_t(at) + 16);
  EXPECT_EQ(l[at + 1], "");
  EXPECT_TRUE(matches(l[at + 2],
                      " Minimum seconds - generate/check data +\\d+\\.\\d{7}, compare +\\d+\\.\\d{7}"))
      << l[at + 2];
  EXPECT_EQ(l[at + 3], "");
  EXPECT_TRUE(matches(l[at + 4], "             Reliability Test Ended \\w{3} .* \\d{4}")) << l[at + 4];
  EXPECT_EQ(l[at + 5], "");
  EXPECT_EQ(l[at + 6], "  CPUID and RDTSC Assembly Code");
  EXPECT_EQ(l[at + 15], "");
}

TEST_F(WordgrindDriver, ThePagingModeRunsOneTestAndLogsItsFiguresOnTheWriteReadLine) {
  paging_mode = 1;
  test_position = first_write_position;  // as the Auto option and the Run command leave it
  ASSERT_TRUE(start_run());
  EXPECT_EQ(test_position, paging_position);
  run_state = state_write;
  test_phase = phase_setup;
  run_test(write_test_step);
  EXPECT_EQ(run_state, state_end);
  EXPECT_EQ(test_position, paging_done_position);
  end_run_log();
  std::vector<std::string> l = lines();
  int at = find_line(l, "  Write/Read  +1\\.\\d Seconds +0\\.0 MB x \\d+ passes x 2 \\(M = 1,000,000\\)");
  ASSERT_GE(at, 0) << read_all(log_name.c_str());
  EXPECT_TRUE(matches(l[at + 1], " +\\d+ MB/sec  Pattern (5555555555555555|AAAAAAAAAAAAAAAA) \t Result OK +\\d+ passes"))
      << l[at + 1];
  EXPECT_EQ(l[at + 2], "");
  EXPECT_TRUE(matches(l[at + 3], "             Reliability Test Ended .*"));
  EXPECT_EQ(find_line(l, " Max.*"), -1);
  EXPECT_EQ(find_line(l, " Minimum.*"), -1);
}

TEST_F(WordgrindDriver, EscEndsTheEntryAndTheProgram) {
  start_at(first_write_position, state_write);
  ASSERT_EQ(write_test_step(), 1);
  keyboard_test_press_escape();
  EXPECT_EQ(write_test_step(), 0);
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(test_area, nullptr);
  EXPECT_EQ(exit_status, 0);  // a clean stop, no failure
  std::string text = read_all(log_name.c_str());
  const std::string ending = "  Write/Read\n\nESCAPE Pressed\n\n";
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

// A press while nothing runs (closing the size list with Esc, on the About box) must not stop
// the next run.
TEST_F(WordgrindDriver, AnEscPressedWhileIdleDoesNotStopTheNextRun) {
  keyboard_test_press_escape();
  start_at(first_write_position, state_write);
  ASSERT_EQ(write_test_step(), 1);
  EXPECT_EQ(write_test_step(), 1);
  EXPECT_EQ(quit_flag, 0);
  EXPECT_EQ(read_all(log_name.c_str()).find("ESCAPE"), std::string::npos);
}

TEST_F(WordgrindDriver, ALogThatCannotBeOpenedEndsTheProgram) {
  strcpy(log_file_name, "no_such_folder/BurnLog.txt");
  auto_mode = 0;
  EXPECT_FALSE(start_run());
  EXPECT_EQ(quit_flag, 1);
  EXPECT_NE(exit_status, 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open results file");
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR WILL EXIT");
  // A batch run shows no box.
  ui_test_clear_boxes();
  auto_mode = 1;
  EXPECT_FALSE(start_run());
  EXPECT_EQ(ui_test_box_count(), 0);
}

TEST_F(WordgrindDriver, AnAreaTheSystemCannotBackIsRefusedAndLogged) {
  test_kb = INT_MAX;
  EXPECT_FALSE(start_run());
  EXPECT_EQ(test_area, nullptr);
  EXPECT_EQ(quit_flag, 1);
  EXPECT_NE(exit_status, 0);
  ASSERT_EQ(ui_test_box_count(), 1);  // in every mode
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot allocate 2147483647 KB memory");
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR WILL EXIT");
  std::string text = read_all(log_name.c_str());
  const std::string ending = " Cannot allocate 2147483647 KB memory\n\n";
  ASSERT_GE(text.size(), ending.size());
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
}

TEST_F(WordgrindDriver, ARestartedRunLeavesTheUnfinishedEntryAndStartsANewOne) {
  start_at(first_write_position, state_write);
  ASSERT_EQ(write_test_step(), 1);
  start_at(first_write_position, state_write);
  run_test(write_test_step);
  std::vector<std::string> l = lines();
  int first = find_line(l, " #+");
  int second = find_line(l, " #+", first + 1);
  ASSERT_GE(second, 0);
  EXPECT_EQ(l[second - 2], "  Write/Read");  // nothing was added to the abandoned entry
  EXPECT_GE(find_line(l, "  1 +\\d+ MB/sec .*Result OK.*", second), 0);
}

}  // namespace
