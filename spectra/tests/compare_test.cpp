// The comparison: the exact text of "Compare2.txt" for the cases that shape it (equal entries,
// B twice as fast, a ratio above ten, no sizes in common, different versions, version 1), and
// a comparison formed from two logs, by the batch and through the two open dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "common/probe.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/compare.h"
#include "spectra/log_entry.h"
#include "spectra/resources.h"
#include "spectra/shell.h"
#include "spectra/state.h"
#include "spectra/tests/test_support.h"

namespace {

// Turns two measured entries, A and B, into ratios and a bar report, and checks the wording down
// to the spaces. The first tests put times straight into the shared program arrays and have
// format_comparison build the text. The later ones write log files and let compare_logs or
// load_comparison fill the same arrays, then look at the results tables and compare_mode. Because
// all of this is global state, the fixture resets it before a test sets anything.
const std::string banner =
    "\n\n ###########################################################\n"
    "                 Spectra Test Speed Comparison\n\n"
    " A os A\n B os B\n A cpu A\n B cpu B\n\n";
// 16KB doubled ten times is 16MB, so eleven rows follow this heading. The double precision heading
// runs from 28KB to 28MB in the same eleven steps.
const std::string sp_heading =
    " Single Precision FFTs\n"
    " Memory 16KB, 32KB, 64KB, 128KB, 256KB+, 512KB+, 1MB+ ... 16MB+\n\n";
const std::string dp_heading =
    "\n\n Double Precision FFTs\n"
    " Memory 28KB, 56KB, 112KB, 224KB, 448KB+, 896KB+ ... 28MB+\n\n";

std::string repeat(const std::string& line, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line;
  return out;
}

class SpectraComparison : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(portable_build);
    enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A zero time means "not measured", and a size with a zero on either side is reported as N/A.
    // Tests therefore fill in just the sizes they need.
    for (int i = 0; i < size_count; ++i)
      a_min_ms_sp[i] = a_min_ms_dp[i] = b_min_ms_sp[i] = b_min_ms_dp[i] = 0.0;
    snprintf(a_os_text, sizeof a_os_text, "os A");
    snprintf(b_os_text, sizeof b_os_text, "os B");
    snprintf(a_cpu_text, sizeof a_cpu_text, "cpu A");
    snprintf(b_cpu_text, sizeof b_cpu_text, "cpu B");
    // log_version_number holds B's version here. Equal versions select the plain "Comparison of
    // ..." line, and unequal ones the warning that VersionLines expects.
    a_version = log_version_number = 3;
  }
  // Sizes 0 and 1 measured in both entries, B taking `ratio` times as long.
  void two_sizes(double ratio_sp, double ratio_dp) {
    for (int i = 0; i < 2; ++i) {
      a_min_ms_sp[i] = a_min_ms_dp[i] = 2.0;
      // The report prints B/A, so 2.0 * ratio over 2.0 gives the ratio back exactly: for 12.0 the
      // times are 24 and 2 ms.
      b_min_ms_sp[i] = 2.0 * ratio_sp;
      b_min_ms_dp[i] = 2.0 * ratio_dp;
    }
  }
  std::string text() {
    char out[comparison_text_size];
    // A failed format is recorded without leaving the function, since a fatal ASSERT cannot be
    // used where a value is returned.
    EXPECT_TRUE(format_comparison(out, sizeof out));
    return out;
  }
};

TEST_F(SpectraComparison, IdenticalEntries) {
  two_sizes(1.0, 1.0);
  // A bar is scaled so that the largest ratio fills 60 characters. With a maximum of 1.0 the digit
  // for ratio 1 lands on the 60th, after 59 plain marks.
  const std::string bar = " 1.00  " + std::string(59, '#') + "1\n";
  // The whole report is compared, so a changed blank or line end fails here, even the two spaces
  // after N/A. Two measured sizes and nine N/A rows make up the eleven of each table.
  EXPECT_EQ(text(), banner + " Comparison of RAM Burst Speed Tuned Version 3 Results\n\n"
                             " Minimum Millisecs Ratio B/A. If > 1.0 A is faster\n\n"
                             " Minimum Ratio =  1.0000. Maximum Ratio = 1.0000\n\n" +
                        sp_heading + repeat(bar, 2) + repeat(" N/A  \n", 9) + dp_heading +
                        repeat(bar, 2) + repeat(" N/A  \n", 9) + "\n");
}

