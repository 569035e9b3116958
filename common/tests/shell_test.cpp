// The shell pattern: command line, tokens, positions, Esc test, About box and log helpers.
#include "common/shell.h"

#include "common/probe.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the shell's functions with small inputs and checks both their results and the globals
// they share, such as exit_status, auto_mode and quit_flag. Those globals and the Esc baseline
// outlive a test, so tests set what they depend on and put back what would upset a later one.
// Token tests compare strings through split, whose max_tokens must stay within its 12 slots.
// Command line tests build an argv in a fixture, and Esc tests take a baseline or begin a run,
// cause a stop, then ask whether it is seen.
std::vector<std::string> split(const char* text, int max_tokens) {
  Token tokens[12];
  int count = split_tokens(text, tokens, max_tokens);
  return std::vector<std::string>(tokens, tokens + count);
}

TEST(Tokens, SplitAtSpacesAndCommas) {
  struct Case {
    const char* text;
    int max_tokens;
    std::vector<std::string> tokens;
  };
  const Case cases[] = {
      {"AUTO, KB 100", 5, {"AUTO", "KB", "100"}},
      {",,A,,B  C,", 5, {"A", "B", "C"}},
      {"A B C D E F", 5, {"A", "B", "C", "D", "E"}},  // too many: the rest is ignored
      {"", 5, {}},
      {" , ,", 5, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, c.max_tokens), c.tokens) << c.text;
}

TEST(Tokens, AnOverLongTokenIsCutNeverOverflowed) {
  // The 400 sevens must yield one token of token_size - 1 characters, with room left for the
  // terminator. The surplus is dropped and does not become a token of its own, so the count stays
  // 3 and M is still found at index 2.
  std::string text = "K " + std::string(400, '7') + " M";
  std::vector<std::string> tokens = split(text.c_str(), 5);
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_EQ(tokens[1], std::string(token_size - 1, '7'));
  EXPECT_EQ(tokens[2], "M");
}

TEST(Tokens, ValueComesFromTheNextTokenOnly) {
  Token tokens[4];
  int count = split_tokens("KB 64 MSECS", tokens, 4);
  int value = -1;
  // The index names the keyword, and the number is read from the token after it: index 0 is KB, so
  // 64 comes from index 1.
  EXPECT_TRUE(token_int_value(tokens, count, 0, &value));
  EXPECT_EQ(value, 64);
  // Reset to -1 so that a failed read which wrote to the value would show.
  value = -1;
  EXPECT_FALSE(token_int_value(tokens, count, 2, &value));  // a keyword as the last token
  EXPECT_EQ(value, -1);
  count = split_tokens("KB X", tokens, 4);
  EXPECT_FALSE(token_int_value(tokens, count, 0, &value));  // unparsable leaves the value
  EXPECT_EQ(value, -1);
  // Too large for an int: the largest one, so the keyword's own cap applies and asking for
  // more never gives a smaller test.
  count = split_tokens("KB 99999999999999999999 M -99999999999", tokens, 4);
  EXPECT_TRUE(token_int_value(tokens, count, 0, &value));
  EXPECT_EQ(value, INT_MAX);
  EXPECT_TRUE(token_int_value(tokens, count, 2, &value));
  EXPECT_EQ(value, INT_MIN);
  value = -1;
  count = split_tokens("KB 100X M -5", tokens, 4);
  EXPECT_TRUE(token_int_value(tokens, count, 0, &value));  // leading digits, as "%d" reads
  EXPECT_EQ(value, 100);
  EXPECT_TRUE(token_int_value(tokens, count, 2, &value));
  EXPECT_EQ(value, -5);
}

