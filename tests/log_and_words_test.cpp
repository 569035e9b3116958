// Where the text log goes and what the classic words mean, tried on every built program as a
// user meets them: --log into a nested folder keeps its folders and case, a missing folder is
// refused before the run, /dev/full fails the run; a --cpus copy's log is the path with -cpuN;
// a word that means nothing is said once on standard error and the run is as without it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

// A short run of each program: one that ends by itself, or (stop_after >= 0) one that is
// stopped once its log holds `watch_text`, which still ends its entry and names its log.
struct ShortRun {
  const char* name;
  const char* exe;
  const char* log;  // its own log name
  std::vector<std::string> args;
  double stop_after;
  const char* watch_text;
};

const ShortRun short_runs[] = {
    {"lanex", LANEX_EXE, "Lanex.txt", {"Auto", "KB", "8", "msecs", "10"}, -1, ""},
    {"flopgrind", FLOPGRIND_EXE, "SoakLog.txt", {"SSE", "CPU", "Mins", "1", "Auto"}, 0.3, "Start at"},
    {"wordgrind", WORDGRIND_EXE, "BurnLog.txt", {"Auto", "Kbytes", "64", "Seconds", "1"}, 0.3, ""},
    {"spinplot", SPINPLOT_EXE, "Spinplot.txt", {"F", "1", "M", "1"}, -1, ""},
    {"spectra", SPECTRA_EXE, "Spectra.txt", {"--run", "--to=1", "--passes=1"}, -1, ""},
    {"spectra-sse", SPECTRA_SSE_EXE, "Spectra.txt", {"--run", "--to=1", "--passes=1"}, -1, ""},
    {"spectra-v1", SPECTRA_V1_EXE, "Spectra.txt", {"--run", "--to=1", "--passes=1"}, -1, ""},
    {"mediarun", MEDIARUN_EXE, "SpeedLog.txt", {"--path=.", "--mb=1"}, -1, ""},
};

const ShortRun& program(const std::string& name) {
  for (const ShortRun& p : short_runs)
    if (name == p.name) return p;
  throw std::runtime_error("no program " + name);
}

// The program's short run with `args` in place of its own (empty: its own) and `extra` after
// them; a stopped run watches `watch` (empty: its own log) for its text, or with `text_too`
// false (a device, whose reading never ends) for being there.
ProgramRun run(const ShortRun& p, std::vector<std::string> args, const std::vector<std::string>& extra,
               const std::string& watch = "", bool text_too = true) {
  ProgramLaunch launch;
  launch.program = p.exe;
  launch.args = args.empty() ? p.args : args;
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  launch.env = {"SPINPLOT_TEST_SHORT_RUN=1"};
  if (p.stop_after >= 0) {
    launch.watch_file = watch.empty() ? p.log : watch;
    launch.watch_text = text_too ? p.watch_text : "";
    launch.stop_delay = p.stop_after;
  }
  return run_program(launch);
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(LogOption, TheLogGoesIntoANestedFolderWithItsFoldersAndCaseKept) {
  for (const ShortRun& p : short_runs) {
    FreshFolder folder(std::string("log_nested_") + p.name);
    std::filesystem::create_directories("Logs/Deep");
    const std::string path = folder.path + "/Logs/Deep/Run Log.TXT";
    ProgramRun r = run(p, {}, {"--log", "Logs/Deep/Run Log.TXT"}, path);
    EXPECT_EQ(r.status, 0) << p.name << "\n" << r.err;
    EXPECT_FALSE(file_text(path).empty()) << p.name;
    EXPECT_FALSE(std::filesystem::exists(p.log)) << p.name;
    EXPECT_NE(r.out.find("Results appended to " + path + "\n"), std::string::npos) << p.name << r.out;
  }
}

TEST(LogOption, AFolderThatDoesNotExistIsRefusedBeforeTheRun) {
  for (const ShortRun& p : short_runs) {
    FreshFolder folder(std::string("log_missing_") + p.name);
    ProgramRun r = run(p, {}, {"--log=nowhere/at/all.txt"});
    EXPECT_EQ(r.status, 1) << p.name << "\n" << r.err;
    EXPECT_NE(r.err.find("--log: bad value 'nowhere/at/all.txt' (the folder " + folder.path +
                         "/nowhere/at does not exist)"),
              std::string::npos) << p.name << r.err;
    EXPECT_EQ(r.out.find("Results appended"), std::string::npos) << p.name;
    // Nothing ran: no log of its own, no test file, no calibration.
    EXPECT_TRUE(std::filesystem::is_empty(".")) << p.name;
  }
}

TEST(LogOption, ALogOnDevFullFailsTheRunAndIsNotSaidToBeAppended) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const ShortRun& p : short_runs) {
    FreshFolder folder(std::string("log_full_") + p.name);
    ProgramRun r = run(p, {}, {"--log=/dev/full"}, "/dev/full", false);
    EXPECT_EQ(r.status, 1) << p.name << "\n" << r.err;
    EXPECT_NE(r.err.find("Cannot write results file /dev/full"), std::string::npos) << p.name << r.err;
    EXPECT_EQ(r.out.find("Results appended"), std::string::npos) << p.name << r.out;
    EXPECT_FALSE(std::filesystem::exists(p.log)) << p.name;
  }
}

