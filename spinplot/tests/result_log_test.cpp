// The log entries to the character: the result entry is the file format the reload reads.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "spinplot/engine.h"
#include "spinplot/result_log.h"
#include "spinplot/tests/test_support.h"
#include "spinplot/variables.h"

namespace {

// Checks the text of log entries, and the small formatters behind them, against literal lines. The
// fixture fills the tables with known figures and sets a direct cache record; a test then changes
// some globals and asks for the entry again, since the writer reads its figures, notes and cache
// record from there. entry_text returns the raw entry, and entry_lines splits it and masks the one
// line that holds the time of writing, so that the rest can be compared exactly. Line indexes
// count from 0 and shift by one when a notes line is present.
std::string entry_text() {
  static char text[32768];
  EXPECT_GE(result_entry_text(text, sizeof text), 0);
  return text;
}

// The entry's lines, with the end line's stamp (the time it was written) checked and masked.
// The stamp's own newline ends the entry with an empty line.
std::vector<std::string> entry_lines() {
  std::vector<std::string> lines = split_lines(entry_text());
  EXPECT_GE(lines.size(), 2u);
  // EXPECT_GE lets the function go on, and back() on an empty vector is undefined.
  if (lines.size() < 2) return lines;
  EXPECT_EQ(lines.back(), "");
  // The empty last line comes off to reach the end line and goes back on below, so callers see the
  // entry's full length.
  lines.pop_back();
  // The day of the month is padded with a blank, not a zero, so its first character may be a blank
  // or 1 to 3.
  const std::regex end_line(
      "               End Disk Test [A-Z][a-z]{2} [A-Z][a-z]{2} [ 123][0-9] "
      "[0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}");
  EXPECT_TRUE(std::regex_match(lines.back(), end_line)) << lines.back();
  lines.back() = "               End Disk Test <STAMP>";
  lines.push_back("");
  return lines;
}

// Makes no range check: from + count must not go past the end of lines, so callers make sure of
// the size or derive the count from it.
std::vector<std::string> lines_between(const std::vector<std::string>& lines, size_t from,
                                       size_t count) {
  return std::vector<std::string>(lines.begin() + long(from), lines.begin() + long(from + count));
}

class SpinplotResultLog : public SpinplotTest {
 protected:
  // The base set-up comes first because it resets the program state, which would wipe the known
  // figures and the cache record.
  void SetUp() override {
    SpinplotTest::SetUp();
    fill_known_results();
    cache_record = {cache_direct, 0, false};
  }
};

TEST_F(SpinplotResultLog, FiveFilesWithoutNotesMatchTheStoredEntry) {
  // The whole entry is compared, so the stored file has to hold the masked end line and the empty
  // line after it.
  std::vector<std::string> expected =
      split_lines(read_text(std::string(SPINPLOT_FIXTURES) + "/five_files_entry.txt"));
  EXPECT_EQ(entry_lines(), expected);
}

TEST_F(SpinplotResultLog, HeaderLinesKeepTheirColumnsAndCounts) {
  const std::vector<std::string> lines = entry_lines();
  // The 17 header lines compared below need at least that many in the entry.
  ASSERT_GT(lines.size(), 16u);
  // Sizes in MB are cut, not rounded: the reset state sets 476837.5 and the line shows 476837.
  // Rates are rounded to one decimal with exact halves going to the even digit, so 2.75 gives 2.8
  // but 3.25 gives 3.2. Eleven block sizes come from the index range 0 to 10.
  const std::vector<std::string> head = {
      "",
      "",
      " ###########################################################",
      "     Disk Test Spinplot 64 Bit  1.3B Mon Mar  4 10:20:30 2024",
      " ",
      "  Linux edition: every transfer bypassed the page cache (O_DIRECT)",
      "",
      "  Linux  Version 6.1, build 0, Debian GNU/Linux 12 (bookworm)",
      "  CPU GenuineIntel, Features Code BFEBFBFF, Model Code 000906EA 3600 MHz 8 CPUs",
      "  Memory 16000 MB, Free 12000 MB",
      "  sda1:Disk/partition 476837 MB, Free 200000 MB",
      "  Files 5 Size 8 MB Block Sizes 11 Minimum RAM Data",
      "",
      " Block   File ->",
      "   KB    1     2     3     4     5 ",
      "        Write MB/Second",
      "    1   2.5   2.8   3.0   3.2   3.5",
  };
  EXPECT_EQ(lines_between(lines, 0, head.size()), head);
  // Columns 16 to 36 hold the version and 38 to 61 the date, counting from 1.
  EXPECT_EQ(lines[3].substr(15, 21), "Spinplot 64 Bit  1.3B");
  // substr counts from 0: offset 37 is column 38, and 24 characters reach column 61, the date
  // without its newline.
  EXPECT_EQ(lines[3].substr(37, 24), "Mon Mar  4 10:20:30 2024");
}

// An empty middle note still gets its separators, ", , ", which is what lets split_notes tell note
// 3 from note 2. The notes line pushes the table heading from index 13 to 14.
TEST_F(SpinplotResultLog, NotesWithAnEmptySecondAreFollowedByAnEmptyLine) {
  set_note(run_variables.note_1, note_1_size, "SSD");
  set_note(run_variables.note_3, note_3_size, "USB 3");
  const std::vector<std::string> lines = entry_lines();
  EXPECT_EQ(lines[11], "  Files 5 Size 8 MB Block Sizes 11 Minimum RAM Data");
  EXPECT_EQ(lines[12], "  Notes: SSD, , USB 3");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14], " Block   File ->");
}

