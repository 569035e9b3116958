// The run state machine stepped as the main loop steps it: a Quick Test through every state,
// the faults a disk gives (each one message, every test file deleted, no result entry), a run
// restarted in mid-run, the memory option's limit, the file cache, and the calibration rules.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "common/shell.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui.h"
#include "spinplot/calibrate.h"
#include "spinplot/driver.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/result_log.h"
#include "spinplot/screen.h"
#include "spinplot/shell.h"
#include "spinplot/tests/test_support.h"

namespace {

// Drives the run's state machine inside the test process, through the globals the program itself
// uses. A test sets run_variables, asks for a run with request_run() or a window event, and calls
// run_idle_step(), mostly through step(), until the state is idle or a chosen moment comes, when
// it injects a fault, a key press or a second request. It then checks the outcome, the message
// boxes, the log text, the test files and the data buffer. Values changed outside the fixture's
// care, above all the calibration settings, must be put back by the test that changed them.
std::vector<std::string> test_files_left() {
  std::vector<std::string> left;
  for (const std::string& name : folder_files())
    if (name.rfind("Test", 0) == 0) left.push_back(name);
  return left;
}

int count_of(const std::string& text, const std::string& piece) {
  int count = 0;
  // The search goes on one character after each hit, so overlapping pieces count separately.
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

class SpinplotDriver : public SpinplotTest {
 protected:
  void SetUp() override {
    SpinplotTest::SetUp();
    graph_enabled = true;
    // This global outlives the fixture, which is why TearDown() sets it back to 8.
    quick_test_file_mb = 1;
    run_variables.files = 1;
    run_variables.file_mb = 1;
    // Index 6 is the 64 KB block. With one block size, a file of 1 MB is 16 blocks of 65536 bytes,
    // the numbers that the fault messages below contain.
    run_variables.min_block_index = run_variables.max_block_index = 6;
  }
  void TearDown() override {
    quick_test_file_mb = 8;
    SpinplotTest::TearDown();
  }
  // Steps until the run is over (or `until` says stop before a step); the states seen.
  std::vector<int> step(std::function<bool()> until = nullptr) {
    std::vector<int> states;
    // The limit of 500 steps turns a run that never gets idle into failed checks instead of an
    // endless loop.
    for (int i = 0; i < 500 && run_state != state_idle; ++i) {
      // The condition is asked before the step, so on return the state variables describe work
      // that is about to be done. A test can inject a fault there and the next step meets it.
      if (until && until()) break;
      // Steps that stay in one state are recorded once, so the list shows the order of states and
      // not their length.
      if (states.empty() || states.back() != run_state) states.push_back(run_state);
      run_idle_step();
    }
    return states;
  }
  std::string log() { return read_text("Spinplot.txt"); }
};

TEST_F(SpinplotDriver, QuickTestRunsEveryStateAndRestoresTheValues) {
  // These values differ from those of the Quick Test, 2 files of 1 MB at index 6, so a value that
  // is not restored afterwards shows.
  run_variables.files = 5;
  run_variables.file_mb = 8;
  run_variables.min_block_index = 0;
  run_variables.max_block_index = 10;
  main_window_proc(main_window, WindowEvent{window_command, 2003});  // the Quick Test button
  EXPECT_EQ(run_state, state_start);
  int writes = 0, reads = 0, dma_steps = 0, random_steps = 0;
  for (int i = 0; i < 100 && run_state != state_idle; ++i) {
    // The counters look at the state before its step is done. Two files at one block size make two
    // write steps and two read steps.
    if (run_state == state_files) (write_phase ? writes : reads)++;
    if (run_state == state_dma) ++dma_steps;
    if (run_state == state_random) ++random_steps;
    // While the files are handled, run_variables must hold the Quick Test's own values; the user's
    // come back by the end of the run.
    if (run_state == state_files) {
      EXPECT_EQ(run_variables.files, 2);
      EXPECT_EQ(run_variables.min_block_index, 6);
    }
    run_idle_step();
  }
  EXPECT_EQ(writes, 2);
  EXPECT_EQ(reads, 2);
  // One step for each of the eleven block sizes, although the run's range holds a single one.
  EXPECT_EQ(dma_steps, 11);
  EXPECT_EQ(random_steps, 1);  // a 1 MB file has one region
  EXPECT_EQ(run_outcome, outcome_logged);
  EXPECT_EQ(run_variables.files, 5);
  EXPECT_EQ(run_variables.file_mb, 8u);
  EXPECT_EQ(run_variables.min_block_index, 0);
  EXPECT_EQ(run_variables.max_block_index, 10);
  EXPECT_FALSE(quick_test);
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
  EXPECT_EQ(data_buffer, nullptr);
  const std::string text = log();
  EXPECT_NE(text.find("  Files 2 Size 1 MB Block Sizes 1 Minimum RAM Data\n"), std::string::npos);
  EXPECT_NE(text.find("\n   64 "), std::string::npos);
  EXPECT_NE(text.find(" DMA  Reread block"), std::string::npos);
  EXPECT_NE(text.find(" Random Read 1KB"), std::string::npos);
  EXPECT_EQ(ui_test_box_count(), 0);
}

struct Fault {
  const char* name;
  int files;
  std::function<void()> inject;  // at the start of the run
  // Its result says whether the fault could be set up; false stops the test, as when the file to
  // be removed is not there.
  std::function<bool()> at_read; // before the first read step, when given
  const char* caption;
  const char* text;
};

TEST_F(SpinplotDriver, EachDiskFaultGivesOneMessageAndLeavesNothingBehind) {
  // In the first case 2 << 20 bytes let two files of 1 MB through, so the third, Test002.tst,
  // fails at its first block and the message counts 0 blocks written.
  const Fault faults[] = {
      {"full disk on the third file", 5, [] { files_test_fail_after_bytes(2 << 20, ENOSPC); },
       nullptr, "Write Files",
       " File not written properly Test002.tst 0 X 65536 bytes written, code 0"},
      {"EIO on a read", 1, nullptr, [] { files_test_fail(op_read, EIO); return true; },
       "Read Files",
       " File Test000.tst not read properly\n 0 bytes read\n 65536 bytes expected\n 16 serial "
       "blocks\n 0 sumcheck"},
      {"short read", 1, nullptr, [] { files_test_short_read(1000); return true; }, "Read Files",
       " File Test000.tst not read properly\n 1000 bytes read\n 65536 bytes expected\n 16 "
       "serial blocks\n 0 sumcheck"},
      {"file removed before its read", 2, nullptr,
       [] { return std::filesystem::remove("Test000.tst"); }, "Read Files",
       " Cannot open read file 2 Test000.tst"},
      {"folder without write permission", 1, [] { files_test_fail(op_open, EACCES, 100); },
       nullptr, "Write Files", " Cannot open write file Test000.tst"},
  };
  for (const Fault& fault : faults) {
    // The cases share one SetUp(), so the program state and the small run's values have to be set
    // again for each.
    reset_program_state();
    graph_enabled = true;
    run_variables.files = fault.files;
    run_variables.file_mb = 1;
    run_variables.min_block_index = run_variables.max_block_index = 6;
    request_run(false);
    // The start is stepped before the fault is injected, so the fault meets the work on the files
    // and not the preparation.
    run_idle_step();  // the start
    if (fault.inject) fault.inject();
    if (fault.at_read) {
      // Stops with the files written and the first read still to come, so that a fault injected
      // now cannot disturb the writing.
      step([] { return !write_phase; });
      ASSERT_TRUE(fault.at_read()) << fault.name;
    }
    step();
    // The injected fault ends before the checks, since a failed ASSERT would leave the loop with
    // the fault still set.
    files_test_reset();
    ASSERT_EQ(ui_test_box_count(), 1) << fault.name;
    EXPECT_STREQ(ui_test_box(0)->caption, fault.caption) << fault.name;
    EXPECT_STREQ(ui_test_box(0)->text, fault.text) << fault.name;
    EXPECT_EQ(test_files_left(), std::vector<std::string>{}) << fault.name;
    // Outside a batch run the fault goes to the message box alone. As the cases share a folder, a
    // log written by an earlier one would be noticed here too.
    EXPECT_FALSE(std::filesystem::exists("Spinplot.txt")) << fault.name;
    EXPECT_EQ(run_outcome, outcome_failed) << fault.name;
    EXPECT_EQ(data_buffer, nullptr) << fault.name;
  }
}

TEST_F(SpinplotDriver, InABatchRunAFaultIsAnErrorEntryAndAnErrorStatus) {
  auto_mode = 1;
  run_variables.files = 5;
  request_run(false);
  // Stops just before the third file is written, so two files exist that the failing run has to
  // delete.
  step([] { return write_phase && file_index == 2; });
  files_test_fail(op_write, ENOSPC);
  step();
  EXPECT_EQ(ui_test_box_count(), 0);
  EXPECT_EQ(exit_status, exit_program_error);
  const std::string text = log();
  // The entry carries the same sentence as the message box of an interactive run, after the word
  // ERROR and the phase.
  EXPECT_NE(text.find("\n\n ERROR Write  File not written properly Test002.tst 0 X 65536 bytes "
                      "written, code 0\n\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("     Disk Test"), std::string::npos);
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
}

TEST_F(SpinplotDriver, AStopInABatchRunLogsTheEscTextAndIsNoError) {
  auto_mode = 1;
  request_run(false);
  run_idle_step();
  // The key is pressed after the start step, so the stop is met at the first file, whose name the
  // entry gives.
  keyboard_test_press_escape();
  step();
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(run_outcome, outcome_stopped);
  EXPECT_NE(log().find(" ERROR Write  File Test000.tst - Esc Pressed \n"), std::string::npos) << log();
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
}

TEST_F(SpinplotDriver, ARunAskedForInMidRunGivesTheFirstOneUpCleanly) {
  run_variables.files = 2;
  request_run(false);
  // Index 1 means that the first file is finished and the second not yet begun.
  step([] { return file_index == 1; });  // the first file is on disk
  ASSERT_EQ(test_files_left(), std::vector<std::string>{"Test000.tst"});
  request_run(false);
  run_idle_step();  // the new start
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
  // The size is that of one 1 MB file, which the new run has allocated for itself.
  EXPECT_EQ(data_buffer_bytes, 1u << 20);  // one buffer, the new run's
  EXPECT_EQ(run_state, state_files);
  step();
  EXPECT_EQ(run_outcome, outcome_logged);
  // The run that was given up leaves no result entry, so the log holds the second run's alone.
  EXPECT_EQ(count_of(log(), "     Disk Test"), 1);
}

TEST_F(SpinplotDriver, ExitOrAClosedWindowInMidRunDeletesTheFilesWrittenSoFar) {
  run_variables.files = 3;
  request_run(false);
  // Index 2 of three files: two are on disk and the third is still to be written.
  step([] { return file_index == 2; });
  ASSERT_EQ(test_files_left().size(), 2u);
  main_window_proc(main_window, WindowEvent{window_command, 9});  // Exit
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
  EXPECT_EQ(data_buffer, nullptr);

  reset_program_state();
  run_variables.files = 2;
  run_variables.file_mb = 1;
  run_variables.min_block_index = run_variables.max_block_index = 6;
  // Closing destroys the window, so a second one takes its place for this part and the first is
  // put back for whatever runs after it.
  Window* const kept = main_window;
  const WindowSpec spec = {" closing ", 0, 0, 640, 480, nullptr, 0, false, main_window_proc};
  main_window = ui_create_window(spec);
  request_run(false);
  step([] { return file_index == 1; });
  ASSERT_EQ(test_files_left(), std::vector<std::string>{"Test000.tst"});
  ui_destroy_window(main_window);  // what its close button ends in
  // Restored before the checks, because main_window would otherwise go on pointing to a destroyed
  // window.
  main_window = kept;
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
}

TEST_F(SpinplotDriver, ARunAskedForDuringAQuickTestRunsWithTheUsersValues) {
  run_variables.files = 3;
  request_run(true);
  step([] { return file_index == 1; });
  // This shows that the Quick Test's values are in force when the second request comes; the user's
  // 3 must return with the new start.
  EXPECT_EQ(run_variables.files, 2);
  request_run(false);
  run_idle_step();
  EXPECT_EQ(run_variables.files, 3);
  EXPECT_FALSE(quick_test);
  // The run is left in the middle of its work, so the test gives it up and sets the idle state
  // itself.
  abandon_run();
  run_state = state_idle;
}

TEST_F(SpinplotDriver, TheMemoryOptionFrom4096MbIsTurnedOffBeforeTheRun) {
  run_variables.memory_option = true;
  // 4096 MB are 2 to the power of 32 bytes, a size that would wrap to 0 in 32 bits. The test does
  // the start step alone, as a whole run would write a file of that size.
  run_variables.file_mb = 4096;
  request_run(false);
  run_idle_step();
  EXPECT_FALSE(run_variables.memory_option);
  EXPECT_EQ(data_buffer_bytes, 1u << 20);  // never a buffer smaller than the file
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "PROGRAM RESTRICTION > 4096 MB\nFile size as data size turned off");
  abandon_run();
  run_state = state_idle;
}

TEST_F(SpinplotDriver, WithTheFileCacheTheRunEndsWithoutDmaOrRandomResults) {
  run_variables.use_file_cache = true;
  request_run(false);
  const std::vector<int> states = step();
  // The DMA and random states are still passed through with the file cache in use; they just give
  // no results.
  EXPECT_EQ(states, (std::vector<int>{state_start, state_files, state_dma, state_random, state_finish}));
  EXPECT_FALSE(results.has_dma_results);
  EXPECT_FALSE(results.has_random_results);
  const std::string text = log();
  EXPECT_NE(text.find("Block Sizes 1 Use File Cache Minimum RAM Data"), std::string::npos);
  EXPECT_EQ(text.find(" DMA  Reread"), std::string::npos);
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
}

TEST_F(SpinplotDriver, TheCalibrationEntryInABatchRunHoldsEveryLineAndLeavesNoFile) {
  auto_mode = 1;
  run_variables.files = 3;  // as "F 3" gives it: the slow-disk text says so
  run_variables.file_mb = 8;
  run_variables.min_block_index = 0;
  run_variables.max_block_index = 10;
  // shorten_calibration() changes these globals. They are copied first and put back straight after
  // the calibration, before a failed check could end the test.
  const CalibrationPass kept[3] = {calibration_passes[0], calibration_passes[1], calibration_passes[2]};
  const uint32_t kept_mb = calibration_file_mb;
  shorten_calibration();
  // The fields are the command text, whether it had an error, and whether it gave the files and
  // the file size, in the order spinplot_main() fills them.
  calibrate_disk({"A F 3 ", false, true, false});
  for (int p = 0; p < 3; ++p) calibration_passes[p] = kept[p];
  calibration_file_mb = kept_mb;
  const std::vector<std::string> lines = split_lines(log());
  // Must stop the test when lines are missing, since fixed positions up to 15 are read below.
  ASSERT_GE(lines.size(), 20u) << log();
  EXPECT_EQ(lines[2], " ###########################################################");
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(" Calibrate Test Spinplot 64 Bit  1\\.3B [A-Z].{23}")))
      << lines[3];
  EXPECT_EQ(lines[4], " ");
  EXPECT_EQ(lines[5], " Estimated MB/sec Write Tests 1, 2, 4 KB Blocks");
  EXPECT_TRUE(std::regex_match(lines[6], std::regex("( +[0-9]+\\.[0-9]{3} ){3}"))) << lines[6];
  // Seven lines, compared as positions 7 to 13. Block size and file size stay at 1 KB and 8 MB;
  // the 3 files against the default 5 are the one difference reported.
  const std::vector<std::string> rest = {
      "",
      " Disk appears to be slow. Default Parameters",
      " changed - Min block size 1 KB to 1 KB,",
      " files 5 to 3, file size 8 MB to 8 MB.",
      " Click Variables button for different settings",
      "",
      " Write and Read two 1 MB files, 64 KB Block Size"};
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.begin() + 14), rest);
  EXPECT_TRUE(std::regex_match(lines[14], std::regex(" Data Transfer Rate +[0-9.]+ and +[0-9.]+ MB/sec")))
      << lines[14];
  EXPECT_TRUE(std::regex_match(lines[15], std::regex(" Percent CPU Utilisation +[0-9.]+ and +[0-9.]+")))
      << lines[15];
  // A test this short may read the CPU as busy (the system's idle time moves in 10 ms steps),
  // and its warning then follows.
  EXPECT_EQ(lines[16], "");
  // The last lines are counted from the end, because the optional CPU warning shifts their
  // positions from the start.
  EXPECT_EQ(lines[lines.size() - 3], "");
  EXPECT_EQ(lines[lines.size() - 2], " Command A F 3 ");
  EXPECT_EQ(lines.back(), "");
  EXPECT_EQ(test_files_left(), std::vector<std::string>{});
  // The calibration measures with two 1 MB files at 64 KB, yet the run's own files and range must
  // come out as they went in.
  EXPECT_EQ(run_variables.files, 3);
  EXPECT_EQ(run_variables.min_block_index, 0);
  EXPECT_EQ(run_variables.max_block_index, 10);
  EXPECT_EQ(results.write_mbs[6][0], 0);  // the calibration's own figures are cleared
  EXPECT_EQ(ui_test_box_count(), 0);
}

