// A --cpus run as a person sees it on a terminal of a given width (through the width seam):
// stub copies, the status lines drawn, a new width, the verdict and the machine-wide speed.
#include "common/copies_line.h"
#include "common/tests/parent_run.h"
#include "platform/keyboard.h"
#include "platform/ui_status.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ParentLine : ParentRun {
  void SetUp() override {
    ParentRun::SetUp();
    if (IsSkipped()) return;
    // Up to 15 copies, one on each processor this process may use.
    cpus.count = allowed_count < 15 ? allowed_count : 15;
    for (int i = 0; i < cpus.count; ++i) cpus.cpus[i] = allowed[i];
    ui_set_batch_mode(true);
  }
  void TearDown() override {
    ui_set_batch_mode(false);
    ui_test_terminal_columns(0);
    ParentRun::TearDown();
  }
  void plan_all(const char* how) {
    for (int i = 0; i < cpus.count; ++i) plan(cpus.cpus[i], how);
  }
  // The status lines drawn, in order: each "\r" line ended by clearing the rest of the line.
  std::vector<std::string> status_lines() const {
    std::vector<std::string> lines;
    for (size_t at = 0; (at = out.find('\r', at)) != std::string::npos;) {
      const size_t end = out.find("\033[K", at);
      if (end == std::string::npos) break;
      lines.push_back(out.substr(at + 1, end - at - 1));
      at = end;
    }
    return lines;
  }
  std::vector<std::string> plain_lines() const {
    std::vector<std::string> lines;
    const size_t last = out.rfind("\033[K");
    size_t at = last == std::string::npos ? 0 : out.find('\n', last) + 1;
    for (size_t end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
      lines.push_back(out.substr(at, end - at));
    return lines;
  }
  // Esc after `seconds`, as a person stops the run.
  int run_stopped_after(double seconds) {
    std::thread press([seconds] {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      keyboard_test_press_escape();
    });
    const int status = run();
    press.join();
    return status;
  }
};

TEST_F(ParentLine, TheStatusLineFitsTheTerminalAndAlwaysCountsErrors) {
  plan_all("wait");
  for (int columns : {40, 80, 200}) {
    ui_test_terminal_columns(columns);
    run_stopped_after(0.7);
    const std::vector<std::string> lines = status_lines();
    ASSERT_GE(lines.size(), 2u) << out;
    for (const std::string& line : lines) {
      EXPECT_LT(int(line.size()), columns) << line;
      EXPECT_NE(line.find("errors 0"), std::string::npos) << line;
    }
    EXPECT_NE(lines.back().find(std::string(size_t(cpus.count), mark_stopped)), std::string::npos)
        << lines.back();
  }
}

TEST_F(ParentLine, ANewWidthIsFollowed) {
  plan_all("wait");
  ui_test_terminal_columns(200);
  std::thread narrow([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ui_test_terminal_columns(30);
    raise(SIGWINCH);
  });
  run_stopped_after(1.5);
  narrow.join();
  const std::vector<std::string> lines = status_lines();
  size_t wide = 0;
  while (wide < lines.size() && lines[wide].size() >= 30) ++wide;
  ASSERT_GT(wide, 0u) << out;
  ASSERT_LT(wide, lines.size()) << out;
  for (size_t i = wide; i < lines.size(); ++i) EXPECT_LT(lines[i].size(), 30u) << lines[i];
  EXPECT_NE(lines.back().find("errors 0"), std::string::npos) << lines.back();
  // The signal itself is what says so, once.
  EXPECT_FALSE(ui_terminal_resized());
  raise(SIGWINCH);
  EXPECT_TRUE(ui_terminal_resized());
  EXPECT_FALSE(ui_terminal_resized());
}

TEST_F(ParentLine, TheVerdictEndsTheSummary) {
  struct Case {
    int failing;  // how many copies, from the first, find errors
    std::string verdict;
    int status;
  };
  std::string first_two = std::to_string(cpus.cpus[0]) + ", " + std::to_string(cpus.cpus[1]);
  const Case cases[] = {
      {0, "PASS on " + std::to_string(cpus.count) + " processors", 0},
      {1, "FAIL on processor " + std::to_string(cpus.cpus[0]) + ": 4 errors", 3},
      {2, "FAIL on processors " + first_two + ": 8 errors", 3},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < cpus.count; ++i) plan(cpus.cpus[i], i < c.failing ? "errors" : "complete");
    EXPECT_EQ(run(), c.status) << out;
    const std::vector<std::string> lines = plain_lines();
    // A line per copy, the temperatures and clocks the parent sampled, and the verdict.
    ASSERT_EQ(int(lines.size()), cpus.count + 2) << out;
    for (int i = 0; i < cpus.count; ++i)
      EXPECT_EQ(lines[size_t(i)].rfind("CPU " + std::to_string(cpus.cpus[i]) + ": ", 0), 0u);
    EXPECT_EQ(lines[size_t(cpus.count)].rfind("Max temperature ", 0), 0u) << out;
    EXPECT_EQ(lines.back(), c.verdict);
  }
}

// The stub copies each move 10,000 MB a second of the clock while they wait: over the interval
// in which all ran, the machine moved that many times the copies.
TEST_F(ParentLine, TheMachineWideSpeedIsTheWorkOfAllOverOneInterval) {
  cpus.count = 2;
  cpus.cpus[1] = allowed[allowed_count - 1];
  plan_all("wait");
  ui_test_terminal_columns(200);
  EXPECT_EQ(run_stopped_after(4.0), 0) << out << err;
  const std::vector<std::string> lines = plain_lines();
  ASSERT_EQ(lines.size(), 5u) << out;
  int copies = 0;
  double speed = 0, seconds = 0;
  ASSERT_EQ(sscanf(lines[2].c_str(),
                   "All %d copies: %lf MB/sec over the %lf s in which all of them ran", &copies,
                   &speed, &seconds),
            3)
      << lines[2];
  EXPECT_EQ(copies, 2);
  EXPECT_GT(seconds, 2.0);
  EXPECT_NEAR(speed, 20000, 200);
  EXPECT_EQ(lines[3].rfind("Max temperature ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[4], "STOPPED on 2 processors: no errors");
  EXPECT_NE(status_lines().back().find(" MB/sec"), std::string::npos) << status_lines().back();
}

}  // namespace
