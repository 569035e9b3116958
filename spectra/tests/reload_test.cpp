// The log reader on handcrafted logs: the entry search and its questions, the messages at its
// end, the entries it must skip, CR LF line ends, a reload of entries from a later version by
// version 1, and the entry a batch asks for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/reload.h"
#include "spectra/state.h"
#include "spectra/tests/test_support.h"

namespace {

// Runs the log reader on logs put together from entry texts, some of them spoiled on purpose. The
// builder here makes a run of two passes over 1 K and 2 K, and its first single precision cell
// tells the entries of a log apart. A test queues the answers to the reader's questions before it
// calls reload, then looks at the global results, the number of the shown entry and the message
// boxes. Boxes and results stay from one reload to the next, so a test that reloads twice clears
// what it checks again.
EntrySpec entry(double first_ms) {
  EntrySpec e;
  char row[64];
  snprintf(row, sizeof row, "    1%7.3f  0.300", first_ms);
  e.sp_rows = {row, "    2  0.500       "};
  e.dp_rows = {"    1  0.400  0.450", "    2   1.00   1.10"};
  return e;
}

// Returns the captions in the order in which the boxes appeared, so one comparison covers their
// number, order and wording.
std::vector<std::string> captions() {
  std::vector<std::string> out;
  for (int i = 0; i < ui_test_box_count(); ++i) out.push_back(ui_test_box(i)->caption);
  return out;
}

class SpectraReload : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(portable_build);
    enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  // With wanted at 0 the reader asks between entries. Any other number used here picks that entry
  // without a question, as a batch does.
  int reload(const std::string& log, int wanted = 0) {
    write_text("log.txt", log);
    return reload_graph("log.txt", wanted);
  }
};

TEST_F(SpectraReload, ALogWithoutEntriesHasNoGraph) {
  // The result is 1 although nothing was found, because the file could be read. Only shown_entry
  // tells that there is no graph.
  EXPECT_EQ(reload("just some text\nand more\n"), 1);
  EXPECT_EQ(shown_entry, 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "No graph found");
  EXPECT_STREQ(ui_test_box(0)->caption, " Loading graph from file log.txt");
  EXPECT_EQ(ui_test_box(0)->icon, icon_warning);
}

TEST_F(SpectraReload, OneEntryIsShownWithoutAQuestion) {
  EXPECT_EQ(reload(entry_text(entry(0.25))), 1);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_EQ(ui_test_box_count(), 0);
  EXPECT_EQ(passes_per_size, 2);
  EXPECT_EQ(first_size, 0);
  EXPECT_EQ(last_size, 1);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.25);
  EXPECT_DOUBLE_EQ(results_sp[1][0], 0.25);  // 0.5 ms over 2 K
  // The blank last cell of the 2 K row means not measured and reads as zero.
  EXPECT_EQ(results_sp[1][1], 0.0);
  EXPECT_DOUBLE_EQ(results_dp[1][1], 0.55);
  EXPECT_EQ(total_ram_kb, 16384000);
  EXPECT_STREQ(summary_os_line, " Linux Version 6.1, build 0, Debian GNU/Linux 12 (bookworm)");
}

TEST_F(SpectraReload, ThreeEntriesAskBetweenThemUntilNo) {
  const std::string log =
      entry_text(entry(0.1)) + entry_text(entry(0.2)) + entry_text(entry(0.3));
  // The answers are used in the order they are queued: yes moves on from entry 1, no stops at
  // entry 2.
  ui_test_queue_answer(answer_yes);
  ui_test_queue_answer(answer_no);
  EXPECT_EQ(reload(log), 1);
  EXPECT_EQ(shown_entry, 2);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.2);
  // The first caption already has the total of 3, so the entries are counted before the first
  // question is asked.
  EXPECT_EQ(captions(), (std::vector<std::string>{" Loaded graph 1 of 3 from file log.txt",
                                                  " Loaded graph 2 of 3 from file log.txt"}));
  EXPECT_STREQ(ui_test_box(0)->text, "Search for another graph?");
  EXPECT_EQ(ui_test_box(0)->buttons, buttons_yes_no);
  EXPECT_EQ(ui_test_box(0)->icon, icon_question);

  ui_test_clear_boxes();
  ui_test_queue_answer(answer_yes);
  ui_test_queue_answer(answer_yes);
  EXPECT_EQ(reload(log), 1);
  EXPECT_EQ(shown_entry, 3);
  EXPECT_EQ(ui_test_box_count(), 2);  // nothing asked after the last entry
}

