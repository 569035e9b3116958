// Whole runs of the built program in fresh folders without a display: a batch run with the
// smallest settings, the usage and command-error exits, Ctrl-C and SIGTERM at the run's steps,
// a log that cannot be written, and graphs saved from a log.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "spinplot/tests/test_support.h"

// Starts the built program as a child process and judges it from outside, by its exit status, its
// two output streams and the files it leaves. The fixture gives a test its own folder; run()
// starts the child there, can send it a signal at a chosen moment, waits for its end and returns
// an Outcome, after which log() and test_files() read what stayed behind. Obstacles, such as a
// directory or a symlink in the log's place, must therefore be planted before run() is called.
extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
  // It stays -1 when fork() fails, a value that no expected status equals.
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

// When to send a signal: once `file` exists in the folder and the log holds `log_text`.
struct SignalPlan {
  int signal = 0;
  const char* log_text = "";
  // With null the wait depends on the log text alone.
  const char* file = nullptr;
  int delay_ms = 0;
};

class SpinplotBatchRun : public ::testing::Test {
 protected:
  std::string folder;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name of the running test keeps the folders of different tests apart, and clearing the
    // folder first removes what an interrupted earlier run left.
    folder = (fs::current_path() / "work" / (std::string("batch_") + info->name())).string();
    fs::remove_all(folder);
    fs::create_directories(folder);
  }
  void TearDown() override {
    std::error_code ignored;
    // The overload with an error code does not throw, so a failed clean-up does not turn into a
    // test failure.
    fs::remove_all(folder, ignored);
  }

  std::string log() { return read_text(folder + "/Spinplot.txt"); }

  // Lists names that begin with "Test", directories included. The order of a directory listing is
  // unspecified, so a comparison with more than one expected name would need sorting.
  std::vector<std::string> test_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("Test", 0) == 0) names.push_back(name);
    }
    return names;
  }

  Outcome run(std::vector<std::string> args, SignalPlan plan = {}) {
    // The environment and argument arrays are built before the fork, so the child has nothing left
    // to allocate. The pointers in them point into env and args, which must not change from then
    // on.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
        continue;
      env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("SPINPLOT_TEST_SHORT_RUN=1");
    std::vector<char*> argv{const_cast<char*>(SPINPLOT_PROGRAM)};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // The output files lie beside the folder, not in it, so they work in a folder without write
    // permission and do not show up among the run's own files.
    const std::string out_path = folder + ".out", err_path = folder + ".err";
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(120);
      const int in = open("/dev/null", O_RDONLY);
      const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(in, 0);
      dup2(out, 1);
      dup2(err, 2);
      execve(argv[0], argv.data(), envp.data());
      // Reached only when execve() fails; 121 here and 120 for the folder then appear as the exit
      // status and tell such a failure from the program's own codes.
      _exit(121);
    }
    Outcome outcome;
    if (pid < 0) return outcome;
    if (plan.signal) {
      // After 60 seconds the signal is sent even if the awaited state never came, so a stuck child
      // cannot hold up the test here.
      const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < give_up &&
             (log().find(plan.log_text) == std::string::npos ||
              (plan.file && !fs::exists(folder + "/" + plan.file))))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(plan.delay_ms));
      // A child that has already ended stays a zombie until waitpid() below, so its process number
      // cannot have passed to another process.
      kill(pid, plan.signal);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    outcome.out = read_text(out_path);
    outcome.err = read_text(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return outcome;
  }
};

TEST_F(SpinplotBatchRun, AnAutomaticRunLogsItsCalibrationAndResultsAndLeavesNoTestFile) {
  const Outcome o = run({"A", "F", "1", "M", "1"});
  EXPECT_EQ(o.status, 0) << o.err;
  // The log's name, then the summary, which ends with how the page cache was treated and the
  // device under the figures.
  const std::string named = "Results appended to " + folder + "/Spinplot.txt\n";
  EXPECT_EQ(o.out.substr(0, named.size()), named);
  EXPECT_TRUE(std::regex_search(o.out, std::regex("\nCache: Linux edition: [^\n]*\nDevice [^\n]*\n$")))
      << o.out;
  const std::string text = log();
  EXPECT_NE(text.find("\n Calibrate Test Spinplot 64 Bit  1.3B "), std::string::npos) << text;
  EXPECT_NE(text.find(" Estimated MB/sec Write Tests 1, 2, 4 KB Blocks\n"), std::string::npos);
  // The space after the last word comes from read_command_line(), which writes one after each
  // word.
  EXPECT_NE(text.find(" Command A F 1 M 1 \n\n"), std::string::npos);
  EXPECT_NE(text.find("\n     Disk Test Spinplot 64 Bit  1.3B "), std::string::npos);
  EXPECT_NE(text.find("\n  Files 1 Size 1 MB Block Sizes 11 Minimum RAM Data\n"), std::string::npos);
  EXPECT_NE(text.find(" DMA  Reread block for one second"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("\n               End Disk Test [A-Z].{23}\n\n$")));
  EXPECT_EQ(text.find(" ERROR "), std::string::npos);
  EXPECT_EQ(test_files(), std::vector<std::string>{});
}