TEST_F(SpectraComparison, BTwiceAsFastHasNoDigitInItsBars) {
  two_sizes(0.5, 0.5);
  const std::string t = text();
  EXPECT_NE(t.find(" Minimum Ratio =  0.5000. Maximum Ratio = 0.5000\n"), std::string::npos);
  // The maximum, 0.5, still fills all 60 characters, but the bar ends before ratio 1, so no digit
  // appears in it.
  EXPECT_NE(t.find(" 0.50  " + std::string(60, '#') + "\n"), std::string::npos) << t;
}

TEST_F(SpectraComparison, DigitsMarkWholeRatiosUpToFive) {
  two_sizes(1.0, 5.0);
  const std::string t = text();
  // s = 12 pixels per unit: the digits at 12, 24, 36, 48 and 60.
  std::string five;
  // The character at j = 12 is '1' and the one at j = 60 is '5'. The positions between stay '#'.
  for (int j = 1; j <= 60; ++j) five += j % 12 == 0 ? char('0' + j / 12) : '#';
  EXPECT_NE(t.find(" 5.00  " + five + "\n"), std::string::npos) << t;
  // Both precisions share one scale: the single precision ratio of 1 is drawn at 12 characters
  // because the double precision maximum is 5.
  EXPECT_NE(t.find(" 1.00  " + std::string(11, '#') + "1\n"), std::string::npos) << t;
}

