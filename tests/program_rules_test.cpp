// Rules every program keeps, tried on the built executables as a user meets them: without a
// display nothing waits for a person; a log that cannot be written is never reported as
// written; control bytes from the command line never reach the log or the terminal raw; an
// over-large number asks for the most, never the default; a stop request ends a run within a
// second.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

struct Program {
  const char* name;
  const char* exe;
  const char* log;                         // its default log
  std::vector<std::string> short_run;      // a batch command that runs (and is stopped)
};

const Program programs[] = {
    {"lanex", LANEX_EXE, "Lanex.txt", {"Auto", "KB", "8"}},
    {"flopgrind", FLOPGRIND_EXE, "SoakLog.txt", {"SSE", "CPU", "Mins", "1", "Auto"}},
    {"wordgrind", WORDGRIND_EXE, "BurnLog.txt", {"Auto", "Kbytes", "64", "Seconds", "1"}},
    {"spinplot", SPINPLOT_EXE, "Spinplot.txt", {"A"}},
    {"spectra", SPECTRA_EXE, "Spectra.txt", {"--run", "--to=4", "--passes=1"}},
    {"mediarun", MEDIARUN_EXE, "SpeedLog.txt", {"--path=."}},
};

ProgramRun run(const Program& p, std::vector<std::string> args, double stop_after = -1,
               const std::string& watch = "") {
  ProgramLaunch launch;
  launch.program = p.exe;
  launch.args = std::move(args);
  if (stop_after >= 0) {
    launch.watch_file = watch.empty() ? p.log : watch;
    launch.stop_delay = stop_after;
  }
  return run_program(launch);
}

TEST(ProgramRules, WithoutDisplayACommandThatDoesNotRunUnattendedGivesTheUsage) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"lanex", {"KB", "64"}},
      {"flopgrind", {"SSE", "CPU", "Mins", "1"}},
      {"flopgrind", {",,,,,"}},
      // Auto as the eleventh word: only ten are read.
      {"flopgrind", {"SSE", "CPU", "Mins", "1", "P1", "P1", "P1", "P1", "P1", "P1", "Auto"}},
      {"wordgrind", {"Kbytes", "64", "Seconds", "1"}},
      {"wordgrind", {}},
      {"spinplot", {}},
      {"spectra", {}},
      {"mediarun", {}},
  };
  for (const Case& c : cases) {
    for (const Program& p : programs) {
      if (std::string(p.name) != c.program) continue;
      FreshFolder folder(std::string("usage_") + p.name);
      ProgramRun r = run(p, c.args);
      EXPECT_EQ(r.status, 2) << p.name << " " << testing::PrintToString(c.args) << "\n" << r.err;
      EXPECT_NE(r.err.find("Usage: "), std::string::npos) << p.name << ": " << r.err;
      EXPECT_FALSE(std::filesystem::exists(p.log)) << p.name;
    }
  }
}

// The log is a link to /dev/full, which takes the open and refuses every write, as a full
// disk does. The run is stopped a moment after it began.
TEST(ProgramRules, ALogThatCannotBeWrittenFailsTheRunAndIsNotSaidToBeAppended) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const Program& p : programs) {
    FreshFolder folder(std::string("full_") + p.name);
    std::filesystem::create_symlink("/dev/full", p.log);
    ProgramLaunch launch;
    launch.program = p.exe;
    launch.args = p.short_run;
    launch.watch_file = p.log;
    launch.stop_delay = 1.5;
    ProgramRun r = run_program(launch);
    EXPECT_EQ(r.status, 1) << p.name << "\n" << r.err;
    EXPECT_NE(r.err.find("Cannot write results file"), std::string::npos) << p.name << ": " << r.err;
    EXPECT_EQ(r.out.find("Results appended"), std::string::npos) << p.name << ": " << r.out;
  }
}

TEST(ProgramRules, ControlBytesFromTheCommandLineAreShownAsQuestionMarks) {
  for (const char* name : {"flopgrind", "wordgrind"}) {
    for (const Program& p : programs) {
      if (std::string(p.name) != name) continue;
      FreshFolder folder(std::string("control_") + p.name);
      std::vector<std::string> args = p.short_run;
      args.insert(args.begin(), "X\nY\x1b[2J");
      ProgramRun r = run(p, args, 0.5);
      std::vector<std::string> lines = file_lines(p.log);
      bool found = false;
      for (const std::string& line : lines)
        if (line.rfind("  Batch Command X?Y?[2J ", 0) == 0) found = true;
      EXPECT_TRUE(found) << p.name << "\n" << file_text(p.log);
      EXPECT_EQ(file_text(p.log).find('\x1b'), std::string::npos) << p.name;
      EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << p.name;
    }
  }
}

