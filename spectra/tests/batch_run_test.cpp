// Whole runs of the three built programs in fresh folders, headless on the offscreen platform:
// the entries --run appends, the bitmaps and comparisons --graph and --compare make of them,
// bad options, a stop by SIGTERM, and the failures a user meets.
#include <gtest/gtest.h>

#include <algorithm>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"
#include "spectra/tests/test_support.h"

namespace {

// Starts the built programs as child processes and judges them from outside, by exit status,
// terminal text and the files they leave. A test gets a folder from fresh_folder, hands it to
// run_program with a Launch, and reads the ChildRun that comes back. File names in the arguments
// are relative to that folder, while the checks use its path. The statuses told apart are 0 for
// success, 1 for a bad value or a failed job, and 2 for wrong usage.
struct Program {
  const char* path;
  const char* version;
  // Compared with the whole heading line, so the leading blank counts.
  const char* sp_header;
  bool checks;  // check lines below 1024 K
};
const Program programs[] = {
    {SPECTRA_PROGRAM, "3.00", " Size  Single Precision FFTs using SSE", false},
    {SPECTRA_SSE_PROGRAM, "3.00", " Size  Single Precision FFTs using SSE", false},
    {SPECTRA_V1_PROGRAM, "1.1", " Size  Single Precision FFTs", true},
};

struct ChildRun {
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
  double seconds_after_signal = 0;
};

struct Launch {
  const char* program;
  std::vector<std::string> args;
  double signal_after = 0;      // seconds after the start to send SIGTERM, 0 for none
  uint64_t address_limit = 0;   // RLIMIT_AS of the child, 0 for none
};

// Maps the short Launch onto the platform's launcher, so that a test can name just the fields it
// needs and leave signal and limit at 0.
ChildRun run_program(const std::string& folder, const Launch& launch) {
  ProgramLaunch l;
  l.program = launch.program;
  l.args = launch.args;
  l.folder = folder;
  l.signal_after = launch.signal_after;
  l.address_limit = launch.address_limit;
  // The leading :: names the platform's function of the same name, not this wrapper.
  const ProgramRun r = ::run_program(l);
  ChildRun run;
  run.status = r.status;
  run.out = r.out;
  run.err = r.err;
  // Asked for only when this launch sent a signal; a launch without one reports 0.
  run.seconds_after_signal = launch.signal_after > 0 ? last_stop_seconds() : 0;
  return run;
}

std::string fresh_folder() {
  // Named after the running test, so tests do not meet each other's files. It must be called
  // inside a test, because current_test_info is null elsewhere.
  std::string name = std::string("batch_") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string folder = enter_fresh_folder(name.c_str());
  // The test process itself stands in the parent folder, and children are given their folder by
  // path.
  std::filesystem::current_path(folder + "/..");
  return folder;
}

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// An entry of `passes` passes of 1 to 8 K as the writer makes it, whatever was measured.
void expect_well_formed(const std::string& log, const Program& p, int passes) {
  const std::vector<std::string> lines = split_lines(log);
  ASSERT_GE(lines.size(), 24u) << log;
  // Only the shape of the date and time can be checked, as they change with each run; a day below
  // 10 is padded with a blank.
  const std::regex title("     Spectra Test  Version " + std::string(p.version) +
                         " [A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9:]{8} [0-9]{4}");
  const std::regex row(" {4}[1248]( {0,6}[0-9.]{1,7}){" + std::to_string(passes) + "}");
  // Four blanks and one digit suffice for the size, because the run ends at 8 K. For two passes "
  // 1  0.250  0.300" matches, and a missing or third number does not.
  const std::regex cells("^ {4}[1248]( +[0-9]*\\.?[0-9]+){" + std::to_string(passes) + "}$");
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2], " ###########################################################");
  EXPECT_TRUE(std::regex_match(lines[3], title)) << lines[3];
  EXPECT_EQ(lines[4], " ");
  EXPECT_NE(lines[5].find("Linux edition"), std::string::npos);
  EXPECT_EQ(lines[6], "");
  EXPECT_EQ(lines[7].rfind("  Linux Version ", 0), 0u) << lines[7];
  EXPECT_NE(lines[8].find("Measured"), std::string::npos) << lines[8];
  EXPECT_EQ(lines[9].rfind("  Memory ", 0), 0u) << lines[9];
  // 15 is the default of max_seconds, since the run gives no --seconds.
  EXPECT_EQ(lines[10], "  " + std::to_string(passes) + " Passes Min 1 K Max 8 K Max Seconds 15");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], p.sp_header);
  EXPECT_EQ(lines[13], "    K  Millisecond each pass");
  for (int r = 0; r < 4; ++r) {
    const std::string& line = lines[size_t(14 + r)];
    // Five characters for the size and seven for each pass: 5 + 7 × 2 = 19 for two passes. A cell
    // that grew would shift the columns the log reader counts on.
    EXPECT_EQ(line.size(), size_t(5 + 7 * passes)) << line;
    EXPECT_TRUE(std::regex_match(line, cells)) << line;
  }
  EXPECT_EQ(lines[18], "");
  // Only the start is compared, so a build may add to the heading.
  EXPECT_EQ(lines[19].rfind(" Size  Double Precision FFTs", 0), 0u);
  for (int r = 0; r < 4; ++r) EXPECT_TRUE(std::regex_match(lines[size_t(21 + r)], cells));
  // Tests both ways: the check lines must be there for a build that makes them and absent for the
  // others.
  EXPECT_EQ(log.find(" Checks SP   ") != std::string::npos, p.checks) << log;
  EXPECT_NE(log.find("\n               End FFT Test "), std::string::npos);
  EXPECT_EQ(log.substr(log.size() - 2), "\n\n");
}

