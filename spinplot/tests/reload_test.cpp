// Graphs reloaded from handcrafted logs: entries found among calibration entries, the Yes/No
// question after each, what each entry restores, the notes split, CR LF logs, and damaged
// entries refused without changing anything.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "common/probe.h"
#include "platform/ui.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/reload.h"
#include "spinplot/result_log.h"
#include "spinplot/tests/test_support.h"
#include "spinplot/variables.h"

namespace {

// Loads graph logs and checks what lands in the program's global state. A test takes a stored log,
// an edited copy of one or a fresh entry from the writer, and loads it through reload_graph, which
// shows boxes, or through load_entry_number, which fetches one entry by its number counted from 1.
// Both leave their outcome in shared globals such as run_variables, results and cache_record, so a
// value needed after another load must be copied first. Answers to the Yes/No question have to be
// queued before the reload that asks it.
const std::string fixtures = SPINPLOT_FIXTURES;

// Binary mode keeps CR and LF as given. A bare name lands in the test's own folder, because
// SpinplotTest::SetUp makes that the current one.
void write_file(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

std::string with_crlf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Changes only the first occurrence. If the wanted text is absent, the expectation fails and the
// text comes back unchanged; the second check is needed because replace would throw on npos.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// The DMA rates of the first stored entry: eleven cells of six characters, 20 MB/s more for each
// block size. It serves as search text for replaced, so it must match the stored log blank for
// blank.
const char dma_line[] = "  20.0  40.0  60.0  80.0 100.0 120.0 140.0 160.0 180.0 200.0 220.0";

class SpinplotReload : public SpinplotTest {
 protected:
  // Hands over the full path to open and, apart from it, the part after the last slash, which is
  // the name the boxes show. A path without a slash serves as both.
  void reload(const std::string& path) {
    const size_t slash = path.rfind('/');
    reload_graph(path.c_str(), slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
  }
  // Joins caption and text so that one comparison covers both. A box that was never shown gives an
  // empty string, so a missing box fails the comparison instead of reading through null.
  std::string box(int i) {
    const ShownBox* b = ui_test_box(i);
    return b ? std::string(b->caption) + ": " + b->text : "";
  }
};

// The three stored entries have 5, 1 and 2 files, so run_variables.files tells which graph is
// showing after each sequence of answers.
TEST_F(SpinplotReload, ThreeEntriesAmongCalibrationEntriesAreAskedForInTurn) {
  ui_test_queue_answer(answer_yes);
  ui_test_queue_answer(answer_no);
  reload(fixtures + "/three_graphs.txt");
  ASSERT_EQ(ui_test_box_count(), 2);
  EXPECT_EQ(box(0), " Loaded graph 1 of 3 from file three_graphs.txt: Search for another graph?");
  EXPECT_EQ(ui_test_box(0)->buttons, buttons_yes_no);
  EXPECT_EQ(ui_test_box(0)->icon, icon_question);
  EXPECT_EQ(box(1), " Loaded graph 2 of 3 from file three_graphs.txt: Search for another graph?");
  EXPECT_EQ(run_variables.files, 1);  // the second graph stays shown
  EXPECT_EQ(run_variables.file_mb, 64u);

  // Boxes add up over reloads; without clearing them the next count would include the two above.
  ui_test_clear_boxes();
  ui_test_queue_answer(answer_no);
  reload(fixtures + "/three_graphs.txt");
  EXPECT_EQ(ui_test_box_count(), 1);  // No: the first graph, and nothing more said
  EXPECT_EQ(run_variables.files, 5);

  ui_test_clear_boxes();
  ui_test_queue_answer(answer_yes);
  ui_test_queue_answer(answer_yes);
  reload(fixtures + "/three_graphs.txt");
  EXPECT_EQ(ui_test_box_count(), 2);  // no question after the last graph
  EXPECT_EQ(run_variables.files, 2);
}

TEST_F(SpinplotReload, TheFirstEntryRestoresItsFiguresMachineAndNotes) {
  ASSERT_TRUE(load_entry_number((fixtures + "/three_graphs.txt").c_str(), 1));
  const RunVariables& v = run_variables;
  EXPECT_EQ(v.files, 5);
  EXPECT_EQ(v.file_mb, 8u);
  EXPECT_EQ(v.min_block_index, 0);
  // Index k stands for 2^k KB, so 0 to 10 covers the eleven sizes from 1 to 1024 KB.
  EXPECT_EQ(v.max_block_index, 10);
  EXPECT_FALSE(v.use_file_cache);
  EXPECT_FALSE(v.memory_option);
  EXPECT_TRUE(v.measure_cpu);
  EXPECT_STREQ(v.note_1, "NVMe 1TB");
  EXPECT_STREQ(v.note_2, "");
  EXPECT_STREQ(v.note_3, "bay 2");
  EXPECT_DOUBLE_EQ(results.write_mbs[0][1], 2.8);
  EXPECT_DOUBLE_EQ(results.read_mbs[10][4], 35.0);
  EXPECT_DOUBLE_EQ(results.write_cpu[3][2], 15.0);
  EXPECT_DOUBLE_EQ(results.read_cpu[10][0], 25.0);
  // The entry has five files, so the sixth column must stay zero.
  EXPECT_EQ(results.write_mbs[0][5], 0);
  EXPECT_TRUE(results.has_dma_results);
  EXPECT_DOUBLE_EQ(results.dma_mbs[10], 220.0);
  EXPECT_DOUBLE_EQ(results.dma_cpu[0], 3.0);
  EXPECT_TRUE(results.has_random_results);
  EXPECT_DOUBLE_EQ(results.random_ms[3], 8.5);
  EXPECT_DOUBLE_EQ(results.random_cpu[1], 2.5);
  EXPECT_TRUE(graph_loaded);
  EXPECT_TRUE(loaded_date);
  EXPECT_STREQ(loaded_version, "Version 1.3B");
  EXPECT_STREQ(loaded_stamp, " Mon Mar  4 10:20:30 2024\n");
  EXPECT_STREQ(loaded_os_line, "  Linux  Version 6.1, build 0, Debian GNU/Linux 12 (bookworm)");
  EXPECT_STREQ(loaded_memory_line, "  Memory 16000 MB, Free 12000 MB");
  EXPECT_STREQ(disk_label, "sdb1:Disk/partition");
  EXPECT_EQ(total_disk_mb, 953869);
  EXPECT_EQ(free_disk_mb, 512000);
  EXPECT_EQ(cache_record.use, cache_direct);
}

TEST_F(SpinplotReload, FileCacheAndRamDataEntryHasBothOptionsAndNoSections) {
  results.has_dma_results = true;  // from before: the entry replaces it
  ASSERT_TRUE(load_entry_number((fixtures + "/three_graphs.txt").c_str(), 2));
  EXPECT_TRUE(run_variables.use_file_cache);
  EXPECT_TRUE(run_variables.memory_option);
  EXPECT_FALSE(results.has_dma_results);
  EXPECT_FALSE(results.has_random_results);
  EXPECT_DOUBLE_EQ(results.write_mbs[10][0], 1510.0);
  EXPECT_EQ(cache_record.use, cache_file_cache);
}

// The first row label, 64, gives index 6 because 2^6 is 64, and the range ends at index 10 for
// 1024 KB. Rows below the range, such as index 5, must stay zero.
TEST_F(SpinplotReload, A64To1024KbEntryWithZeroCpuTablesHasNoCpuMeasure) {
  ASSERT_TRUE(load_entry_number((fixtures + "/three_graphs.txt").c_str(), 3));
  EXPECT_EQ(run_variables.min_block_index, 6);
  EXPECT_EQ(run_variables.max_block_index, 10);
  EXPECT_EQ(run_variables.file_mb, 1024u);
  EXPECT_DOUBLE_EQ(results.write_mbs[6][0], 0.35);
  EXPECT_DOUBLE_EQ(results.read_mbs[10][1], 6.5);
  EXPECT_EQ(results.write_mbs[5][0], 0);
  EXPECT_FALSE(run_variables.measure_cpu);  // the graph shows "CPU Ut N/A"
  // Three separators: the split falls where notes of the usual lengths end.
  EXPECT_STREQ(run_variables.note_1, "USB stick, Sandisk");
  EXPECT_STREQ(run_variables.note_2, "32 GB");
  EXPECT_STREQ(run_variables.note_3, "port 3");
  EXPECT_EQ(cache_record.use, cache_partly);
  EXPECT_EQ(cache_record.buffered_kb, 2);
}

// With two separators the split is plain, and an empty middle part gives an empty second note.
// With three, one of them belongs to a note: the second case keeps "abcd, efg" whole. The third
// expects an empty second note although its text has no empty part, so the three notes do not
// always join back to the line.
TEST(SpinplotNotes, SplitsFallOnTheSeparatorsOfTheUsualNoteLengths) {
  struct Case {
    const char* text;
    const char* notes[3];
  };
  const Case cases[] = {
      {"SSD, , USB 3", {"SSD", "", "USB 3"}},
      {"abcd, efg, fourteen chars, four", {"abcd, efg", "fourteen chars", "four"}},
      {"a, b, c, d", {"a, b, c", "", "d"}},
      {", , ", {"", "", ""}},
  };
  for (const Case& c : cases) {
    char n1[note_1_size], n2[note_2_size], n3[note_3_size];
    split_notes(c.text, n1, n2, n3);
    EXPECT_STREQ(n1, c.notes[0]) << c.text;
    EXPECT_STREQ(n2, c.notes[1]) << c.text;
    EXPECT_STREQ(n3, c.notes[2]) << c.text;
  }
  // Notes as long as their buffers come back whole.
  const std::string long_line = std::string(111, 'a') + ", " + std::string(111, 'b') + ", " +
                                std::string(99, 'c');
  // The ending zero needs room too, so these buffers must hold at least 112, 112 and 100
  // characters for the notes of 111, 111 and 99.
  char n1[note_1_size], n2[note_2_size], n3[note_3_size];
  split_notes(long_line.c_str(), n1, n2, n3);
  EXPECT_EQ(std::string(n1), std::string(111, 'a'));
  EXPECT_EQ(std::string(n2), std::string(111, 'b'));
  EXPECT_EQ(std::string(n3), std::string(99, 'c'));
}

// From the second round on, the LF load runs over what the round before left, while the CR LF load
// starts from a reset state. Equal results therefore also show that nothing of an earlier entry
// survives a load.
TEST_F(SpinplotReload, ACrLfCopyReloadsAsTheLfLog) {
  write_file("crlf.txt", with_crlf(read_text(fixtures + "/three_graphs.txt")));
  for (int n = 1; n <= 3; ++n) {
    ASSERT_TRUE(load_entry_number((fixtures + "/three_graphs.txt").c_str(), n));
    // Both loads write the same globals, so the first outcome is copied before the reset wipes it.
    const RunVariables lf_variables = run_variables;
    const ResultTables lf_results = results;
    const std::string lf_stamp = loaded_stamp, lf_os = loaded_os_line;
    reset_program_state();
    ASSERT_TRUE(load_entry_number("crlf.txt", n)) << n;
    // Compares raw bytes, so leftovers behind the end of a note would count as a difference too.
    EXPECT_EQ(memcmp(&lf_variables, &run_variables, sizeof run_variables), 0) << n;
    EXPECT_EQ(memcmp(&lf_results, &results, sizeof results), 0) << n;
    EXPECT_EQ(lf_stamp, loaded_stamp);
    EXPECT_EQ(lf_os, loaded_os_line);
  }
}

TEST_F(SpinplotReload, ALogWithoutResultEntriesSaysNoGraphFound) {
  reload(fixtures + "/calibration_only.txt");
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_EQ(box(0), " Loading graph from file calibration_only.txt: No graph found");
  reload(folder + "/missing.txt");
  // The boxes were not cleared between the two reloads, so the second message is box 1.
  EXPECT_EQ(box(1), "missing.txt: Cannot open graph log file 4");
}

TEST_F(SpinplotReload, DamagedEntriesAreRefusedAndChangeNothing) {
  const std::string good = read_text(fixtures + "/three_graphs.txt");
  // The weekday tells the second entry's title from the first one's, which says Mon. The cut falls
  // at the title line, so the lines just above it stay with the first part.
  const size_t second = good.find("     Disk Test Spinplot 64 Bit  1.3B Tue");
  const std::string first_entry = good.substr(0, second);
  struct Damage {
    const char* name;
    const char* from;
    const char* to;
  };
  // Each row spoils one thing in the first entry. Twelve sizes from 1 KB would end at 2048 KB, and
  // 3 is no power of two. Bad cells keep the width of the good ones, " 9e+99" for "  18.0", so the
  // columns stay in place and only the value is wrong. The run-together rows vary a line that
  // would split into eleven rates of one decimal: too few, too many, or an ending that is no such
  // rate.
  const Damage damages[] = {
      {"17 files", "  Files 5 Size 8", "  Files 17 Size 8"},
      {"0 MB files", "  Files 5 Size 8 MB", "  Files 5 Size 0 MB"},
      {"range past 1024 KB", "Block Sizes 11", "Block Sizes 12"},
      {"no block size", "\n    1   2.5   2.8", "\n    3   2.5   2.8"},
      {"a row out of order", "\n    4   7.5", "\n    8   7.5"},
      {"a value that is no number", "  17.8  18.0", "  17.8  ab.c"},
      {"a value too large", "  17.8  18.0", "  17.8 9e+99"},
      {"a missing heading", "        Read  MB/Second", "        Rate  MB/Second"},
      {"a short row", "\n   64  21.0  21.5  22.0  22.5  23.0", "\n   64  21.0  21.5"},
      {"a DMA section cut short", dma_line, "  20.0  40.0"},
      {"a row label run into its first value", "\n    1   2.5   2.8", "\n    12.5   2.8"},
      {"ten DMA rates run together", dma_line, " 308.9 627.81361.92554.53915.37076.19960.411905.912228.014143.5"},
      {"twelve DMA rates run together", dma_line,
       " 308.9 627.81361.92554.53915.37076.19960.411905.912228.014143.514402.814402.8"},
      {"run-together DMA rates ending in no rate", dma_line,
       " 308.9 627.81361.92554.53915.37076.19960.411905.912228.014143.514402.8 x"},
      {"a run-together DMA rate that is no number", dma_line,
       " 308.9 627.81361.92554.53915.37076.19960.411905.912228.01e43.514402.8"},
      {"a run-together DMA rate of two decimals", dma_line,
       " 308.9 627.81361.92554.53915.37076.19960.411905.912228.014143.514402.85"},
  };
  for (const Damage& damage : damages) {
    // Also clears the boxes, so box 0 below belongs to this damage and not to the one before.
    reset_program_state();
    write_file("damaged.txt", replaced(first_entry, damage.from, damage.to));
    const RunVariables before = run_variables;
    reload(folder + "/damaged.txt");
    EXPECT_EQ(box(0), " Loading graph from file damaged.txt: No graph found") << damage.name;
    EXPECT_EQ(memcmp(&before, &run_variables, sizeof before), 0) << damage.name;
    EXPECT_FALSE(graph_loaded) << damage.name;
    // The first write figure, 2.5, stands ahead of most of the damage; zero here shows that values
    // read before the fault was met were not kept.
    EXPECT_EQ(results.write_mbs[0][0], 0) << damage.name;
  }
  // A damaged entry among good ones is passed over: Yes after it finds the next one.
  write_file("mixed.txt", replaced(first_entry, "  Files 5", "  Files 99") + good.substr(second));
  reset_program_state();
  ui_test_queue_answer(answer_no);
  reload(folder + "/mixed.txt");
  EXPECT_EQ(run_variables.files, 1);
  // The refused entry still counts: the readable one is number 2 of 3, and no box was shown for
  // the first.
  EXPECT_EQ(box(0), " Loaded graph 2 of 3 from file mixed.txt: Search for another graph?");
}

// Beyond six characters a rate loses its decimal, and beyond 999999 its value: 9999.94 is written
// as 9999.9, 9999.95 as 10000, 123456.7 as 123457 and 1234567 as 999999. Those written figures are
// what must come back.
TEST_F(SpinplotReload, FastDiskFiguresComeBackAsTheyWereWritten) {
  fill_known_results();
  const double dma[] = {9999.94, 9999.95, 10000, 123456.7, 1234567};
  for (int k = 0; k < 5; ++k) results.dma_mbs[k] = dma[k];
  results.write_mbs[0][0] = 100000;  // its row reads "    1100000"
  results.read_mbs[10][4] = 123456.7;
  // The capped rate adds words to the notice line that this record is read back from, so the two
  // have to be told apart.
  cache_record = {cache_partly, 2, false};
  static char text[32768];
  ASSERT_GT(result_entry_text(text, sizeof text), 0);
  write_file("fast.txt", text);
  // Wipes the tables first, so the figures checked below can only come from the file.
  reset_program_state();
  ASSERT_TRUE(load_entry_number("fast.txt", 1));
  const double back[] = {9999.9, 10000, 10000, 123457, 999999};
  for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(results.dma_mbs[k], back[k]) << k;
  EXPECT_DOUBLE_EQ(results.dma_mbs[5], 120.0);
  EXPECT_DOUBLE_EQ(results.write_mbs[0][0], 100000);
  EXPECT_DOUBLE_EQ(results.write_mbs[0][1], 2.8);
  EXPECT_DOUBLE_EQ(results.read_mbs[10][4], 123457);
  EXPECT_EQ(cache_record.use, cache_partly);  // the word of the capped figure is no notice
  EXPECT_EQ(cache_record.buffered_kb, 2);
}

// A rate of more than six characters pushed the later ones out of their columns, so such a line is
// cut one digit after each point: "627.81361.9" gives 627.8 and 1361.9. In the second case only
// the last rate is too wide, 1234567.8, which is taken as it stands although the writer now stops
// at 999999, and blanks after it do no harm.
TEST_F(SpinplotReload, AnOlderEntryWhoseDmaRatesRanTogetherSplitsAfterEachDecimal) {
  const std::string good = read_text(fixtures + "/three_graphs.txt");
  const std::string first_entry = good.substr(0, good.find("     Disk Test Spinplot 64 Bit  1.3B Tue"));
  const struct {
    const char* line;
    double rates[block_size_count];
  } cases[] = {
      {" 308.9 627.81361.92554.53915.37076.19960.411905.912228.014143.514402.8",
       {308.9, 627.8, 1361.9, 2554.5, 3915.3, 7076.1, 9960.4, 11905.9, 12228.0, 14143.5, 14402.8}},
      {"  20.0  40.0  60.0  80.0 100.0 120.0 140.0 160.0 180.0 200.01234567.8  ",
       {20, 40, 60, 80, 100, 120, 140, 160, 180, 200, 1234567.8}},
  };
  for (const auto& c : cases) {
    write_file("older.txt", replaced(first_entry, dma_line, c.line));
    reset_program_state();
    ASSERT_TRUE(load_entry_number("older.txt", 1)) << c.line;
    for (int k = 0; k < block_size_count; ++k) EXPECT_DOUBLE_EQ(results.dma_mbs[k], c.rates[k]) << k;
    // The lines after the odd one must still be found in their places: the DMA CPU row, where the
    // last value is 3 + 10, and the random section.
    EXPECT_DOUBLE_EQ(results.dma_cpu[10], 13.0);
    EXPECT_TRUE(results.has_random_results);
  }
  // The block tables always kept their columns: a first value of 100000 follows its label.
  write_file("older.txt", replaced(first_entry, "\n    1   2.5   2.8", "\n    1100000   2.8"));
  reset_program_state();
  ASSERT_TRUE(load_entry_number("older.txt", 1));
  // Five characters of label, "    1", then six of value, "100000". Cutting at blanks would take
  // 1100000 for the label.
  EXPECT_DOUBLE_EQ(results.write_mbs[0][0], 100000);
  EXPECT_DOUBLE_EQ(results.write_mbs[0][1], 2.8);
}

TEST_F(SpinplotReload, AskingForAnotherAfterTheLastReadableSaysNoMoreGraphs) {
  const std::string good = read_text(fixtures + "/three_graphs.txt");
  const std::string first_entry = good.substr(0, good.find("     Disk Test Spinplot 64 Bit  1.3B Tue"));
  // Zero files makes the second copy unreadable, yet it is counted, hence "1 of 2" in the
  // question. One Yes is enough, since no second question follows.
  write_file("two.txt", first_entry + replaced(first_entry, "  Files 5", "  Files 0"));
  ui_test_queue_answer(answer_yes);
  reload(folder + "/two.txt");
  ASSERT_EQ(ui_test_box_count(), 2);
  EXPECT_EQ(box(0), " Loaded graph 1 of 2 from file two.txt: Search for another graph?");
  EXPECT_EQ(box(1), " Loading graph from file two.txt: No more graphs found");
  EXPECT_EQ(run_variables.files, 5);  // the first graph stays
}

TEST_F(SpinplotReload, WhatTheWriterWritesTheReaderReadsBack) {
  fill_known_results();
  run_variables.files = 5;
  set_note(run_variables.note_1, note_1_size, "first");
  set_note(run_variables.note_2, note_2_size, "second");
  set_note(run_variables.note_3, note_3_size, "third");
  cache_record = {cache_partly, 2, false};
  // Copied because the reset before loading clears results.
  const ResultTables written = results;
  static char text[32768];
  ASSERT_GT(result_entry_text(text, sizeof text), 0);
  write_file("round.txt", text);
  reset_program_state();
  ASSERT_TRUE(load_entry_number("round.txt", 1));
  EXPECT_STREQ(run_variables.note_1, "first");
  EXPECT_STREQ(run_variables.note_2, "second");
  EXPECT_STREQ(run_variables.note_3, "third");
  for (int k = 0; k < block_size_count; ++k) {
    for (int f = 0; f < 5; ++f) {
      // One decimal is off by at most 0.05, as when 2.75 becomes 2.8; the extra 0.001 covers
      // binary rounding. Random times are written with two or three decimals here, hence the
      // tenfold smaller margin below.
      EXPECT_NEAR(results.write_mbs[k][f], written.write_mbs[k][f], 0.051) << k << " " << f;
      EXPECT_NEAR(results.read_cpu[k][f], written.read_cpu[k][f], 0.051) << k << " " << f;
    }
    EXPECT_NEAR(results.dma_mbs[k], written.dma_mbs[k], 0.051);
    EXPECT_NEAR(results.random_ms[k], written.random_ms[k], 0.0051);
  }
  EXPECT_EQ(cache_record.use, cache_partly);
  EXPECT_EQ(cache_record.buffered_kb, 2);
  // The reset puts back the same system line that the entry was written with, so the two can be
  // compared.
  EXPECT_STREQ(loaded_os_line, system_details[os_line]);
}

TEST_F(SpinplotReload, ALaterRunLogsThisMachineNotTheReloadedOne) {
  ASSERT_TRUE(load_entry_number((fixtures + "/three_graphs.txt").c_str(), 1));
  // The stored entry carries the same system line as the reset state. Without this change the test
  // could not tell which of the two the writer had used.
  snprintf(system_details[os_line], detail_line_size, "  this machine");
  static char text[32768];
  ASSERT_GT(result_entry_text(text, sizeof text), 0);
  EXPECT_NE(std::string(text).find("\n  this machine\n"), std::string::npos);
}

}  // namespace