// A number too large for an int asks for the largest test, which the system cannot back:
// refused at the start, never run as a small default.
TEST(ProgramRules, ATwentyDigitSizeIsTheLargestAndIsRefusedWhenItCannotBeBacked) {
  FreshFolder folder("twenty_digits");
  ProgramRun r = run(programs[2], {"Auto", "Kbytes", "99999999999999999999", "Seconds", "1"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("Cannot allocate 2147483647 KB memory"), std::string::npos) << r.err;
}

TEST(ProgramRules, ASignalDuringALongMeasurementEndsTheEntryWithinASecond) {
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* watch_text;  // the run is in its timed part once the log holds this
  };
  const Case cases[] = {
      {"lanex", {"Auto", "KB", "4", "M", "20000"}, "Used"},
      {"flopgrind", {"SSE2", "CPU", "Mins", "60", "Auto"}, "Start at"},
      {"wordgrind", {"Auto", "Kbytes", "65536", "Seconds", "60"}, "Write/Read"},
  };
  for (const Case& c : cases) {
    for (const Program& p : programs) {
      if (std::string(p.name) != c.program) continue;
      FreshFolder folder(std::string("stop_") + p.name);
      ProgramLaunch launch;
      launch.program = p.exe;
      launch.args = c.args;
      launch.watch_file = p.log;
      launch.watch_text = c.watch_text;
      launch.stop_delay = 1.0;
      ProgramRun r = run_program(launch);
      EXPECT_EQ(r.status, 0) << p.name << "\n" << r.err;
      EXPECT_LT(last_stop_seconds(), 1.0) << p.name;
      EXPECT_NE(r.out.find("Results appended"), std::string::npos) << p.name;
    }
  }
}

// Every program answers --help (the usage on standard output, status 0) and --version (a
// line with the program, its version text and this edition's build, then the package's).
TEST(ProgramRules, EveryProgramAnswersHelpAndVersion) {
  struct Identity {
    const char* exe;
    const char* name;
    const char* version;
  };
  const Identity identities[] = {
      {LANEX_EXE, "lanex", "Version 1.1 for 64 bit OS"},
      {FLOPGRIND_EXE, "flopgrind", "Version 1.0 for 64 bit OS"},
      {WORDGRIND_EXE, "wordgrind", "Version 1.2 for 64 bit OS"},
      {MEDIARUN_EXE, "mediarun", "64 Bit Version 1.0"},
      {SPINPLOT_EXE, "spinplot", "Spinplot 64 Bit  1.3B"},
      {SPECTRA_EXE, "spectra", "Version 3.00"},
      {SPECTRA_SSE_EXE, "spectra-sse", "Version 3.00"},
      {SPECTRA_V1_EXE, "spectra-v1", "Version 1.1"},
  };
  FreshFolder folder("help_version");
  for (const Identity& p : identities) {
    ProgramLaunch launch;
    launch.program = p.exe;
    launch.args = {"--help"};
    ProgramRun help = run_program(launch);
    EXPECT_EQ(help.status, 0) << p.name;
    EXPECT_NE(help.out.find("Usage: "), std::string::npos) << p.name << help.out;
    EXPECT_NE(help.out.find("--json=FILE"), std::string::npos) << p.name;
    EXPECT_NE(help.out.find("--log=PATH"), std::string::npos) << p.name;
    EXPECT_TRUE(help.err.empty()) << p.name << help.err;
    // -h is --help wherever it stands, before any classic word is read or anything runs.
    for (std::vector<std::string> args : {std::vector<std::string>{"-h"}, {"Auto", "KB", "8", "-h"}}) {
      launch.args = args;
      ProgramRun short_help = run_program(launch);
      EXPECT_EQ(short_help.status, 0) << p.name;
      EXPECT_EQ(short_help.out, help.out) << p.name;
      EXPECT_TRUE(short_help.err.empty()) << p.name << short_help.err;
    }
    EXPECT_TRUE(std::filesystem::is_empty(".")) << p.name;
    launch.args = {"--version"};
    ProgramRun version = run_program(launch);
    EXPECT_EQ(version.status, 0) << p.name;
    const std::string expected = std::string(p.name) + " " + p.version + " (Linux x86-64 edition, build ";
    EXPECT_EQ(version.out.rfind(expected, 0), 0u) << version.out;
    // Then the package the program came in, on a line of its own.
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 2) << version.out;
    EXPECT_NE(version.out.find("\nhwbench-suite " SUITE_PACKAGE_VERSION "\n"), std::string::npos)
        << version.out;
  }
}

}  // namespace
