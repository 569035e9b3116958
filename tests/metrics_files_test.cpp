// Where --metrics may write: a path that cannot take a file renamed into place is refused
// before the run; a link is followed and stays a link; an old file is replaced whole; a --cpus
// run's parent writes every copy's verdict under its processor.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

// Runs lanex with its classic words first and `extra` appended after them. No stop is set, so the
// run has to end by itself; one size at 10 msecs per test keeps it short.
ProgramRun lanex(const std::vector<std::string>& extra) {
  ProgramLaunch launch;
  launch.program = LANEX_EXE;
  launch.args = {"Auto", "KB", "8", "msecs", "10"};
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  return run_program(launch);
}

// stat looks at the path without opening it, which matters because opening a fifo to read would
// wait for a writer. A missing path gives false.
bool is_fifo(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 && S_ISFIFO(info.st_mode);
}

TEST(MetricsFiles, APathThatCannotTakeTheFileIsRefusedBeforeTheRun) {
  const struct {
    const char* name;
    const char* value;
    const char* reason;  // in the message
  } cases[] = {
      {"fifo", "m.prom", "not a regular file"},
      {"folder", "m.prom", "a folder, not a file"},
      {"missing_folder", "no/such/m.prom", "does not exist"},
      {"device", "/dev/full", "not a regular file"},
      {"no_name", "", "a file name is needed"},
      {"dangling_link", "link.prom", "does not exist"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFolder folder(std::string("metrics_refused_") + c.name);
    const std::string kind = c.name;
    // Only these three cases need something put in place first. The others rest on a folder that
    // is not there, a device the system provides, or the option's value alone.
    if (kind == "fifo") {
      ASSERT_EQ(mkfifo("m.prom", 0644), 0);
    } else if (kind == "folder") {
      ASSERT_EQ(mkdir("m.prom", 0755), 0);
    } else if (kind == "dangling_link") {
      // The folder "gone" is never made, so the link itself exists while its target's folder does
      // not.
      ASSERT_EQ(symlink("gone/m.prom", "link.prom"), 0);
    }
    ProgramRun r = lanex({std::string("--metrics=") + c.value});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("--metrics"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // lanex writes this log when it runs, so its absence shows that the refusal came first.
    EXPECT_FALSE(std::filesystem::exists("Lanex.txt")) << "the run went ahead";
    if (kind == "fifo") {
      // A rename onto the path would have put a regular file where the fifo was.
      EXPECT_TRUE(is_fifo("m.prom"));
    }
    for (const std::string& name : names_left()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST(MetricsFiles, ALinkIsFollowedAndAnOldFileReplacedWhole) {
  FreshFolder folder("metrics_link");
  ASSERT_EQ(mkdir("collector", 0755), 0);
  {
    // The old text stops in the middle of a line and has a name of its own, so appending to the
    // file or overwriting only part of it would leave hwbench_old to be found.
    FILE* old = fopen("collector/hwbench.prom", "w");
    ASSERT_NE(old, nullptr);
    fputs("# an old file, half written\nhwbench_old{", old);
    fclose(old);
  }
  ASSERT_EQ(symlink("collector/hwbench.prom", "link.prom"), 0);
  ProgramRun r = lanex({"--metrics=link.prom"});
  ASSERT_EQ(r.status, 0) << r.err;
  struct stat info;
  // lstat describes the link itself; stat would follow it and report a regular file whether or not
  // the link had survived.
  ASSERT_EQ(lstat("link.prom", &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link was replaced by a file";
  const std::string text = file_text("collector/hwbench.prom");
  EXPECT_EQ(text.find("hwbench_old"), std::string::npos) << text;
  EXPECT_NE(text.find("hwbench_run_info{program=\"lanex\""), std::string::npos) << text;
  EXPECT_EQ(text.back(), '\n');
  // A temporary file left in the target's folder, away from the link, would show here as a second
  // name.
  EXPECT_EQ(names_left("collector"), std::vector<std::string>{"hwbench.prom"});
}

TEST(MetricsFiles, ACpusRunsParentWritesEveryCopysVerdict) {
  if (sysconf(_SC_NPROCESSORS_ONLN) < 2) GTEST_SKIP() << "needs two processors";
  FreshFolder folder("metrics_cpus");
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", "64", "Seconds", "1", "--cpus=0,1", "--metrics=cpus.prom"};
  ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string text = file_text("cpus.prom");
  for (const char* cpu : {"0", "1"}) {
    for (const char* what : {"errors", "passed"}) {
      // For processor 0 this builds hwbench_wordgrind_errors{program="wordgrind",cpu="0"} 0 and
      // the same with passed and 1. The closing newline keeps a value such as 10 from matching as
      // 1.
      const std::string line = std::string("hwbench_wordgrind_") + what +
                               "{program=\"wordgrind\",cpu=\"" + cpu + "\"} " +
                               (std::string(what) == "passed" ? "1" : "0") + "\n";
      EXPECT_NE(text.find(line), std::string::npos) << line << text;
    }
  }
  // The leading newline ties the match to the start of a line, and the brace right after run_id
  // rules out a cpu label: this sample belongs to the whole run.
  const std::regex info("\nhwbench_run_info\\{program=\"wordgrind\",run_id=\"[^\"]+\"\\} 1\n");
  EXPECT_TRUE(std::regex_search(text, info)) << text;
  // The search resumes one character past the first sample, so a later mention of the name, with
  // whatever labels, fails the test.
  EXPECT_EQ(text.find("hwbench_run_info", text.find("hwbench_run_info{") + 1), std::string::npos)
      << "one run, one run_info";
  if (access("/usr/bin/promtool", X_OK) == 0) {
    EXPECT_EQ(std::system("/usr/bin/promtool check metrics < cpus.prom"), 0) << text;
  }
}

}  // namespace