TEST(Positions, TokensAndCorners) {
  struct Case {
    const char* token;
    int position;
  };
  // The letter counts in either case and what follows the digit is ignored. 0 means no position,
  // as for a digit past 4 or none at all.
  const Case tokens[] = {{"P1", 1}, {"p2", 2}, {"P3X", 3}, {"P4", 4}, {"P5", 0}, {"PA", 0}, {"P", 0}};
  for (const Case& c : tokens) EXPECT_EQ(position_token(c.token), c.position) << c.token;

  struct Corner {
    int position, width, height, x, y;
  };
  // The figures imply a window of 660 by 500: 1024 - 660 = 364 and 768 - 500 = 268. On a 600 by
  // 400 screen P4 would come to -60 and -100, so both are held at 0 and the title bar stays
  // reachable.
  const Corner corners[] = {{1, 1024, 768, 0, 0},   {2, 1024, 768, 0, 268}, {3, 1024, 768, 364, 0},
                            {4, 1024, 768, 364, 268}, {4, 600, 400, 0, 0}};
  for (const Corner& c : corners) {
    int x = -1, y = -1;
    window_position(c.position, c.width, c.height, &x, &y);
    EXPECT_EQ(x, c.x) << "P" << c.position << " on " << c.width;
    EXPECT_EQ(y, c.y) << "P" << c.position << " on " << c.height;
  }
}

struct ShellStart : ::testing::Test {
  // Small on purpose: 31 characters and the terminator, so a long command line reaches the cut.
  char line[32];
  bool start(std::vector<const char*> args) {
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    // The list ends in a null pointer as main's argv does, but the count passed on leaves it out.
    // The arguments are string literals behind a const_cast, so shell_start must not write into
    // them.
    argv.push_back(nullptr);
    return shell_start(int(args.size()), argv.data(), line, sizeof line, "usage: test");
  }
};

TEST_F(ShellStart, JoinsUpperCasesAndCutsTheCommandLine) {
  ASSERT_TRUE(start({"prog", "auto,", "kb", "8"}));
  // The program's name is left out, the arguments are joined by single spaces, and the comma typed
  // after auto stays for split_tokens to deal with.
  EXPECT_STREQ(line, "AUTO, KB 8");
  ASSERT_TRUE(start({"prog", "a", "kilobytes-of-a-long-argument", "plus-more-text"}));
  EXPECT_EQ(strlen(line), sizeof line - 1);
  EXPECT_EQ(std::string(line), std::string("A KILOBYTES-OF-A-LONG-ARGUMENT PLUS-MORE-TEXT").substr(0, 31));
}

TEST_F(ShellStart, WithoutDisplayNothingUnattendedGivesTheUsageAndStatusTwo) {
  // The refusal expected here depends on there being no display, so with one present the test has
  // nothing to check.
  if (ui_has_display()) GTEST_SKIP() << "a display is present";
  for (int automatic : {0, 1}) {
    exit_status = 0;
    auto_mode = automatic;
    EXPECT_EQ(shell_check_unattended(), automatic == 1);
    EXPECT_EQ(exit_status, automatic ? 0 : 2);
  }
  // The loop applies the rule too: without Auto it returns at once instead of waiting.
  auto_mode = 0;
  // A quit left over from earlier would also end the loop, so it is cleared; status 2 then shows
  // that the unattended rule ended it.
  quit_flag = 0;
  exit_status = 0;
  shell_message_loop([] { FAIL() << "an idle step ran"; });
  EXPECT_EQ(exit_status, 2);
  exit_status = 0;
}

struct OptionStart : ShellStart {
  // Tests address these by index: 0 is a flag without a value, 1 and 2 each need one.
  ShellOption options[3] = {{"run", false, false, ""}, {"log", true, false, ""},
                            {"passes", true, false, ""}};
  bool start_with(std::vector<const char*> args) {
    // One test may parse several command lines with the same options, so what the previous parse
    // stored is wiped first.
    for (ShellOption& o : options) o.given = false, o.value[0] = 0;
    std::vector<char*> argv;
    for (const char* arg : args) argv.push_back(const_cast<char*>(arg));
    argv.push_back(nullptr);
    exit_status = 0;
    return shell_start(int(args.size()), argv.data(), line, sizeof line, "usage: test", options, 3);
  }
};