TEST_F(SpectraReload, MalformedEntriesAreSkippedButCounted) {
  std::string broken = entry_text(entry(0.2));
  // The new word has the same length, so only the table header is spoiled. The title line stays
  // intact, which is why the entry still counts.
  broken.replace(broken.find(" Size  Single"), 5, " Sise");
  const std::string log = entry_text(entry(0.1)) + broken + entry_text(entry(0.3));
  ui_test_queue_answer(answer_yes);
  EXPECT_EQ(reload(log), 1);
  // The number is the place in the log including skipped entries, so the second readable entry is
  // number 3.
  EXPECT_EQ(shown_entry, 3);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.3);
  EXPECT_EQ(captions(), std::vector<std::string>{" Loaded graph 1 of 3 from file log.txt"});

  // Yes after an entry whose successors cannot be read.
  ui_test_clear_boxes();
  ui_test_queue_answer(answer_yes);
  // The broken entry still counts as a second one, so the question is asked, and only after the
  // yes does the search find nothing to show.
  EXPECT_EQ(reload(entry_text(entry(0.1)) + broken), 1);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.1);  // the skipped entry changed nothing
  ASSERT_EQ(ui_test_box_count(), 2);
  EXPECT_STREQ(ui_test_box(1)->text, "No more graphs found");
}

TEST_F(SpectraReload, EntriesTheTablesCannotHoldAreSkipped) {
  struct Case {
    const char* what;
    void (*spoil)(EntrySpec&);
  };
  // Each case spoils one thing in an otherwise good entry, so a refusal can be put down to that
  // one thing. The captureless lambdas convert to the plain function pointer in Case.
  const Case cases[] = {
      {"13 passes", [](EntrySpec& e) { e.passes = 13; }},
      {"no passes", [](EntrySpec& e) { e.passes = 0; }},
      {"3 K", [](EntrySpec& e) { e.min_k = 3; }},
      {"2048 K", [](EntrySpec& e) { e.max_k = 2048; }},
      {"min above max", [](EntrySpec& e) { e.min_k = 4; }},
      {"no seconds", [](EntrySpec& e) { e.seconds = 0; }},
      {"a word for a cell", [](EntrySpec& e) { e.sp_rows[0] = "    1  0.100  abc  "; }},
      {"a negative cell", [](EntrySpec& e) { e.sp_rows[0] = "    1 -0.100  0.300"; }},
      {"an exponent", [](EntrySpec& e) { e.dp_rows[0] = "    1  1e+07  0.300"; }},
      {"a huge number", [](EntrySpec& e) { e.dp_rows[1] = "    2 99999999999999"; }},
      {"a row of another size", [](EntrySpec& e) { e.sp_rows[1] = "    4  0.500  0.500"; }},
      {"a missing row", [](EntrySpec& e) { e.dp_rows.pop_back(); }},
      // Read by its columns, an eight-character cell would be its first seven characters.
      {"an eight-character cell", [](EntrySpec& e) { e.sp_rows[0] = "    112345678  0.300"; }},
      {"an eight-character last cell", [](EntrySpec& e) { e.dp_rows[0] = "    1  0.40012345678"; }},
      {"text after the cells", [](EntrySpec& e) { e.sp_rows[1] = "    2  0.500  0.600 x"; }},
      {"a memory field of 30 digits",
       [](EntrySpec& e) { e.ram_text = "123456789012345678901234567890"; }},
      {"a negative memory field", [](EntrySpec& e) { e.ram_text = "-1"; }},
      {"no memory figure", [](EntrySpec& e) { e.ram_text = "unknown"; }},
  };
  for (const Case& c : cases) {
    EntrySpec bad = entry(0.9);
    c.spoil(bad);
    ui_test_clear_boxes();
    // Without this the 0.3 loaded by the previous case could pass for a result of this one.
    clear_results();
    // The bad entry comes first and the good one is asked for as number 2, so the bad one has to
    // be counted and must leave nothing of itself behind.
    EXPECT_EQ(reload(entry_text(bad) + entry_text(entry(0.3)), 2), 1) << c.what;
    EXPECT_EQ(shown_entry, 2) << c.what;
    EXPECT_DOUBLE_EQ(results_sp[0][0], 0.3) << c.what;
    EXPECT_EQ(passes_per_size, 2) << c.what;
    // Alone, the entry is refused with the reader's message and changes nothing.
    ui_test_clear_boxes();
    EXPECT_EQ(reload(entry_text(bad)), 1) << c.what;
    EXPECT_EQ(shown_entry, 0) << c.what;
    EXPECT_EQ(ui_test_box_count(), 1) << c.what;
    // EXPECT does not end the test, so the text is looked up only if there is a box at all.
    EXPECT_STREQ(ui_test_box_count() ? ui_test_box(0)->text : "", "No graph found") << c.what;
    // The results are not cleared between the two reloads, so 0.3 is still the value of the good
    // entry. A partly accepted entry would have put other numbers here.
    EXPECT_DOUBLE_EQ(results_sp[0][0], 0.3) << c.what;
    EXPECT_EQ(total_ram_kb, 16384000) << c.what;
  }
}