// A drive of 0.05 MB/s at every block size: the rule would give 2 files of 1 MB from 8 KB up.
TEST_F(SpinplotDriver, ABatchRunOnASlowDiskKeepsTheFilesAndSizeItsCommandLineGave) {
  const struct {
    const char* command;
    int files;
    uint32_t file_mb;
  } cases[] = {{"F 2, M 8", 2, 8}, {"F 3", 3, 1}, {"M 8", 2, 8}, {"A", 2, 1}};
  const CalibrationPass kept[3] = {calibration_passes[0], calibration_passes[1], calibration_passes[2]};
  const uint32_t kept_mb = calibration_file_mb;
  for (const auto& c : cases) {
    reset_program_state();
    // The log check at the end of the loop would otherwise be met by an entry from an earlier
    // case.
    std::filesystem::remove("Spinplot.txt");
    shorten_calibration();
    // 20 seconds per MB are 0.05 MB/s. The rule answers with 2 files of 1 MB, and a value given on
    // the command line wins: "F 3" gives 3 files of 1 MB, "M 8" gives 2 files of 8 MB.
    calibration_test_seconds_per_mb = 20;
    // Read after the reset, which would otherwise wipe out the values taken from the command.
    read_command_line(c.command);
    ASSERT_TRUE(auto_mode) << c.command;
    calibrate_disk({command_text, command_error, command_files_given, command_file_mb_given});
    calibration_test_seconds_per_mb = 0;
    for (int p = 0; p < 3; ++p) calibration_passes[p] = kept[p];
    calibration_file_mb = kept_mb;
    EXPECT_EQ(run_variables.files, c.files) << c.command;
    EXPECT_EQ(run_variables.file_mb, c.file_mb) << c.command;
    // Three slow passes, at 1, 2 and 4 KB, move the start of the range to index 3, which is 8 KB.
    EXPECT_EQ(run_variables.min_block_index, 3) << c.command;  // no word of the command gave it
    // The text still says what the rule would have set.
    EXPECT_NE(log().find(" Disk appears to be slow. Default Parameters\n changed - Min block size 1 KB "
                         "to 8 KB,\n files 5 to 2, file size 8 MB to 1 MB.\n"),
              std::string::npos)
        << log();
  }
}

