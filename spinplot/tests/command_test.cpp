// The classic command line: "A", "F n", "M n" by their first letter, in any case, split at
// spaces and commas; a bad value is a command error that turns the batch run off.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/shell.h"
#include "platform/crt.h"
#include "spinplot/shell.h"
#include "spinplot/tests/test_support.h"
#include "spinplot/variables.h"

namespace {

struct CommandCase {
  const char* typed;
  bool automatic, error;
  int files;
  uint32_t file_mb;
  const char* normalised;
};

TEST(SpinplotCommand, WordsAreReadByTheirFirstLetter) {
  const CommandCase cases[] = {
      {"a", true, false, 5, 8, "A "},
      {"f,3", true, false, 3, 8, "F 3 "},
      {"F 2, M 8", true, false, 2, 8, "F 2 M 8 "},
      {"Auto, m 16", true, false, 5, 16, "AUTO M 16 "},
      {"f", false, true, 5, 8, "F "},
      {"f 20", false, true, 5, 8, "F 20 "},
      {"a m 10241", false, true, 5, 8, "A M 10241 "},
      {"m 0", false, true, 5, 8, "M 0 "},
      {"x 3 y", false, false, 5, 8, "X 3 Y "},
      {"", false, false, 5, 8, ""},
  };
  for (const CommandCase& c : cases) {
    reset_run_variables();
    auto_mode = 0;
    char line[256];
    snprintf(line, sizeof line, "%s", c.typed);
    crt_strupr(line);  // as the shell hands it over
    read_command_line(line);
    EXPECT_EQ(auto_mode != 0, c.automatic) << c.typed;
    EXPECT_EQ(command_error, c.error) << c.typed;
    EXPECT_EQ(run_variables.files, c.files) << c.typed;
    EXPECT_EQ(run_variables.file_mb, c.file_mb) << c.typed;
    EXPECT_STREQ(command_text, c.normalised) << c.typed;
  }
  auto_mode = 0;
  reset_run_variables();
}

TEST(SpinplotCommand, AtMostTwentyWordsAreRead) {
  std::string line;
  for (int i = 0; i < 25; ++i) line += "X ";
  line += "A";
  auto_mode = 0;
  read_command_line(line.c_str());
  EXPECT_EQ(auto_mode, 0);  // the A is the 26th word
  EXPECT_EQ(strlen(command_text), 40u);
}

}  // namespace
