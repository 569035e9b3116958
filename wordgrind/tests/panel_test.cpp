// The test panel's lists and choices, and the main window's commands around it.
#include "wordgrind/panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/grind_panel.h"
#include "common/probe.h"
#include "common/shell.h"
#include "wordgrind/batch.h"
#include "wordgrind/driver.h"
#include "wordgrind/resources.h"
#include "wordgrind/shell.h"

namespace {

// Returns the entries in list order, so a test can compare the whole list at once or pick a line
// by its index.
std::vector<std::string> list_lines(Dialog* dialog, int id) {
  std::vector<std::string> lines;
  char text[1024];
  for (int i = 0; i < ui_list_count(dialog, id); i++) {
    ui_list_text(dialog, id, i, text, sizeof text);
    lines.push_back(text);
  }
  return lines;
}

// Leading blanks are kept, so expected entries must be written right-aligned, as in "       4".
std::vector<std::string> combo_entries(Dialog* dialog, int id) {
  std::vector<std::string> entries;
  char text[64];
  for (int i = 0; i < ui_combo_count(dialog, id); i++) {
    ui_combo_text(dialog, id, i, text, sizeof text);
    entries.push_back(text);
  }
  return entries;
}

// Names in the order the dialogs were shown. SetUp empties it, since it outlives a single test.
std::vector<std::string> shown_dialogs;
// Installed as the modal hook, it closes a dialog as soon as it is shown, so a test can send a
// help command without anyone to press a button. The name is taken before the dialog is ended.
void end_and_record(Dialog* dialog) {
  shown_dialogs.push_back(ui_dialog_name(dialog));
  ui_end_dialog(dialog, 1);
}

// Gives each test a main window and the driver's globals in their state before a run. A test then
// calls start() for the lists and settings, and panel() to open the panel on them.
struct WordgrindPanel : ::testing::Test {
  static void SetUpTestSuite() { probe_system(); }

  void SetUp() override {
    WindowSpec spec = {main_title, 0, 0, 640, 480, main_menu, main_menu_rows, true,
                       main_window_proc};
    window = ui_create_window(spec);
    ASSERT_NE(window, nullptr);
    main_window = window;
    panel_init(window, &test_panel_template, panel_proc, panel_title);
    panel_closed = 0;
    results_exist = 0;
    settings_given = 0;
    auto_mode = 0;
    quit_flag = 0;
    run_state = 0;
    paging_mode = 0;
    strcpy(log_file_name, "BurnLog.txt");
    // A single blank means no errors: the clean run below passes the same text to set_results and
    // gets no error line.
    strcpy(error_banner, " ");
    shown_dialogs.clear();
  }
  // The panel is closed and the globals let go of the window before it is destroyed, so nothing
  // keeps a pointer to it into the next test.
  void TearDown() override {
    close_panel();
    ui_test_set_modal_hook(nullptr);
    main_window = nullptr;
    panel_init(nullptr, &test_panel_template, panel_proc, panel_title);
    ui_destroy_window(window);
    quit_flag = 0;
    run_state = 0;
  }
  // Takes the memory in MB and hands it on in KB, so 1024 becomes 1048576. The size and seconds
  // lists are made before the command is read, and the panel is opened after all three.
  void start(int ram_mb, const char* command) {
    make_size_ladder(ram_mb * 1024);
    make_seconds_list();
    read_batch_command(command, ram_mb * 1024, 1024, 768);
  }
  // The pointer is good only until the panel is replaced or closed; after a choice or a command,
  // read panel_window again.
  Dialog* panel() {
    open_panel();
    return panel_window;
  }
  // Calls the window procedure directly, so the command has been handled on return, unlike a
  // button click, which waits for ui_process_events.
  void command(int id) { main_window_proc(window, WindowEvent{window_command, id}); }

