// Logs go out by whole lines: a line written in pieces reaches the file in one write with its
// newline, a part line left at the close is written then (and a failure there is said), a line
// longer than any buffer is never cut, and a failed write is returned to the caller and handed
// to the failure handler, the log itself deciding nothing about the program.
#include "common/log.h"

#include "common/shell.h"
#include "platform/files.h"
#include "platform/testing/batch_run.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct LogLines : ::testing::Test {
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
    log_set_failure_handler(shell_log_failed);
    exit_status = 0;
  }
};

// A log whose file is a pipe: after each call the test drains what has arrived, one byte per
// read, so it sees exactly what the log has written so far and nothing it still holds.
struct PipeLog {
  int read_end = -1;
  LogFile* log = nullptr;
  std::string arrived;
  PipeLog() {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) return;
    read_end = ends[0];
    log = log_open(("/dev/fd/" + std::to_string(ends[1])).c_str());  // the log's own descriptor
    close(ends[1]);
  }
  ~PipeLog() {
    log_close(&log);
    if (read_end >= 0) close(read_end);
  }
  const std::string& drain() {
    char byte;
    while (read(read_end, &byte, 1) == 1) arrived += byte;
    return arrived;
  }
};

// The text before its last newline: what a log writing whole lines has let out of a text.
std::string whole_lines(const std::string& text) {
  size_t end = text.rfind('\n');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

TEST_F(LogLines, ThroughAPipeOnlyWholeLinesEverArrive) {
  struct Case {
    const char* what;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      // An entry header as the memory reading test writes it: the newline first, none at the end.
      {"header", {"\n  *****************", "\n  Title Version 1\n", "\n   notice\n"}},
      {"end line", {"\n", "      End of test ", "Sat Dec 26 01:53:13 2026\n", "\n"}},
      {"lines and a part in one call", {"a\nb\nc", "c\nd", "\n"}},
      {"empty calls", {"", "x", "", "\n", ""}},
  };
  for (const Case& c : cases) {
    PipeLog pipe_log;
    ASSERT_NE(pipe_log.log, nullptr) << strerror(errno);
    std::string given;
    for (const std::string& call : c.calls) {
      EXPECT_TRUE(log_printf(pipe_log.log, "%s", call.c_str())) << c.what;
      given += call;
      EXPECT_EQ(pipe_log.drain(), whole_lines(given)) << c.what << " after " << testing::PrintToString(call);
    }
    EXPECT_TRUE(log_close(&pipe_log.log));
    EXPECT_EQ(pipe_log.drain(), given) << c.what;
  }
}

// A text given one byte per call reaches the pipe a line at a time, each line all at once.
TEST_F(LogLines, ALineGivenByteByByteArrivesWhenItsNewlineIsGiven) {
  PipeLog pipe_log;
  ASSERT_NE(pipe_log.log, nullptr) << strerror(errno);
  const std::string text = "\n  ****************\n  SSE and SSE2 Memory Reading Speed Test\n\n     4  31551\n";
  std::string given;
  size_t batches = 0;
  for (char byte : text) {
    EXPECT_TRUE(log_printf(pipe_log.log, "%c", byte));
    given += byte;
    size_t before = pipe_log.arrived.size();
    EXPECT_EQ(pipe_log.drain(), whole_lines(given));
    if (pipe_log.arrived.size() > before) ++batches;
  }
  EXPECT_EQ(batches, 5u);  // one per newline
  EXPECT_TRUE(log_close(&pipe_log.log));
}

TEST_F(LogLines, APartLineIsWrittenAtTheCloseAndALongLineIsNeverCut) {
  const char* name = "log_lines_long.txt";
  remove(name);
  LogFile* log = log_open(name);
  ASSERT_NE(log, nullptr);
  std::string piece(1000, 'x');
  for (int i = 0; i < 1000; ++i) EXPECT_TRUE(log_printf(log, "%s", piece.c_str()));  // 1 MB, one line
  EXPECT_EQ(file_text(name), "");  // held: its newline has not come
  std::string one_call(100000, 'y');
  EXPECT_TRUE(log_printf(log, "\n%s\nlast part", one_call.c_str()));
  std::string whole;
  for (int i = 0; i < 1000; ++i) whole += piece;
  whole += "\n" + one_call + "\n";
  EXPECT_EQ(file_text(name), whole);
  EXPECT_TRUE(log_close(&log));
  EXPECT_EQ(file_text(name), whole + "last part");
  EXPECT_EQ(ui_test_box_count(), 0);
  remove(name);
}

// The held part is written at the close; a failure there is the log's failure like any other.
TEST_F(LogLines, AFailureWritingTheHeldPartAtTheCloseIsSaid) {
  const char* name = "log_lines_close.txt";
  remove(name);
  LogFile* log = log_open(name);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log_printf(log, "whole line\n  End of test "));
  files_test_fail(op_write, ENOSPC);
  EXPECT_TRUE(log_printf(log, "still held"));  // nothing written, so nothing failed yet
  EXPECT_FALSE(log_write_failed());
  EXPECT_FALSE(log_close(&log));
  EXPECT_TRUE(log_write_failed());
  EXPECT_EQ(exit_status, exit_program_error);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_NE(strstr(ui_test_box(0)->text, "Cannot write results file log_lines_close.txt: No space left on device"),
            nullptr)
      << ui_test_box(0)->text;
  EXPECT_EQ(file_text(name), "whole line\n");
  remove(name);
}

struct Handed {
  std::string name;
  int error;
  bool first;
};
std::vector<Handed> handed;
void record_failure(const char* name, int error, bool first) { handed.push_back({name, error, first}); }

// The log returns the failure and hands it on; what it means (box, exit status) is not its to
// decide. Without a handler it only returns false.
TEST_F(LogLines, AFailedWriteIsReturnedAndHandedOnTheProgramDecidesTheRest) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  handed.clear();
  log_set_failure_handler(record_failure);
  LogFile* full = log_open("/dev/full");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(log_printf(full, "line\n"));
  EXPECT_FALSE(log_printf(full, "another\n"));  // the log writes nothing more after a failure
  EXPECT_FALSE(log_close(&full));
  log_note_lost_write("gone/\x1b[2Jx.jsonl", ENOENT);
  ASSERT_EQ(handed.size(), 2u);
  EXPECT_EQ(handed[0].name, "/dev/full");
  EXPECT_EQ(handed[0].error, ENOSPC);
  EXPECT_TRUE(handed[0].first);
  EXPECT_EQ(handed[1].name, "gone/?[2Jx.jsonl");
  EXPECT_EQ(handed[1].error, ENOENT);
  EXPECT_FALSE(handed[1].first);
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(ui_test_box_count(), 0);

  log_test_reset();
  log_set_failure_handler(nullptr);
  full = log_open("/dev/full");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(log_printf(full, "line\n"));
  EXPECT_FALSE(log_close(&full));
  EXPECT_TRUE(log_write_failed());
  EXPECT_EQ(handed.size(), 2u);
  EXPECT_EQ(exit_status, 0);
  EXPECT_EQ(ui_test_box_count(), 0);
}

}  // namespace
