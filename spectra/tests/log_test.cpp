// The log entry: its cells, its exact text for each build, what the reader makes of it again,
// and a log that cannot be written.
#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "common/log.h"
#include "common/probe.h"
#include "common/timer.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/fft_arrays.h"
#include "spectra/fft_v1.h"
#include "spectra/log_entry.h"
#include "spectra/reload.h"
#include "spectra/state.h"
#include "spectra/tests/test_support.h"

namespace {

// Checks the log entry in both directions: the text made from the global results, and the results
// got back from that text. The fixture fills a small run, format_log_entry turns it into text that
// is compared literally, and write_log_entry puts it into the log file, from where reload_graph
// restores it. Results are held in milliseconds per K while the log shows whole pass times, so
// each expected cell is the stored value times its size. The last tests make the file fail on
// opening or during writing.
std::string cell(double ms) {
  char text[log_cell_size];
  format_cell(ms, text);
  return text;
}

TEST(SpectraLogCells, SevenCharactersWithTheDecimalsOfTheirSize) {
  struct Case {
    double ms;
    const char* text;
  };
  // Below 1 ms a cell has three decimals, below 10 two, below 100 one, and from there on none.
  // Zero means not measured and gives a blank cell. 1234.5 lies exactly between two integers and
  // goes to the even one, 1234.
  const Case cases[] = {
      {0.0, "       "},  {0.25, "  0.250"}, {0.0004, "  0.000"}, {1.0, "   1.00"},
      {9.994, "   9.99"}, {12.34, "   12.3"}, {99.94, "   99.9"}, {100.0, "    100"},
      {1234.5, "   1234"}, {1234.6, "   1235"}, {999999.0, " 999999"},
      // From 9,999,999.5 ms "%7.0f" needs eight characters: two significant digits instead.
      {9999999.4, "9999999"}, {9999999.5, "1.0e+07"}, {12345678.0, "1.2e+07"},
      {9.94e99, "9.9e+99"}, {9.96e99, "*******"}, {HUGE_VAL, "*******"},  // no pass lasts so long
  };
  for (const Case& c : cases) EXPECT_EQ(cell(c.ms), c.text) << c.ms;
}

class SpectraLog : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(portable_build);
    // A folder named after the test keeps the entries of one test out of the log of another.
    enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    passes_per_size = 3;
    first_size = 1;
    last_size = 2;
    max_seconds = 15;
    results_sp[1][0] = 0.125;   // 2 K: 0.250 ms
    results_sp[1][1] = 6.17;    // 12.34 ms
    // A pass without a measurement in the middle of the table, which must come out as seven
    // blanks.
    results_sp[1][2] = 0.0;
    results_sp[2][0] = 25.0;    // 4 K: 100 ms
    results_sp[2][1] = 250.25;  // 1001 ms
    results_sp[2][2] = 1.0;     // 4.00 ms
    results_dp[1][0] = 0.5;
    results_dp[1][1] = 0.5;
    results_dp[1][2] = 0.5;
    results_dp[2][2] = 2.5;
    // The run ends at 4 K, so these texts must not appear in its entry. They are set to show that
    // they are left out on purpose and not for being empty.
    snprintf(spectra::fft_arrays.check_text_sp, spectra::check_text_size, " Checks SP x");
    snprintf(spectra::fft_arrays.check_text_dp, spectra::check_text_size, " Checks DP y");
  }
};

const char portable_entry[] =
    "\n\n ###########################################################\n"
    "     Spectra Test  Version 3.00 Mon Jan  5 10:20:30 2026\n \n"
    "Linux edition on Qt 6, spectra build: portable C++ kernels, free to use, copy and share\n\n"
    "  Linux Version 6.1, build 0, Test OS\n"
    "   Test CPU Measured 3000 MHz\n"
    "  Memory 16384000 KB, Free 8000000 KB\n"
    "  3 Passes Min 2 K Max 4 K Max Seconds 15\n\n"
    " Size  Single Precision FFTs using SSE\n"
    "    K  Millisecond each pass\n"
    "    2  0.250   12.3       \n"
    "    4    100   1001   4.00\n"
    "\n Size  Double Precision FFTs using SSE2\n"
    "    K  Millisecond each pass\n"
    "    2   1.00   1.00   1.00\n"
    "    4                 10.0\n"
    "\n               End FFT Test Mon Jan  5 10:21:00 2026\n\n";