TEST_F(SpinplotResultLog, FileCacheAndMemoryOptionChangeTheFilesLineAndDropTheSections) {
  run_variables.use_file_cache = true;
  results.has_dma_results = results.has_random_results = false;
  // No run takes place here, so the record a cached run would leave is set by hand; the notice
  // line follows it and not use_file_cache.
  cache_record = {cache_file_cache, 0, false};
  std::vector<std::string> lines = entry_lines();
  EXPECT_EQ(lines[5], "  Linux edition: Use File Cache; every transfer went through the page cache");
  EXPECT_EQ(lines[11], "  Files 5 Size 8 MB Block Sizes 11 Use File Cache Minimum RAM Data");
  const std::string text = entry_text();
  EXPECT_EQ(text.find(" DMA  Reread"), std::string::npos);
  EXPECT_EQ(text.find(" Random Read"), std::string::npos);
  run_variables.memory_option = true;
  EXPECT_EQ(entry_lines()[11], "  Files 5 Size 8 MB Block Sizes 11 Use File Cache RAM Data=File Size");
}

TEST_F(SpinplotResultLog, OneBlockSizeWritesOneRowPerTable) {
  // Index 6 is 64 KB, and equal ends of the range make one block size.
  run_variables.min_block_index = run_variables.max_block_index = 6;
  run_variables.files = 2;
  const std::vector<std::string> lines = entry_lines();
  // The 64 KB row follows from the fill formulas: 2.5 * 7 = 17.5 for writing, and 17.75 for the
  // second file, shown as 17.8. The DMA and random lines keep eleven cells whatever the block
  // range is. Only four random figures were filled, so the other seven print as zero.
  const std::vector<std::string> tables = {
      "  Files 2 Size 8 MB Block Sizes 1 Minimum RAM Data",
      "",
      " Block   File ->",
      "   KB    1     2 ",
      "        Write MB/Second",
      "   64  17.5  17.8",
      "        Read  MB/Second",
      "   64  21.0  21.5",
      "        Write CPU Utilisation",
      "   64  16.0  17.0",
      "        Read  CPU Utilisation",
      "   64  17.0  18.0",
      "",
      " DMA  Reread block for one second at 1 to 1024 Kbytes",
      "",
      " Read  MB/Second",
      "  20.0  40.0  60.0  80.0 100.0 120.0 140.0 160.0 180.0 200.0 220.0",
      " Read  CPU Utilisation",
      "   3.0   4.0   5.0   6.0   7.0   8.0   9.0  10.0  11.0  12.0  13.0",
      "",
      " Random Read 1KB out of 1, 2, 4, to file size Mbytes",
      "",
      " Read  Milliseconds",
      " 0.250  3.00  5.75  8.50 0.000 0.000 0.000 0.000 0.000 0.000 0.000",
      " Read  CPU Utilisation",
      "   1.5   2.5   3.5   4.5   0.0   0.0   0.0   0.0   0.0   0.0   0.0",
      "",
      "  CPU Utilisation is average per CPU. Low timer resolution can",
      "  result if false results on fast tests. Further system details:",
      "  Intel Measured 3600 MHz",
      "  AMD64 processor architecture, 8 CPUs ",
      "  User Virtual Space 134217728 MB, Free 134217000 MB",
      "",
      "               End Disk Test <STAMP>",
      "",
  };
  // The count runs to the end of the entry, so an extra line at the bottom fails as well.
  EXPECT_EQ(lines_between(lines, 11, lines.size() - 11), tables);
}

