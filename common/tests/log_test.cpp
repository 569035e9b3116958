// Logs: every finished line on disk at once, every write checked, a failure said once and never
// followed by "Results appended".
#include "common/log.h"

#include "common/probe.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/testing/batch_run.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {


// Mode "w" empties whatever an earlier run left under this name, so a test starts from known
// content. The file is closed before the log opens it, so the text is already in place when the
// first append comes.
void write_file(const char* name, const char* text) {
  FILE* file = fopen(name, "w");
  fputs(text, file);
  fclose(file);
}

// The injected file failures, the log's failure flag, the message boxes and exit_status belong to
// the whole process, not to one log. They are therefore reset on both sides of a test: a failure
// left behind would make the next test's first write fail or its box count wrong.
struct Log : ::testing::Test {
  void SetUp() override {
    files_test_reset();
    log_test_reset();
    ui_test_clear_boxes();
    exit_status = 0;
    auto_mode = 0;
  }
  void TearDown() override {
    files_test_reset();
    log_test_reset();
    exit_status = 0;
  }
};

TEST_F(Log, AppendsAndEveryWriteIsOnDiskAtOnce) {
  const char* name = "log_test_append.txt";
  write_file(name, "earlier entry\n");
  LogFile* log = log_open(name);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log_printf(log, " line %d\n", 1));
  EXPECT_EQ(file_text(name), "earlier entry\n line 1\n");  // before the close
  // Each detail line gets its own text, d0 to d8, so the comparison below shows a line that is
  // missing, doubled or out of order.
  for (int i = 0; i < detail_line_count; ++i) snprintf(system_details[i], detail_line_size, "  d%d", i);
  EXPECT_TRUE(log_system_details(log));
  std::string long_block(10000, 'x');  // longer than the formatting buffer: still one write
  EXPECT_TRUE(log_printf(log, "%s\n", long_block.c_str()));
  EXPECT_TRUE(log_close(&log));
  EXPECT_EQ(log, nullptr);
  EXPECT_TRUE(log_close(&log));  // closing twice is harmless
  // The text from write_file must still come first, which shows that opening appends and does not
  // truncate.
  EXPECT_EQ(file_text(name), "earlier entry\n line 1\n  d0\n  d1\n  d2\n  d3\n  d4\n  d5\n  d6\n  d7\n  d8\n" +
                                 long_block + "\n");
  EXPECT_FALSE(log_write_failed());
  EXPECT_EQ(ui_test_box_count(), 0);
  remove(name);
}

TEST_F(Log, OpenFailsInAMissingFolder) { EXPECT_EQ(log_open("no/such/folder/log.txt"), nullptr); }

// A null log makes the calls return false, but that is not a failed write: log_write_failed stays
// false, so having no log does not fail the run.
TEST_F(Log, ANullLogIsIgnored) {
  EXPECT_FALSE(log_printf(nullptr, "x"));
  EXPECT_FALSE(log_system_details(nullptr));
  EXPECT_FALSE(log_write_failed());
}

// /dev/full takes the open and refuses every write with ENOSPC, as a full disk does.
TEST_F(Log, AFullDeviceIsSaidOnceAndFailsTheRun) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  LogFile* log = log_open("/dev/full");
  ASSERT_NE(log, nullptr);
  // The open succeeded, so this first write is where the full device shows up. The later write and
  // the close return false as well, but add no second box.
  EXPECT_FALSE(log_printf(log, "title line\n"));
  EXPECT_FALSE(log_printf(log, "second line\n"));
  EXPECT_FALSE(log_close(&log));
  EXPECT_TRUE(log_write_failed());
  EXPECT_EQ(exit_status, exit_program_error);
  ASSERT_EQ(ui_test_box_count(), 1);  // once, however many writes failed
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR");
  EXPECT_NE(strstr(ui_test_box(0)->text, "Cannot write results file"), nullptr);
  EXPECT_NE(strstr(ui_test_box(0)->text, "No space left on device"), nullptr);
}