TEST_F(SpectraLog, EntryTextOfTheVersion3Builds) {
  char text[log_entry_size];
  ASSERT_TRUE(format_log_entry(text, sizeof text));
  EXPECT_EQ(std::string(text), portable_entry);
  // Check lines only when the run went up to 1024 K.
  first_size = 10;
  last_size = 10;
  ASSERT_TRUE(format_log_entry(text, sizeof text));
  EXPECT_NE(std::string(text).find("\n\n Checks SP x\n Checks DP y\n\n               End FFT Test"),
            std::string::npos) << text;
}

TEST_F(SpectraLog, Version1HasPlainHeadersAndAlwaysItsCheckLines) {
  // The second reset switches the build and drops the fixture's run, so the run is described again
  // below.
  reset_program_state(v1_build);
  passes_per_size = 1;
  first_size = 0;
  last_size = 0;
  results_sp[0][0] = 0.5;
  results_dp[0][0] = 0.75;
  // Version 1 has check texts of its own. The fixture has put other words into the shared arrays,
  // so the expected lines also show which of the two was used.
  snprintf(spectra::v1::v1_arrays.check_text_sp, spectra::check_text_size, " Checks SP v1");
  snprintf(spectra::v1::v1_arrays.check_text_dp, spectra::check_text_size, " Checks DP v1");
  char text[log_entry_size];
  ASSERT_TRUE(format_log_entry(text, sizeof text));
  const std::string entry = text;
  EXPECT_NE(entry.find("     Spectra Test  Version 1.1 Mon Jan  5"), std::string::npos);
  EXPECT_NE(entry.find("\n Size  Single Precision FFTs\n    K  Millisecond each pass\n"
                       "    1  0.500\n\n Size  Double Precision FFTs\n"
                       "    K  Millisecond each pass\n    1  0.750\n\n Checks SP v1\n"
                       " Checks DP v1\n\n               End FFT Test"),
            std::string::npos)
      << entry;
}

TEST_F(SpectraLog, WhatIsWrittenIsWhatIsReadBack) {
  ResultTable sp, dp;
  // The copies are taken before the results are cleared, as the reload writes into the same global
  // tables.
  memcpy(sp, results_sp, sizeof sp);
  memcpy(dp, results_dp, sizeof dp);
  ASSERT_EQ(write_log_entry(), 1);
  clear_results();
  // These values differ from those in the log, so the checks below can succeed only if the reader
  // has set them.
  passes_per_size = 5;
  first_size = 0;
  last_size = 10;
  max_seconds = 99;
  ASSERT_EQ(reload_graph("Spectra.txt"), 1);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_EQ(ui_test_box_count(), 0);
  EXPECT_EQ(passes_per_size, 3);
  EXPECT_EQ(first_size, 1);
  EXPECT_EQ(last_size, 2);
  EXPECT_EQ(max_seconds, 15);
  EXPECT_EQ(log_version_number, 3);
  EXPECT_STREQ(graph_version, " Version 3.00");
  EXPECT_EQ(total_ram_kb, 16384000);
  EXPECT_EQ(reloaded_flag, 1);
  // The reader drops one of the leading blanks: the log line starts with two, the summary with
  // one. The CPU line likewise goes from three to two.
  EXPECT_STREQ(summary_os_line, " Linux Version 6.1, build 0, Test OS");
  EXPECT_STREQ(summary_cpu_line, "  Test CPU Measured 3000 MHz");
  EXPECT_STREQ(time_stamp, " Mon Jan  5 10:20:30 2026 ");
  for (int i = 0; i < size_count; ++i) {
    for (int j = 0; j < max_passes; ++j) {
      // Within the rounding of a cell, at least three significant figures.
      EXPECT_NEAR(results_sp[i][j], sp[i][j], sp[i][j] * 0.005) << i << " " << j;
      EXPECT_NEAR(results_dp[i][j], dp[i][j], dp[i][j] * 0.005) << i << " " << j;
    }
  }
}

