// Whole runs in the program's own process, one state at a time: what is logged and what the
// test files hold, the small-file rules on a test clock, and read-only runs.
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
#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

namespace {

using MediarunRun = MediarunTest;

// Takes real runs through their states in this process, on files in a test folder, and checks the
// run record, the files on disk and the log. A run is started, then moved on by run_step() for one
// step, run_until() up to a named state, or run_to_end(). A write-and-read run writes the large
// file, writes the small ones in batches of ten, opens the large file again, reads it, then reads
// and deletes the small ones. Where timing matters, the test sets the clock between steps; where
// errors matter, it makes a file operation fail.
TEST_F(MediarunRun, AWriteAndReadRunLogsItsEntryAndLeavesNoTestFile) {
  select_test_folder(1);
  timer_test_set_counter(0, 1000);  // every phase takes no time: the figures are all 0
  start_write_read();
  ASSERT_EQ(run_state, state_write) << status_text;
  run_to_end();
  EXPECT_EQ(run_failed, 0) << status_text;
  EXPECT_EQ(results_ready, 1);
  EXPECT_EQ(run.files_written, 20);
  EXPECT_EQ(run.files_read, 20);
  EXPECT_EQ(run.files_deleted, 20);
  EXPECT_TRUE(folder_names(folder).empty());
  std::vector<std::string> lines = split_lines(log_text());
  // Has to be an assertion that stops the test, since the code below indexes lines up to 29 and
  // would run off a shorter log.
  ASSERT_EQ(lines.size(), 31u) << log_text();
  // Matches stamps such as "Mon Jan  1 10:00:00 2024", where a day below ten is padded with a
  // space.
  const std::string stamp = "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}";
  EXPECT_TRUE(std::regex_match(lines[4], std::regex("                 Start at " + stamp)));
  EXPECT_TRUE(std::regex_match(lines[17], std::regex("                 End at " + stamp)));
  // Lines that differ from run to run are checked by pattern and then blanked, so the rest can be
  // compared as a whole, blank lines and order included.
  lines[4] = lines[17] = "";
  char notice[160];
  make_notice(run, notice, sizeof notice);
  for (int i = 21; i < 30; ++i) lines[i] = "";  // the system details
  const std::vector<std::string> expected = {
      "",
      " **********************************************************************",
      "   Disk, CD, DVD File Writing and Reading Test 64 Bit Version 1.0",
      std::string(17, ' ') + notice,  // depends on the file system; its texts are tested apart
      "",
      "",
      "  Write " + folder + "/ZTestRW.zzz, 1 MB,     0.00 seconds,     0.00 MB/sec.",
      "  Read  " + folder + "/ZTestRW.zzz, 1 MB,     0.00 seconds,     0.00 MB/sec.",
      "",
      "  Writing and Reading 20 2 KB files in " + folder + "/",
      "  Writing     0.00 seconds, Speed    0.000 MB/sec.",
      "  Reading     0.00 seconds, Speed    0.000 MB/sec.",
      "  Delete      0.00 seconds, for 20 files + 1",
      "",
      "  Note: the run time is as seen by the program and such as CDRW",
      "  might not finish I/O activity until later.",
      "",
      "",
      "",
      "  MB in this case is 1048576 bytes. Run time includes opening file.",
      "",
      "", "", "", "", "", "", "", "", "",
      "  Path " + folder + " Size 200000 MB, Free 100000 MB ",
  };
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(ui_test_box_count(), 0) << boxes();
}

// The status texts of a run are wiped when it ends, so none is left around the smaller panel
// that shows the outcome; only the wipe's frame line stays at the edge.
TEST_F(MediarunRun, TheRunsTextsGoWhenItEnds) {
  select_test_folder(1);
  timer_test_set_counter(0, 1000);
  start_write_read();
  ASSERT_EQ(run_state, state_write) << status_text;
  run_to_end();
  Canvas* client = ui_client_canvas(main_window);
  const int width = canvas_width(client), height = canvas_height(client);
  // Counts pixels of whatever colour that are not pure white. The loops leave out the outermost
  // rows and columns, where the wipe's frame line stays.
  int dark = 0;
  for (int y = 1; y < height - 1; ++y)
    for (int x = 1; x < width - 1; ++x) dark += canvas_get_pixel(client, x, y) != make_colour(255, 255, 255);
  EXPECT_EQ(dark, 0);
}

TEST_F(MediarunRun, TheSmallFilesHoldTheStartOfTheBufferPattern) {
  select_test_folder(2);
  start_write_read();
  // Stops at the one point where the files can be inspected: the small ones are written and not
  // yet deleted.
  ASSERT_TRUE(run_until(state_open_read));
  // Files are numbered from 0, so this is the last of the 20. A 2 MB run has 4 KB small files.
  std::string small = read_text(folder + "/ZTest19.zzz");
  ASSERT_EQ(small.size(), 4096u);
  // The pattern is a row of 32-bit words holding their own index, so 4096 bytes are the words 0 to
  // 1023.
  for (uint32_t i = 0; i < 1024; ++i) {
    uint32_t word;
    memcpy(&word, small.data() + 4 * i, 4);
    ASSERT_EQ(word, i);
  }
  struct stat info;
  ASSERT_EQ(stat((folder + "/ZTestRW.zzz").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 2 * 1048576);
  run_to_end();
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunRun, TheLargestSmallFilesHoldTwoMegabytesOfThePattern) {
  // The small files of a 1024 MB run, after a large file of one block to keep the test short.
  select_test_folder(1);
  // Pairs a 1 MB large file with 2048 KB small files, which no entry of the size list gives. The
  // start is therefore done by hand: begin the run, prepare the file, then set the state. The file
  // count is set after reset_run() so that the reset cannot replace it.
  reset_run(0, folder.c_str(), "ZTestRW.zzz", 1, 2048);
  small_files_configured = run.small_files_target = 10;
  shell_begin_run();
  ASSERT_TRUE(prepare_write()) << status_text;
  large_file_exists = 1;
  run_state = state_write;
  ASSERT_TRUE(run_until(state_open_read)) << status_text;
  std::string small = read_text(folder + "/ZTest9.zzz");
  ASSERT_EQ(small.size(), 2u * 1048576);
  // Checks 128 words spread over the 2 MB. A step of 4099 is no multiple of a block's word count,
  // so a shorter pattern that repeats would show: if the second megabyte repeated the first, word
  // 262336 would hold 192.
  for (uint32_t i = 0; i < 524288; i += 4099) {
    uint32_t word;
    memcpy(&word, small.data() + 4 * size_t(i), 4);
    ASSERT_EQ(word, i);
  }
  run_to_end();
  EXPECT_EQ(run_failed, 0) << status_text;
  EXPECT_EQ(run.files_read, 10);
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunRun, ASmallFileThatCannotBeCreatedEndsThePhaseAndTheRunGoesOn) {
  select_test_folder(1);
  start_write_read();
  ASSERT_TRUE(run_until(state_small_write));
  run_step();  // ten files
  // Armed after the first batch, so the eleventh file is the one that fails. The run opens files
  // again later for reading and must still succeed, so the failure has to be confined to the
  // writing.
  files_test_fail(op_open, EACCES);
  run_to_end();
  EXPECT_EQ(run_failed, 0) << status_text;
  EXPECT_EQ(run.files_written, 10);
  EXPECT_TRUE(box_shown("Only 10 files written", "NOTE: could not write 20 2 KB files"))
      << boxes();
  std::string log = log_text();
  // The heading gives the 10 files really written and the note gives the 20 intended. The target
  // is not lowered here, unlike when time or space runs out.
  EXPECT_NE(log.find("\n  Writing and Reading 10 2 KB files in " + folder +
                     "/\n\n  NOTE: could not write 20 files\n\n  Writing "),
            std::string::npos)
      << log;
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunRun, SmallWritesStillGoingAfter120SecondsStopAtTheEndOfTheBatch) {
  small_files_configured = 520;
  select_test_folder(1);
  timer_test_set_counter(0, 1000);
  start_write_read();
  ASSERT_TRUE(run_until(state_small_write));
  // The clock runs at 1000 ticks a second and stood at 0 when the large file was closed, so the
  // limit is passed by a single tick.
  timer_test_set_counter(120001, 1000);  // 120.001 s since the large file was closed
  run_step();
  // The limit is looked at after a batch and not between files, so ten files are written although
  // time was up before the first. The target then drops to 10, and the later phases work with that
  // number.
  EXPECT_EQ(run.files_written, 10);
  EXPECT_EQ(run.small_files_target, 10);
  EXPECT_EQ(run_state, state_open_read);
  run_to_end();
  EXPECT_EQ(run_failed, 0) << status_text;
  std::string log = log_text();
  EXPECT_NE(log.find("\n  Writing and Reading 10 2 KB files in " + folder +
                     "/\n\n  NOTE: Excessive time, files reduced from 520 to 10\n\n"),
            std::string::npos)
      << log;
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunRun, SmallFilesTwentyTimesSlowerAreLoggedAndShown) {
  select_test_folder(1);
  timer_test_set_counter(0, 1000);
  start_write_read();
  // The clock is moved before the step that stops the timer. The large file was started at tick 0
  // and ends at tick 1, so 1 MB in 1 ms gives 1000 MB/s.
  timer_test_set_counter(1, 1000);  // the 1 MB block in 1 ms
  run_step();
  ASSERT_EQ(run_state, state_small_write);
  timer_test_set_counter(1001, 1000);  // 20 small files in a second
  ASSERT_TRUE(run_until(state_open_read));
  run_step();  // the read clock starts at 1.001 s
  timer_test_set_counter(1002, 1000);
  run_step();
  ASSERT_EQ(run_state, state_read_done);
  run_step();  // the small-read clock starts at 1.002 s
  ASSERT_EQ(run_state, state_small_read);
  // From 1.002 s to 2.002 s is one second for 20 files of 2 KB, or 40 / 1024 = 0.039 MB/s, far
  // below a twentieth of the large file's 1000 MB/s.
  timer_test_set_counter(2002, 1000);
  run_to_end();
  ASSERT_EQ(run_failed, 0) << status_text;
  EXPECT_NEAR(run.large_write_mbps, 1000, 1e-6);
  EXPECT_NEAR(run.small_write_mbps, 20 * 2 / 1024.0, 1e-9);
  EXPECT_TRUE(box_shown("Speed on small files > 20 times slower than large file",
                        "Large file write  1000.00 MB/sec, read  1000.00 MB/sec\n"
                        "Small file write    0.039 MB/sec, read    0.039 MB/sec\n"
                        "Is anti-virus checking enabled? - Turn off"))
      << boxes();
  EXPECT_NE(log_text().find("\n  Speed on small files > 20 times slower than large file"
                            "\n  Is anti-virus checking enabled? - Turn off\n"),
            std::string::npos);
}

TEST_F(MediarunRun, AReadOnlyRunLogsOneResultLineAndTouchesNoSmallFile) {
  std::string file = folder + "/data.bin";
  make_sized_file(file, 2621440);  // 2.5 MB
  // Bears the name of a run's first small file. A read-only run must neither read, overwrite nor
  // delete it.
  write_file(folder + "/ZTest0.zzz", "an earlier run's");
  ASSERT_TRUE(select_read_file(file.c_str()));
  start_read_only();
  ASSERT_EQ(run_state, state_read);
  run_to_end();
  ASSERT_EQ(run_failed, 0) << status_text;
  // The 2.5 MB file is read as two whole 1 MB blocks and the last half megabyte is left out, which
  // is why the log says 2 MB.
  EXPECT_EQ(block_count, 2);
  std::vector<std::string> lines = split_lines(log_text());
  ASSERT_EQ(lines.size(), 22u) << log_text();
  EXPECT_EQ(lines[2], "        Disk, CD, DVD File Reading Test 64 Bit Version 1.0");
  EXPECT_EQ(lines[4].rfind("                 Start at ", 0), 0u);
  EXPECT_TRUE(std::regex_match(
      lines[6], std::regex("  File " + folder +
                           "/data.bin, 2 MB, +\\d+\\.\\d\\d seconds, +\\d+\\.\\d\\d MB/sec\\.")))
      << lines[6];
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8].rfind("                 End at ", 0), 0u);
  EXPECT_EQ(read_text(folder + "/ZTest0.zzz"), "an earlier run's");
  EXPECT_EQ(folder_names(folder), (std::vector<std::string>{"ZTest0.zzz", "data.bin"}));
}