TEST_F(OptionStart, LongOptionsLeaveTheClassicWordsAndKeepTheirCase) {
  // Both ways of giving a value are covered, after an equals sign and as the next argument. The 3
  // belongs to --passes and must not reach the classic line, while the 8 after it must.
  ASSERT_TRUE(start_with({"prog", "auto", "--log=My Log.txt", "kb", "--run", "--passes", "3", "8"}));
  EXPECT_STREQ(line, "AUTO KB 8");
  EXPECT_TRUE(options[0].given);
  EXPECT_STREQ(options[1].value, "My Log.txt");
  EXPECT_STREQ(options[2].value, "3");
  int passes = 0;
  EXPECT_TRUE(option_int(options[2], 1, 12, &passes));
  EXPECT_EQ(passes, 3);
}

TEST_F(OptionStart, HelpUnknownAndBadValuesEndTheProgramWithTheirStatus) {
  struct Case {
    std::vector<const char*> args;
    int status;
  };
  const Case cases[] = {
      {{"prog", "--help"}, 0},
      {{"prog", "--colour"}, 2},
      {{"prog", "--run=yes"}, 1},  // a flag given a value
      {{"prog", "--log"}, 1},      // a value missing
  };
  for (const Case& c : cases) {
    // False means that the program should end, not that something failed: help returns false too,
    // and exit_status tells the cases apart.
    EXPECT_FALSE(start_with(c.args)) << c.args[1];
    EXPECT_EQ(exit_status, c.status) << c.args[1];
  }
  // Parsing accepts 13, since the range is checked later, by option_int.
  ASSERT_TRUE(start_with({"prog", "--passes=13"}));
  int passes = 0;
  for (const char* bad : {"13", "0", "3x", "", "99999999999"}) {
    // Written straight into the option, so that option_int alone judges the text. 0 and 13 lie
    // just outside the range 1 to 12.
    snprintf(options[2].value, sizeof options[2].value, "%s", bad);
    exit_status = 0;
    EXPECT_FALSE(option_int(options[2], 1, 12, &passes)) << bad;
    EXPECT_EQ(exit_status, 1) << bad;
  }
  exit_status = 0;
}

TEST(Printable, ControlBytesShowAsQuestionMarksAndTheCopyIsCut) {
  char out[16];
  printable_copy(out, sizeof out, "a\nb\x1b[2Jc\x7f\td");
  // One question mark for each control byte, so the length is kept: the escape byte gives one, and
  // the delete byte and the tab give the two before d.
  EXPECT_STREQ(out, "a?b?[2Jc??d");
  printable_copy(out, 4, "abcdef");
  EXPECT_STREQ(out, "abc");
  printable_copy(out, sizeof out, "K\xe9ldane");  // bytes above 127 are left to the terminal
  EXPECT_STREQ(out, "K\xe9ldane");
}

TEST(Escape, APressSinceTheBaselineIsSeenUntilANewBaseline) {
  keyboard_start();
  // Drops presses left by earlier tests, which would otherwise fail the first check.
  take_escape_baseline();
  EXPECT_FALSE(escape_pressed());
  keyboard_test_press_escape();
  EXPECT_TRUE(escape_pressed());
  take_escape_baseline();
  EXPECT_FALSE(escape_pressed());
}

TEST(Escape, APressWhileIdleDoesNotStopTheNextRun) {
  keyboard_start();
  take_escape_baseline();
  keyboard_test_press_escape();  // on a dialog, in another window, between runs
  // Beginning the run takes a new baseline, which drops the press above. The next test expects the
  // opposite in Auto mode, for a press between two runs.
  shell_begin_run();
  EXPECT_FALSE(stop_requested());
  keyboard_test_press_escape();
  EXPECT_TRUE(stop_requested());
  shell_end_run();
}

