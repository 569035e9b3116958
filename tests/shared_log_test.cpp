// Copies of a program appending to one log at once, as a script that starts several runs does:
// their lines interleave, but every line arrives whole. Tried on programs whose entries hold a
// line written in pieces, where a write of another copy could fall inside the line.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

struct Writer {
  const char* name;
  const char* exe;
  const char* log;
  std::vector<std::string> run;  // a short batch run that ends by itself
};

const Writer writers[] = {
    // The entry header starts with "\n  ****...", whose line ends with the next call's newline.
    {"lanex", LANEX_EXE, "Lanex.txt", {"Auto,", "KB", "1024,", "M", "1"}},
};

constexpr int copies = 12;
constexpr int rounds = 16;  // the copies' writes meet by chance: enough rounds to make it likely

// A line with its figures and time stamps masked, so lines of different copies compare: runs
// of digits become '9', runs of blanks one blank, a ctime stamp one word.
std::string shape(const std::string& line) {
  static const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9]{2} [0-9:]{8} [0-9]{4}");
  static const std::regex digits("[0-9]+");
  static const std::regex blanks(" +");
  std::string s = std::regex_replace(line, stamp, "<time>");
  s = std::regex_replace(s, digits, "9");
  return std::regex_replace(s, blanks, " ");
}

std::map<std::string, int> shapes(const std::string& log) {
  std::map<std::string, int> counted;
  for (const std::string& line : file_lines(log)) ++counted[shape(line)];
  return counted;
}

ProgramLaunch launch_of(const Writer& w) {
  ProgramLaunch launch;
  launch.program = w.exe;
  launch.args = w.run;
  launch.timeout = 120;
  return launch;
}

TEST(SharedLog, TwelveCopiesAppendingAtOnceLeaveOnlyWholeLines) {
  for (const Writer& w : writers) {
    std::map<std::string, int> alone;
    {
      FreshFolder folder(std::string("alone_") + w.name);
      ProgramRun r = run_program(launch_of(w));
      ASSERT_EQ(r.status, 0) << w.name << "\n" << r.err;
      alone = shapes(w.log);
      ASSERT_FALSE(alone.empty()) << w.name;
    }
    for (int round = 0; round < rounds; ++round) {
      FreshFolder folder(std::string("shared_") + w.name);
      std::vector<StartedProgram> started;
      for (int c = 0; c < copies; ++c) started.push_back(start_program(launch_of(w)));
      for (const StartedProgram& s : started) {
        ProgramRun r = wait_program(s);
        EXPECT_EQ(r.status, 0) << w.name << "\n" << r.err;
      }
      // Each line of a lone run, as many times as there were copies, and nothing else: a line
      // split by another copy's write leaves two lines that no lone run has.
      std::map<std::string, int> shared = shapes(w.log);
      for (const auto& [line, count] : shared) {
        auto expected = alone.find(line);
        EXPECT_TRUE(expected != alone.end() && count == copies * expected->second)
            << w.name << " round " << round << ": " << count << " times \"" << line << "\"";
      }
      for (const auto& [line, count] : alone)
        EXPECT_EQ(shared[line], copies * count) << w.name << " round " << round << ": \"" << line << "\"";
      if (HasFailure()) return;
    }
  }
}

}  // namespace
