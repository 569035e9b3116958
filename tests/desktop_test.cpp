// The programs on a desktop, as a person meets them there: a private X server with a window
// manager. A main window closed with its title bar's button, or a SIGTERM, ends the program
// within a second, idle or in a run, with its test files deleted; the test panels open below
// their main window's menu bar, in the same place every time. Without Xvfb, openbox and the X
// tools the tests skip and say which is missing.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"
#include "platform/testing/desktop.h"

namespace {

PrivateDesktop desktop;

class Desktop : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Under the sanitizers: libxkbcommon, which Qt's X11 platform loads, hands strndup a
    // buffer without its terminating NUL, which the strict string check reads past. The
    // system library's, not ours; the programs on the desktop run without that one check.
    if (const char* options = getenv("ASAN_OPTIONS")) {
      std::string relaxed = options;
      const std::string strict = "strict_string_checks=1";
      const size_t at = relaxed.find(strict);
      if (at != std::string::npos) {
        relaxed.replace(at, strict.size(), "strict_string_checks=0");
        setenv("ASAN_OPTIONS", relaxed.c_str(), 1);
      }
    }
    desktop_start(&desktop);
  }
  static void TearDownTestSuite() { desktop_stop(&desktop); }
  void SetUp() override {
    if (!desktop.missing.empty()) GTEST_SKIP() << "no private desktop: " << desktop.missing;
  }
};

ProgramLaunch on_desktop(const char* exe, std::vector<std::string> args) {
  ProgramLaunch launch;
  launch.program = exe;
  launch.args = std::move(args);
  launch.display = desktop.display;
  // spinplot's start-up calibration and its run's extra tests are kept short.
  launch.env = {"SPINPLOT_TEST_SHORT_RUN=1"};
  return launch;
}

std::vector<std::string> test_files_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".tst" || ext == ".zzz") names.push_back(entry.path().filename().string());
  }
  return names;
}

void sleep_seconds(double seconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(int(seconds * 1000)));
}

struct StopCase {
  const char* program;
  const char* exe;
  std::vector<std::string> args;  // none: idle on its window or panel
  const char* busy_file;          // a run is under way once this exists (null: after the wait)
  double wait;                    // seconds after the window (and the busy file) before the stop
  bool full_calibration = false;  // spinplot: its start-up calibration at full length
};

const StopCase stop_cases[] = {
    {"spinplot", SPINPLOT_EXE, {}, nullptr, 2},
    // Stopped while it calibrates, or while the box that ends the calibration is up.
    {"spinplot", SPINPLOT_EXE, {}, nullptr, 1, true},
    {"spinplot", SPINPLOT_EXE, {"F", "1", "M", "64"}, "Test000.tst", 0.3},
    {"spectra", SPECTRA_EXE, {}, nullptr, 1},
    {"spectra", SPECTRA_EXE, {"--run", "--passes=12"}, nullptr, 0.5},
    {"spectra-sse", SPECTRA_SSE_EXE, {}, nullptr, 1},
    {"spectra-sse", SPECTRA_SSE_EXE, {"--run", "--passes=12"}, nullptr, 0.5},
    {"spectra-v1", SPECTRA_V1_EXE, {}, nullptr, 1},
    {"spectra-v1", SPECTRA_V1_EXE, {"--run", "--passes=12"}, nullptr, 0.5},
    {"flopgrind", FLOPGRIND_EXE, {}, nullptr, 1},
    {"flopgrind", FLOPGRIND_EXE, {"SSE", "CPU", "Mins", "1", "Auto"}, nullptr, 2.5},
    {"flopgrind", FLOPGRIND_EXE, {"SSE", "RAM", "KB", "262144", "Mins", "1", "Auto"}, nullptr, 3.5},
    {"wordgrind", WORDGRIND_EXE, {}, nullptr, 1},
    {"wordgrind", WORDGRIND_EXE, {"Auto", "Kbytes", "65536", "Seconds", "5"}, nullptr, 2},
    {"mediarun", MEDIARUN_EXE, {}, nullptr, 1},
    {"mediarun", MEDIARUN_EXE, {"--path=.", "--mb=256"}, "ZTestRW.zzz", 0.1},
    {"lanex", LANEX_EXE, {}, nullptr, 1},
    {"lanex", LANEX_EXE, {"Auto", "KB", "262144"}, nullptr, 2},
};

