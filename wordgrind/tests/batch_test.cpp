// The memory-size ladder, its extension, and the batch command's tokens and insertions.
#include "wordgrind/batch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/shell.h"
#include "wordgrind/driver.h"

namespace {

// Checks how the memory size and the batch command turn into the size list, the seconds list and
// the run settings, without starting a run. All results land in the driver's globals, so SetUp
// puts the flags, window position and log name back, and start() rebuilds both lists before it
// reads the command. Tests that try several commands call SetUp again between them, since a flag
// set by one command would otherwise still be set for the next.
struct WordgrindBatch : ::testing::Test {
  void SetUp() override {
    auto_mode = 0;
    run_state = 0;
    paging_mode = 0;
    position_given = 0;
    settings_given = 0;
    test_position = -1;
    window_x = window_y = 0;
    strcpy(log_file_name, "BurnLog.txt");
  }
  // Start-up as the program does it, with the command line already upper-cased.
  void start(int ram_mb, const char* command) {
    // The lists come first because the command selects from them and inserts into them. Sizes are
    // in KB, so the memory is multiplied by 1024, and the last two arguments are a 1024 by 768
    // screen.
    make_size_ladder(ram_mb * 1024);
    make_seconds_list();
    read_batch_command(command, ram_mb * 1024, 1024, 768);
  }
  std::vector<int> sizes() const { return {test_kb_list, test_kb_list + test_kb_count}; }
  std::vector<int> seconds() const { return {seconds_list, seconds_list + seconds_count}; }
};

// The plain doubling part of the list, starting at 4 KB: ladder(18) ends at 4 << 17 = 524288.
std::vector<int> ladder(int count) {
  std::vector<int> list;
  for (int k = 0; k < count; k++) list.push_back(4 << k);
  return list;
}

std::vector<int> plus(std::vector<int> list, std::vector<int> more) {
  list.insert(list.end(), more.begin(), more.end());
  return list;
}

// One memory size with the list it must give and the default choice. That choice is the last
// doubling entry, not an extension: 64 MB gives 13 doublings, so 4 << 12 = 16384 is selected
// although 24576 follows it.
struct LadderCase {
  int ram_mb;
  std::vector<int> sizes;
  int selected_kb;
};

TEST_F(WordgrindBatch, TheLadderFollowsTheMemorySizeAndIsExtendedWithoutACommand) {
  const LadderCase cases[] = {
      // 1024 MB: 4 to 524288, then 786432 and the memory less 64 MB as 128000-KB steps.
      {1024, plus(ladder(18), {786432, 983040}), 524288},
      // 8192 MB: the last entry is 65 × 131072 − 65536 KB, above the memory size, unchanged.
      {8192, plus(ladder(20), {3145728, 65 * 131072 - 65536}), 2097152},
      {64, plus(ladder(13), {24576}), 16384},
      {200, plus(ladder(14), {65536}), 32768},
      {300, plus(ladder(16), {196608}), 131072},  // one extension only at count 16
      {10, ladder(10), 2048},
      {20, ladder(11), 4096},  // counts 11 and 12 are not extended
  };
  for (const LadderCase& c : cases) {
    SCOPED_TRACE(c.ram_mb);
    SetUp();
    start(c.ram_mb, "");
    EXPECT_EQ(sizes(), c.sizes);
    EXPECT_EQ(test_kb, c.selected_kb);
    // test_kb_selection counts from 1, hence the subtraction, while seconds_index counts from 0:
    // index 1 is the 5 in a list that starts 1, 5.
    EXPECT_EQ(test_kb_list[test_kb_selection - 1], c.selected_kb);
    EXPECT_EQ(test_seconds, 5);
    EXPECT_EQ(seconds_index, 1);
    EXPECT_STREQ(batch_text, "None");
    EXPECT_EQ(settings_given, 0);
    EXPECT_EQ(auto_mode, 0);
  }
}

TEST_F(WordgrindBatch, UnlistedValuesAreInsertedInOrderAndSelected) {
  start(1024, "KBYTES 1000, SECONDS 7");
  std::vector<int> expected = ladder(18);
  // Index 8 held 4 << 8 = 1024, so 1000 goes in front of it and the selection, counted from 1,
  // becomes 9.
  expected.insert(expected.begin() + 8, 1000);  // between 512 and 1024, no extension
  EXPECT_EQ(sizes(), expected);
  EXPECT_EQ(test_kb_selection, 9);
  EXPECT_EQ(test_kb, 1000);
  EXPECT_EQ(seconds(), (std::vector<int>{1, 5, 7, 10, 50, 100, 500, 1000}));
  EXPECT_EQ(seconds_index, 2);
  EXPECT_EQ(test_seconds, 7);
  EXPECT_EQ(settings_given, 1);
  EXPECT_STREQ(batch_text, "KBYTES 1000 SECONDS 7 ");
}

TEST_F(WordgrindBatch, ListedValuesAreSelectedWithoutAdding) {
  // 2048 is 4 << 9, the tenth entry. Zero seconds is no usable value, so the default of 5 stays
  // and nothing is inserted.
  start(1024, "KBYTES 2048 SECONDS 0");
  EXPECT_EQ(sizes(), ladder(18));
  EXPECT_EQ(test_kb, 2048);
  EXPECT_EQ(test_kb_selection, 10);
  EXPECT_EQ(seconds_count, 7);
  EXPECT_EQ(test_seconds, 5);
  EXPECT_EQ(seconds_index, 1);
}

TEST_F(WordgrindBatch, ASizeOfZeroOrBelowIsIgnored) {
  // A negative number, zero and a word that is no number are treated alike. The list even keeps
  // its extension, as if no command had been given.
  for (const char* command : {"KBYTES -64", "KBYTES 0", "KBYTES X"}) {
    SCOPED_TRACE(command);
    SetUp();
    start(1024, command);
    EXPECT_EQ(sizes(), plus(ladder(18), {786432, 983040}));
    EXPECT_EQ(test_kb, 524288);
  }
  start(1024, "SECONDS -3");
  EXPECT_EQ(test_seconds, 5);
  EXPECT_EQ(seconds_count, 7);
}

TEST_F(WordgrindBatch, AutoRequestsARunAtTheDefaultSizeWithoutExtension) {
  start(1024, "AUTO");
  EXPECT_EQ(auto_mode, 1);
  EXPECT_EQ(run_state, 1);
  // Write tests run first and the six read tests hold positions 0 to 5, so a run starts at 6.
  EXPECT_EQ(test_position, 6);
  EXPECT_EQ(sizes(), ladder(18));
  EXPECT_EQ(test_kb, 524288);
}

TEST_F(WordgrindBatch, KeywordsAreKnownByTheirFirstLetters) {
  // Exactly ten tokens, the most that are read, so P4 still counts. It places the window at 1024 -
  // 660 = 364 and 768 - 500 = 268, which leaves 20 pixels beside and below a 640 by 480 window.
  start(64, "A P KB 64 S 1 PAGING L MY.TXT P4");
  EXPECT_EQ(auto_mode, 1);
  EXPECT_EQ(paging_mode, 1);
  EXPECT_EQ(test_kb, 64);
  EXPECT_EQ(test_seconds, 1);
  EXPECT_STREQ(log_file_name, "MY.TXT");
  EXPECT_EQ(position_given, 1);
  EXPECT_EQ(window_x, 1024 - 660);
  EXPECT_EQ(window_y, 768 - 500);
}

// Every word is read by its first character, a keyword's value as well.
TEST_F(WordgrindBatch, AValueTokenIsReadAsAKeywordToo) {
  start(1024, "AUTO K 64 S 1 L SLOG.TXT 2");
  EXPECT_EQ(test_kb, 64);
  EXPECT_EQ(test_seconds, 2);  // SLOG.TXT is also the Seconds keyword, with 2 after it
  EXPECT_STREQ(log_file_name, "SLOG.TXT");
  SetUp();
  start(1024, "KBYTES 64 L PAGES.TXT");
  EXPECT_EQ(paging_mode, 1);
  EXPECT_STREQ(log_file_name, "PAGES.TXT");
  SetUp();
  start(1024, "LOG ALL.TXT KBYTES 64");
  EXPECT_EQ(auto_mode, 1);  // ALL.TXT is Auto as well
  // A keyword whose value is missing leaves the next keyword alone.
  SetUp();
  // AUTO stands where the size should be. It yields no number, so the default size remains, and it
  // is still read as a keyword.
  start(1024, "KBYTES AUTO");
  EXPECT_EQ(auto_mode, 1);
  EXPECT_EQ(test_kb, 524288);
}

TEST_F(WordgrindBatch, ControlBytesInTheCommandAreShownAsQuestionMarks) {
  // The newline and the escape byte each become one question mark, while the printable characters
  // after the escape byte are kept.
  start(1024, "KBYTES 64 L A\nB\x1b[2J");
  EXPECT_STREQ(batch_text, "KBYTES 64 L A?B?[2J ");
  EXPECT_STREQ(log_file_name, "A\nB\x1b[2J");  // the file name itself stays as given
}

TEST_F(WordgrindBatch, OnlyTheFirstTenTokensCount) {
  // AUTO is the eleventh token, so it neither sets the flag nor appears in the batch text.
  start(1024, "P1 P1 P1 P1 P1 P1 P1 P1 P1 P1 AUTO");
  EXPECT_EQ(auto_mode, 0);
  EXPECT_STREQ(batch_text, "P1 P1 P1 P1 P1 P1 P1 P1 P1 P1 ");
}

TEST_F(WordgrindBatch, WindowPositionsStayOnASmallScreen) {
  make_size_ladder(65536);
  make_seconds_list();
  // Called directly because start() fixes the screen at 1024 by 768. Here the margins used for P4
  // would give 600 - 660 = -60 and 400 - 500 = -100; positions must not go below 0.
  read_batch_command("P3", 65536, 600, 400);
  EXPECT_EQ(window_x, 0);
  EXPECT_EQ(window_y, 0);
  EXPECT_EQ(position_given, 1);
}

TEST(WordgrindSelectOrInsert, PicksTheLastEqualEntryAndRefusesAFullList) {
  // Room for five with four in use; the unused last element is zero but is not an entry. Inserting
  // 10 fills the list, so the unlisted 0 is refused with -1 and the first entry stays in place.
  int list[5] = {1, 5, 5, 9};
  int count = 4;
  EXPECT_EQ(select_or_insert(list, &count, 5, 5), 2);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(select_or_insert(list, &count, 5, 10), 4);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(select_or_insert(list, &count, 5, 0), -1);
  EXPECT_EQ(list[0], 1);
}

}  // namespace