// Each copy's log is the path with -cpuN before its extension, in lower case: the path kept its
// own case. The Log word yields to --log, said once, by the parent.
TEST(LogOption, EachCopyOfACpusRunLogsToThePathWithItsProcessor) {
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor";
  for (const char* name : {"flopgrind", "wordgrind"}) {
    const ShortRun& p = program(name);
    FreshFolder folder(std::string("log_cpus_") + name);
    std::filesystem::create_directory("Logs");
    ProgramRun r = run(p, {}, {"--cpus=0,1", "--log=Logs/RUN.TXT", "Log", "Old.txt"},
                       "Logs/RUN-cpu1.TXT");
    EXPECT_EQ(r.status, 0) << name << "\n" << r.err;
    for (const char* copy : {"Logs/RUN-cpu0.TXT", "Logs/RUN-cpu1.TXT"}) {
      EXPECT_FALSE(file_text(copy).empty()) << name << " " << copy;
      EXPECT_NE(r.out.find(folder.path + "/" + copy), std::string::npos) << name << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists("Logs/RUN.TXT")) << name;
    EXPECT_FALSE(std::filesystem::exists("OLD.TXT")) << name;
    EXPECT_EQ(count_of(r.err, "warning: LOG OLD.TXT ignored: the log is " + folder.path +
                                  "/Logs/RUN.TXT (--log)\n"),
              1) << name << r.err;
  }
}

// The parameters of the last result record in a JSON Lines file, without the command text,
// which names the words as given.
nlohmann::json run_parameters(const std::string& path) {
  nlohmann::json parameters;
  for (const std::string& line : file_lines(path)) {
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object() && record.value("entry", "") == "result") parameters = record["parameters"];
  }
  if (parameters.is_object()) parameters.erase("batch_command");
  return parameters;
}

