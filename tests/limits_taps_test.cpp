// Limits and taps, tried on the built executables: under a memory or descriptor limit a
// program says which at once, never hangs or dies inside a library; a short Esc tap on a
// private X server stops a run of every program.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"
#include "platform/testing/desktop.h"
#include "platform/testing/key_tap.h"
#include "tests/program_table.h"

namespace {

// Under `ulimit -v 102400` or `ulimit -n 5` the window layer cannot work: every program says
// which limit at once and ends with status 1, before any test file.
TEST(Stops, AMemoryOrDescriptorLimitIsSaidAtOnceWithStatusOne) {
  struct Limit {
    const char* label;
    unsigned long long address, descriptors;
    const char* said;
  };
  const Limit limits[] = {{"ulimit -v 102400", 102400ull << 10, 0, "(ulimit -v)"},
                          {"ulimit -n 5", 0, 5, "(ulimit -n)"}};
  for (const Limit& l : limits) {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer maps terabytes of shadow memory: no program starts under `ulimit -v`.
    if (l.address) continue;
#endif
    for (const Program& p : programs) {
      FreshFolder folder(std::string("limit_") + p.name);
      ProgramLaunch launch;
      launch.program = p.exe;
      launch.args = p.short_run;
      launch.address_limit = l.address;
      launch.descriptor_limit = l.descriptors;
      launch.timeout = 20;
      const Timed t = timed_run(launch);
      const std::string what = std::string(p.name) + ", " + l.label + "\n" + t.run.err;
      EXPECT_LT(t.seconds, 3.0 * time_scale) << what;
      EXPECT_TRUE(names_left().empty()) << what;
      // spectra-v1's 40 MB of static tables leave the system loader no room for the
      // libraries: it refuses the program before any of its code runs.
      if (t.run.status == 127 && std::string(p.name) == "spectra-v1" && l.address &&
          t.run.err.find("error while loading shared libraries") != std::string::npos)
        continue;
      EXPECT_EQ(t.run.status, 1) << what;
      EXPECT_NE(t.run.err.find(l.said), std::string::npos) << what;
    }
  }
}

// Above those limits a program carries on; an area it cannot have is an error that its log
// holds, and the last line says so instead of naming results.
TEST(Stops, AnAllocationRefusedUnderALimitIsLoggedAsAnError) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory and cannot start under an "
                  "address-space limit";
#endif
  FreshFolder folder("limit_allocation");
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", "150000", "Seconds", "1"};
  launch.address_limit = 200000ull << 10;
  const ProgramRun r = run_program(launch);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot allocate 150000 KB memory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "Error logged in " + folder.path + "/BurnLog.txt\n");
  EXPECT_NE(file_text("BurnLog.txt").find("Cannot allocate 150000 KB memory"), std::string::npos);
}

// Esc tapped on a private desktop during a run of each program: the watcher's key events see
// a 10 ms tap (and a 1 ms one, which a look at the keymap every 10 ms misses), and the run
// stops within a second, test files deleted.
TEST(Stops, AShortEscTapOnTheDisplayStopsEveryProgram) {
  PrivateDesktop desktop;
  if (!desktop_start(&desktop)) GTEST_SKIP() << desktop.missing;
  struct Stopped {
    PrivateDesktop* desktop;
    ~Stopped() { desktop_stop(desktop); }
  } stopped{&desktop};
  struct TapCase {
    const char* program;
    std::vector<std::string> args;
    const char* watch_file;  // the run is in its timed part once this file holds the text
    const char* watch_text;
    bool logs_a_stop;        // else a stopped run leaves no log, where a finished one would
  };
  const TapCase cases[] = {
      {"lanex", {"Auto", "KB", "4", "M", "20000"}, "Lanex.txt", "Used", true},
      {"flopgrind", {"SSE2", "CPU", "Mins", "60", "Auto"}, "SoakLog.txt", "Start at", true},
      {"wordgrind", {"Auto", "Kbytes", "65536", "Seconds", "60"}, "BurnLog.txt", "Write/Read", true},
      {"spinplot", {"A"}, "Test001.tst", "", true},
      {"spectra", {"--run", "--passes=12"}, "", "", false},
      {"spectra-sse", {"--run", "--passes=12"}, "", "", false},
      {"spectra-v1", {"--run", "--passes=12"}, "", "", false},
      {"mediarun", {"--path=.", "--mb=1024"}, "ZTestRW.zzz", "", false},
  };
  for (int held_ms : {10, 1}) {
    for (const TapCase& c : cases) {
      const Program& p = program(c.program);
      FreshFolder folder(std::string("tap_") + p.name);
      ProgramLaunch launch;
      launch.program = p.exe;
      launch.args = c.args;
      launch.display = desktop.display;
#if defined(__SANITIZE_ADDRESS__)
      // Qt's X11 keymap reader (libxkbcommon-x11) hands strndup names that end at their
      // length, not at a zero byte: strict string checks would report the system library.
      const char* options = getenv("ASAN_OPTIONS");
      launch.env.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                           ":strict_string_checks=0");
#endif
      const StartedProgram started = start_program(launch);
      if (c.watch_file[0]) {
        EXPECT_TRUE(wait_for_file(c.watch_file, c.watch_text, 30)) << p.name;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(700));  // into its timed steps
      ASSERT_TRUE(tap_escape(desktop.display, held_ms));
      const auto tapped = std::chrono::steady_clock::now();
      const ProgramRun r = wait_program(started, 20);
      const double seconds =
          std::chrono::duration<double>(std::chrono::steady_clock::now() - tapped).count();
      const std::string what = std::string(p.name) + ", " + std::to_string(held_ms) + " ms tap\n" + r.err;
      EXPECT_EQ(r.status, 0) << what;
      EXPECT_LT(seconds, 1.5 * time_scale) << what;
      const std::vector<std::string> logged{p.log};
      EXPECT_EQ(names_left(), c.logs_a_stop ? logged : std::vector<std::string>{}) << what;
    }
  }
}

}  // namespace