TEST(SpinplotCalibration, SlowDrivesGetFewerAndSmallerFiles) {
  struct Case {
    double seconds_per_mb;
    int files;
    uint32_t file_mb;
  };
  // Seconds to write the resulting files show the pattern: 5 x 8 x 1.25 is 50 and is kept, while
  // 2.5 would take 100 and is cut to 2 x 8 x 2.5, or 40. At 10 and 20 the result is again 40, and
  // one file of 1 MB is the least, even at 200.
  const Case cases[] = {
      {0.5, 5, 8}, {1.25, 5, 8}, {2.5, 2, 8}, {10, 2, 2}, {20, 2, 1}, {30, 1, 1}, {200, 1, 1},
  };
  for (const Case& c : cases) {
    // The rule reads and changes both values through its pointers, so each case starts again from
    // the defaults.
    int files = 5;
    uint32_t file_mb = 8;
    apply_speed_rule(c.seconds_per_mb, &files, &file_mb);
    EXPECT_EQ(files, c.files) << c.seconds_per_mb;
    EXPECT_EQ(file_mb, c.file_mb) << c.seconds_per_mb;
  }
}

TEST(SpinplotCalibration, EachPassSlowerThanATenthOfAMbPerSecondDropsABlockSize) {
  // The values are seconds per MB, so a tenth of a MB per second is 10, and larger numbers are
  // slower.
  const double slow_at_1kb[3] = {20, 5, 1};
  const double slow_at_all[3] = {20, 15, 11};
  // The last value lies exactly on the limit and does not count as slow.
  const double fast[3] = {0.01, 0.01, 10};
  EXPECT_EQ(slow_pass_count(slow_at_1kb), 1);  // the range starts at 2 KB
  EXPECT_EQ(slow_pass_count(slow_at_all), 3);  // at 8 KB
  EXPECT_EQ(slow_pass_count(fast), 0);
}

}  // namespace