// The CPU tables are written even when nothing was measured, so the layout stays the same; the
// reload takes all-zero tables to mean that CPU use was not measured.
TEST_F(SpinplotResultLog, CpuOffLeavesZeroesInEveryCpuField) {
  run_variables.files = 3;
  // The arrays decay to pointers to their rows, so the loop clears the tables in results and not
  // copies of them.
  for (auto* table : {results.write_cpu, results.read_cpu})
    for (int k = 0; k < block_size_count; ++k)
      for (int f = 0; f < max_files; ++f) table[k][f] = 0;
  const std::string text = entry_text();
  const size_t cpu = text.find("        Write CPU Utilisation\n");
  ASSERT_NE(cpu, std::string::npos);
  const std::vector<std::string> lines = split_lines(text.substr(cpu));
  EXPECT_EQ(lines[1], "    1   0.0   0.0   0.0");
  EXPECT_EQ(lines[11], " 1024   0.0   0.0   0.0");
  EXPECT_EQ(lines[13], "    1   0.0   0.0   0.0");
}

// One value with the text expected from format_rate and from format_msecs, which choose their
// decimals differently.
struct FormatCase {
  double value;
  const char* rate;
  const char* msecs;
};

TEST(SpinplotLogFormats, RatesAndMillisecondsKeepSixCharacters) {
  // Milliseconds keep a decimal more than rates for small values: 0.25 is " 0.250" against "
  // 0.25", and 8.5 is "  8.50" against "   8.5". A rate of 999.96 rounds up within its one decimal
  // to "1000.0", which still fits, while 1000 itself has none. From 999999.5 on, rounding would
  // give seven digits, so the cell stops at 999999.
  const FormatCase cases[] = {
      {0, " 0.000", " 0.000"},     {0.1, " 0.100", " 0.100"},   {0.25, "  0.25", " 0.250"},
      {1.0, "  1.00", "  1.00"},   {8.5, "   8.5", "  8.50"},   {12.0, "  12.0", "  12.0"},
      {999.96, "1000.0", "  1000"}, {1000.0, "  1000", "  1000"}, {123456.4, "123456", "123456"},
      {999999.4, "999999", "999999"}, {999999.5, "999999", "999999"}, {1234567, "999999", "999999"},
  };
  for (const FormatCase& c : cases) {
    char rate[32], msecs[32];
    format_rate(c.value, rate, sizeof rate);
    format_msecs(c.value, msecs, sizeof msecs);
    EXPECT_STREQ(rate, c.rate) << c.value;
    EXPECT_STREQ(msecs, c.msecs) << c.value;
  }
}

// From 9999.95 on, one decimal would need seven characters, 10000.0, and push every later cell out
// of its column. So the decimal goes first, and from 999999.5 on the value is capped. Zero prints
// as "   0.0", unlike the " 0.000" of format_rate.
TEST(SpinplotLogFormats, DmaRatesKeepTheirDecimalOnlyWhileItFitsInSixCharacters) {
  const struct {
    double value;
    const char* cell;
  } cases[] = {
      {0, "   0.0"},           {9999.94, "9999.9"},   {9999.95, " 10000"}, {10000, " 10000"},
      {123456.7, "123457"}, {999999.4, "999999"}, {999999.5, "999999"}, {1234567, "999999"},
  };
  for (const auto& c : cases) {
    char cell[32];
    format_dma(c.value, cell, sizeof cell);
    EXPECT_STREQ(cell, c.cell) << c.value;
  }
}