TEST_F(Desktop, AClosedWindowOrASigtermEndsTheProgramWithinASecond) {
  for (const StopCase& c : stop_cases) {
    for (const bool close : {true, false}) {
      const char* state = c.full_calibration ? "calibrating" : c.args.empty() ? "idle" : "run";
      const char* how = close ? "close" : "SIGTERM";
      SCOPED_TRACE(std::string(c.program) + " " + state + " " + how);
      FreshFolder folder(std::string("stop_") + c.program + "_" + state + "_" + how);
      ProgramLaunch launch = on_desktop(c.exe, c.args);
      if (c.full_calibration) launch.env.clear();
      const StartedProgram started = start_program(launch);
      DesktopWindow main;
      // The main window, not the panel or a dialog of the start-up.
      ASSERT_TRUE(desktop_wait_window(desktop, started.pid, "", 20, &main, "Panel"));
      if (c.busy_file) {
        ASSERT_TRUE(wait_for_file(c.busy_file, "", 30));
      }
      sleep_seconds(c.wait);
      const auto stop = std::chrono::steady_clock::now();
      if (close) desktop_close(desktop, main);
      else kill(started.pid, SIGTERM);
      const ProgramRun run = wait_program(started, 10);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count();
      std::printf("%-12s %-11s %-7s ended in %.2f s\n", c.program, state, how, seconds);
      EXPECT_LT(seconds, 1.0);
      EXPECT_LT(run.status, 128) << run.err;  // ended by itself, not killed
      EXPECT_TRUE(test_files_in(folder.path).empty());
    }
  }
}

struct PanelCase {
  const char* program;
  const char* exe;
  const char* panel_title;
};

const PanelCase panel_cases[] = {
    {"flopgrind", FLOPGRIND_EXE, " Test Panel"},
    {"wordgrind", WORDGRIND_EXE, " Test Panel"},
    {"mediarun", MEDIARUN_EXE, " Select Path"},
    {"lanex", LANEX_EXE, " Test Panel"},
};

// Where the panel's frame is, from the main window's client area (its menu bar included).
struct Offset {
  int x, y;
};
Offset panel_offset(const DesktopWindow& main, const DesktopWindow& panel) {
  return {panel.x - panel.frame_left - main.x, panel.y - panel.frame_top - main.y};
}

TEST_F(Desktop, APanelOpensBelowTheMenuBarInTheSamePlaceEveryTime) {
  // "  Help", the menu bar's second title, in the layer's menu font.
  constexpr int help_x = 85, help_y = 9;
  for (const PanelCase& c : panel_cases) {
    SCOPED_TRACE(c.program);
    FreshFolder folder(std::string("panel_") + c.program);
    const StartedProgram started = start_program(on_desktop(c.exe, {}));
    DesktopWindow main, panel, about, again;
    ASSERT_TRUE(desktop_wait_window(desktop, started.pid, c.panel_title, 20, &panel));
    ASSERT_TRUE(desktop_wait_window(desktop, started.pid, "", 5, &main, c.panel_title));
    ASSERT_TRUE(desktop_wait_settled(desktop, &main, 5));
    ASSERT_TRUE(desktop_wait_settled(desktop, &panel, 5));
    const Offset first = panel_offset(main, panel);
    std::printf("%-10s panel frame at (%d, %d) from the main window's client area\n", c.program,
                first.x, first.y);
    EXPECT_GE(first.x, 0);
    EXPECT_GT(first.y, 0);

    // The About box from the Help menu, opened with the mouse: the menu bar must be there to
    // click. The panel is made again after the box where the box closes it.
    desktop_click(desktop, main.x + help_x, main.y + help_y);
    sleep_seconds(0.3);
    desktop_keys(desktop, "Down Return");
    ASSERT_TRUE(desktop_wait_window(desktop, started.pid, "About", 5, &about))
        << "the Help menu could not be clicked: the panel covers the menu bar";
    desktop_keys(desktop, about, "Return");
    const auto asked = std::chrono::steady_clock::now();
    bool gone = false;
    while (!gone && std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count() < 10) {
      gone = !desktop_wait_window(desktop, started.pid, "About", 0, &about);
      if (!gone) sleep_seconds(0.05);
    }
    ASSERT_TRUE(gone);
    ASSERT_TRUE(desktop_wait_window(desktop, started.pid, c.panel_title, 10, &again));
    ASSERT_TRUE(desktop_wait_settled(desktop, &again, 5));
    const Offset second = panel_offset(main, again);
    EXPECT_EQ(second.x, first.x);
    EXPECT_EQ(second.y, first.y);

    desktop_close(desktop, main);
    const ProgramRun run = wait_program(started, 10);
    EXPECT_EQ(run.status, 0) << run.err;
  }
}

}  // namespace