TEST(MeaninglessWords, EachIsSaidOnceAndTheRunIsAsWithoutIt) {
  struct Case {
    const char* program;
    std::vector<std::string> args;      // with the word that means nothing
    std::vector<std::string> baseline;  // the same run without it
    const char* said;
  };
  const Case cases[] = {
      {"lanex", {"Auto", "KB", "8", "KB", "abc"}, {"Auto", "KB", "8"},
       "lanex: warning: KB ABC is no number; ignored, KB 8 stands; ABC also counts as the word Auto"},
      {"lanex", {"Auto", "KB", "8", "msecs", "-5"}, {"Auto", "KB", "8"},
       "lanex: warning: MSECS -5 means nothing; ignored, 100 msecs per test"},
      {"lanex", {"Auto", "Zork", "KB", "8"}, {"Auto", "KB", "8"},
       "lanex: warning: ZORK means nothing to lanex; ignored"},
      {"lanex", {"Auto", "KB", "8", "msecs", "10", "Sixth"}, {"Auto", "KB", "8", "msecs", "10"},
       "lanex: warning: SIXTH ignored: only the first 5 words are read"},
      {"wordgrind", {"Auto", "Kbytes", "64", "Seconds", "-5"}, {"Auto", "Kbytes", "64"},
       "wordgrind: warning: SECONDS -5 means nothing; ignored, 5 seconds per test"},
      {"wordgrind", {"Auto", "Kbytes", "64", "Kbytes", "abc", "Seconds", "1"}, {},
       "wordgrind: warning: KBYTES ABC is no number; ignored, KBYTES 64 stands; ABC also counts as "
       "the word Auto"},
      {"wordgrind", {"Auto", "Zork", "Kbytes", "64", "Seconds", "1"}, {},
       "wordgrind: warning: ZORK means nothing to wordgrind; ignored"},
      {"flopgrind", {"SSE", "CPU", "Mins", "0", "Auto"}, {},
       "flopgrind: warning: MINS 0 means nothing; read as 1"},
      {"flopgrind", {"SSE", "CPU", "Mins", "Auto"}, {},
       "flopgrind: warning: MINS AUTO is no number; read as 1 min; AUTO also counts as the word Auto"},
      {"flopgrind", {"SSE", "CPU", "Zork", "Mins", "1", "Auto"}, {},
       "flopgrind: warning: ZORK means nothing to flopgrind; ignored"},
      {"spinplot", {"F", "1", "M", "1", "Zork"}, {},
       "spinplot: warning: ZORK means nothing to spinplot; ignored"},
      {"spinplot", {"F", "1", "M", "1.5"}, {}, "spinplot: warning: M 1.5 is read as 1"},
      {"mediarun", {"--path=.", "--mb=1", "Zork"}, {},
       "mediarun: warning: ZORK ignored: mediarun takes only options (--path, --file, --mb)"},
  };
  // The run without the word, by program and words: its parameters and how many warnings it
  // gives of its own (a test area that fits in a cache is said too).
  struct Baseline {
    nlohmann::json parameters;
    int warnings;
  };
  std::map<std::string, Baseline> baselines;
  for (const Case& c : cases) {
    const ShortRun& p = program(c.program);
    const std::string label = std::string(c.program) + " " + testing::PrintToString(c.args);
    FreshFolder folder(std::string("words_") + c.program);
    const std::vector<std::string>& baseline = c.baseline.empty() ? p.args : c.baseline;
    const std::string key = std::string(c.program) + testing::PrintToString(baseline);
    if (!baselines.count(key)) {
      ProgramRun b = run(p, baseline, {"--json=baseline.jsonl"});
      EXPECT_EQ(b.status, 0) << key << "\n" << b.err;
      baselines[key] = {run_parameters("baseline.jsonl"), count_of(b.err, "warning:")};
    }
    // A stopped run waits for its log (and its text) to appear: the baseline's would stop this
    // one before it began.
    std::filesystem::remove(p.log);
    ProgramRun r = run(p, c.args, {"--json=words.jsonl"});
    EXPECT_EQ(r.status, 0) << label << "\n" << r.err;
    EXPECT_EQ(count_of(r.err, "warning:"), baselines[key].warnings + 1) << label << "\n" << r.err;
    EXPECT_EQ(count_of(r.err, std::string(c.said) + "\n"), 1) << label << "\n" << r.err;
    const nlohmann::json parameters = run_parameters("words.jsonl");
    EXPECT_TRUE(parameters.is_object()) << label;
    EXPECT_EQ(parameters, baselines[key].parameters) << label;
  }
}

}  // namespace