  Window* window = nullptr;
};

TEST_F(WordgrindPanel, BeforeARunItListsTheMachineAndTheInitialChoices) {
  start(1024, "");
  Dialog* d = panel();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(ui_dialog_caption(d), " Test Panel");
  EXPECT_STREQ(ui_title(window), " Bus and Memory 64 Bit Reliability Tests");
  std::vector<std::string> expected = {
      system_details[cpu_id_line],
      system_details[cpu_speed_line],
      system_details[memory_line],
      " ",
      " Batch Command None",
      " ",
      " RELIABILITY - Select memory size to test and run time then Run Tests button",
      " Initial memory size  524288 KB, 5 seconds per test",
      " ",
      " After running, results should be in file BurnLog.txt",
  };
  EXPECT_EQ(list_lines(d, panel_list_id), expected);
  std::vector<std::string> sizes = combo_entries(d, size_combo);
  ASSERT_EQ(sizes.size(), 20u);
  EXPECT_EQ(sizes[0], "       4");
  EXPECT_EQ(sizes[19], "  983040");
  // Entry 17 is 4 KB doubled 17 times, 524288 KB, which is half of the 1024 MB given to start()
  // and the initial size listed above.
  EXPECT_EQ(ui_combo_selection(d, size_combo), 17);
  EXPECT_EQ(combo_entries(d, seconds_combo),
            (std::vector<std::string>{"       1", "       5", "      10", "      50", "     100",
                                      "     500", "    1000"}));
  EXPECT_EQ(ui_combo_selection(d, seconds_combo), 1);
}

TEST_F(WordgrindPanel, ChosenSettingsAreListedWithoutTheInvitation) {
  start(1024, "KBYTES 1000 SECONDS 7");
  Dialog* d = panel();
  std::vector<std::string> lines = list_lines(d, panel_list_id);
  // One line fewer than before a choice: the RELIABILITY invitation is gone and the lines after it
  // move up by one.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], " Batch Command KBYTES 1000 SECONDS 7 ");
  EXPECT_EQ(lines[6], " Memory size    1000 KB, 7 seconds per test");
  EXPECT_EQ(lines[8], " After running, results should be in file BurnLog.txt");
  // 1000 KB is not in the list, so the next larger entry is selected: 4 KB doubled 8 times is 1024
  // KB. In the same way 7 seconds selects the 10 at index 2.
  EXPECT_EQ(ui_combo_selection(d, size_combo), 8);
  EXPECT_EQ(ui_combo_selection(d, seconds_combo), 2);
}

TEST_F(WordgrindPanel, AChoiceInEitherListMakesANewPanelWithTheNewSetting) {
  start(1024, "");
  Dialog* d = panel();
  // Panels are told apart by serial number, because a new dialog may be given the address of the
  // one it replaces.
  const unsigned first = ui_test_dialog_serial(d);
  ui_select(d, size_combo, 9);  // 2048
  EXPECT_EQ(test_kb, 2048);
  // This selection counts from one and the combo from zero, so entry 9 is stored as 10.
  EXPECT_EQ(test_kb_selection, 10);
  EXPECT_EQ(settings_given, 1);
  Dialog* second = panel_window;
  ASSERT_NE(second, nullptr);
  EXPECT_NE(ui_test_dialog_serial(second), first);
  EXPECT_EQ(list_lines(second, panel_list_id)[6], " Memory size    2048 KB, 5 seconds per test");
  ui_select(second, seconds_combo, 0);
  EXPECT_EQ(test_seconds, 1);
  EXPECT_EQ(seconds_index, 0);
  ASSERT_NE(panel_window, nullptr);
  // The size chosen in the first panel is still there in the third: a choice in one list keeps the
  // other's setting.
  EXPECT_EQ(list_lines(panel_window, panel_list_id)[6],
            " Memory size    2048 KB, 1 seconds per test");
  EXPECT_EQ(ui_combo_selection(panel_window, seconds_combo), 0);
}

// Stands in for a finished run by filling the result globals. Each speed is 1000 plus the test's
// position, so a listed line shows which test it came from: 1006 MB/Sec is position 6, the first
// write/read test.
void set_results(int read_done, const char* banner) {
  results_exist = 1;
  last_run_kb = 64;
  read_tests_done = read_done;
  for (int p = 0; p < test_count; p++) {
    test_speed[p] = 1000 + p;
    snprintf(result_texts[p], result_text_size, " Pattern %016d \t Result OK %9.0f passes", p,
             10.0);
  }
  strcpy(error_banner, banner);
}

TEST_F(WordgrindPanel, AfterARunWithErrorsItListsEveryResultAndTheErrorLine) {
  start(1024, "");
  set_results(6, "      ERRORS - See BurnLog.txt logfile ");
  test_kb = 2048;  // chosen after the run: the results keep the size they were made at
  std::vector<std::string> lines = list_lines(panel(), panel_list_id);
  // Six write/read lines, six read lines and three closing lines. The write/read results come
  // first although their positions, 6 to 11, are the higher ones.
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "Wr     64 KB   1006 MB/Sec  Pattern 0000000000000006 \t Result OK        10 passes");
  EXPECT_EQ(lines[5].substr(0, 24), "Wr     64 KB   1011 MB/S");
  EXPECT_EQ(lines[6].substr(0, 24), "Rd     64 KB   1000 MB/S");
  EXPECT_EQ(lines[11].substr(0, 24), "Rd     64 KB   1005 MB/S");
  EXPECT_EQ(lines[12], " ERRORS in test. See BurnLog.txt log file");
  EXPECT_EQ(lines[13], " Memory size    2048 KB, 5 seconds per test");
  EXPECT_EQ(lines[14], " Results should be in file BurnLog.txt");
  EXPECT_EQ(ui_list_selection(panel_window, panel_list_id), -1);
}

