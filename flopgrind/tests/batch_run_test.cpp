// The built program run as a person's script would run it: without a display, in a fresh
// folder, with its exit status, standard streams and the log it appends to. Only one run
// lasts its full minute; the others end at a command error or on SIGTERM.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "flopgrind/tests/test_support.h"

namespace {

struct Child {
  pid_t pid = -1;
};

// Starts the program with `args` in the current folder, its output in out.txt and err.txt.
Child start_program(const std::vector<std::string>& args) {
  Child child;
  child.pid = fork();
  if (child.pid == 0) {
    freopen("out.txt", "w", stdout);
    freopen("err.txt", "w", stderr);
    unsetenv("DISPLAY");
    unsetenv("SUITE_TEST");
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<char*> argv;
    static std::string program = FLOPGRIND_EXE;
    argv.push_back(program.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return child;
}

int wait_exit(const Child& child) {
  int status = 0;
  waitpid(child.pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int run_program(const std::vector<std::string>& args) { return wait_exit(start_program(args)); }

class BatchRun : public ::testing::Test {
 protected:
  void SetUp() override { enter_fresh_folder(); }
  void TearDown() override { leave_fresh_folder(); }
};

TEST_F(BatchRun, WithoutDisplayOrCommandPrintsTheUsage) {
  EXPECT_EQ(run_program({}), 2);
  const std::string err = read_text("err.txt");
  EXPECT_NE(err.find("Usage: flopgrind"), std::string::npos) << err;
  EXPECT_NE(err.find("Example: Flopgrind SSE, Cache, KB 4, Mins 10, Auto"), std::string::npos);
}

TEST_F(BatchRun, CommandErrorGoesToStandardErrorWithAnErrorStatus) {
  EXPECT_EQ(run_program({"SSE", "SSE2", "CPU", "Auto"}), 1);
  EXPECT_NE(read_text("err.txt").find("COMMAND ERROR WILL EXIT:  12 Invalid"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("SoakLog.txt"));
}

std::vector<std::string> entry_end(const std::vector<std::string>& lines, size_t from) {
  return std::vector<std::string>(lines.begin() + std::min(from, lines.size()), lines.end());
}

TEST_F(BatchRun, OneMinuteCacheTestAppendsACompleteEntry) {
  EXPECT_EQ(run_program({"SSE,", "Cache,", "KB", "4,", "Mins", "1,", "Auto"}), 0)
      << read_text("err.txt");
  const std::vector<std::string> lines = read_lines("SoakLog.txt");
  ASSERT_EQ(lines.size(), 24u) << read_text("SoakLog.txt");
  EXPECT_EQ(lines[1], " " + std::string(73, '#'));
  EXPECT_EQ(lines[6], "  Batch Command SSE CACHE KB 4 MINS 1 AUTO ");
  EXPECT_EQ(lines[8].substr(0, 46), "  SSE Cache Test at 1 minutes and 4 KB, Start ");
  EXPECT_TRUE(std::regex_match(lines[10], std::regex("     1\\.0\\d Minutes at \\d+ MFLOPS, No Errors")))
      << lines[10];
  EXPECT_EQ(lines[12].substr(0, 25), "  Reliability Test Ended ");
  EXPECT_EQ(lines[14], "  CPUID and RDTSC Assembly Code");
  EXPECT_EQ(lines[18], "  Linux uname, sysconf, /proc/meminfo");
  EXPECT_EQ(lines[23], "");
  const std::string out = read_text("out.txt");
  EXPECT_NE(out.find("Results appended to "), std::string::npos);
  EXPECT_NE(out.find("SoakLog.txt"), std::string::npos);
}

TEST_F(BatchRun, SigtermStopsTheTestAsEscDoes) {
  Child child = start_program({"SSE2", "CPU", "Mins", "60", "Log", "TERM.TXT", "Auto"});
  // Wait for the calibration to end: the window title of the run is the test's, so watch the
  // log instead, then give the first passes a moment.
  for (int i = 0; i < 100 && !std::filesystem::exists("TERM.TXT"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  kill(child.pid, SIGTERM);
  EXPECT_EQ(wait_exit(child), 0);
  const std::vector<std::string> lines = read_lines("TERM.TXT");
  auto at = std::find(lines.begin(), lines.end(), "  Escape Pressed, program exit");
  ASSERT_NE(at, lines.end()) << read_text("TERM.TXT");
  EXPECT_EQ((at - 2)->substr(0, 14), "  Testing time");
  const std::vector<std::string> tail = entry_end(lines, size_t(at - lines.begin()));
  ASSERT_EQ(tail.size(), 14u);
  EXPECT_EQ(tail[2].substr(0, 25), "  Reliability Test Ended ");
  EXPECT_EQ(tail[13], "");
}

}  // namespace
