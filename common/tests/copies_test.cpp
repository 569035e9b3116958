// --cpus: the value, the copies' log names, the hand-over at start-up, and the parent's run
// of copies played by a stub program (common/tests/copy_stub.cpp) that ends as it is told.
#include "common/copies.h"

#include "common/json_record.h"
#include "common/tests/parent_run.h"
#include "platform/testing/batch_run.h"
#include "platform/keyboard.h"
#include "platform/sysquery.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

// Takes just the first count entries, so one comparison checks both how many processors were read
// and their order.
std::vector<int> as_vector(const CpuList& list) {
  return std::vector<int>(list.cpus, list.cpus + list.count);
}

// An entry without processors stands for a value that must be refused, and then the reason has to
// contain the given part. Values that are accepted are compared in order: "6-7,0" stays 6, 7, 0
// and is not sorted.
TEST(CpusValue, AllCountsListsAndRanges) {
  const int allowed[] = {0, 1, 2, 3, 6, 7};  // 4 and 5 are outside this process's mask
  struct Case {
    const char* value;
    std::vector<int> cpus;  // empty: refused
    const char* why;        // part of the reason
  };
  // A lone number is a count, not a processor: "7" is refused although processor 7 is allowed,
  // because there are only 6 to take. One processor is written as a range, "1-1", or as part of a
  // list.
  const Case cases[] = {
      {"all", {0, 1, 2, 3, 6, 7}, ""},
      {"ALL", {0, 1, 2, 3, 6, 7}, ""},
      {"3", {0, 1, 2}, ""},  // the first three it may use
      {"6", {0, 1, 2, 3, 6, 7}, ""},
      {"0,2-3", {0, 2, 3}, ""},
      {"6-7,0", {6, 7, 0}, ""},
      {"1-1", {1}, ""},
      {"7", {}, "from 1 to the 6 processors"},
      {"0", {}, "from 1 to the 6 processors"},
      {"4-4", {}, "processor 4 is not one this program may use: 0-3,6-7"},
      {"2-5", {}, "processor 4 is not one"},
      {"64,0", {}, "processor 64 is not one"},
      {"0,0", {}, "processor 0 is listed twice"},
      {"0-2,1", {}, "processor 1 is listed twice"},
      {"3-1", {}, "the range 3-1 runs backwards"},
      {"", {}, "all, a number of processors or a list"},
      {"0,,1", {}, "all, a number"},
      {"0,", {}, "all, a number"},
      {",0", {}, "all, a number"},
      {"x", {}, "all, a number"},
      {"1 2", {}, "all, a number"},
      {"+1", {}, "all, a number"},
      {"-1", {}, "'-1' is no processor number or range"},
      {"1-", {}, "'1-' is no processor"},
      {"0-12345678", {}, "no processor number"},
      {"0,x-2", {}, "'x-2' is no processor"},
  };
  for (const Case& c : cases) {
    CpuList list;
    char why[512] = "";
    const bool read = parse_cpus(c.value, allowed, 6, &list, why, sizeof why);
    EXPECT_EQ(read, !c.cpus.empty()) << c.value << ": " << why;
    if (read) {
      EXPECT_EQ(as_vector(list), c.cpus) << c.value;
    } else {
      EXPECT_NE(std::string(why).find(c.why), std::string::npos) << c.value << ": " << why;
    }
  }
}

