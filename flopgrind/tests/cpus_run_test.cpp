// --cpus runs of the built program on processors 0 and 1, in a fresh folder without a display.
// A test runs for minutes, so the run is stopped with SIGTERM once both copies are under way.
#include "platform/testing/batch_run.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Both tests need processors 0 and 1, so SetUp skips them where the process may not use both. A
// failed affinity call also leads to a skip, and the set is then not looked at.
struct CpusRun : ::testing::Test {
  FreshFolder folder{"flopgrind_cpus"};

  void SetUp() override {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0 || !CPU_ISSET(0, &set) || !CPU_ISSET(1, &set))
      GTEST_SKIP() << "needs processors 0 and 1";
  }
  static ProgramLaunch launch(std::vector<std::string> args) {
    ProgramLaunch l;
    l.program = FLOPGRIND_EXE;
    l.args = std::move(args);
    l.timeout = 30;
    return l;
  }
};

TEST_F(CpusRun, SigtermAtTheParentStopsEveryCopyWithItsEscLines) {
  // Sixty minutes is far beyond the limits used here, so the run can end in time only through the
  // signal.
  StartedProgram p = start_program(launch({"SSE2,", "RAM,", "KB", "64,", "Mins", "60,", "Auto", "--cpus=0,1"}));
  // A log with its start line shows that this copy has begun its entry. Signalling sooner could
  // reach a copy that has no entry to close.
  for (int cpu : {0, 1})
    ASSERT_TRUE(wait_for_file("SoakLog-cpu" + std::to_string(cpu) + ".txt", "Start at", 10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  // A positive pid signals the parent alone, so the copies stop in time only if the parent passes
  // the stop on.
  kill(p.pid, SIGTERM);
  const auto signalled = std::chrono::steady_clock::now();
  ProgramRun r = wait_program(p, 30);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - signalled).count();
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_LT(seconds, 5.0);
  for (int cpu : {0, 1}) {
    const std::string log = "SoakLog-cpu" + std::to_string(cpu) + ".txt";
    const std::vector<std::string> lines = file_lines(log);
    auto at = std::find(lines.begin(), lines.end(), "  Escape Pressed, program exit");
    ASSERT_NE(at, lines.end()) << file_text(log);
    // The end line stands two below the Esc line, so its presence is checked before it is read.
    ASSERT_LT(at + 2, lines.end());
    EXPECT_EQ((at + 2)->rfind("  Reliability Test Ended ", 0), 0u) << file_text(log);
    EXPECT_NE(r.out.find("CPU " + std::to_string(cpu) + ": "), std::string::npos) << r.out;
  }
  // With --cpus each copy logs under a name of its own, and the plain name stays unused.
  EXPECT_FALSE(std::filesystem::exists("SoakLog.txt"));
}

TEST_F(CpusRun, ACommandWithoutAutoShowsTheUsage) {
  ProgramRun r = run_program(launch({"SSE", "CPU", "--cpus=0,1"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("Usage: flopgrind"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("SoakLog-cpu0.txt"));
}

}  // namespace
