// The panel, the progress dialog and the commands of the main window, read through the
// layer's test seam the way a person would see them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/shell.h"
#include "lanex/measure.h"
#include "lanex/resources.h"
#include "lanex/results.h"
#include "lanex/shell.h"
#include "lanex/tests/test_support.h"
#include "platform/ui.h"

namespace {

// Feeds the dialogs prepared results instead of measuring, then compares the text of their lists
// character for character. The fixture sets the program's shared state before each test, and
// feed_results fills the result arrays as a finished run would. Commands take two routes: an event
// passed to window_proc acts at once, while a button clicked with ui_click acts only when
// ui_process_events delivers its command. Here a list box is copied row by row into strings, so
// that a whole list can be compared in one step.
std::vector<std::string> lines(Dialog* dialog, int list) {
  std::vector<std::string> out;
  char text[512];
  for (int i = 0; i < ui_list_count(dialog, list); i++) {
    ui_list_text(dialog, list, i, text, sizeof text);
    out.push_back(text);
  }
  return out;
}

// The 0.250 comes from the time set in SetUp. The heading has six lines, so the first result row
// has index 6 in a list.
const std::vector<std::string> results_heading = {
    " SSE Test Version 1.1 for 64 bit OS by Keldane     0.250 seconds minimum per test",
    " ",
    "Memory\t  s=s+x[m]*y[m]  \t\t\t x[m]=x[m]+y[m]",
    "KBytes\t SSE2\t  SSE\t  3DN\t Sngl\t SSE2\t  SSE\t  3DN\t Sngl",
    "  Used\t MB/S\t MB/S\t  N/A\t  N/A\t MB/S\t MB/S\t  N/A\t  N/A",
    " ",
};
// These are the rows of feed_results as shown, in the same order: change both together. The size
// doubles from 4 KB with each row.
const char* const row_lines[] = {
    "     4 \t  12345 \t  23457 \t      0 \t      0 \t   3457 \t   4567 \t      0 \t      0",
    "     8 \t   9876 \t  19877 \t      0 \t      0 \t   2345 \t   3346 \t      0 \t      0",
    "    16 \t     12 \t     13 \t      0 \t      0 \t     14 \t     15 \t      0 \t      0",
};

// Puts the program's globals into a known state around each test, because the dialogs read their
// contents from them.
class LanexDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    ensure_main_window();
    reset_program_state();
    max_test_kb = 64;
    // 23 x 1024 x 1024 KB. This value, the 64 KB and the 0.25 seconds all reappear in the expected
    // notes of the panel.
    ram_kb = 24117248;
    min_test_seconds = 0.25;
  }
  // Runs after a failed ASSERT too, so an aborted test does not pass its state on to the next.
  void TearDown() override { reset_program_state(); }
  // Three sizes of results, as a finished run leaves them.
  void feed_results() {
    // The fractions tell rounding from cutting: 23456.6 must show as 23457 and 12345.4 as 12345.
    const double rows[3][speed_columns] = {{12345.4, 23456.6, 0, 0, 3456.7, 4567.2, 0, 0},
                                           {9876.4, 19876.6, 0, 0, 2345.2, 3345.8, 0, 0},
                                           {12, 13, 0, 0, 14, 15, 0, 0}};
    memcpy(speed_rows, rows, sizeof rows);
    const double maxima[speed_columns] = {1543.2, 5864.1, 0, 0, 216.0, 570.9, 0, 0};
    memcpy(max_mflops, maxima, sizeof maxima);
    have_results = 1;
    // Only the first three rows of speed_rows are filled, and this count tells the dialogs how
    // many to show.
    rows_done = 3;
  }
};

TEST_F(LanexDialogs, PanelBeforeAnyRunShowsTheNotesAndTheCommand) {
  snprintf(batch_text, sizeof batch_text, "None");
  show_panel();
  Dialog* panel = ui_test_find_dialog("DIALOG_8");
  ASSERT_NE(panel, nullptr);
  EXPECT_STREQ(ui_dialog_caption(panel), " Test Panel");
  EXPECT_STREQ(ui_title(main_window), " SSE, SSE2 Memory Test");
  EXPECT_EQ(lines(panel, panel_results_list), std::vector<std::string>{"Batch Command None"});
  EXPECT_EQ(lines(panel, panel_notes_list),
            (std::vector<std::string>{
                "Maximum RAM size to be tested 64 KB at      0.250 seconds per test.",
                "RAM size from /proc/meminfo 24117248 KB",
                "After running, results should be in file Lanex.txt and above"}));
  EXPECT_TRUE(ui_dialog_has_control(panel, panel_run_button));
  EXPECT_TRUE(ui_dialog_has_control(panel, panel_exit_button));
}