TEST_F(SpinplotResultLog, AFigureTooLargeForItsCellIsCappedAndTheNoticeLineSaysSo) {
  EXPECT_EQ(entry_lines()[5], "  Linux edition: every transfer bypassed the page cache (O_DIRECT)");
  const std::string capped_notice =
      "  Linux edition: every transfer bypassed the page cache (O_DIRECT)"
      "; figures of 1000000 and more logged as 999999";
  results.dma_mbs[4] = 1234567;
  EXPECT_EQ(entry_lines()[5], capped_notice);
  results.has_dma_results = false;  // a section not written caps nothing
  EXPECT_EQ(entry_lines()[5], "  Linux edition: every transfer bypassed the page cache (O_DIRECT)");
  // The cap applies to the block tables too, so the notice comes back although the DMA section is
  // gone.
  results.write_mbs[10][4] = 1e6;
  const std::vector<std::string> lines = entry_lines();
  EXPECT_EQ(lines[5], capped_notice);
  // Index 26 is the last write row: the heading is at 15 and eleven rows follow it. The capped
  // cell fills all six characters, so no blank parts it from 28.2 and only the column tells where
  // it begins.
  EXPECT_EQ(lines[26], " 1024  27.5  27.8  28.0  28.2999999");
}

// The title has one leading blank here against five in a result entry. It also carries the date,
// of which only the 24 characters and the leading capital are checked.
TEST_F(SpinplotResultLog, ErrorEntryHasOneLeadingSpaceAndTheErrorText) {
  char text[2048];
  ASSERT_GT(error_entry_text("Write  File Test000.tst - Esc Pressed ", text, sizeof text), 0);
  std::vector<std::string> lines = split_lines(text);
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_TRUE(std::regex_match(lines[3], std::regex(" Disk Test Spinplot 64 Bit  1\\.3B [A-Z].{23}")))
      << lines[3];
  const std::vector<std::string> rest = {" ", "  Linux edition on Qt 6, free to use, copy and share",
                                         "", "", "",
                                         " ERROR Write  File Test000.tst - Esc Pressed ", ""};
  EXPECT_EQ(lines_between(lines, 4, 7), rest);
}

TEST(SpinplotLogFormats, NoticeLinesReadBackIntoTheirRecords) {
  // A direct record with kept pages is left out on purpose of the check: its notice is the same as
  // that of a plain direct one, so the flag could not be read back.
  const CacheRecord records[] = {{cache_direct, 0, false},  {cache_partly, 2, false},
                                 {cache_partly, 2, true},   {cache_buffered, 0, false},
                                 {cache_buffered, 0, true}, {cache_file_cache, 0, false}};
  for (const CacheRecord& record : records) {
    cache_record = record;
    char line[256];
    cache_notice_line(line, sizeof line);
    const CacheRecord back = cache_record_of_notice(line);
    EXPECT_EQ(back.use, record.use) << line;
    EXPECT_EQ(back.buffered_kb, record.buffered_kb) << line;
    EXPECT_EQ(back.pages_kept, record.pages_kept) << line;
  }
  EXPECT_EQ(cache_record_of_notice("  any other notice").use, cache_unknown);
  // A plain TEST has no fixture to restore the state, so the shared record is reset by hand for
  // the tests that follow.
  reset_cache_record();
}

// Pages the system kept when a file was to be read with none of them cached: the figures went
// through the cache, and neither text may claim that they were dropped.
TEST(SpinplotLogFormats, KeptPagesAreNeverCalledDropped) {
  // A record with the long notice for the log and the short text for the graph, which must agree
  // about the cache.
  struct Case {
    CacheRecord record;
    const char* notice;
    const char* graph;
  };
  const Case cases[] = {
      {{cache_partly, 2, false},
       "  Linux edition: O_DIRECT refused for blocks up to 2 KB; those went through the page "
       "cache, synced and dropped",
       "Cached to    2 KB"},
      {{cache_partly, 2, true},
       "  Linux edition: O_DIRECT refused for blocks up to 2 KB; those went through the page "
       "cache, which kept pages it was asked to drop",
       "Page Cache to 2 KB"},
      {{cache_buffered, 0, true},
       "  Linux edition: O_DIRECT refused; every transfer went through the page cache, which "
       "kept pages it was asked to drop",
       "Through Page Cache"},
      // Kept pages of a direct run's file served no transfer: the run stays direct.
      {{cache_direct, 0, true}, "  Linux edition: every transfer bypassed the page cache (O_DIRECT)",
       "O_DIRECT, No Cache"},
  };
  for (const Case& c : cases) {
    // Both text functions take the record from this global, so it has to be set before they are
    // called.
    cache_record = c.record;
    char notice[256], graph[64];
    cache_notice_line(notice, sizeof notice);
    cache_graph_text(graph, sizeof graph);
    EXPECT_STREQ(notice, c.notice);
    EXPECT_STREQ(graph, c.graph);
  }
  reset_cache_record();
}

}  // namespace
