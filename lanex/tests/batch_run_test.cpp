// Whole batch runs of the built program in fresh folders, headless on the offscreen
// platform: the log it leaves, its exit status, its stop on Ctrl-C and its failures.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "lanex/tests/test_support.h"

// Starts the built program as a child process and judges it only by what it leaves: its exit
// status, its captured output and the log Lanex.txt. A test takes a folder from fresh_folder,
// passes arguments to run_lanex and reads the log back from that folder. Where whole entries
// matter, entries cuts the log apart and masked swaps what differs between machines for fixed
// marks. The fixture goes through masked too, so both sides of a comparison have the same form.
extern char** environ;

namespace {

struct ChildRun {
  // The -1 survives only when fork fails; no exit status can equal it, as those run from 0 to 255.
  int status = -1;  // exit status, or 128 + signal
  std::string out, err;
};

struct Launch {
  std::vector<std::string> args;
  uint64_t address_limit = 0;   // RLIMIT_AS of the child, 0 for none
  std::string wait_for;         // send SIGINT once the log holds this text
};

// Inherited display settings are dropped so that the child cannot open windows on a real screen.
// An inherited QT_QPA_PLATFORM must go too, or the child would hold two entries of that name.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0)
      continue;
    env.push_back(entry);
  }
  env.push_back("QT_QPA_PLATFORM=offscreen");
  return env;
}

ChildRun run_lanex(const std::string& folder, const Launch& launch) {
  // The captured output lies beside the folder, not in it, so the folder holds just what the
  // program and the test put there.
  const std::string out_path = folder + ".out", err_path = folder + ".err";
  std::vector<std::string> env = child_environment();
  // These arrays only point into launch.args and env, so both must stay unchanged until execve.
  // They are filled before fork, which leaves the child nothing to allocate.
  std::vector<char*> argv{const_cast<char*>(LANEX_PROGRAM)};
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit on failure: a plain exit would run the test program's own exit
    // handlers and flush its copied buffers a second time. 120 and 121 tell a bad folder from a
    // program that did not start.
    if (chdir(folder.c_str()) != 0) _exit(120);
    int in = open("/dev/null", O_RDONLY);
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Set after fork, so the limit binds the child alone, and it stays in force across execve.
    if (launch.address_limit) {
      rlimit limit{launch.address_limit, launch.address_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    _exit(121);
  }
  ChildRun run;
  if (pid < 0) return run;
  // Polls the log every 5 ms. After 60 seconds the signal is sent anyway, and the test's own
  // checks of the log then fail. A child that has already ended stays unreaped until waitpid, so
  // its pid cannot belong to another process yet.
  if (!launch.wait_for.empty()) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (read_text(folder + "/Lanex.txt").find(launch.wait_for) == std::string::npos &&
           std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGINT);
  }
  int status = 0;
  // Waits without a time limit: a program that never ends holds the test here.
  waitpid(pid, &status, 0);
  // A child killed by SIGINT, signal 2, gives 130, while one that handles Ctrl-C and ends normally
  // gives its own status.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = read_text(out_path);
  run.err = read_text(err_path);
  return run;
}

// Needs a running test, whose name keeps the folders apart. The working directory ends up at the
// folder's parent; the child enters the folder itself with chdir.
std::string fresh_folder() {
  std::string name = std::string("batch_") +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::string folder = enter_fresh_folder(name.c_str());
  std::filesystem::current_path(folder + "/..");
  return folder;
}

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// Group 1 is the size, group 2 all eight figures together. Group 3 repeats and so keeps only the
// last figure, which is why masked reads the values from group 2.
const std::regex size_line("^ *([0-9]+)  (( +[0-9]+){8})$");