TEST_F(LanexDialogs, PanelShowsAtMost200CharactersOfTheCommand) {
  std::string text(300, 'K');
  // snprintf cuts the 300 characters to the size of batch_text, which still leaves more than the
  // 200 the panel shows.
  snprintf(batch_text, sizeof batch_text, "%s", text.c_str());
  show_panel();
  Dialog* panel = ui_test_find_dialog("DIALOG_8");
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(lines(panel, panel_results_list)[0], "Batch Command " + std::string(200, 'K'));
}

TEST_F(LanexDialogs, PanelAfterARunShowsEveryRowAndTheMaximumAndStaysAtItsTop) {
  feed_results();
  show_panel();
  Dialog* panel = ui_test_find_dialog("DIALOG_8");
  ASSERT_NE(panel, nullptr);
  std::vector<std::string> expected = results_heading;
  for (const char* row : row_lines) expected.push_back(row);
  expected.push_back(" ");
  expected.push_back(" Maximum");
  expected.push_back(
      " Mflops\t   1543 \t   5864 \t      0 \t      0 \t    216 \t    571 \t      0 \t      0");
  EXPECT_EQ(lines(panel, panel_results_list), expected);
  // No row is selected and the list is not scrolled, unlike the progress dialog, which selects its
  // last row.
  EXPECT_EQ(ui_list_selection(panel, panel_results_list), -1);
  EXPECT_EQ(ui_list_top(panel, panel_results_list), 0);
}

TEST_F(LanexDialogs, ProgressDialogShowsTheRowsDoneAndScrollsToTheLast) {
  feed_results();
  // The third row stays in speed_rows but must not appear, as the dialog goes by rows_done.
  // step_index counts from 0, so 2 stands for the third size being under way with two rows done.
  rows_done = 2;
  run_state = 2;
  step_index = 2;
  // The step's own dialog is the one to read: it closes when the step ends, so open one the
  // way a step does, without measuring.
  progress_dialog = ui_dialog_modeless(main_window, progress_template, progress_proc);
  Dialog* progress = ui_test_find_dialog("DIALOG_9");
  ASSERT_EQ(progress, progress_dialog);
  EXPECT_STREQ(ui_dialog_caption(progress), " Tests Running Log");
  std::vector<std::string> expected = results_heading;
  expected.push_back(row_lines[0]);
  expected.push_back(row_lines[1]);
  EXPECT_EQ(lines(progress, progress_results_list), expected);
  // Six heading lines and two rows make eight entries, so the last has index 7.
  EXPECT_EQ(ui_list_selection(progress, progress_results_list), 7);
  EXPECT_EQ(lines(progress, progress_notes_list),
            (std::vector<std::string>{
                "Maximum RAM size to be tested 64 KB",
                "Flashing disk light suggest insufficient RAM and paging activity to/from RAM "
                "and disk.",
                "Press ESC to cancel and exit program. It might take some time."}));
  close_progress();
}

// With no results even the heading is left out, so the results list is empty.
TEST_F(LanexDialogs, ProgressDialogBeforeTheFirstResultsHasOnlyNotes) {
  progress_dialog = ui_dialog_modeless(main_window, progress_template, progress_proc);
  EXPECT_EQ(ui_list_count(progress_dialog, progress_results_list), 0);
  EXPECT_EQ(ui_list_count(progress_dialog, progress_notes_list), 3);
  close_progress();
}