TEST_F(WordgrindPanel, AfterACleanPagingRunItListsTheWriteResultsOnly) {
  start(1024, "");
  set_results(0, " ");
  std::vector<std::string> lines = list_lines(panel(), panel_list_id);
  // With no read tests done there are six write/read lines and four closing lines; without errors
  // a blank and a title take the place of the error line.
  ASSERT_EQ(lines.size(), 10u);
  EXPECT_EQ(lines[3].substr(0, 24), "Wr     64 KB   1009 MB/S");
  EXPECT_EQ(lines[6], " ");
  EXPECT_EQ(lines[7], " Reliability Test Using 64 bit Instructions ");
}

TEST_F(WordgrindPanel, RunTestsAndExitGoThroughTheMenuCommands) {
  start(1024, "");
  ui_click(panel(), run_button);
  ui_process_events();
  EXPECT_EQ(run_state, state_start);
  // A run begins with the write/read tests, whose positions come after those of the read tests.
  EXPECT_EQ(test_position, first_write_position);
  EXPECT_EQ(panel_closed, 1);
  EXPECT_EQ(panel_window, nullptr);
  // The run left this at 1; it goes back to its SetUp value before the panel is opened a second
  // time.
  panel_closed = 0;
  ui_click(panel(), panel_exit_id);
  // The click only queues the exit command, so the flag is still clear until the events are
  // processed.
  EXPECT_EQ(quit_flag, 0);
  ui_process_events();
  EXPECT_EQ(quit_flag, 1);
}

TEST_F(WordgrindPanel, HelpAndDisplayResultsReopenThePanelButNotDuringARun) {
  start(1024, "");
  ui_test_set_modal_hook(end_and_record);
  panel();
  for (int id : {command_about, command_reliability_help, command_batch_help}) command(id);
  EXPECT_EQ(shown_dialogs, (std::vector<std::string>{"AboutBox", "RelHelp", "BatchHelp"}));
  EXPECT_NE(panel_window, nullptr);
  const unsigned before = ui_test_dialog_serial(panel_window);
  command(command_display_results);
  EXPECT_NE(ui_test_dialog_serial(panel_window), before);  // replaced, not a second one beside it
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), panel_window);

  command(command_run);
  EXPECT_EQ(panel_window, nullptr);
  command(command_display_results);
  command(command_about);
  EXPECT_EQ(panel_window, nullptr);
  // The three from before the run and one more: the About box still opens during a run, but the
  // panel does not come back after it.
  EXPECT_EQ(shown_dialogs.size(), 4u);
}

// Every dialog as a person sees it: whole texts inside their controls (the largest memory sizes
// in the drop-down too), every control inside its dialog.
TEST_F(WordgrindPanel, EveryDialogShowsItsTextsWhole) {
  start(65536, "");  // a large memory: the ladder and its extension entries
  for (const DialogTemplate* help : {&about_template, &reliability_template, &batch_help_template}) {
    // The help dialogs are made modeless here, so the test keeps control while they are open and
    // can measure their layout.
    Dialog* d = ui_dialog_modeless(window, *help, about_proc);
    char report[4096];
    EXPECT_EQ(ui_test_layout_problems(d, report, sizeof report), 0) << help->name << "\n" << report;
    ui_dialog_destroy(d);
  }
  Dialog* d = panel();
  ASSERT_NE(d, nullptr);
  char report[4096];
  EXPECT_EQ(ui_test_layout_problems(d, report, sizeof report), 0) << report;
}

}  // namespace