TEST_F(Log, AFileSystemFillingUpKeepsEarlierEntriesAndStopsWriting) {
  const char* name = "log_test_enospc.txt";
  write_file(name, "earlier entry\n");
  LogFile* log = log_open(name);
  ASSERT_NE(log, nullptr);
  // The 100 bytes are counted from this call on, so the 14 bytes of the earlier entry do not use
  // any of them up.
  files_test_fail_after_bytes(100, ENOSPC);
  std::string line(60, 'a');
  EXPECT_TRUE(log_printf(log, "%s\n", line.c_str()));   // 61 bytes
  EXPECT_FALSE(log_printf(log, "%s\n", line.c_str()));  // 39 fit, then the disk is full
  EXPECT_FALSE(log_printf(log, "never written\n"));
  EXPECT_FALSE(log_close(&log));
  std::string text = file_text(name);
  // The part that fitted stays in the file: 61 bytes of the first line and 39 of the second make
  // 100, after the 14 that were there before.
  EXPECT_EQ(text.size(), strlen("earlier entry\n") + 100);
  // rfind with position 0 can match only at the start, so this checks that the text begins with
  // the earlier entry.
  EXPECT_EQ(text.rfind("earlier entry\n", 0), 0u);
  EXPECT_EQ(text.find("never"), std::string::npos);
  EXPECT_EQ(ui_test_box_count(), 1);
  remove(name);
}

TEST_F(Log, InBatchModeTheFailureGoesToStandardErrorAndNoResultsAreSaidAppended) {
  auto_mode = 1;
  const char* name = "log_test_batch.txt";
  LogFile* log = log_open(name);
  ASSERT_NE(log, nullptr);
  files_test_fail(op_write, EIO);
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  EXPECT_FALSE(log_printf(log, "line\n"));
  log_close(&log);
  // Called after the failed write, because this is the call that could still claim success on
  // standard output.
  shell_report_log(name);
  std::string err = testing::internal::GetCapturedStderr();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("ERROR: Cannot write results file log_test_batch.txt"), std::string::npos) << err;
  EXPECT_EQ(out.find("Results appended"), std::string::npos) << out;
  EXPECT_EQ(ui_test_box_count(), 0);
  EXPECT_EQ(exit_status, exit_program_error);
  remove(name);
}

TEST_F(Log, AFailureAfterTestErrorsKeepsTheTestErrorStatus) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  // Test errors were found before the log failed. The write failure must not replace that status,
  // or the caller would no longer learn of them.
  exit_status = exit_test_errors;
  LogFile* log = log_open("/dev/full");
  ASSERT_NE(log, nullptr);
  log_printf(log, "error lines\n");
  log_close(&log);
  EXPECT_EQ(exit_status, exit_test_errors);
}

TEST_F(Log, TheLogNameIsShownWithoutControlBytes) {
  const char* name = "log_test_\x1b[31mname.txt";
  LogFile* log = log_open(name);
  ASSERT_NE(log, nullptr);
  log_close(&log);
  testing::internal::CaptureStdout();
  shell_report_log(name);
  std::string out = testing::internal::GetCapturedStdout();
  // Only the escape byte becomes a question mark; the printable rest of the colour sequence, [31m,
  // is shown as it is.
  EXPECT_NE(out.find("log_test_?[31mname.txt\n"), std::string::npos) << out;
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(access(name, F_OK), 0);  // the file itself has the name as given
  remove(name);
}

// Copies of a program sharing one log: every line arrives whole.
TEST_F(Log, CopiesSharingALogInterleaveOnlyByWholeLines) {
  const char* name = "log_test_shared.txt";
  remove(name);
  const int copies = 4, lines = 500;
  pid_t children[copies];
  for (int c = 0; c < copies; ++c) {
    children[c] = fork();
    if (children[c] == 0) {
      // Opened after the fork, so each copy has a descriptor of its own and the copies share
      // nothing but the file.
      LogFile* log = log_open(name);
      // The letter follows from the copy's number: copy 2 writes 70 times 'c'. A line mixed from
      // two copies then gives itself away.
      std::string row(70, char('a' + c));
      for (int i = 0; i < lines; ++i) log_printf(log, "%d %s %d\n", c, row.c_str(), i);
      // _exit ends the child without running the parent's exit handlers or flushing stdio buffers
      // inherited from it. The exit code carries the result of the close back to the parent.
      _exit(log_close(&log) ? 0 : 1);
    }
  }
  for (pid_t child : children) {
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string text = file_text(name);
  int count = 0;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    std::string line = text.substr(at, end - at);
    int copy = -1, index = -1;
    char row[80];
    // %79s leaves room for the terminating null in row; the 70 letters fit with space to spare.
    ASSERT_EQ(sscanf(line.c_str(), "%d %79s %d", &copy, row, &index), 3) << line;
    EXPECT_EQ(std::string(row), std::string(70, char('a' + copy))) << line;
    ++count;
    at = end + 1;
  }
  // 4 copies of 500 lines make 2000. A copy writing over another's lines would leave fewer, even
  // if those that remain were whole.
  EXPECT_EQ(count, copies * lines);
  remove(name);
}

}  // namespace