// The panel's buttons post menu commands, so they act only when the loop delivers them.
TEST_F(LanexDialogs, PanelButtonsPostTheMenuCommands) {
  show_panel();
  ui_click(ui_test_find_dialog("DIALOG_8"), panel_run_button);
  EXPECT_EQ(run_state, 0);
  // Delivers the posted command, which reaches run_tests. That sets tests_running before it calls
  // show_panel, so the old panel closes and no new one opens.
  ui_process_events();
  EXPECT_EQ(run_state, 1);
  EXPECT_EQ(tests_running, 1);
  EXPECT_EQ(panel_dialog, nullptr) << "the panel closes when a run starts";

  // Clears tests_running from the first half; while it is set, show_panel would open no panel to
  // click.
  reset_program_state();
  show_panel();
  ui_click(ui_test_find_dialog("DIALOG_8"), panel_exit_button);
  ui_process_events();
  EXPECT_EQ(quit_flag, 1);
}

TEST_F(LanexDialogs, RunTestsDuringARunIsIgnored) {
  // Any state but 0 counts as a run. run_tests must return before it changes anything, so
  // tests_running keeps the 0 from the reset even though a real run would have set it.
  run_state = 5;
  step_index = 1;
  window_proc(main_window, WindowEvent{window_command, command_run});
  EXPECT_EQ(run_state, 5);
  EXPECT_EQ(step_index, 1);
  EXPECT_EQ(tests_running, 0);
}

TEST_F(LanexDialogs, DisplayReplacesThePanelAndIsQuietDuringARun) {
  window_proc(main_window, WindowEvent{window_command, command_display});
  Dialog* first = panel_dialog;
  ASSERT_NE(first, nullptr);
  window_proc(main_window, WindowEvent{window_command, command_display});
  EXPECT_NE(panel_dialog, nullptr);
  // The dialog found by name and the one the program holds must be the same after the replacement.
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), panel_dialog);
  // From here the command only closes the panel: none is opened while tests run.
  tests_running = 1;
  window_proc(main_window, WindowEvent{window_command, command_display});
  EXPECT_EQ(panel_dialog, nullptr);
}

// Filled in by the hook while the box is open. The box is gone when the test looks at about_seen,
// so the pointer may only be compared with null, and the caption is copied for the same reason.
Dialog* about_seen = nullptr;
std::string about_caption;
// Runs while the modal box is up and window_proc has not yet returned, the only moment at which
// the closed panel can be observed. The click then ends the box.
void answer_about(Dialog* dialog) {
  about_seen = dialog;
  about_caption = ui_dialog_caption(dialog);
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), nullptr) << "the panel is closed meanwhile";
  ui_click(dialog, 1);
}

TEST_F(LanexDialogs, AboutClosesThePanelShowsTheBoxAndReopensIt) {
  show_panel();
  ui_test_set_modal_hook(answer_about);
  window_proc(main_window, WindowEvent{window_command, command_about});
  // Removed so that no later modal dialog is answered by this hook.
  ui_test_set_modal_hook(nullptr);
  EXPECT_NE(about_seen, nullptr);
  EXPECT_EQ(about_caption, " About The Program");
  EXPECT_NE(panel_dialog, nullptr);
}

TEST_F(LanexDialogs, ExitAndClosingTheWindowEndTheProgram) {
  window_proc(main_window, WindowEvent{window_command, command_exit});
  EXPECT_EQ(quit_flag, 1);
  // Cleared so that the second check cannot pass on the flag left by the Exit command.
  quit_flag = 0;
  window_proc(main_window, WindowEvent{window_destroy, 0});
  EXPECT_EQ(quit_flag, 1);
}

// Every dialog as a person sees it: whole texts inside their controls, every control inside its
// dialog.
TEST_F(LanexDialogs, EveryDialogShowsItsTextsWhole) {
  // With results present, the panel and the progress dialog are checked with their tables filled.
  feed_results();
  // Pairs each template with the procedure that belongs to it.
  struct Shown {
    const DialogTemplate* dialog;
    DialogProc proc;
  };
  const Shown dialogs[] = {{&panel_template, panel_proc},
                           {&progress_template, progress_proc},
                           {&about_template, about_proc}};
  for (const Shown& shown : dialogs) {
    // The about box, modal in the program, is opened modeless here, so the loop can inspect it
    // without a hook. Each dialog is destroyed before the next one opens.
    Dialog* d = ui_dialog_modeless(main_window, *shown.dialog, shown.proc);
    char report[4096];
    EXPECT_EQ(ui_test_layout_problems(d, report, sizeof report), 0) << shown.dialog->name << "\n" << report;
    ui_dialog_destroy(d);
  }
}

}  // namespace
