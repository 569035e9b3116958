// Whole batch runs of the built program, each in a fresh temporary folder without a display.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Starts the real executable in a child process and judges it by its exit status, its two output
// streams and the log it leaves. The fixture gives each test its own folder, run() starts the
// program there and collects an Outcome, and the tests compare log lines by index or by pattern. A
// changed line count in the log therefore shifts the indexes that several tests rely on. A missing
// file reads as empty text, which one test uses to show that no log was written.
std::string read_all(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline yields no extra element, so an empty last element means that the file ends with
// a blank line.
std::vector<std::string> read_lines(const std::string& name) {
  std::ifstream in(name);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole line must match, not just a part of it, so patterns have to spell out leading and
// repeated spaces.
bool matches(const std::string& line, const std::string& pattern) {
  return std::regex_match(line, std::regex(pattern));
}

struct Outcome {
  int status = -1;        // exit status, or -1 when the program did not exit normally
  std::string out, err;
};

struct WordgrindBatchRun : ::testing::Test {
  std::string folder;

  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the name has to be a writable array.
    char name[] = "/tmp/wordgrind_run_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }

  // Runs the program with these arguments; a positive `term_after_ms` sends SIGTERM that long
  // after the run has begun (its entry header is in the log), so a slow start-up on a loaded
  // machine cannot turn the stop into a quit before the run.
  Outcome run(std::vector<std::string> args, int term_after_ms = 0) {
    pid_t pid = fork();
    if (pid == 0) {
      // The output files below and the program's log are relative names, so the child must enter
      // the folder before it opens anything.
      if (chdir(folder.c_str()) != 0) _exit(127);
      // Qt's offscreen platform needs no display server, and removing both display variables makes
      // the result the same on a desktop and on a build machine.
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      int in = open("/dev/null", O_RDONLY);
      int out = open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      std::vector<char*> argv;
      static char program[] = WORDGRIND_EXE;
      argv.push_back(program);
      // The pointers refer to strings owned by args, which stays alive until execv replaces the
      // process.
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(program, argv.data());
      // Reached only when execv fails. _exit skips the exit handlers and stream buffers copied
      // from the test process, which must not run or be flushed twice.
      _exit(127);
    }
    Outcome result;
    if (pid < 0) return result;
    if (term_after_ms > 0) {
      // Polls every 10 ms for about 20 seconds at most. If the header never appears the signal is
      // sent all the same, so the wait below is not left to a full-length run.
      for (int waited = 0; waited < 20000; waited += 10) {
        if (read_all(log_path()).find("Start at") != std::string::npos) break;
        usleep(10 * 1000);
      }
      usleep(term_after_ms * 1000);
      kill(pid, SIGTERM);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal has no exit status and keeps the -1, which tells a handled
    // SIGTERM from a fatal one.
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.out = read_all(folder + "/stdout.txt");
    result.err = read_all(folder + "/stderr.txt");
    return result;
  }
  std::string log_path() const { return folder + "/BurnLog.txt"; }
};

// In test order, as the read table prints them; the test indexes this array and write_patterns
// with the same number.
const char* const read_patterns[6] = {"0000000000000000", "FFFFFFFFFFFFFFFF",
                                      "A5A5A5A5A5A5A5A5", "5555555555555555",
                                      "3333333333333333", "F0F0F0F0F0F0F0F0"};
// The last pass of a write/read test wrote either pattern of its pair at the A positions.
const char* const write_patterns[6] = {
    "(0000000000000000|FFFFFFFFFFFFFFFF)", "(FFFFFFFFFFFFFFFF|0000000000000000)",
    "(A5A5A5A5A5A5A5A5|5A5A5A5A5A5A5A5A)", "(5555555555555555|AAAAAAAAAAAAAAAA)",
    "(3333333333333333|CCCCCCCCCCCCCCCC)", "(F0F0F0F0F0F0F0F0|0F0F0F0F0F0F0F0F)"};

TEST_F(WordgrindBatchRun, TwelveShortTestsAppendACompleteEntryAndExitZero) {
  Outcome r = run({"Auto,", "Kbytes", "64,", "Seconds", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = read_lines(log_path());
  ASSERT_EQ(l.size(), 41u) << read_all(log_path());
  // The day of the month may be padded with a space, so its first place accepts either a space or
  // a digit.
  const std::string stamp = "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}";
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], " " + std::string(73, '#'));
  EXPECT_EQ(l[2], "           64 Bit Integer Reliability Test Version 1.2 for 64 bit OS");
  // The command is echoed in upper case without its commas and with a space after the last token.
  EXPECT_EQ(l[6], "  Batch Command AUTO KBYTES 64 SECONDS 1 ");
  EXPECT_TRUE(matches(l[8], "  Test 64 KB at 1 seconds per test, Start at " + stamp)) << l[8];
  EXPECT_EQ(l[10], "  Write/Read");
  for (int t = 0; t < 6; t++) {
    EXPECT_TRUE(matches(l[11 + t], "  " + std::to_string(t + 1) + " +\\d+ MB/sec  Pattern " +
                                       write_patterns[t] + " \t Result OK +\\d+ passes"))
        << l[11 + t];
    EXPECT_TRUE(matches(l[19 + t], "  " + std::to_string(t + 1) + " +\\d+ MB/sec  Pattern " +
                                       read_patterns[t] + " \t Result OK +\\d+ passes"))
        << l[19 + t];
  }
  EXPECT_TRUE(matches(l[17], " Max +\\d+ 64 bit MIPS")) << l[17];
  EXPECT_EQ(l[18], " Read");
  EXPECT_TRUE(matches(l[25], " Max +\\d+ 64 bit MIPS")) << l[25];
  EXPECT_EQ(l[26], "");
  EXPECT_TRUE(matches(l[27], " Minimum seconds - generate/check data +0\\.\\d{7}, compare +0\\.\\d{7}"))
      << l[27];
  EXPECT_EQ(l[28], "");
  EXPECT_TRUE(matches(l[29], "             Reliability Test Ended " + stamp)) << l[29];
  EXPECT_EQ(l[30], "");
  EXPECT_EQ(l[31], "  CPUID and RDTSC Assembly Code");
  EXPECT_TRUE(matches(l[38], "  Memory \\d+ MB, Free \\d+ MB")) << l[38];
  EXPECT_EQ(l[40], "");
  EXPECT_NE(r.out.find(log_path()), std::string::npos) << r.out;
}

TEST_F(WordgrindBatchRun, ThePagingOptionRunsOneWriteReadTestAndEnds) {
  Outcome r = run({"Auto,", "Paging,", "Kbytes", "64,", "Seconds", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = read_lines(log_path());
  ASSERT_EQ(l.size(), 25u) << read_all(log_path());
  // 64 KB is 65536 bytes, or 0.065536 of the 1,000,000-byte MB named in the line, which rounds to
  // 0.1.
  EXPECT_TRUE(matches(l[10], "  Write/Read  +1\\.\\d Seconds +0\\.1 MB x \\d+ passes x 2 \\(M = 1,000,000\\)"))
      << l[10];
  // The single paging test uses the fourth pattern pair, index 3, and its line carries no test
  // number.
  EXPECT_TRUE(matches(l[11], " +\\d+ MB/sec  Pattern " + std::string(write_patterns[3]) +
                                 " \t Result OK +\\d+ passes"))
      << l[11];
  EXPECT_EQ(l[12], "");
  EXPECT_TRUE(matches(l[13], "             Reliability Test Ended .*")) << l[13];
}

TEST_F(WordgrindBatchRun, SigtermActsAsEscAndEndsTheEntryThere) {
  // At five seconds a test, a signal 1.5 seconds after the header comes long before twelve tests
  // could finish.
  Outcome r = run({"Auto", "Kbytes", "64", "Seconds", "5"}, 1500);
  EXPECT_EQ(r.status, 0) << "a clean stop, as Esc makes it (-1: killed instead of stopping)";
  std::string text = read_all(log_path());
  const std::string ending = "\nESCAPE Pressed\n\n";
  // Must stop the test when the log is too short, because the unsigned subtraction in the next
  // check would wrap around.
  ASSERT_GE(text.size(), ending.size()) << text;
  EXPECT_EQ(text.substr(text.size() - ending.size()), ending);
  EXPECT_EQ(text.find("Reliability Test Ended"), std::string::npos);
}

TEST_F(WordgrindBatchRun, WithoutADisplayAndWithoutAutoTheUsageIsShown) {
  // Covers an empty command and one with settings but no Auto; both have to end with status 2
  // before a log is created.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"Kbytes", "64"}}) {
    Outcome r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Kbytes nnnn"), std::string::npos) << r.err;
    EXPECT_EQ(read_all(log_path()), "");
  }
}

TEST_F(WordgrindBatchRun, ALogThatCannotBeOpenedIsReportedAndEndsWithAnError) {
  Outcome r = run({"Auto", "Kbytes", "4", "Seconds", "1", "Log", "no_such_folder/x.txt"});
  // Two checks, because a crash would also differ from 0: the program must exit by itself and
  // report a failure.
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.status, -1);
  EXPECT_NE(r.err.find("Cannot open results file"), std::string::npos) << r.err;
}

}  // namespace