// Eight right-aligned figures of seven characters from `from` on, and nothing after them.
bool eight_figures(const std::string& line, size_t from) {
  static const std::regex figure("^ *[0-9]+$");
  // With from at 9 the line must have 9 + 56 = 65 characters. Checking this first also keeps
  // substr from throwing on a short line.
  if (line.size() != from + 8 * 7) return false;
  for (int k = 0; k < 8; k++)
    if (!std::regex_match(line.substr(from + 7 * k, 7), figure)) return false;
  return true;
}

// One entry in the form of the fixture, whatever this machine measured: the stamps, the
// system details and the figures are masked once their layout has been checked; the N/A
// columns must read 0 and the measured ones more than 0.
std::vector<std::string> masked(const std::vector<std::string>& entry, std::vector<int>* kbytes) {
  static const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
                                "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  std::vector<std::string> out;
  for (size_t i = 0; i < entry.size(); i++) {
    std::string line = std::regex_replace(entry[i], stamp, "<STAMP>");
    std::smatch m;
    if (std::regex_match(line, m, size_line)) {
      // The mark replaces the size as well, so a caller that cares about the ladder collects the
      // sizes here; null skips that.
      if (kbytes) kbytes->push_back(std::stoi(m[1]));
      EXPECT_TRUE(line.size() == 65 && line[7] == ' ' && line[8] == ' ' &&
                  std::regex_match(line.substr(0, 7), std::regex("^ *[0-9]+$")) &&
                  eight_figures(line, 9))
          << line;
      std::stringstream values(m[2].str());
      for (int column = 0; column < 8; column++) {
        double v = -1;
        values >> v;
        // Counted from 0, these are the last two columns of each group of four.
        if (column == 2 || column == 3 || column == 6 || column == 7)
          EXPECT_EQ(v, 0) << line;
        else
          EXPECT_GT(v, 0) << line;
      }
      line = "<SIZE LINE>";
    }
    // The prefix is nine characters long, so the figures start at 9 as on a size line.
    if (line.rfind("  MFLOPS ", 0) == 0) {
      EXPECT_TRUE(eight_figures(line, 9)) << line;
      line = "<MFLOPS LINE>";
    }
    out.push_back(line);
    if (line.rfind("                End of test", 0) == 0 && i + 10 < entry.size() &&
        entry[i + 2] != "<SYSTEM DETAILS>") {
      out.push_back(entry[i + 1]);
      out.push_back("<SYSTEM DETAILS>");
      EXPECT_EQ(entry[i + 2], "  CPUID and RDTSC Assembly Code");
      for (int d = 0; d < 9; d++) EXPECT_FALSE(entry[i + 2 + d].empty());
      i += 10;
    }
  }
  return out;
}

std::vector<std::string> fixture_lines(const char* name) {
  return split_lines(read_text(std::string(LANEX_FIXTURES) + "/" + name));
}

// The log split into its entries, each from its empty first line.
std::vector<std::vector<std::string>> entries(const std::string& log) {
  std::vector<std::vector<std::string>> out;
  std::vector<std::string> lines = split_lines(log);
  for (size_t i = 0; i < lines.size(); i++) {
    // An empty line followed by anything else stays inside its entry. Lines before the first entry
    // are dropped.
    if (i + 1 < lines.size() && lines[i].empty() && lines[i + 1].rfind("  ****", 0) == 0)
      out.emplace_back();
    if (!out.empty()) out.back().push_back(lines[i]);
  }
  return out;
}

TEST(LanexBatchRun, ShortRunsAppendCompleteEntriesAndExitZero) {
  const std::string folder = fresh_folder();
  // Both runs share the folder, so the second must add its entry after the first; overwriting
  // would leave one entry instead of two.
  for (int run_number = 0; run_number < 2; run_number++) {
    // Lower case and commas, as a person types it.
    ChildRun run = run_lanex(folder, {{"auto,", "kb", "8,", "msecs", "5"}, 0, ""});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Lanex.txt"), std::string::npos) << run.out;
  }
  auto found = entries(read_text(folder + "/Lanex.txt"));
  ASSERT_EQ(found.size(), 2u);
  std::vector<std::string> expected = masked(fixture_lines("short_run_log.txt"), nullptr);
  for (const auto& entry : found) {
    std::vector<int> kbytes;
    EXPECT_EQ(masked(entry, &kbytes), expected);
    EXPECT_EQ(kbytes, (std::vector<int>{4, 8}));
  }
}