TEST_F(SpectraLog, TimesOfTenMillionMsAndMoreAreRoundedAndTheEntrySaysSo) {
  passes_per_size = 2;
  first_size = 0;
  last_size = 1;
  results_sp[0][0] = 9999999.4;
  results_sp[0][1] = 9999999.5;
  results_sp[1][0] = 0.125;
  results_sp[1][1] = 0.0;
  results_dp[0][0] = 0.25;
  results_dp[0][1] = 0.25;
  // Divided by the 2 K of this size, so that the pass time is 12345678 ms and is logged as
  // 1.2e+07.
  results_dp[1][0] = 12345678.0 / 2;
  results_dp[1][1] = 0.5;
  char text[log_entry_size];
  ASSERT_TRUE(format_log_entry(text, sizeof text));
  const std::string entry = text;
  // Full cells leave no blank between them: the size 1, then 9999999, then 1.0e+07. Only the fixed
  // column width separates them when they are read.
  EXPECT_NE(entry.find("\n    K  Millisecond each pass\n"
                       "    199999991.0e+07\n"
                       "    2  0.250       \n"
                       "\n Size  Double Precision FFTs using SSE2\n"
                       "    K  Millisecond each pass\n"
                       "    1  0.250  0.250\n"
                       "    21.2e+07   1.00\n"
                       "\n Pass times of 1.0e+07 ms and more are rounded to two significant digits\n"
                       "\n               End FFT Test"),
            std::string::npos) << entry;

  ASSERT_EQ(write_log_entry(), 1);
  clear_results();
  ASSERT_EQ(reload_graph("Spectra.txt"), 1);
  EXPECT_EQ(shown_entry, 1);
  // The rounding of the log is now in the results: the fraction .4 is gone, and 12345678 has
  // become 12000000.
  EXPECT_DOUBLE_EQ(results_sp[0][0], 9999999.0);
  EXPECT_DOUBLE_EQ(results_sp[0][1], 10000000.0);
  EXPECT_DOUBLE_EQ(results_dp[1][0], 12000000.0 / 2);

  // Without such a time the entry has no such line (the exact text above).
  results_sp[0][1] = 9999999.4;
  results_dp[1][0] = 0.5;
  ASSERT_TRUE(format_log_entry(text, sizeof text));
  EXPECT_EQ(std::string(text).find("rounded"), std::string::npos);
}

TEST_F(SpectraLog, ALogThatCannotBeWrittenIsSaidAndFailsTheRun) {
  // On Linux this device can be opened but refuses every write for lack of space, so the failure
  // comes after a successful open.
  snprintf(log_file_name, sizeof log_file_name, "/dev/full");
  EXPECT_EQ(write_log_entry(), 0);
  EXPECT_EQ(entry_appended, 0);
  EXPECT_EQ(exit_status, exit_program_error);
  ASSERT_GE(ui_test_box_count(), 1);
  EXPECT_NE(std::string(ui_test_box(0)->text).find("Cannot write results file /dev/full"),
            std::string::npos);
}

TEST_F(SpectraLog, ALogThatCannotBeOpenedIsSaid) {
  // The fresh folder has no such subfolder, so here the open itself fails, with a message of its
  // own.
  snprintf(log_file_name, sizeof log_file_name, "no/such/folder/Spectra.txt");
  EXPECT_EQ(write_log_entry(), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open log file");
  EXPECT_STREQ(ui_test_box(0)->caption, "no/such/folder/Spectra.txt");
  EXPECT_EQ(ui_test_box(0)->icon, icon_warning);
}

TEST_F(SpectraLog, AWriteCutShortByAFullDiskIsALostEntry) {
  // 100 bytes end inside the entry, so part of it gets written before the error and must still
  // count as a failure.
  files_test_fail_after_bytes(100, ENOSPC);
  EXPECT_EQ(write_log_entry(), 0);
  EXPECT_EQ(exit_status, exit_program_error);
}

}  // namespace