TEST(SpectraBatchRun, EachProgramAppendsAWellFormedEntryAndDrawsIt) {
  for (const Program& p : programs) {
    const std::string folder = fresh_folder();
    ChildRun run = run_program(folder, {p.path, {"--run", "--to=8", "--passes=2"}});
    // The graph and the comparison below read this log, so going on without it would only add
    // failures.
    ASSERT_EQ(run.status, 0) << p.path << run.err;
    // The log's name, then the summary: a heading and one line per size, 1 to 8 K.
    const std::string named = "Results appended to " + folder + "/Spectra.txt\n";
    EXPECT_EQ(run.out.substr(0, named.size()), named);
    // One line for the log's name, one heading and four sizes (1, 2, 4 and 8 K) make six line
    // ends.
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1 + 1 + 4) << run.out;
    expect_well_formed(read_text(folder + "/Spectra.txt"), p, 2);

    run = run_program(folder, {p.path, {"--graph=Spectra.txt", "--save=graph.bmp"}});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string bmp = read_text(folder + "/graph.bmp");
    // A 16-colour bitmap has 14 + 40 + 16 × 4 = 118 bytes before its pixels, so a larger file
    // holds some picture data.
    ASSERT_GT(bmp.size(), 118u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");

    // Entry 1 is compared with itself, so each ratio is 1 whatever times were measured, and the
    // text below can be exact.
    run = run_program(folder, {p.path, {"--compare=Spectra.txt,Spectra.txt", "--save=c.bmp"}});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(read_text(folder + "/Compare2.txt").find("Minimum Ratio =  1.0000. Maximum Ratio = 1.0000"),
              std::string::npos);
    EXPECT_TRUE(exists(folder + "/c.bmp"));
  }
}

TEST(SpectraBatchRun, BadValuesAreRefusedNamingTheOption) {
  const std::string folder = fresh_folder();
  struct Case {
    std::vector<std::string> args;
    const char* said;
  };
  // Each case breaks one rule, often by the nearest wrong value: 13 passes against a maximum of
  // 12, entry 0 below the first, 2048 one step above the ladder. --from=8 and --to=4 are each
  // valid and fail only together.
  const Case cases[] = {
      {{"--run", "--passes=13"}, "--passes: bad value '13'"},
      {{"--run", "--passes=x"}, "--passes: bad value 'x'"},
      {{"--run", "--seconds=0"}, "--seconds: bad value '0'"},
      {{"--run", "--from=3"}, "--from: bad value '3' (a size in K points: 1, 2, 4 ... 1024)"},
      {{"--run", "--to=2048"}, "--to: bad value '2048'"},
      {{"--run", "--from=8", "--to=4"}, "--from: bad value '8' (above --to)"},
      {{"--run", "--log="}, "--log: bad value ''"},
      {{"--graph=a.txt", "--save=a.bmp", "--entry=0"}, "--entry: bad value '0'"},
      {{"--compare=a.txt,b.txt", "--entry=1,x"}, "--entry: bad value '1,x'"},
      {{"--compare=a.txt"}, "--compare: bad value 'a.txt' (two log files: A,B)"},
  };
  for (const Case& c : cases) {
    ChildRun run = run_program(folder, {SPECTRA_PROGRAM, c.args});
    EXPECT_EQ(run.status, 1) << c.args[1];
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    // The refusal must come before a run starts, so no log may appear.
    EXPECT_FALSE(exists(folder + "/Spectra.txt"));
  }
}