TEST_F(SpectraReload, CellsOfTenMillionMsAndMoreAreReadInTheirExponentForm) {
  EntrySpec e = entry(0.25);
  // Size 1 is followed directly by the seven characters 1.2e+07, so the reader has to split the
  // row by columns and not at blanks.
  e.sp_rows[0] = "    11.2e+07  0.300";
  e.dp_rows[1] = "    29.9e+99   1.10";
  e.sp_rows[1] = "    2  0.500  0.600   ";  // blanks after the cells change no number
  EXPECT_EQ(reload(entry_text(e)), 1);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 12000000.0);
  // The cell is the time of a whole pass at 2 K, and the table holds it per K, hence the half.
  EXPECT_DOUBLE_EQ(results_dp[1][0], 9.9e99 / 2);
  EXPECT_DOUBLE_EQ(results_sp[1][1], 0.3);
}

TEST_F(SpectraReload, AMemoryFieldAtTheLimitOf64Bits) {
  EntrySpec e = entry(0.25);
  // The largest signed 64-bit number must be taken over unchanged.
  e.ram_text = "9223372036854775807";
  EXPECT_EQ(reload(entry_text(e)), 1);
  EXPECT_EQ(total_ram_kb, 9223372036854775807LL);
  // One more no longer fits. The entry is then refused as a whole instead of being shown with a
  // capped figure.
  e.ram_text = "9223372036854775808";
  ui_test_clear_boxes();
  EXPECT_EQ(reload(entry_text(e)), 1);
  EXPECT_EQ(shown_entry, 0);
}

TEST_F(SpectraReload, BlankAndStrippedCellsReadAsNotMeasured) {
  EntrySpec e = entry(0.25);
  e.sp_rows = {"    1  0.250", "    2"};  // trailing blanks taken off by an editor
  EXPECT_EQ(reload(entry_text(e)), 1);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_EQ(results_sp[0][1], 0.0);
  // A row with nothing but its size is still a valid row, and its cells are all unmeasured.
  EXPECT_EQ(results_sp[1][0], 0.0);
}

TEST_F(SpectraReload, CrLfLineEndsReadAsLf) {
  const std::string log = entry_text(entry(0.1)) + entry_text(entry(0.2));
  std::string crlf;
  for (char c : log) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // Two entries lead to one question, so a single answer is queued for each of the two reloads.
  ui_test_queue_answer(answer_yes);
  ASSERT_EQ(reload(crlf), 1);
  const std::vector<std::string> asked = captions();
  ResultTable sp, dp;
  memcpy(sp, results_sp, sizeof sp);
  memcpy(dp, results_dp, sizeof dp);
  // Copies are needed because the second reload writes into the same global texts.
  const std::string os = summary_os_line, cpu = summary_cpu_line, stamp = time_stamp;

  ui_test_clear_boxes();
  clear_results();
  ui_test_queue_answer(answer_yes);
  ASSERT_EQ(reload(log), 1);
  EXPECT_EQ(captions(), asked);
  // Compared bit for bit: both logs have the same digits, so no tolerance is called for.
  EXPECT_EQ(memcmp(sp, results_sp, sizeof sp), 0);
  EXPECT_EQ(memcmp(dp, results_dp, sizeof dp), 0);
  EXPECT_EQ(os, summary_os_line);
  EXPECT_EQ(cpu, summary_cpu_line);
  EXPECT_EQ(stamp, time_stamp);
  EXPECT_EQ(stamp, " Mon Jan  5 10:20:30 2026 ");
}