// Runs of neighbours are joined with a dash, the rest separated by commas. The buffer starts
// uninitialised, so the empty list also checks that an empty string is written to it.
TEST(CpusValue, ProcessorsAsAUserWritesThem) {
  struct Case {
    std::vector<int> cpus;
    const char* text;
  };
  const Case cases[] = {
      {{0, 1, 2, 3, 6, 7}, "0-3,6-7"}, {{5}, "5"}, {{1, 3, 4}, "1,3-4"}, {{}, ""}};
  for (const Case& c : cases) {
    char text[64];
    cpu_ranges_text(c.cpus.data(), int(c.cpus.size()), text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

// The extension starts at the last dot of the last path part: the dot in "LOGS.D/" does not count,
// and neither does the one that begins ".hidden". A name without lower-case letters gets "-CPU",
// even "123", which has no letters at all.
TEST(CopyLogName, TheProcessorGoesBeforeTheExtensionInTheNamesCase) {
  struct Case {
    const char* name;
    int cpu;
    const char* copy;
  };
  const Case cases[] = {
      {"SoakLog.txt", 3, "SoakLog-cpu3.txt"},
      {"BurnLog.txt", 12, "BurnLog-cpu12.txt"},
      {"MYLOG.TXT", 3, "MYLOG-CPU3.TXT"},  // given with L, so upper-cased
      {"A.B.TXT", 1, "A.B-CPU1.TXT"},
      {"NOEXT", 0, "NOEXT-CPU0"},
      {"123", 1, "123-CPU1"},
      {"logs/run.v2/Soak.log", 0, "logs/run.v2/Soak-cpu0.log"},
      {"LOGS.D/NOEXT", 2, "LOGS.D/NOEXT-CPU2"},
      {".hidden", 0, ".hidden-cpu0"},
  };
  for (const Case& c : cases) {
    char copy[80];
    EXPECT_TRUE(copy_log_name(c.name, c.cpu, copy, sizeof copy)) << c.name;
    EXPECT_STREQ(copy, c.copy);
  }
  // "SoakLog-cpu1000.txt" needs 20 bytes with its terminating zero, one too many, and must be
  // refused rather than cut short. "SoakLog-cpu100.txt" is 18 characters and fills the 19 bytes
  // exactly.
  char small[19];
  EXPECT_FALSE(copy_log_name("SoakLog.txt", 1000, small, sizeof small));  // 19 characters
  EXPECT_TRUE(copy_log_name("SoakLog.txt", 100, small, sizeof small));
}

// copies_take_over as a program calls it, with the options as shell_start would leave them.
struct TakeOver : ::testing::Test {
  // The settings point at this buffer and carry its size, so a copy's new log name is written in
  // place and the tests read it here.
  char log_name[80] = "BurnLog.txt";
  CopySettings settings = {"AUTO", 4096, "Cannot allocate %llu KB memory", log_name,
                           sizeof log_name};
  int saved_auto = auto_mode;

  // The options are known by index: 0 is --cpus, 1 is --cpus-copy and 2 is --cache-sharers, as the
  // messages expected below show.
  void give(int option, const char* value) {
    copies_options[option].given = true;
    snprintf(copies_options[option].value, option_value_size, "%s", value);
  }
  // The options, the copy's record settings, auto_mode and exit_status are globals that outlive a
  // test. The tests that loop over bad values also call this by hand, so that an option given in
  // one round is not still given in the next.
  void TearDown() override {
    for (ShellOption& o : copies_options) o.given = false;
    json_set_copy(-1, nullptr);
    auto_mode = saved_auto;
    exit_status = 0;
  }
};

// A false return means the program goes on with its own run; true means it has to end with the
// status stored.
TEST_F(TakeOver, NeitherOptionLeavesTheProgramAlone) {
  int status = -1;
  EXPECT_FALSE(copies_take_over(settings, &status));
  EXPECT_STREQ(log_name, "BurnLog.txt");
}

TEST_F(TakeOver, ACopyLogsUnderItsOwnNameAndReportsItsRecords) {
  // The value is the copy's processor, a comma and the file its records go to.
  give(1, "5,/tmp/summary.jsonl");
  int status = -1;
  EXPECT_FALSE(copies_take_over(settings, &status));
  EXPECT_STREQ(log_name, "BurnLog-cpu5.txt");
  EXPECT_TRUE(json_enabled());
}

// Option 1 is well formed here, so the refusal comes from option 2 alone: no number, a count of 0,
// a missing second part, a second part of 3, and an empty one.
TEST_F(TakeOver, ACopyRefusesABadCountOfCopiesSharingItsCache) {
  for (const char* value : {"x", "0,1", "2", "2,3", "2,"}) {
    give(1, "5,/tmp/summary.jsonl");
    give(2, value);
    int status = -1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(copies_take_over(settings, &status)) << value;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("--cache-sharers: bad value"),
              std::string::npos);
    EXPECT_EQ(status, 1);
    TearDown();
  }
}

TEST_F(TakeOver, BadValuesAndACommandWithoutAutoEndTheProgram) {
  struct Case {
    int option;
    const char* value;
    int auto_on;
    int status;
    const char* said;
  };
  // Option 2 is refused when given without option 1, even with the well-formed "2,1". An empty
  // expected text matches any output, so for the usage case the status of 2 is what counts.
  const Case cases[] = {
      {0, "0", 1, 1, "--cpus: bad value '0' (from 1 to the"},
      {0, "0-x", 1, 1, "--cpus: bad value '0-x' ("},
      {0, "all", 0, 2, ""},  // the usage
      {1, "x", 1, 1, "--cpus-copy: bad value 'x'"},
      {1, "3", 1, 1, "--cpus-copy: bad value '3'"},
      {2, "2,1", 1, 1, "--cache-sharers: bad value '2,1' (a copy's own option)"},
  };
  for (const Case& c : cases) {
    give(c.option, c.value);
    auto_mode = c.auto_on;
    int status = -1;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(copies_take_over(settings, &status)) << c.value;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status) << c.value;
    EXPECT_NE(err.find(c.said), std::string::npos) << err;
    // A refused start must leave the log name untouched, also when the bad value was meant for a
    // copy.
    EXPECT_STREQ(log_name, "BurnLog.txt");
    TearDown();
  }
}

// ---- the parent, with stub copies --------------------------------------------------------------

TEST_F(ParentRun, EveryCopyRunsPinnedWithTheCommandAndIsSummedUp) {
  ASSERT_EQ(run(), 0) << err;
  for (int i = 0; i < 2; ++i) {
    const int cpu = cpus.cpus[i];
    // The expected passes depend on the processor, 103 for processor 3, so a line filled from
    // another copy's record would be noticed.
    EXPECT_EQ(line_of(cpu), "CPU " + cpu_text(i) + ": complete, " + std::to_string(100 + cpu) +
                                " passes, 0 errors, 1235 MB/sec, log BurnLog-cpu" + cpu_text(i) +
                                ".txt");
    // The stub's note holds two lines: the processors it may run on, which must be its own alone,
    // and its arguments, each in brackets.
    const std::vector<std::string> note = file_lines("stub-cpu" + cpu_text(i) + ".txt");
    ASSERT_EQ(note.size(), 2u);
    EXPECT_EQ(note[0], cpu_text(i)) << "the processors the copy may run on";
    EXPECT_EQ(note[1].rfind("[--cpus-copy=" + cpu_text(i) + ",", 0), 0u) << note[1];
    EXPECT_NE(note[1].find("][AUTO KBYTES 64]"), std::string::npos) << note[1];
  }
  EXPECT_LT(out.find("CPU " + cpu_text(0)), out.find("CPU " + cpu_text(1))) << out;
}

TEST_F(ParentRun, HowACopyEndsDecidesItsLineAndTheStatus) {
  struct Case {
    const char* first;
    const char* second;
    int status;
    const char* first_line;   // what follows "CPU n: "
    const char* second_line;
    const char* said;         // on standard error
  };
  // Errors found outrank a copy that failed: "errors" beside "die" gives 3, not 1. A copy whose
  // record says complete still fails the run if its exit status is 1.
  const Case cases[] = {
      {"complete", "errors", 3, "complete,", "ERRORS, 10 passes, 4 errors, 850 MB/sec, log", ""},
      {"complete", "die", 1, "complete,", "DIED (SIGKILL), log BurnLog-cpu", ""},
      {"complete", "crash", 1, "complete,", "DIED (SIGSEGV), log", ""},
      {"complete", "fail", 1, "complete,", "failed, exit status 1, log",
       ": ERROR WILL EXIT: Cannot open results file"},
      {"errors", "die", 3, "ERRORS,", "DIED (SIGKILL)", ""},
      {"complete", "late_fail", 1, "complete,", "complete (exit status 1), ", ""},
  };
  for (const Case& c : cases) {
    plan(cpus.cpus[0], c.first);
    plan(cpus.cpus[1], c.second);
    EXPECT_EQ(run(), c.status) << c.second << "\n" << out << err;
    // The text must start right after "CPU n: ", which is 6 characters plus the digits: position 8
    // for processor 12.
    EXPECT_EQ(line_of(cpus.cpus[0]).find(std::string(c.first_line)), cpu_text(0).size() + 6)
        << out;
    EXPECT_EQ(line_of(cpus.cpus[1]).find(std::string(c.second_line)), cpu_text(1).size() + 6)
        << out;
    if (*c.said) {
      // What a copy says on standard error is passed on with its processor in front.
      EXPECT_NE(err.find("CPU " + cpu_text(1) + c.said), std::string::npos) << err;
    }
  }
}

TEST_F(ParentRun, ACopyThatCannotStartIsSaidAndFailsTheRun) {
  process_test_executable("/nonexistent/program");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(line_of(cpus.cpus[0]), "CPU " + cpu_text(0) +
                                       ": did not start: cannot run the program: No such file or "
                                       "directory");
}

TEST_F(ParentRun, AStopGoesOnToEveryCopy) {
  plan(cpus.cpus[0], "wait");
  plan(cpus.cpus[1], "wait");
  // run() does not return until the copies have ended, so the key has to come from another thread.
  // It must be joined before the test returns, because destroying a joinable thread ends the
  // program.
  std::thread press([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    keyboard_test_press_escape();
  });
  const int status = run();
  press.join();
  // A stop asked for by the user is no failure, so the status is 0.
  EXPECT_EQ(status, 0) << out << err;
  EXPECT_LT(seconds, 5.0);
  for (int i = 0; i < 2; ++i)
    EXPECT_EQ(line_of(cpus.cpus[i]).find("stopped, 3 passes"), cpu_text(i).size() + 6) << out;
}

// All areas together are checked, before any copy starts: each alone would fit here.
TEST_F(ParentRun, AreasThatTogetherExceedTheBackableMemoryStartNoCopy) {
  namespace fs = std::filesystem;
  // Stands in for the control group files: the list names the group "/box", whose memory.max under
  // this root sets the limit of 104857600 bytes, or 102400 KB.
  const fs::path root = fs::current_path() / "cgroup";
  fs::create_directories(root / "box");
  FILE* list = fopen((root / "list").c_str(), "w");
  fputs("0::/box\n", list);
  fclose(list);
  FILE* limit = fopen((root / "box" / "memory.max").c_str(), "w");
  fputs("104857600\n", limit);  // 100 MB
  fclose(limit);
  sys_test_cgroup_files((root / "list").c_str(), root.c_str());
  // One area is 61440 KB and fits the 102400 KB; two need 122880 KB and do not.
  settings.area_bytes = uint64_t(60) << 20;
  const int status = run();
  // The replaced paths are global, so they are put back as soon as the run is over.
  sys_test_cgroup_files(nullptr, nullptr);
  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("ERROR WILL EXIT: Cannot allocate 122880 KB memory"), std::string::npos)
      << err;
  EXPECT_NE(err.find("2 copies of 61440 KB need 122880 KB, the system can back 102400 KB"),
            std::string::npos)
      << err;
  EXPECT_EQ(out, "");
  // A stub that ran would have left this note, so its absence shows that the check came before the
  // first start.
  EXPECT_FALSE(fs::exists("stub-cpu" + cpu_text(0) + ".txt"));
}

}  // namespace
