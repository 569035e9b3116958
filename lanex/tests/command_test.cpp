// The batch command as start-up reads it (already upper-cased), and the default ladder length
// from the RAM size.
#include <gtest/gtest.h>

#include <string>

#include "common/shell.h"
#include "lanex/measure.h"
#include "lanex/results.h"
#include "lanex/shell.h"
#include "lanex/tests/test_support.h"

namespace {

TEST(LanexDefaultSteps, FromTheRamSize) {
  const struct {
    int ram_kb, steps;
  } cases[] = {{0, 10},         {14000, 10},    {14001, 11},    {30001, 12},
               {120001, 14},    {1000000, 16},  {1000001, 17},  {8000001, 20},
               {16000000, 20},  {16000001, 21}, {24000000, 21}};
  for (const auto& c : cases) EXPECT_EQ(size_steps_for_ram(c.ram_kb), c.steps) << c.ram_kb;
}

struct CommandCase {
  const char* line;
  int auto_mode;
  int steps;       // 7 stands for "left at the value before the command"
  double seconds;
  const char* batch_text;
};

const CommandCase command_cases[] = {
    {"", 0, 7, 0.1, "None"},
    {"   ,, ", 0, 7, 0.1, "None"},
    {"AUTO, KB 100", 1, 5, 0.1, "AUTO KB 100 "},
    {"A KB 64", 1, 5, 0.1, "A KB 64 "},
    {"KB 63", 0, 4, 0.1, "KB 63 "},
    {"KB 3", 0, 1, 0.1, "KB 3 "},
    {"KB 9999999", 0, 21, 0.1, "KB 9999999 "},
    // Too large for an int: the largest size, never the default.
    {"KB 99999999999999999999", 0, 21, 0.1, "KB 99999999999999999999 "},
    {"MSECS 500", 0, 7, 0.5, "MSECS 500 "},
    {"AUTO,KB,8,MSECS,5", 1, 2, 0.005, "AUTO KB 8 MSECS 5 "},
    {"KB 8 M", 0, 2, 0.1, "KB 8 M "},                     // M as the last token
    {"KB 0 M 0", 0, 7, 0.1, "KB 0 M 0 "},                 // zero is ignored
    {"KB -64 M -5", 0, 7, 0.1, "KB -64 M -5 "},
    {"KB X M Y", 0, 7, 0.1, "KB X M Y "},                 // unparsable values
    {"KB 8 KB 100 M 9 M 20", 0, 5, 0.1, "KB 8 KB 100 M "},  // later K wins; 6th token dropped
    {"K 8 M 9 K 100", 0, 2, 0.009, "K 8 M 9 K "},            // the value of K 100 is a 6th token
    {"X Y Z W V AUTO", 0, 7, 0.1, "X Y Z W V "},           // the sixth token is ignored
    {"KILOBYTES 16 MILLISECONDS 250 ANYTHING", 1, 3, 0.25,
     "KILOBYTES 16 MILLISECONDS 250 ANYTHING "},            // only the first letter counts
};

TEST(LanexBatchCommand, TokensSetTheRun) {
  for (const CommandCase& c : command_cases) {
    reset_program_state();
    size_steps = 7;
    read_batch_command(c.line);
    EXPECT_EQ(auto_mode, c.auto_mode) << c.line;
    EXPECT_EQ(size_steps, c.steps) << c.line;
    EXPECT_DOUBLE_EQ(min_test_seconds, c.seconds) << c.line;
    EXPECT_STREQ(batch_text, c.batch_text) << c.line;
  }
}

TEST(LanexBatchCommand, OverlongTokensAndTextAreCut) {
  reset_program_state();
  const std::string long_token(400, 'Q');
  const std::string line = "KB " + long_token + " AUTO " + long_token;
  read_batch_command(line.c_str());
  EXPECT_EQ(auto_mode, 1);
  const std::string text = batch_text;
  // "KB " and as much of the first 255-character token as the 255-character text holds.
  EXPECT_EQ(text.size(), 255u);
  EXPECT_EQ(text, "KB " + std::string(252, 'Q'));
}

}  // namespace