TEST_F(SpinplotBatchRun, WithoutADisplayNothingToRunPrintsTheUsage) {
  // Neither X nor 3 sets command_error, so this is a refusal apart from the Command Error exit
  // tested below.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"X", "3"}}) {
    const Outcome o = run(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("Usage: spinplot"), std::string::npos) << o.err;
  }
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--graph=LOG"), std::string::npos);
  EXPECT_FALSE(fs::exists(folder + "/Spinplot.txt"));
}

TEST_F(SpinplotBatchRun, ACommandErrorWithoutADisplayEndsAtOnce) {
  for (const char* value : {"20", "x"}) {
    const Outcome o = run({"A", "F", value});
    EXPECT_EQ(o.status, 2);
    // The program echoes the command line in capitals, so the typed x comes back as X while 20 is
    // unchanged.
    EXPECT_NE(o.err.find(std::string(" Command Error A F ") + (value[0] == 'x' ? "X" : value)),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("Usage: spinplot"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(folder + "/Spinplot.txt"));
}

TEST_F(SpinplotBatchRun, CtrlCAndSigtermStopTheRunAsEscDoes) {
  // The Command line closes the calibration's entry, so waiting for it puts the signal after the
  // calibration and into the run itself.
  const SignalPlan plans[] = {
      {SIGINT, " Command ", "Test000.tst", 0},    // in the first files
      {SIGTERM, " Command ", "Test000.tst", 60},  // later in the run
  };
  const std::regex esc_entry(
      "\n\n ERROR (Write|Read|DMA Read|Random Read)  File Test00[0-9]\\.tst - Esc Pressed \n\n");
  for (const SignalPlan& plan : plans) {
    // A log left by the first plan would already hold the awaited text, and the second signal
    // could go out too early.
    fs::remove(folder + "/Spinplot.txt");
    const Outcome o = run({"A", "F", "2", "M", "1"}, plan);
    EXPECT_EQ(o.status, 0) << o.err;
    const std::string text = log();
    EXPECT_TRUE(std::regex_search(text, esc_entry) ||
                text.find("     Disk Test") != std::string::npos)  // the run was done first
        << text;
    EXPECT_EQ(test_files(), std::vector<std::string>{}) << plan.signal;
  }
}

TEST_F(SpinplotBatchRun, ASignalDuringTheCalibrationEndsTheProgramCleanly) {
  const Outcome o = run({"A", "F", "1", "M", "1"}, {SIGTERM, " Calibrate Test", nullptr, 0});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(test_files(), std::vector<std::string>{});
}

TEST_F(SpinplotBatchRun, ALogThatCannotBeWrittenIsAnErrorAndNeverReportedAsAppended) {
  // Opening /dev/full succeeds and writing to it fails with "no space", which separates this case
  // from a log that cannot be opened. Reading that device gives endless zero bytes, so the test
  // does not call log().
  fs::create_symlink("/dev/full", folder + "/Spinplot.txt");
  const Outcome o = run({"A", "F", "1", "M", "1"});
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Cannot write results file"), std::string::npos) << o.err;
  EXPECT_EQ(o.out.find("Results appended"), std::string::npos) << o.out;
  EXPECT_EQ(test_files(), std::vector<std::string>{});
}

// An hour of measuring would be lost: the run ends before its first test file. A directory
// planted under the first test file's name would make any write of it say so.
TEST_F(SpinplotBatchRun, ALogThatCannotBeOpenedEndsTheRunBeforeAnyTestFile) {
  // A directory cannot be opened for writing, not even by root, so this works for whoever runs the
  // tests.
  fs::create_directory(folder + "/Spinplot.txt");
  fs::create_directory(folder + "/Test000.tst");
  // There is no A here: a good F or M value turns the batch run on by itself. The comma is split
  // off as a separator.
  const Outcome o = run({"F", "1,", "M", "1"});
  EXPECT_EQ(o.status, 1);
  // The whole error output is compared, so a further message, such as one about the planted
  // Test000.tst, would fail the test.
  EXPECT_EQ(o.err, "Spinplot.txt: Cannot open log file 3\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(test_files(), std::vector<std::string>{"Test000.tst"});
  EXPECT_TRUE(fs::is_empty(folder + "/Spinplot.txt"));
}

TEST_F(SpinplotBatchRun, AFolderWithoutWritePermissionFailsTheRunWithAMessage) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder; the files seam covers it";
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const Outcome o = run({"A", "F", "1", "M", "1"});
  // The permissions come back before the checks, so that TearDown() can empty the folder whatever
  // they find.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("Cannot open log file 3"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find("Cannot open log file 1"), std::string::npos) << o.err;  // no run
  EXPECT_EQ(test_files(), std::vector<std::string>{});
}

TEST_F(SpinplotBatchRun, AGraphOfALoggedEntryIsSavedWithoutADisplay) {
  fs::copy_file(std::string(SPINPLOT_FIXTURES) + "/three_graphs.txt", folder + "/three.txt");
  const Outcome o = run({"--graph=three.txt", "--entry=3", "--kind=dma", "--save=dma.bmp"});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string bmp = read_text(folder + "/dma.bmp");
  // 118 bytes are the two headers, 14 and 40, and a palette of 16 colours at 4 bytes. The check
  // must stop the test, because the bytes read below would otherwise lie beyond the end.
  ASSERT_GT(bmp.size(), 118u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  // Width and height are stored low byte first. The casts keep bytes above 127 from becoming
  // negative, and the shift binds tighter than the "or".
  const int width = uint8_t(bmp[18]) | uint8_t(bmp[19]) << 8;
  const int height = uint8_t(bmp[22]) | uint8_t(bmp[23]) << 8;
  EXPECT_EQ(width % 4, 0);
  // Two pixels share a byte and a row is padded to a multiple of 4 bytes: a width of 636 takes 318
  // bytes, padded to 320.
  EXPECT_EQ(bmp.size(), size_t(118 + ((width + 1) / 2 + 3) / 4 * 4 * height));
  EXPECT_EQ(test_files(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(folder + "/Spinplot.txt"));
}

struct GraphFailure {
  std::vector<std::string> args;
  // A bad value or a failed load or save gives 1; an incomplete or unknown option gives 2.
  int status;
  const char* said;
};

TEST_F(SpinplotBatchRun, AGraphThatCannotBeSavedSaysWhy) {
  fs::copy_file(std::string(SPINPLOT_FIXTURES) + "/three_graphs.txt", folder + "/three.txt");
  const GraphFailure failures[] = {
      {{"--graph=three.txt", "--entry=2", "--kind=random", "--save=x.bmp"}, 1, "No Random Results"},
      {{"--graph=three.txt", "--entry=9", "--save=x.bmp"}, 1, "No graph found"},
      {{"--graph=missing.txt", "--save=x.bmp"}, 1, "Cannot open graph log file 4"},
      {{"--graph=three.txt", "--kind=bars", "--save=x.bmp"}, 1, "--kind: bad value 'bars'"},
      {{"--graph=three.txt", "--entry=0", "--save=x.bmp"}, 1, "--entry: bad value '0'"},
      {{"--graph=three.txt", "--save=no/such/folder/x.bmp"}, 1, "Cannot open bmp file"},
      {{"--graph=three.txt"}, 2, "--graph and --save go together"},
      {{"--graph=three.txt", "--save=x.bmp", "--colour=red"}, 2, "Unknown option --colour=red"},
  };
  for (const GraphFailure& f : failures) {
    const Outcome o = run(f.args);
    EXPECT_EQ(o.status, f.status) << f.said;
    EXPECT_NE(o.err.find(f.said), std::string::npos) << o.err;
    EXPECT_FALSE(fs::exists(folder + "/x.bmp")) << f.said;
  }
}

}  // namespace
