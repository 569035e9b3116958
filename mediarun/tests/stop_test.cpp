// Runs that do not end well, in the program's own process: a stop request and a fault from the
// files seam at each phase, planted links, a free space or a log that fails, and the end of the
// program mid-run. Each must leave no test file of the run's and nothing logged.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <regex>
#include <string>

#include "common/log.h"
#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/large_file.h"
#include "mediarun/resources.h"
#include "mediarun/selection.h"
#include "mediarun/sequence.h"
#include "mediarun/speed_log.h"
#include "mediarun/tests/test_support.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

namespace {

using MediarunStop = MediarunTest;

// A stop request at each phase: the files written so far go, nothing else, nothing logged.
struct StopCase {
  const char* phase;
  int state;       // the state whose step sees the press
  int small_runs;  // steps of that state taken before the press
};
const StopCase stop_cases[] = {
    {"large write", state_write, 1},
    {"small writes", state_small_write, 1},
    {"large read", state_read, 0},
    {"small reads", state_small_read, 1},
};

TEST_F(MediarunStop, EscAtEachPhaseDeletesTheWrittenFilesAndLogsNothing) {
  for (const StopCase& c : stop_cases) {
    SCOPED_TRACE(c.phase);
    small_files_configured = 40;
    select_test_folder(2);
    // Not the run's: the name a small file after the stop would have had.
    write_file(folder + "/ZTest40.zzz", "kept");
    start_write_read();
    ASSERT_TRUE(run_until(c.state));
    for (int i = 0; i < c.small_runs; ++i) run_step();
    ASSERT_EQ(run_state, c.state);
    keyboard_test_press_escape();
    run_step();
    run_to_end();
    EXPECT_EQ(run_failed, 1);
    EXPECT_EQ(run_stopped, 1);
    EXPECT_STREQ(status_text, "Escape Pressed");
    EXPECT_EQ(results_ready, 0);
    EXPECT_EQ(folder_names(folder), std::vector<std::string>{"ZTest40.zzz"});
    EXPECT_EQ(read_text(folder + "/ZTest40.zzz"), "kept");
    EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
    EXPECT_EQ(ui_test_box_count(), 0) << boxes();
    unlink((folder + "/ZTest40.zzz").c_str());
  }
}

TEST_F(MediarunStop, EscDuringTheLastWriteBlockStillDeletesTheFile) {
  select_test_folder(2);
  start_write_read();
  run_step();  // block 1 of 2
  keyboard_test_press_escape();
  run_step();
  EXPECT_EQ(run.large_write_secs, 0.0) << "the stopped write is not finished";
  run_to_end();
  EXPECT_TRUE(folder_names(folder).empty());
}

// Faults from the files seam: each is an error with its message, and every test file goes.
struct FaultCase {
  const char* name;
  void (*inject)();
  int state;  // injected before this state's first step
  const char* status;
};
const FaultCase fault_cases[] = {
    {"full disk in the large file", [] { files_test_fail_after_bytes(512 * 1024, ENOSPC); },
     state_write, "Error writing file"},
    {"full disk in a small file", [] { files_test_fail_after_bytes(5 * 2048, ENOSPC); },
     state_small_write, "Error writing file"},
    {"flush of the large file", [] { files_test_fail(op_flush, EIO); }, state_write,
     "Error writing file"},
    {"EIO reading the large file", [] { files_test_fail(op_read, EIO); }, state_read,
     "Error reading file"},
    {"short read of the large file", [] { files_test_short_read(4096); }, state_read,
     "Error reading file"},
    {"EIO reading a small file", [] { files_test_fail(op_read, EIO); }, state_small_read,
     "Error reading file"},
    {"short read of a small file", [] { files_test_short_read(1024); }, state_small_read,
     "Error reading file"},
    {"large file gone before reading", [] { files_test_fail(op_open, ENOENT); },
     state_open_read, "Failed to open file"},
};

TEST_F(MediarunStop, AFaultStopsTheRunWithItsMessageAndDeletesEveryTestFile) {
  for (const FaultCase& c : fault_cases) {
    SCOPED_TRACE(c.name);
    select_test_folder(1);
    start_write_read();
    ASSERT_TRUE(run_until(c.state));
    ui_test_clear_boxes();
    c.inject();
    run_to_end();
    files_test_reset();
    EXPECT_EQ(run_failed, 1);
    EXPECT_EQ(run_stopped, 0);
    EXPECT_STREQ(status_text, c.status);
    EXPECT_TRUE(box_shown("ERROR", c.status)) << boxes();
    EXPECT_TRUE(folder_names(folder).empty());
    EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
    ui_test_clear_boxes();
  }
}

TEST_F(MediarunStop, ALinkPlantedAsTheLargeFileIsRefusedAndItsTargetUntouched) {
  select_test_folder(1);
  std::string target = start + "/precious.txt";
  write_file(target, "do not overwrite");
  ASSERT_EQ(symlink(target.c_str(), (folder + "/ZTestRW.zzz").c_str()), 0);
  start_write_read();
  EXPECT_EQ(run_state, state_refresh);
  EXPECT_STREQ(status_text, "Failed to open file");
  EXPECT_TRUE(box_shown("ERROR", "Failed to open file")) << boxes();
  EXPECT_EQ(read_text(target), "do not overwrite");
  struct stat info;
  EXPECT_EQ(lstat((folder + "/ZTestRW.zzz").c_str(), &info), 0) << "not the run's to delete";
  EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
}

TEST_F(MediarunStop, ALinkPlantedAsASmallFileIsRefusedAndLeftAlone) {
  select_test_folder(1);
  std::string target = start + "/precious.txt";
  write_file(target, "do not overwrite");
  ASSERT_EQ(symlink(target.c_str(), (folder + "/ZTest0.zzz").c_str()), 0);
  start_write_read();
  run_to_end();
  EXPECT_EQ(run.files_written, 0);
  EXPECT_TRUE(box_shown("Only 0 files written", "NOTE: could not write 20 2 KB files"));
  EXPECT_EQ(read_text(target), "do not overwrite");
  EXPECT_EQ(folder_names(folder), std::vector<std::string>{"ZTest0.zzz"});
  EXPECT_NE(log_text().find("NOTE: could not write 20 files"), std::string::npos);
}

TEST_F(MediarunStop, AFailedFreeSpaceQueryStopsTheRunBeforeAnyFile) {
  select_test_folder(1);
  fake_free_mb = -1;
  start_write_read();
  EXPECT_EQ(run_state, state_refresh);
  EXPECT_STREQ(status_text, "Cannot read free space");
  EXPECT_TRUE(box_shown("ERROR", "Cannot read free space")) << boxes();
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunStop, ALogThatCannotBeWrittenIsNoSavedResult) {
  select_test_folder(1);
  ASSERT_EQ(symlink("/dev/full", (start + "/SpeedLog.txt").c_str()), 0);
  start_write_read();
  run_to_end();
  EXPECT_EQ(run_failed, 1);
  EXPECT_EQ(results_ready, 0);
  EXPECT_STREQ(status_text, "Cannot Write Log File");
  EXPECT_TRUE(log_write_failed());
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunStop, ALogThatCannotBeOpenedIsSaidSo) {
  select_test_folder(1);
  ASSERT_EQ(mkdir((start + "/SpeedLog.txt").c_str(), 0755), 0);
  start_write_read();
  run_to_end();
  EXPECT_STREQ(status_text, "Cannot Open Log File");
  EXPECT_TRUE(box_shown("ERROR", "Cannot Open Log File")) << boxes();
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunStop, EndingTheProgramMidRunDeletesWhatTheRunWrote) {
  select_test_folder(2);
  start_write_read();
  ASSERT_TRUE(run_until(state_small_write));
  run_step();
  ASSERT_EQ(run.files_written, 10);
  abandon_run();  // what the program does after its loop when Exit came mid-run
  EXPECT_TRUE(folder_names(folder).empty());
  EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
}

}  // namespace