TEST(SpectraBatchRun, UsageErrorsAndNoDisplayGiveStatusTwo) {
  const std::string folder = fresh_folder();
  // Here the set of options is wrong, not a value: none at all without a display, a run option
  // without --run, an unknown one, two jobs at once, --graph and --save each without the other,
  // and a bare word.
  const std::vector<std::string> cases[] = {
      {}, {"--passes=3"}, {"--bogus"}, {"--run", "--graph=x.txt", "--save=x.bmp"},
      {"--graph=x.txt"}, {"--save=x.bmp"}, {"Auto"},
  };
  for (const std::vector<std::string>& args : cases) {
    ChildRun run = run_program(folder, {SPECTRA_PROGRAM, args});
    // The first case has no args[0] to show.
    EXPECT_EQ(run.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_NE(run.err.find("Usage: spectra"), std::string::npos) << run.err;
  }
  // Help that was asked for goes to standard output with status 0, while the errors above print
  // the usage on standard error.
  ChildRun help = run_program(folder, {SPECTRA_V1_PROGRAM, {"--help"}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: spectra-v1 [options]", 0), 0u) << help.out;
}

TEST(SpectraBatchRun, GraphsThatCannotBeMadeSayWhyAndFail) {
  const std::string folder = fresh_folder();
  // A log written by hand with two sizes, so that nothing depends on measured times. It holds one
  // entry, of a version that the version 1 program must refuse.
  EntrySpec e;
  e.sp_rows = {"    1  0.250  0.300", "    2  0.500  0.600"};
  e.dp_rows = {"    1  0.400  0.450", "    2   1.00   1.10"};
  write_text(folder + "/v3.txt", entry_text(e));
  struct Case {
    const char* program;
    std::vector<std::string> args;
    const char* said;
  };
  // The failures come at different stages: opening the log, accepting its version, finding the
  // entry, writing the bitmap into a folder that does not exist, and opening the second log of a
  // comparison.
  const Case cases[] = {
      {SPECTRA_PROGRAM, {"--graph=missing.txt", "--save=g.bmp"}, "missing.txt: Cannot open graph log file"},
      {SPECTRA_V1_PROGRAM, {"--graph=v3.txt", "--save=g.bmp"},
       "Not Version 1 Results: Use later program version to view or compare"},
      {SPECTRA_PROGRAM, {"--graph=v3.txt", "--entry=3", "--save=g.bmp"}, "No graph 3 found"},
      {SPECTRA_PROGRAM, {"--graph=v3.txt", "--save=no/such/g.bmp"}, "no/such/g.bmp: Cannot open file"},
      {SPECTRA_PROGRAM, {"--compare=v3.txt,missing.txt"}, "Cannot open graph log file"},
  };
  for (const Case& c : cases) {
    ChildRun run = run_program(folder, {c.program, c.args});
    EXPECT_EQ(run.status, 1) << c.args[0];
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_FALSE(exists(folder + "/g.bmp"));
  }
  // compare_batch writes only after both logs were read, so the failed comparison leaves no file.
  EXPECT_FALSE(exists(folder + "/Compare2.txt"));
  // The entry that is there draws.
  ChildRun run = run_program(folder, {SPECTRA_PROGRAM, {"--graph=v3.txt", "--save=g.bmp", "--entry=1"}});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(exists(folder + "/g.bmp"));
}

TEST(SpectraBatchRun, SigtermEndsTheRunAfterItsPassWithoutAnEntry) {
  const std::string folder = fresh_folder();
  // Version 1 takes about 0.2 s a pass at 1024 K: the run is well under way after 1.5 s.
  ChildRun run = run_program(
      folder, {SPECTRA_V1_PROGRAM, {"--run", "--from=512", "--passes=12"}, 1.5});
  // A stop on request is no failure, so the status is 0 although nothing was logged.
  EXPECT_EQ(run.status, 0) << run.err;
  // Enough for the pass in hand to finish, but not for the rest of the run.
  EXPECT_LT(run.seconds_after_signal, 1.0);
  EXPECT_FALSE(exists(folder + "/Spectra.txt"));
}

TEST(SpectraBatchRun, ALogThatCannotBeWrittenFailsTheRun) {
  const std::string folder = fresh_folder();
  // /dev/full can be opened but refuses the data with "no space left", so this tests a failed
  // write; the second run tests a failed open.
  ChildRun run = run_program(folder, {SPECTRA_PROGRAM, {"--run", "--to=1", "--passes=1", "--log=/dev/full"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cannot write results file /dev/full"), std::string::npos) << run.err;
  EXPECT_EQ(run.out.find("Results appended"), std::string::npos);
  // A folder in the log's place cannot be opened for writing even by root, whom file permissions
  // would not stop.
  std::filesystem::create_directory(folder + "/Spectra.txt");
  run = run_program(folder, {SPECTRA_PROGRAM, {"--run", "--to=1", "--passes=1"}});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Spectra.txt: Cannot open log file"), std::string::npos) << run.err;
}

TEST(SpectraBatchRun, MemoryThatCannotBeHadEndsTheProgramWithNothingLogged) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory and cannot start under an "
                  "address-space limit";
#endif
  const std::string folder = fresh_folder();
  // 150 << 20 is 150 MiB of address space: enough for the program to start, too little for its FFT
  // arrays. The 0 before it means no signal.
  ChildRun run = run_program(
      folder, {SPECTRA_PROGRAM, {"--run", "--to=1", "--passes=1"}, 0, 150ull << 20});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("ERROR: Cannot Allocate Memory"), std::string::npos) << run.err;
  EXPECT_FALSE(exists(folder + "/Spectra.txt"));
}

}  // namespace
