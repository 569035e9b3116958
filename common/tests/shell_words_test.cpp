// Classic words that mean nothing are said once on standard error, and --log puts the text log
// where the user says: made absolute, its folder checked, over a Log word, and a copy's name.
#include "common/copies.h"
#include "common/shell.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(WordNumber, WhatDoesNotReadAsItLooksIsSaidOnceAndTheValueIsReadAsBefore) {
  struct Case {
    const char* text;
    int keyword;
    const char* instead;  // null: the program says it with an error of its own
    bool read;
    int value;            // when read
    const char* said;     // "" when nothing is said
  };
  const Case cases[] = {
      {"KB 100", 0, "ignored", true, 100, ""},
      {"KB -5", 0, "ignored", true, -5, ""},  // a number: what it means is the program's
      {"KB ABC", 0, "ignored, the default", false, 0, "warning: KB ABC is no number; ignored, the default\n"},
      {"AUTO KB", 1, "ignored", false, 0, "warning: KB has no value; ignored\n"},
      {"KB 1.5", 0, "ignored", true, 1, "warning: KB 1.5 is read as 1\n"},
      {"KB 64K", 0, "ignored", true, 64, "warning: KB 64K is read as 64\n"},
      {"KB 99999999999999999999", 0, "ignored", true, 2147483647,
       "warning: KB 99999999999999999999 is read as 2147483647\n"},
      {"KB -99999999999", 0, "ignored", true, -2147483647 - 1,
       "warning: KB -99999999999 is read as -2147483648\n"},
      {"F X", 0, nullptr, false, 0, ""},
      {"F 3X", 0, nullptr, true, 3, "warning: F 3X is read as 3\n"},
  };
  for (const Case& c : cases) {
    Token tokens[4];
    const int count = split_tokens(c.text, tokens, 4);
    int value = 0;
    testing::internal::CaptureStderr();
    const bool read = word_number(tokens, count, c.keyword, &value, c.instead);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read, c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(value, c.value) << c.text;
    }
    if (c.said[0]) {
      EXPECT_EQ(count_of(said, "\n"), 1) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << c.text << ": " << said;
    } else {
      EXPECT_EQ(said, "") << c.text;
    }
  }
}

TEST(WordWarning, WordsPastTheLastReadAreSaidInOneLineAndControlBytesAreShownAsQuestionMarks) {
  testing::internal::CaptureStderr();
  warn_words_beyond("AUTO, KB 8 MSECS 10 SIX,SEVEN", 5);
  warn_words_beyond("AUTO KB 8 ", 5);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("warning: SIX,SEVEN ignored: only the first 5 words are read\n"),
            std::string::npos) << said;
  EXPECT_EQ(count_of(said, "\n"), 1) << said;

  testing::internal::CaptureStderr();
  word_warning("%s means nothing", "X\x1b[2J\nY");
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("warning: X?[2J?Y means nothing\n"), std::string::npos) << said;

  // A value that counts as a word of its own too is said with its keyword's warning.
  Token tokens[3];
  const int count = split_tokens("KB AUTO", tokens, 3);
  char text[128] = "ignored";
  append_read_as(text, sizeof text, tokens, count, 0, "Auto");
  EXPECT_STREQ(text, "ignored; AUTO also counts as the word Auto");
  append_read_as(text, sizeof text, tokens, count, 1, "Auto");  // no token after it
  append_read_as(text, sizeof text, tokens, count, 0, nullptr);  // counts as no word
  EXPECT_STREQ(text, "ignored; AUTO also counts as the word Auto");

  // A --cpus copy says nothing: its parent read the same words and said them.
  ShellOption copy = {"cpus-copy", true, true, "0,x"};
  shell_quiet_warnings_with(&copy);
  testing::internal::CaptureStderr();
  word_warning("ZORK means nothing");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  shell_quiet_warnings_with(nullptr);
}

struct LogPath : ::testing::Test {
  std::string folder, previous;
  void SetUp() override {
    previous = std::filesystem::current_path();
    folder = std::filesystem::temp_directory_path() / ("log_path_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder + "/Deep/er");
    std::filesystem::current_path(folder);
    folder = std::filesystem::current_path();  // as the system names it, links resolved
  }
  void TearDown() override {
    shell_test_forget_log_path();
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(folder);
  }
};

TEST_F(LogPath, APathIsMadeAbsoluteWithItsCaseAndAMissingFolderIsRefusedBeforeTheRun) {
  EXPECT_EQ(shell_log_path(), nullptr);
  EXPECT_STREQ(shell_log_name("Lanex.txt"), "Lanex.txt");
  ASSERT_TRUE(shell_set_log_path("Deep/er/Run Log.TXT"));
  EXPECT_EQ(std::string(shell_log_path()), folder + "/Deep/er/Run Log.TXT");
  EXPECT_EQ(std::string(shell_log_name("Lanex.txt")), folder + "/Deep/er/Run Log.TXT");
  ASSERT_TRUE(shell_set_log_path("/dev/full"));
  EXPECT_STREQ(shell_log_path(), "/dev/full");

  struct Refused {
    std::string value;
    const char* said;
  };
  const Refused refused[] = {
      {"nowhere/x.txt", "the folder "},
      {"Deep/er/", "a file name is needed"},
      {"", "a file name is needed"},
      {"Deep", "a folder, not a file"},
      {std::string(log_path_size, 'x'), "longer than 1023 characters"},
  };
  for (const Refused& r : refused) {
    exit_status = 0;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(shell_set_log_path(r.value.c_str())) << r.value;
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit_status, exit_program_error) << r.value;
    EXPECT_EQ(said.rfind("--log: bad value '", 0), 0u) << said;
    EXPECT_NE(said.find(r.said), std::string::npos) << said;
  }
  exit_status = 0;
  EXPECT_STREQ(shell_log_path(), "/dev/full");  // a refused value changes nothing
}

TEST_F(LogPath, TheOptionWinsOverALogWordWithOneWarningAndCopiesKeepItsCase) {
  char name[log_path_size] = "SoakLog.txt";
  testing::internal::CaptureStderr();
  shell_take_log_option(name, sizeof name, "LOG", "MY.TXT");  // no --log: the word holds
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(name, "SoakLog.txt");

  ASSERT_TRUE(shell_set_log_path("Deep/RUN.TXT"));
  const std::string path = folder + "/Deep/RUN.TXT";
  testing::internal::CaptureStderr();
  shell_take_log_option(name, sizeof name, "LOG", "MY.TXT");
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string(name), path);
  EXPECT_EQ(count_of(said, "\n"), 1) << said;
  EXPECT_NE(said.find("warning: LOG MY.TXT ignored: the log is " + path + " (--log)"),
            std::string::npos) << said;
  testing::internal::CaptureStderr();
  shell_take_log_option(name, sizeof name, nullptr, nullptr);  // no Log word: nothing to say
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  // A copy's log is the path with "-cpu3" before its extension, in lower case as the path
  // kept its own: nothing upper-cased it.
  char copy[log_path_size + 16];
  ASSERT_TRUE(copy_log_name(name, 3, copy, sizeof copy));
  EXPECT_EQ(std::string(copy), folder + "/Deep/RUN-cpu3.TXT");
}

}  // namespace