TEST_F(MediarunRun, AFailedReadOnlyRunAfterAWriteAndReadRunTouchesNoSmallFile) {
  select_test_folder(1);
  start_write_read();
  run_to_end();
  std::string file = folder + "/data.bin";
  make_sized_file(file, 1048576);
  // Written after the first run has cleaned up, so its content is not that run's. If the failing
  // run below went by counts left over from the first one, its cleanup would delete this file.
  write_file(folder + "/ZTest0.zzz", "not the run's");
  ASSERT_TRUE(select_read_file(file.c_str()));
  files_test_fail(op_read, EIO);
  start_read_only();
  run_to_end();
  EXPECT_STREQ(status_text, "Error reading file");
  EXPECT_EQ(read_text(folder + "/ZTest0.zzz"), "not the run's");
  // The chosen file belongs to the user; a failed read must not remove it as a failed write's test
  // file would be.
  EXPECT_TRUE(exists(file));
}

TEST_F(MediarunRun, TheTransfersTellWhenTheyWentThroughThePageCache) {
  select_test_folder(1);  // 2 KB small files: less than a device block
  // Direct access is refused for large and small files alike, so the run has to fall back to
  // buffered transfers, carry on, and record both flags for the log.
  files_test_refuse_direct(true);
  start_write_read();
  run_to_end();
  EXPECT_EQ(run.large_buffered, 1);
  EXPECT_EQ(run.small_buffered, 1);
  EXPECT_NE(log_text().find("page cache not bypassed for the large and small files"),
            std::string::npos);
}

}  // namespace