TEST(LanexBatchRun, Kb64WithDefaultTimesWritesFiveSizes) {
  const std::string folder = fresh_folder();
  ChildRun run = run_lanex(folder, {{"Auto,", "KB", "64"}, 0, ""});
  EXPECT_EQ(run.status, 0) << run.err;
  auto found = entries(read_text(folder + "/Lanex.txt"));
  ASSERT_EQ(found.size(), 1u);
  std::vector<int> kbytes;
  // Called for the sizes and for the layout checks inside it; the masked text is not needed.
  masked(found[0], &kbytes);
  EXPECT_EQ(kbytes, (std::vector<int>{4, 8, 16, 32, 64}));
  EXPECT_NE(read_text(folder + "/Lanex.txt").find("      0.100 seconds per test, Start "),
            std::string::npos);
}

TEST(LanexBatchRun, InterruptEndsTheRunAfterTheLastCompletedSize) {
  const std::string folder = fresh_folder();
  // At 0.3 seconds per test the remaining sizes take far longer than one 5 ms poll, so the signal
  // lands well before 64 KB.
  Launch launch{{"Auto", "KB", "64", "msecs", "300"}, 0, "\n      4  "};
  ChildRun run = run_lanex(folder, launch);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string log = read_text(folder + "/Lanex.txt");
  // One more line is allowed after the 4 KB one, since another size may finish before the stop
  // takes effect. Three empty lines must then end the log.
  EXPECT_TRUE(std::regex_search(log, std::regex("\n      4 ( +[0-9]+){8}\n(.*\n)?\n\n\n$")))
      << log;
  EXPECT_EQ(log.find("MFLOPS"), std::string::npos);
  EXPECT_EQ(log.find("      64 "), std::string::npos) << "the run went on after Ctrl-C";
}

TEST(LanexBatchRun, LogThatCannotBeOpenedGivesAnErrorStatus) {
  const std::string folder = fresh_folder();
  // A directory of the log's name makes opening it for writing fail whatever rights the user has.
  std::filesystem::create_directory(folder + "/Lanex.txt");
  ChildRun run = run_lanex(folder, {{"Auto", "KB", "4"}, 0, ""});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("Cannot open results file"), std::string::npos) << run.err;
}

TEST(LanexBatchRun, MemoryThatCannotBeBackedIsLoggedWithAnErrorStatus) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory and cannot start under an "
                  "address-space limit";
#endif
  const std::string folder = fresh_folder();
  // Two areas of 2 GB for the full ladder against 3 GB of address space.
  ChildRun run = run_lanex(folder, {{"Auto", "KB", "9999999"}, 3ull << 30, ""});
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.err.find("Cannot allocate memory"), std::string::npos) << run.err;
  // The failed run must still leave exactly one entry in the log.
  auto found = entries(read_text(folder + "/Lanex.txt"));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(masked(found[0], nullptr), masked(fixture_lines("no_memory_log.txt"), nullptr));
}

// Without a display only a batch run can do anything: no command, or one without Auto,
// would wait for a panel nobody can see.
TEST(LanexBatchRun, HeadlessWithoutABatchCommandPrintsUsage) {
  const std::string folder = fresh_folder();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"KB", "8"}}) {
    // Both argument lists use the same folder, which must be without a log after each run.
    ChildRun run = run_lanex(folder, {args, 0, ""});
    EXPECT_EQ(run.status, 2) << args.size();
    EXPECT_NE(run.err.find("Auto"), std::string::npos) << run.err;
    EXPECT_FALSE(std::filesystem::exists(folder + "/Lanex.txt"));
  }
}

}  // namespace
