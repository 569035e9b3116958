// Whole runs of the built program without a display, each in a fresh temporary folder: the
// options, the entries they append, the refusals, a stop by SIGTERM, a log on a full device
// and a test folder on a small file system.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"
#include "mediarun/tests/test_support.h"

namespace {

// Starts the built program as a separate process and judges it from outside, by its exit status,
// its two output streams, its log and what it leaves in the test folder. SetUp makes a new start
// folder with the test folder inside it, and TearDown removes both. Launches go through the
// fixture's `run`, which turns the result into an Outcome; the small file system cases wrap the
// program in a shell script first. Log entries are checked by line position, so a change to the
// entry's layout means changing the indexes here.
struct Outcome {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out, err;
  double stop_seconds = 0;  // from the SIGTERM to the end of the program
};

struct MediarunBatchRun : ::testing::Test {
  std::string start;  // the start folder: SpeedLog.txt
  std::string data;   // the test folder

  void SetUp() override {
    // A writable array, because mkdtemp puts the final name in place of the X characters.
    char name[] = "/tmp/mediarun_run_XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    start = name;
    data = start + "/data";
    ASSERT_EQ(mkdir(data.c_str(), 0755), 0);
  }
  void TearDown() override {
    std::string command = "rm -rf '" + start + "'";
    if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
  }