TEST_F(SpectraComparison, ARatioAboveTenMakesEveryBarPlain) {
  two_sizes(12.0, 1.0);
  const std::string t = text();
  EXPECT_NE(t.find(" Maximum Ratio = 12.0000\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" >=10  " + std::string(60, '#') + "\n"), std::string::npos) << t;
  // The scale is 60 / 12 = 5 characters per unit, so ratio 1 gets five marks. Its fifth would
  // carry the digit 1 if digits were still drawn.
  EXPECT_NE(t.find(" 1.00  #####\n"), std::string::npos) << t;
}

TEST_F(SpectraComparison, AMaximumRatioNearZeroGivesFullBarsWithoutMarks) {
  // The ratio is about 1e-10, which makes the scale about 6e11 characters per unit, more than a
  // 32-bit int can hold. The bars must still come out at 60.
  two_sizes(0.001 / 9999999, 0.001 / 9999999);
  const std::string t = text();
  EXPECT_NE(t.find(" Maximum Ratio = 0.0000\n"), std::string::npos) << t;
  EXPECT_NE(t.find(" 0.00  " + std::string(60, '#') + "\n"), std::string::npos) << t;
}

TEST_F(SpectraComparison, NoSizesInCommon) {
  // Each side has one time but at different sizes, so no pair yields a ratio.
  a_min_ms_sp[0] = 1.0;
  b_min_ms_sp[1] = 1.0;
  const std::string t = text();
  // With no ratio to narrow them, the extremes print as 1000000 and 0, a minimum above the
  // maximum.
  EXPECT_NE(t.find(" Minimum Ratio =  1000000.0000. Maximum Ratio = 0.0000\n\n"),
            std::string::npos) << t;
  EXPECT_EQ(std::count(t.begin(), t.end(), '#'), 59);  // the banner's only
  EXPECT_NE(t.find(sp_heading + repeat(" N/A  \n", 11)), std::string::npos);
}

TEST_F(SpectraComparison, VersionLines) {
  two_sizes(1.0, 1.0);
  a_version = 1;
  log_version_number = 3;
  EXPECT_NE(text().find(" B cpu B\n\n Comparison WARNING A = Version 1 B = Version 3\n\n "
                        " Minimum Millisecs"),
            std::string::npos);
  // Both versions are now 1, and equal version 1 entries are called "Original" instead of "RAM
  // Burst Speed Tuned".
  log_version_number = 1;
  EXPECT_NE(text().find(" Comparison of Original Version 1 Results\n\n Minimum"),
            std::string::npos);
}

TEST_F(SpectraComparison, Version1HasNoVersionLineAndItsOwnMemoryLines) {
  // This second reset changes the build, so the times and versions are set after it. The expected
  // text still has " B cpu B", so the names from SetUp have to outlast it.
  reset_program_state(v1_build);
  two_sizes(1.0, 1.0);
  a_version = 1;
  log_version_number = 3;
  const std::string t = text();
  EXPECT_NE(t.find(" B cpu B\n\n Minimum Millisecs Ratio B/A."), std::string::npos) << t;
  EXPECT_NE(t.find(" Memory 16KB, 32KB, 64KB, 128KB, 256KB, 512KB, 1MB ... 16MB\n\n"),
            std::string::npos);
  EXPECT_NE(t.find(" Memory 28KB, 56KB, 112KB, 224KB, 448KB, 896KB ... 28MB\n\n"),
            std::string::npos);
}

EntrySpec timed_entry(double ms, const char* os) {
  EntrySpec e;
  char row[64];
  // A row is a five-character size followed by seven-character cells: 0.5 gives "    1  0.500
  // 1.000". The second pass is twice the first, so ms is the minimum. The other rows are fixed and
  // compare as 1.0 between any two such entries.
  snprintf(row, sizeof row, "    1%7.3f%7.3f", ms, ms * 2);
  e.sp_rows = {row, "    2  0.800  0.900"};
  e.dp_rows = {"    1  0.400  0.400", "    2  0.800  0.800"};
  e.os = os;
  return e;
}

TEST_F(SpectraComparison, TwoLogsFromTheBatchGiveRatiosAndTheFile) {
  write_text("a.txt", entry_text(timed_entry(0.5, " A machine with a long name, longer than forty-eight")) +
                          entry_text(timed_entry(0.4, " A second")));
  write_text("b.txt", entry_text(timed_entry(0.25, " B machine")));
  // Entries count from 1. Had the second entry of a.txt been taken, the ratio would be 0.25 / 0.4
  // = 0.625 and not 0.25 / 0.5 = 0.5.
  ASSERT_TRUE(compare_logs("a.txt", 1, "b.txt", 1));
  EXPECT_EQ(compare_mode, 1);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.5);
  EXPECT_DOUBLE_EQ(results_sp[0][1], 0.5);
  EXPECT_DOUBLE_EQ(results_dp[1][0], 1.0);
  // The name is cut to 48 characters, the leading space included.
  EXPECT_STREQ(a_os_text, " A machine with a long name, longer than forty-e");
  EXPECT_STREQ(b_os_text, " B machine");
  std::filesystem::create_directory("elsewhere");
  // The current folder is moved away first, to show that the report goes to program_directory
  // wherever the program happens to stand.
  set_current_folder("elsewhere");
  ASSERT_EQ(save_comparison(), 1);
  const std::string t = read_text(std::string(program_directory) + "/Compare2.txt");
  EXPECT_NE(t.find(" 0.50  "), std::string::npos) << t;
  EXPECT_NE(t.find(" 1.00  "), std::string::npos) << t;

  EXPECT_FALSE(compare_logs("a.txt", 3, "b.txt", 1));  // no third entry in a.txt
}

// One size, one pass of `cell` in both precisions.
EntrySpec one_cell(const std::string& cell) {
  EntrySpec e;
  e.passes = 1;
  e.max_k = 1;
  e.sp_rows = {"    1" + cell};
  e.dp_rows = {"    1" + cell};
  return e;
}

std::string written_cell(double ms) {
  char cell[log_cell_size];
  // The cell comes from the program's own formatter, so the test reads back what a real log would
  // hold.
  format_cell(ms, cell);
  return cell;
}

TEST_F(SpectraComparison, TimesOfTenMillionMsAndMoreCompareAsWrittenOrNotAtAll) {
  write_text("a.txt", entry_text(one_cell(written_cell(1234567.0))));
  write_text("b.txt", entry_text(one_cell(written_cell(12345678.0))));
  ASSERT_TRUE(compare_logs("a.txt", 1, "b.txt", 1));
  EXPECT_DOUBLE_EQ(a_min_ms_sp[0], 1234567.0);
  EXPECT_DOUBLE_EQ(b_min_ms_sp[0], 12000000.0);  // two significant digits
  // The ratio follows the rounded time in the log: 12000000 / 1234567 is about 9.72, while the
  // time before writing would have given 10.
  EXPECT_DOUBLE_EQ(results_sp[0][0], 12000000.0 / 1234567.0);
  EXPECT_DOUBLE_EQ(results_dp[0][0], 12000000.0 / 1234567.0);

  // The same time in eight characters, from another writer: no comparison, not a wrong one.
  write_text("b.txt", entry_text(one_cell("12345678")));
  // A reader taking seven characters would see 1234567, exactly A's time, and report a ratio of 1.
  // The entry has to be refused instead.
  EXPECT_FALSE(compare_logs("a.txt", 1, "b.txt", 1));
  EXPECT_EQ(compare_mode, 0);
}

TEST_F(SpectraComparison, AComparisonFileThatCannotBeWrittenIsSaidAndFails) {
  two_sizes(1.0, 1.0);
  // /dev/full opens normally but refuses the data with "no space left", so this exercises a failed
  // write and not a failed open.
  std::filesystem::create_symlink("/dev/full", "Compare2.txt");
  EXPECT_EQ(save_comparison(), 0);
  EXPECT_EQ(exit_status, exit_program_error);
  ASSERT_GE(ui_test_box_count(), 1);
  EXPECT_NE(std::string(ui_test_box(0)->text).find("Cannot write results file Compare2.txt"),
            std::string::npos);
  // Removing a symbolic link deletes the link and leaves the device alone.
  std::filesystem::remove("Compare2.txt");
  std::filesystem::create_directory("Compare2.txt");  // cannot be opened for appending
  ui_test_clear_boxes();
  EXPECT_EQ(save_comparison(), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open compare file");
  EXPECT_STREQ(ui_test_box(0)->caption, "Compare2.txt");
}

TEST_F(SpectraComparison, TheMenuChoosesEachEntryWithTheReloadsQuestions) {
  const std::string here = program_directory;
  std::filesystem::create_directory("logs");
  write_text("logs/a.txt", entry_text(timed_entry(0.5, " A")) + entry_text(timed_entry(1.0, " A2")));
  write_text("logs/b.txt", entry_text(timed_entry(0.5, " B")));
  const std::string a = here + "/logs/a.txt", b = here + "/logs/b.txt";
  // Queued files and answers are used up in the order the dialogs ask for them. b.txt holds one
  // entry, so no answer is queued for it.
  ui_test_queue_file(a.c_str());
  ui_test_queue_answer(answer_yes);  // on to A's second entry
  ui_test_queue_file(b.c_str());
  load_comparison();
  EXPECT_EQ(compare_mode, 1);
  EXPECT_STREQ(a_os_text, " A2");
  // B's 0.5 over A2's 1.0 is 0.5. A's first entry would have given 1.0, so this also proves that
  // the yes was followed.
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.5);
  char folder[folder_size];
  current_folder(folder, sizeof folder);
  EXPECT_EQ(std::string(folder), here);

  // A cancelled second dialog compares nothing.
  ui_test_queue_file(a.c_str());
  ui_test_queue_answer(answer_no);
  ui_test_queue_file(nullptr);
  load_comparison();
  EXPECT_EQ(compare_mode, 0);
}

TEST_F(SpectraComparison, ACancelledChoiceForgetsBothEntries) {
  std::filesystem::create_directory("logs");
  const std::string a = std::string(program_directory) + "/logs/a.txt";
  const std::string b = std::string(program_directory) + "/logs/b.txt";
  write_text(a, entry_text(timed_entry(0.5, " A")));
  write_text(b, entry_text(timed_entry(0.25, " B")));
  const struct {
    const char* what;
    bool cancel_first;
  } cases[] = {{"first choice cancelled", true}, {"second choice cancelled", false}};
  for (const auto& c : cases) {
    // A complete comparison comes first in each case, so there are names and times to forget.
    ui_test_queue_file(a.c_str());
    ui_test_queue_file(b.c_str());
    load_comparison();
    ASSERT_EQ(compare_mode, 1) << c.what;

    if (c.cancel_first) {
      ui_test_queue_file(nullptr);
    } else {
      ui_test_queue_file(a.c_str());
      ui_test_queue_file(nullptr);
    }
    load_comparison();
    EXPECT_EQ(compare_mode, 0) << c.what;
    EXPECT_STREQ(a_os_text, "") << c.what;
    EXPECT_STREQ(b_os_text, "") << c.what;
    // All sizes are checked, as one leftover time could pair with a later entry and give a ratio.
    for (int i = 0; i < size_count; ++i) {
      EXPECT_EQ(a_min_ms_sp[i], 0.0) << c.what;
      EXPECT_EQ(a_min_ms_dp[i], 0.0) << c.what;
      EXPECT_EQ(b_min_ms_sp[i], 0.0) << c.what;
      EXPECT_EQ(b_min_ms_dp[i], 0.0) << c.what;
    }

    // The next comparison with its first choice cancelled asks nothing more and compares
    // nothing: no entry of before stands in for A.
    ui_test_queue_file(nullptr);
    // B's file is queued as bait. If the cancelled first choice ends the command, the file is
    // still waiting, and the direct dialog call below picks it up. That call also empties the
    // queue for the next case.
    ui_test_queue_file(b.c_str());
    load_comparison();
    EXPECT_EQ(compare_mode, 0) << c.what;
    char left[folder_size] = "";
    EXPECT_TRUE(ui_open_file_dialog(main_window, "File (*.txt)", "*.txt", program_directory,
                                    left, sizeof left)) << c.what << ": the second was asked for";
    ui_test_clear_boxes();
    run_command(command_save_comparison);
    ASSERT_EQ(ui_test_box_count(), 1) << c.what;
    EXPECT_STREQ(ui_test_box(0)->caption, "Not in compare mode") << c.what;
    EXPECT_FALSE(std::filesystem::exists(std::string(program_directory) + "/Compare2.txt"));
  }
}

}  // namespace