TEST_F(SpectraReload, TitleLinesMatchInAnyCase) {
  std::string log = entry_text(entry(0.1));
  // The replacement has the same twelve characters, so nothing but the case of the letters
  // changes.
  log.replace(log.find("Spectra Test"), 12, "SPECTRA test");
  EXPECT_EQ(reload(log), 1);
  EXPECT_EQ(shown_entry, 1);
}

TEST_F(SpectraReload, ControlBytesFromTheFileAreShownAsQuestionMarks) {
  EntrySpec e = entry(0.1);
  // The hexadecimal escape ends before the bracket, so the string has the single byte 0x1b there.
  // Only that byte becomes a question mark, and the printable rest of the sequence stays.
  e.os = " Linux\x1b[2J Version";
  EXPECT_EQ(reload(entry_text(e)), 1);
  EXPECT_STREQ(summary_os_line, " Linux?[2J Version");
}

TEST_F(SpectraReload, Version1RefusesALaterVersion) {
  reset_program_state(v1_build);
  // A marker value that is in none of the entries, to show that the refused entry did not touch
  // the table.
  results_sp[0][0] = 7.0;
  EXPECT_EQ(reload(entry_text(entry(0.1))), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Use later program version to view or compare");
  EXPECT_STREQ(ui_test_box(0)->caption, "Not Version 1 Results");
  EXPECT_EQ(results_sp[0][0], 7.0);  // nothing taken over, nothing drawn

  EntrySpec old = entry(0.2);
  old.version = "1.1";
  ui_test_clear_boxes();
  ui_test_queue_answer(answer_yes);
  // The yes leads from the version 1.1 entry to the later one. The reload then returns 0, yet
  // entry 1 and its results remain.
  EXPECT_EQ(reload(entry_text(old) + entry_text(entry(0.1))), 0);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.2);
  EXPECT_EQ(captions(), (std::vector<std::string>{" Loaded graph 1 of 2 from file log.txt",
                                                  "Not Version 1 Results"}));
  EXPECT_STREQ(graph_version, " Version 1.1");  // version 1 shows only its own
}

TEST_F(SpectraReload, ABatchTakesTheEntryItAsksFor) {
  const std::string log =
      entry_text(entry(0.1)) + entry_text(entry(0.2)) + entry_text(entry(0.3));
  EXPECT_EQ(reload(log, 2), 1);
  EXPECT_EQ(shown_entry, 2);
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.2);
  EXPECT_EQ(ui_test_box_count(), 0);

  // The log has only three entries. The search ends on the last one, leaves it shown and names the
  // missing number.
  EXPECT_EQ(reload(log, 5), 1);
  EXPECT_EQ(shown_entry, 3);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "No graph 5 found");

  // The entry asked for cannot be read: the search stops there rather than show another.
  std::string broken = entry_text(entry(0.2));
  // Here the second table is spoiled, so the fault comes only after the single precision part of
  // the entry.
  broken.replace(broken.find(" Size  Double"), 5, " Sise");
  ui_test_clear_boxes();
  EXPECT_EQ(reload(entry_text(entry(0.1)) + broken + entry_text(entry(0.3)), 2), 1);
  EXPECT_EQ(shown_entry, 1);
  EXPECT_STREQ(ui_test_box(0)->text, "No graph 2 found");
}

TEST_F(SpectraReload, AFileThatCannotBeOpenedIsSaid) {
  // Called directly and not through the fixture, which would create the file first. A file that
  // cannot be opened gives 0, while a readable one without entries gives 1.
  EXPECT_EQ(reload_graph("missing.txt"), 0);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open graph log file");
  EXPECT_STREQ(ui_test_box(0)->caption, "missing.txt");
}

}  // namespace