  // Runs `program` with `args` in the start folder; with `stop_when` a file name, SIGTERM is
  // sent as soon as that file appears.
  Outcome run(std::vector<std::string> args, const std::string& stop_when = "",
              const char* program = MEDIARUN_EXE) {
    ProgramLaunch launch;
    launch.program = program;
    launch.args = std::move(args);
    launch.folder = start;
    launch.watch_file = stop_when;
    const ProgramRun r = run_program(launch);
    Outcome result;
    // Values from 128 up are taken as an end by a signal, as shells report it: SIGTERM, number 15,
    // would give 143 and becomes -1 here.
    result.status = r.status < 128 ? r.status : -1;
    result.out = r.out;
    result.err = r.err;
    // Refers to the latest launch, so it has to be read before another program is started.
    if (!stop_when.empty()) result.stop_seconds = last_stop_seconds();
    return result;
  }
  std::string log() const { return read_text(start + "/SpeedLog.txt"); }
};

// The day may be padded with a blank, so " 7" fits as well as "17".
const std::string stamp = "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}";
// The blanks before each number vary because the log pads it to eight characters: 0.05 comes with
// four extra ones.
const std::string figures = ", +\\d+\\.\\d\\d seconds, +\\d+\\.\\d\\d MB/sec\\.";

// The whole line has to fit the pattern, so a stray character at either end fails the check.
bool matches(const std::string& line, const std::string& pattern) {
  return std::regex_match(line, std::regex(pattern));
}

// The lines an entry ends with, from "End at" on.
void expect_entry_end(const std::vector<std::string>& l, size_t end_at, const std::string& path) {
  // The exact count also catches a second entry in the log. A failed ASSERT leaves just this
  // helper, not the test that called it, but that is enough to keep the indexes below in range.
  ASSERT_EQ(l.size(), end_at + 14);
  EXPECT_TRUE(matches(l[end_at], "                 End at " + stamp)) << l[end_at];
  EXPECT_EQ(l[end_at + 2], "  MB in this case is 1048576 bytes. Run time includes opening file.");
  EXPECT_EQ(l[end_at + 4], "  CPUID and RDTSC Assembly Code");
  EXPECT_TRUE(matches(l[end_at + 13], "  Path " + path + " Size \\d+ MB, Free \\d+ MB "))
      << l[end_at + 13];
}

TEST_F(MediarunBatchRun, APathRunAppendsAWholeEntryAndLeavesNoTestFile) {
  Outcome r = run({"--path=data", "--mb=1"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = split_lines(log());
  // The shortest whole entry has 31 lines: the closing note at 14, "End at" at 17, and 14 lines
  // from there on. The warning about slow small files moves the note to 17 and makes it 34.
  ASSERT_GE(l.size(), 31u) << log();
  EXPECT_EQ(l[0], "");
  EXPECT_EQ(l[1], " " + std::string(70, '*'));
  EXPECT_EQ(l[2], "   Disk, CD, DVD File Writing and Reading Test 64 Bit Version 1.0");
  EXPECT_TRUE(matches(l[3], "                 Linux edition; .+")) << l[3];
  EXPECT_TRUE(matches(l[4], "                 Start at " + stamp)) << l[4];
  EXPECT_TRUE(matches(l[6], "  Write " + data + "/ZTestRW\\.zzz, 1 MB" + figures)) << l[6];
  EXPECT_TRUE(matches(l[7], "  Read  " + data + "/ZTestRW\\.zzz, 1 MB" + figures)) << l[7];
  EXPECT_EQ(l[9], "  Writing and Reading 520 2 KB files in " + data + "/");
  EXPECT_TRUE(matches(l[10], "  Writing +\\d+\\.\\d\\d seconds, Speed +\\d+\\.\\d{3} MB/sec\\."));
  EXPECT_TRUE(matches(l[12], "  Delete  +\\d+\\.\\d\\d seconds, for 520 files \\+ 1"));
  // The slow-small-files lines come and go with the machine.
  size_t note = l[14] == "  Speed on small files > 20 times slower than large file" ? 17 : 14;
  EXPECT_EQ(l[note], "  Note: the run time is as seen by the program and such as CDRW");
  expect_entry_end(l, note + 3, data);
  // Both the large file and the small ones must be gone after a normal end.
  EXPECT_TRUE(folder_names(data).empty());
  // The log's name, then the four rates of the summary and the device under them.
  const std::string named = "Results appended to " + start + "/SpeedLog.txt\n";
  EXPECT_EQ(r.out.substr(0, named.size()), named);
  EXPECT_TRUE(std::regex_search(r.out, std::regex("\nLarge file write .*\nLarge file read .*\n"
                                                  "Small files write .*\nSmall files read .*\n"
                                                  "Device .*\n$")))
      << r.out;
}

TEST_F(MediarunBatchRun, AFileRunAppendsOneResultLine) {
  // This is 2.5 MB, and the entry is expected to say 2 MB: the size is given in whole MB, rounded
  // down.
  make_sized_file(data + "/data.bin", 2621440);
  Outcome r = run({"--file", "data/data.bin"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> l = split_lines(log());
  // "End at" stands at index 8, and the 14 lines from there make 22.
  ASSERT_EQ(l.size(), 22u) << log();
  EXPECT_EQ(l[2], "        Disk, CD, DVD File Reading Test 64 Bit Version 1.0");
  EXPECT_TRUE(matches(l[6], "  File " + data + "/data\\.bin, 2 MB" + figures)) << l[6];
  expect_entry_end(l, 8, data);
  // The file belongs to the user, so a reading test must leave it in place.
  EXPECT_EQ(folder_names(data), std::vector<std::string>{"data.bin"});
}

// One command line that must be refused. The cases expect status 1 for a bad value or file and 2
// for wrong usage; `said` may stand anywhere in the error output.
struct RefusalCase {
  std::vector<std::string> args;
  int status;
  const char* said;  // on standard error
};

TEST_F(MediarunBatchRun, RefusedRequestsSayWhyAndAppendNothing) {
  // The file exists but is under 1 MB, so its case reaches the size check and does not end as a
  // failed open.
  make_sized_file(data + "/small.bin", 1000);
  const RefusalCase cases[] = {
      {{"--path=data", "--mb=3"}, 1, "--mb: bad value '3' (one of 1, 2, 4, 8 ... 1024)"},
      {{"--mb=8"}, 1, "--mb: bad value '8' (only with --path)"},
      {{"--path=nowhere"}, 1, "--path: bad value 'nowhere'"},
      {{"--path=data", "--file=data/small.bin"}, 1, "(not with --path)"},
      {{"--file=data/small.bin"}, 1, "File MUST be at least 1 MB:  File Size  1000 bytes\n"},
      {{"--file=data/none.bin"}, 1, "ERROR: Failed to open file\n"},
      {{}, 2, "Usage: mediarun --path=DIR"},
      {{"--run"}, 2, "Unknown option --run"},
  };
  for (const RefusalCase& c : cases) {
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status) << c.said;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // One check after the loop covers all the cases, since an entry appended by an earlier one would
  // still be there.
  EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
  EXPECT_EQ(folder_names(data), std::vector<std::string>{"small.bin"});
  Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--file=PATH"), std::string::npos) << help.out;
}

TEST_F(MediarunBatchRun, SigtermEndsTheRunAsEscDoes) {
  struct statvfs space;
  ASSERT_EQ(statvfs(data.c_str(), &space), 0);
  // f_bavail counts blocks of f_frsize bytes open to ordinary users. The product is taken as a
  // double, and the limit leaves room beyond the large file's 1 GB so that the run is not refused
  // for lack of space.
  if (double(space.f_bavail) * space.f_frsize < 3e9) GTEST_SKIP() << "needs room for 1 GB";
  // The signal is sent when the large file appears, and the largest size gives it time to arrive
  // while the run is still going on.
  Outcome r = run({"--path=data", "--mb=1024"}, data + "/ZTestRW.zzz");
  EXPECT_EQ(r.status, 0) << "a clean stop (-1: killed instead of stopping)\n" << r.err;
  EXPECT_LT(r.stop_seconds, 1.0) << "the files deleted and the program ended within a second";
  EXPECT_NE(r.err.find("Escape Pressed - Test terminated and results not saved"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(folder_names(data).empty());
  EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
}

TEST_F(MediarunBatchRun, ALogOnAFullDeviceFailsTheRun) {
  make_sized_file(data + "/data.bin", 1048576);
  // /dev/full can be opened but fails each write for lack of space, so this tests the failed write
  // and not the failed open.
  ASSERT_EQ(symlink("/dev/full", (start + "/SpeedLog.txt").c_str()), 0);
  Outcome r = run({"--file=data/data.bin"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("Cannot write results file"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("Results appended"), std::string::npos) << r.out;
}

// A file system of its own size, in a mount namespace that ends with the run.
Outcome run_on_small_file_system(MediarunBatchRun* t, const char* megabytes, const char* mb) {
  // The mount is seen only inside the namespace and goes away with it, so the script itself has to
  // list what is left in the folder. The && chain ends at the first failure and passes on its
  // status, which is how a refusal arrives as 1.
  std::string script = std::string("mount -t tmpfs -o size=") + megabytes + "m tmpfs data && " +
                       MEDIARUN_EXE + " --path=data --mb=" + mb + " && ls -A data";
  return t->run({"-m", "sh", "-c", script}, "", "/usr/bin/unshare");
}

TEST_F(MediarunBatchRun, ASmallFileSystemGetsFewerFilesOrNoRun) {
  // Making a mount namespace may need rights the tests lack, so a harmless command tries it first.
  Outcome probe = run({"-m", "true"}, "", "/usr/bin/unshare");
  if (probe.status != 0) GTEST_SKIP() << "no mount namespace here: " << probe.err;
  // Of 12 MB the large file takes 8, and the rest holds some but not all of the 520 small files.
  // With 16 MB below, not even the large file fits.
  Outcome fewer = run_on_small_file_system(this, "12", "8");
  ASSERT_EQ(fewer.status, 0) << fewer.err;
  EXPECT_NE(fewer.err.find("Insufficient free space for 520 files:"), std::string::npos)
      << fewer.err;
  EXPECT_NE(log().find(" short files\n"), std::string::npos) << log();
  EXPECT_EQ(fewer.out.find("ZTest"), std::string::npos) << "left on the file system: " << fewer.out;
  // Removes the first run's log, so that the last check speaks for the refused run alone.
  unlink((start + "/SpeedLog.txt").c_str());
  Outcome none = run_on_small_file_system(this, "12", "16");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("ERROR: Insufficient free space\n"), std::string::npos) << none.err;
  EXPECT_FALSE(exists(start + "/SpeedLog.txt"));
}

}  // namespace
