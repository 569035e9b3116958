// --repeat=N on the built programs: a stop that ends the runs, every program that takes it and
// says so in its help, and the values and runs it is refused for.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"
#include "platform/testing/desktop.h"
#include "tests/repeat_support.h"

namespace {

// ---- stops ---------------------------------------------------------------------------------------

// Stopped 0.3 s into the second run (the first run's JSON line is written as it ends): that
// run's entry is closed as a stop, and no third one begins.
TEST(Repeat, AStopInTheSecondRunClosesItAsAStopAndEndsTheRuns) {
  FreshFolder folder("repeat_stop");
  ProgramLaunch launch;
  launch.program = LANEX_EXE;
  launch.args = {"Auto", "KB", "64", "--repeat=3", "--json=runs.jsonl"};
  launch.watch_file = "runs.jsonl";
  launch.watch_text = "\"repeat_index\":0";
  launch.stop_delay = 0.3;
  launch.stop_signal = SIGTERM;
  const ProgramRun r = run_program(launch);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<LanexEntry> entries = lanex_entries("Lanex.txt");
  ASSERT_EQ(entries.size(), 2u) << file_text("Lanex.txt");
  EXPECT_TRUE(entries[0].ended);
  EXPECT_FALSE(entries[1].ended);
  expect_group_lines(json_lines("runs.jsonl"), "result", {"complete", "stopped"});
  EXPECT_NE(r.out.find("Best of 2 runs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("STOPPED by SIGTERM"), std::string::npos) << r.out;
}

// mediarun logs no stopped run: the group's first run stays the only entry, and is summed up.
TEST(Repeat, AStoppedMediarunRunIsNotLoggedAndTheRunsBeforeItAreSummedUp) {
  FreshFolder folder("repeat_stop_mediarun");
  std::system("mkdir d");
  ProgramLaunch launch;
  launch.program = MEDIARUN_EXE;
  launch.args = {"--path=d", "--mb=256", "--repeat=3", "--json=runs.jsonl"};
  launch.watch_file = "runs.jsonl";
  launch.watch_text = "\"repeat_index\":0";
  launch.stop_delay = 0.1;
  const ProgramRun r = run_program(launch);
  EXPECT_EQ(r.status, 0) << r.err;
  expect_group_lines(json_lines("runs.jsonl"), "result", {"complete"});
  const std::vector<std::string> log = file_lines("SpeedLog.txt");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) {
              return line.find("File Writing and Reading Test") != std::string::npos;
            }),
            1)
      << joined(log);
  EXPECT_NE(r.err.find("Test terminated and results not saved"), std::string::npos) << r.err;
  EXPECT_NE(r.out.find("Results appended to"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Large file write  256 MB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("STOPPED by SIGTERM"), std::string::npos) << r.out;
  EXPECT_EQ(names_left("d"), std::vector<std::string>{});
}

// ---- every program that has it, and the values refused ------------------------------------------

TEST(Repeat, EveryProgramWithABatchRunRepeatsItAndSaysSoInItsHelp) {
  const struct {
    const char* exe;
    std::vector<std::string> args;
    const char* folder;
  } cases[] = {
      {MEDIARUN_EXE, {"--path=d", "--mb=1"}, "d"},
      {SPECTRA_SSE_EXE, {"--run", "--to=2", "--passes=1"}, nullptr},
      {SPECTRA_V1_EXE, {"--run", "--to=2", "--passes=1"}, nullptr},
  };
  for (const auto& c : cases) {
    FreshFolder folder("repeat_each");
    if (c.folder) std::system((std::string("mkdir ") + c.folder).c_str());
    ProgramLaunch launch;
    launch.program = c.exe;
    launch.args = c.args;
    launch.args.push_back("--repeat=2");
    launch.args.push_back("--json=runs.jsonl");
    const ProgramRun r = run_program(launch);
    ASSERT_EQ(r.status, 0) << c.exe << "\n" << r.err;
    expect_group_lines(json_lines("runs.jsonl"), "result", {"complete", "complete"});
    EXPECT_FALSE(blocks_of(r.out, 2).spread.empty()) << c.exe << "\n" << r.out;
  }
  // One run, as without the option: index 0, no group summary.
  FreshFolder folder("repeat_once");
  ProgramLaunch once;
  once.program = LANEX_EXE;
  once.args = {"Auto", "KB", "8", "--repeat=1", "--json=runs.jsonl"};
  const ProgramRun r = run_program(once);
  ASSERT_EQ(r.status, 0) << r.err;
  expect_group_lines(json_lines("runs.jsonl"), "result", {"complete"});
  EXPECT_EQ(r.out.find("Best of"), std::string::npos) << r.out;

  for (const char* exe : {LANEX_EXE, SPINPLOT_EXE, MEDIARUN_EXE, SPECTRA_EXE, SPECTRA_SSE_EXE,
                          SPECTRA_V1_EXE, FLOPGRIND_EXE, WORDGRIND_EXE}) {
    ProgramLaunch help;
    help.program = exe;
    help.args = {"--help"};
    const ProgramRun h = run_program(help);
    EXPECT_EQ(h.status, 0) << exe;
    const bool has_it = exe != std::string(FLOPGRIND_EXE) && exe != std::string(WORDGRIND_EXE);
    EXPECT_EQ(h.out.find("--repeat=N") != std::string::npos, has_it) << exe << "\n" << h.out;
  }
}

TEST(Repeat, AValueThatIsNoWholeNumberFrom1To1000OrNoBatchRunIsRefusedBeforeAnything) {
  const struct {
    const char* exe;
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {LANEX_EXE, {"Auto", "--repeat=0"}, 1, "--repeat: bad value '0' (a whole number from 1 to 1000)"},
      {LANEX_EXE, {"Auto", "--repeat=1001"}, 1, "--repeat: bad value '1001'"},
      {LANEX_EXE, {"Auto", "--repeat=-2"}, 1, "--repeat: bad value '-2'"},
      {LANEX_EXE, {"Auto", "--repeat=2.5"}, 1, "--repeat: bad value '2.5'"},
      {LANEX_EXE, {"Auto", "--repeat=three"}, 1, "--repeat: bad value 'three'"},
      {LANEX_EXE, {"Auto", "--repeat="}, 1, "--repeat: bad value ''"},
      {LANEX_EXE, {"Auto", "--repeat=99999999999"}, 1, "--repeat: bad value '99999999999'"},
      {SPINPLOT_EXE, {"A", "--repeat"}, 1, "--repeat: bad value '' (a value is needed)"},
      {SPECTRA_EXE, {"--run", "--repeat=x"}, 1, "--repeat: bad value 'x'"},
      // A batch command that runs nothing: a graph saved from a log.
      {SPECTRA_EXE, {"--graph=Spectra.txt", "--save=g.bmp", "--repeat=2"}, 1,
       "--repeat: bad value '2' (only with a batch run)"},
      {SPINPLOT_EXE, {"--graph=Spinplot.txt", "--save=g.bmp", "--repeat=2"}, 1,
       "--repeat: bad value '2' (only with a batch run)"},
      // The programs without a batch run to repeat do not know it.
      {FLOPGRIND_EXE, {"SSE", "CPU", "Mins", "1", "Auto", "--repeat=2"}, 2, "Unknown option --repeat=2"},
      {WORDGRIND_EXE, {"Auto", "Kbytes", "64", "Seconds", "1", "--repeat=2"}, 2,
       "Unknown option --repeat=2"},
  };
  for (const auto& c : cases) {
    FreshFolder folder("repeat_refused");
    ProgramLaunch launch;
    launch.program = c.exe;
    launch.args = c.args;
    launch.timeout = 30;
    const ProgramRun r = run_program(launch);
    const std::string what = std::string(c.exe) + " " + c.args.back();
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(names_left(), std::vector<std::string>{}) << what;
  }
}

// On a desktop a run waits for a person's Run: there is no batch run to repeat.
TEST(Repeat, ADesktopRunIsRefused) {
  PrivateDesktop desktop;
  if (!desktop_start(&desktop)) GTEST_SKIP() << "no private desktop: " << desktop.missing;
  for (const char* exe : {LANEX_EXE, MEDIARUN_EXE, SPECTRA_EXE}) {
    FreshFolder folder("repeat_desktop");
    ProgramLaunch launch;
    launch.program = exe;
    launch.args = {"--repeat=2"};
    launch.display = desktop.display;
    launch.timeout = 30;
#if defined(__SANITIZE_ADDRESS__)
    // Qt's X11 keymap reader (libxkbcommon-x11) hands strndup names that end at their length,
    // not at a zero byte: strict string checks would report the system library.
    const char* options = getenv("ASAN_OPTIONS");
    launch.env.push_back(std::string("ASAN_OPTIONS=") + (options ? options : "") +
                         ":strict_string_checks=0");
#endif
    const ProgramRun r = run_program(launch);
    EXPECT_EQ(r.status, 1) << exe << "\n" << r.err;
    EXPECT_NE(r.err.find("--repeat: bad value '2' (only with a batch run)"), std::string::npos)
        << exe << "\n" << r.err;
  }
  desktop_stop(&desktop);
}

}  // namespace