TEST(Escape, AStopBetweenTheRunsOfABatchCommandStopsTheNextRun) {
  keyboard_start();
  auto_mode = 1;
  shell_begin_run();  // the first run of the invocation (a calibration, a first repeat)
  shell_end_run();
  keyboard_test_press_escape();  // while it writes its entry, before the next run begins
  shell_begin_run();
  EXPECT_TRUE(stop_requested());
  shell_end_run();
  shell_begin_run();  // after a stopped run (a test's next run) a new baseline
  EXPECT_FALSE(stop_requested());
  shell_end_run();
  // Left at 1, a press made between later tests' runs could stop them.
  auto_mode = 0;
}

TEST(Escape, ASignalDuringARunIsNotForgottenByANewEscBaseline) {
  keyboard_start();
  shell_begin_run();
  // The signal goes to this very process, so a handler must be in place by now or the default
  // action would end the test program.
  raise(SIGTERM);
  // Waits about a second at the most, 200 steps of 5 ms, and leaves as soon as the stop is seen.
  for (int i = 0; i < 200 && !stop_requested(); ++i) usleep(5000);  // the watcher passes it on
  EXPECT_TRUE(stop_requested());
  take_escape_baseline();  // as a program does before a pass
  EXPECT_TRUE(stop_requested());
  shell_end_run();
  shell_begin_run();  // a new run starts clean
  EXPECT_FALSE(stop_requested());
  shell_end_run();
}

// Does nothing with the close event, so the stop cannot come from the window's own handler.
void ignore_events(Window*, const WindowEvent&) {}

// The close button of the main window stops a run as Esc does, and a new baseline does not
// take it back: the window is going.
TEST(Escape, AClosedMainWindowStopsTheRun) {
  char program[] = "prog";
  char* argv[] = {program, nullptr};
  ui_init(1, argv);
  const WindowSpec spec = {" Closed", 0, 0, 640, 480, nullptr, 0, false, ignore_events};
  Window* window = ui_create_window(spec);
  shell_begin_run();
  EXPECT_FALSE(stop_requested());
  ui_test_close_window(window);
  EXPECT_TRUE(stop_requested());
  take_escape_baseline();
  EXPECT_TRUE(stop_requested());
  shell_end_run();
  ui_process_events();
  // A new baseline does not clear the close request, so it is dropped here to keep it from later
  // runs.
  ui_test_forget_close_request();
}

const ControlRow about_controls[] = {
    {-1, control_static_center, "About", 10, 10, 100, 8},
    {1, control_default_button, "OK", 40, 30, 40, 14},
    {2, control_button, "Other", 90, 30, 40, 14},
};
const DialogTemplate about_template = {"AboutBox", " About", 0, 0, 150, 60, "Helv", 8,
                                       about_controls, 3};

bool still_open_after_other = false;
// Plays the user while the dialog is modal: two clicks on Other, then OK, whose id 1 becomes the
// dialog's result.
void press_other_then_ok(Dialog* dialog) {
  ui_click(dialog, 2);
  ui_click(dialog, 2);
  still_open_after_other = true;
  ui_click(dialog, 1);
}

TEST(AboutBox, ClosesOnlyThroughOk) {
  char line[8];
  char* argv[] = {const_cast<char*>("prog"), const_cast<char*>("A"), nullptr};
  shell_start(2, argv, line, sizeof line, nullptr);
  // Set before the modal call, which blocks until the dialog closes, and removed after it so that
  // no later dialog is clicked.
  ui_test_set_modal_hook(press_other_then_ok);
  int result = ui_dialog_modal(nullptr, about_template, about_proc);
  ui_test_set_modal_hook(nullptr);
  EXPECT_TRUE(still_open_after_other);
  EXPECT_EQ(result, 1);
  DialogEvent init = {dialog_init, 0, 0};
  DialogEvent other = {dialog_command, 2, notify_click};
  // Called directly, the procedure answers 1 for an event it handled and 0 for the click on Other,
  // which it leaves alone.
  EXPECT_EQ(about_proc(nullptr, init), 1);
  EXPECT_EQ(about_proc(nullptr, other), 0);
}

}  // namespace
