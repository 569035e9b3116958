// The test panel, the main window's commands and the run states, through the platform layer
// on the offscreen display.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/grind_panel.h"
#include "common/probe.h"
#include "common/log.h"
#include "common/shell.h"
#include "flopgrind/driver.h"
#include "flopgrind/records.h"
#include "flopgrind/resources.h"
#include "flopgrind/shell.h"
#include "flopgrind/tests/test_support.h"
#include "platform/ui.h"

namespace {

// Checks what the panel dialog shows and how clicks, posted commands and idle steps change the
// program's globals. The Panel fixture builds a main window with known settings for each test;
// open_panel then makes the dialog from those globals, and the test reads it back through the ui_
// calls. Menu commands are queued and take effect when events are processed, while a run starts
// and ends in idle_step, which a test calls itself after setting run_state. Help dialogs are ended
// by a modal hook that records their names. Because this state is global, setup and teardown must
// reset what a test leaves behind.
std::vector<std::string> list_lines(Dialog* dialog) {
  std::vector<std::string> lines;
  char text[512];
  for (int i = 0; i < ui_list_count(dialog, control_results_list); ++i) {
    ui_list_text(dialog, control_results_list, i, text, sizeof text);
    lines.push_back(text);
  }
  return lines;
}

// Kept at file scope because the modal hook is a lambda without captures and can append only to an
// object with static storage.
std::vector<std::string> shown_dialogs;

class Panel : public ::testing::Test {
 protected:
  // These globals outlive a test, so each test starts from the same values: a processor with SSE2,
  // an idle run and no results. The window has to exist before panel_init, which is given its
  // handle.
  void SetUp() override {
    enter_fresh_folder();
    default_settings();
    ASSERT_TRUE(make_start_buffers());
    make_random_numbers();
    system_info.has_sse = system_info.has_sse2 = 1;
    ram_kb = 24000000;
    // The text counts from 1 and the array from 0, so "detail 2" is system_details[1]; the number
    // shows which lines the panel picked.
    for (int i = 0; i < detail_line_count; ++i)
      std::snprintf(system_details[i], detail_line_size, "  detail %d", i + 1);
    const WindowSpec spec = {main_title, 0,    0,   640, 480, generic_menu, generic_menu_rows,
                             true,       main_window_proc};
    main_window = ui_create_window(spec);
    ASSERT_NE(main_window, nullptr);
    panel_init(main_window, &test_panel, panel_proc, panel_title);
    panel_closed = 0;
    results_ready = 0;
    error_steps = 0;
    run_state = state_idle;
    quit_flag = 0;
    ui_test_clear_boxes();
    shown_dialogs.clear();
    // Ending the dialog from the hook lets the command that opened it return without a person. The
    // suffix is added only while panel_window is set, so a bare name in shown_dialogs proves that
    // the panel was closed at that moment.
    ui_test_set_modal_hook([](Dialog* dialog) {
      // The panel is closed while a help dialog is open.
      shown_dialogs.push_back(std::string(ui_dialog_name(dialog)) +
                              (panel_window ? " over the panel" : ""));
      ui_end_dialog(dialog, 1);
    });
  }
  // The panel is closed before the main window it belongs to is destroyed. auto_mode and
  // exit_status are cleared here because SetUp has no line of its own for them.
  void TearDown() override {
    ui_test_set_modal_hook(nullptr);
    close_panel();
    ui_destroy_window(main_window);
    main_window = nullptr;
    free_start_buffers();
    quit_flag = 0;
    run_state = 0;
    panel_closed = 0;
    auto_mode = 0;
    exit_status = 0;
    leave_fresh_folder();
  }
  // Posting only queues the command; its handler runs while events are processed, so the effects
  // can be checked as soon as this returns.
  void command(int id) {
    ui_post_command(main_window, id);
    ui_process_events();
  }
};

TEST_F(Panel, SettingsListAndDropDowns) {
  open_panel();
  ASSERT_NE(panel_window, nullptr);
  EXPECT_STREQ(ui_dialog_name(panel_window), "DIALOG_8");
  EXPECT_STREQ(ui_dialog_caption(panel_window), " Test Panel");
  EXPECT_STREQ(ui_title(main_window), " SSE and SSE2 Reliability Tests");
  // With no results ready the list shows three of the detail lines and the default settings. The
  // settings line is at index 6, where ChoicesAreKeptAndListed reads it again.
  const std::vector<std::string> expected = {
      "  detail 2",
      "  detail 3",
      "  detail 8",
      " ",
      " Batch Command None",
      " ",
      " L1 4 KB, Cache/RAM 4096 KB, 5 Minutes Test",
      " After running, results should be in file SoakLog.txt",
  };
  EXPECT_EQ(list_lines(panel_window), expected);

  // The RAM sizes fit a doubling from 4 KB: entry 10, the default, is 4 × 1024 = 4096, and entry
  // 21, the last of 22, is 4 × 2^21 = 8388608.
  const struct {
    int id, count, selected;
    const char* first;
  } boxes[] = {{control_cache_box, 11, 0, "       4"},
               {control_ram_box, 22, 10, "       4"},
               {control_minutes_box, 10, 1, "       1"}};
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.id);
    EXPECT_EQ(ui_combo_count(panel_window, b.id), b.count);
    EXPECT_EQ(ui_combo_selection(panel_window, b.id), b.selected);
    char text[32];
    ui_combo_text(panel_window, b.id, 0, text, sizeof text);
    EXPECT_STREQ(text, b.first);
  }
  char last[32];
  ui_combo_text(panel_window, control_ram_box, 21, last, sizeof last);
  EXPECT_STREQ(last, " 8388608");
}

TEST_F(Panel, RunButtonsFollowTheProcessor) {
  const struct {
    int sse, sse2;
    bool made[6];  // 30, 31, 32, 40, 41, 42
  } cases[] = {{1, 1, {true, true, true, true, true, true}},
               {1, 0, {true, true, true, false, false, false}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sse2);
    system_info.has_sse = c.sse;
    system_info.has_sse2 = c.sse2;
    // The second round calls this with the first panel still open, so the missing SSE2 buttons
    // also prove that the controls are made afresh from system_info.
    open_panel();
    const int ids[6] = {30, 31, 32, 40, 41, 42};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(ui_dialog_has_control(panel_window, ids[i]), c.made[i]);
  }
}

TEST_F(Panel, RunButtonStartsItsTestWithThePanelClosed) {
  // A unit of area_units is 4 KB for SSE and 8 KB for SSE2: the 16 KB cache size set below gives 4
  // and 2 units, and 1024 KB of RAM gives 256 and 128.
  const struct {
    int id, code;
    double units;
  } cases[] = {{30, sse_cpu_test, 1},   {31, sse_cache_test, 4},   {32, sse_ram_test, 256},
               {40, sse2_cpu_test, 1},  {41, sse2_cache_test, 2},  {42, sse2_ram_test, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    cache_kb = 16;
    ram_test_kb = 1024;
    panel_closed = 0;
    run_state = state_idle;
    open_panel();
    ui_click(panel_window, c.id);
    EXPECT_EQ(panel_window, nullptr);
    EXPECT_EQ(panel_closed, 1);
    EXPECT_EQ(test_code, c.code);
    EXPECT_EQ(sse2_selected, is_sse2_test(c.code) ? 1 : 0);
    EXPECT_EQ(area_units, c.units);
    // The click only asks for the run. The work begins in a later idle_step, which this test does
    // not call.
    EXPECT_EQ(run_state, state_start);
  }
}

TEST_F(Panel, ChoicesAreKeptAndListed) {
  ram_kb = 100000;
  open_panel();
  // The serial tells a new dialog from the old one even if both were to get the same address.
  const unsigned first = ui_test_dialog_serial(panel_window);
  ui_select(panel_window, control_ram_box, 11);  // 8192 KB
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, " 8192 KB memory selected with memory size 100000 KB");
  EXPECT_STREQ(ui_test_box(0)->caption, "WARNING OF PAGING TO DISK");
  EXPECT_EQ(ram_test_kb, 8192);
  ASSERT_NE(panel_window, nullptr);
  EXPECT_NE(ui_test_dialog_serial(panel_window), first) << "the panel is made again";
  // The new dialog can know the choice only from ram_test_kb, so this checks that the selection is
  // rebuilt from the settings.
  EXPECT_EQ(ui_combo_selection(panel_window, control_ram_box), 11);

  ui_select(panel_window, control_minutes_box, 3);
  ui_select(panel_window, control_cache_box, 4);
  EXPECT_EQ(run_minutes, 30);
  EXPECT_EQ(cache_kb, 64);
  EXPECT_EQ(ui_test_box_count(), 1) << "only the RAM size warns";
  const std::vector<std::string> lines = list_lines(panel_window);
  EXPECT_EQ(lines[6], " L1 64 KB, Cache/RAM 8192 KB, 30 Minutes Test");
}

TEST_F(Panel, ResultsAfterARun) {
  // Ninety seconds give 1.50 minutes; 9000 / 90 is 100 MFLOPS and 1800 / 90 is 20 MB/Sec. The last
  // case keeps the CPU title on purpose of the check: the title is shown as stored, while
  // test_code alone selects the unit.
  const struct {
    int code, steps;
    std::vector<std::string> lines;
  } cases[] = {
      {sse_cpu_test, 2,
       {" SSE CPU Test at 5 minutes", " ", "     1.50 minutes at 100 MFLOPS", " ",
        "   ERRORS in test. See SoakLog.txt log file"}},
      {sse_cpu_test, 0,
       {" SSE CPU Test at 5 minutes", " ",
        " Testing time    1.50 minutes at 100 MFLOPS --- No Errors     ", " ",
        "   Results are in  SoakLog.txt log file"}},
      {sse2_ram_test, 0,
       {" SSE CPU Test at 5 minutes", " ",
        " Testing time    1.50 minutes at 20 MB/Sec --- No Errors     ", " ",
        "   Results are in  SoakLog.txt log file"}},
  };
  for (const auto& c : cases) {
    std::snprintf(test_title, sizeof test_title, "%s", " SSE CPU Test at 5 minutes");
    test_code = c.code;
    results_ready = 1;
    error_steps = c.steps;
    elapsed_seconds = 90;
    total_mflop = 9000;
    total_mb = 1800;
    open_panel();
    EXPECT_EQ(list_lines(panel_window), c.lines);
    EXPECT_EQ(ui_list_selection(panel_window, control_results_list), -1);
  }
}

TEST_F(Panel, HelpDialogsCloseThePanelAndReopenIt) {
  open_panel();
  command(command_reliability_help);
  command(command_batch_help);
  command(command_about);
  // Names without the " over the panel" suffix: each command closed the panel first, and the check
  // after them shows it was opened again.
  const std::vector<std::string> expected = {"RelHelp", "BatchHelp", "AboutBox"};
  EXPECT_EQ(shown_dialogs, expected);
  EXPECT_NE(panel_window, nullptr);
  command(command_display_results);
  EXPECT_NE(panel_window, nullptr);
}

TEST_F(Panel, MenuCommandsDuringATestLeaveThePanelClosed) {
  // This flag stands for a running test. With it set, a command may show its dialog but must not
  // bring the panel back.
  panel_closed = 1;
  ui_set_title(main_window, " SSE CPU Test at 5 minutes");
  for (int id : {command_about, command_reliability_help, command_batch_help,
                 command_display_results}) {
    command(id);
    EXPECT_EQ(panel_window, nullptr) << id;
  }
  // Three dialogs for four commands, since displaying the results opens no modal dialog.
  EXPECT_EQ(shown_dialogs.size(), 3u);
}

TEST_F(Panel, ExitButtonGoesThroughTheMenuCommand) {
  open_panel();
  ui_click(panel_window, control_exit);
  EXPECT_EQ(quit_flag, 0) << "posted, not acted on in the panel";
  ui_process_events();
  EXPECT_EQ(quit_flag, 1);
  // Leaving has already released the number buffers, so free_start_buffers in TearDown must accept
  // a null random_floats.
  EXPECT_EQ(random_floats, nullptr);
}

TEST_F(Panel, EndOfRunShowsResultsOrEndsTheProgram) {
  for (int automatic : {0, 1}) {
    SCOPED_TRACE(automatic);
    // The first round leaves a panel open; without this the second round could not show that an
    // automatic run opens none.
    close_panel();
    log_file = log_open("SoakLog.txt");
    ASSERT_NE(log_file, nullptr);
    auto_mode = automatic;
    quit_flag = 0;
    panel_closed = 1;
    run_state = state_finished;
    run_errors_found = 0;
    std::snprintf(test_title, sizeof test_title, "%s", " SSE Cache Test at 1 minutes and 4 KB");
    idle_step();
    EXPECT_EQ(run_state, state_idle);
    EXPECT_EQ(results_ready, 1);
    EXPECT_EQ(panel_closed, 0);
    EXPECT_EQ(log_file, nullptr) << "the entry is complete and the log closed";
    EXPECT_EQ(quit_flag, automatic);
    EXPECT_EQ(panel_window != nullptr, !automatic);
    if (!automatic) {
      EXPECT_EQ(list_lines(panel_window)[0], test_title);
    }
  }
}

TEST_F(Panel, StartThatFailsEndsTheProgramWithAnError) {
  // The folder does not exist, so the log cannot be created and the start fails before any pass.
  std::snprintf(log_file_name, sizeof log_file_name, "%s", "missing_folder/log.txt");
  test_code = sse_cpu_test;
  run_state = state_start;
  idle_step();
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(exit_status, exit_program_error);
  EXPECT_EQ(panel_closed, 1);
}

// Every dialog as a person sees it: whole texts inside their controls, every control inside its
// dialog, the run buttons over the "No SSE" texts only.
TEST_F(Panel, EveryDialogShowsItsTextsWhole) {
  ram_kb = 100000000;  // the largest sizes in the lists
  for (const DialogTemplate* help : {&about_box, &rel_help, &batch_help}) {
    // Made modeless because the fixture's hook ends modal dialogs at once, before their layout
    // could be measured.
    Dialog* d = ui_dialog_modeless(main_window, *help, about_proc);
    char report[4096];
    EXPECT_EQ(ui_test_layout_problems(d, report, sizeof report), 0) << help->name << "\n" << report;
    ui_dialog_destroy(d);
  }
  open_panel();
  ASSERT_NE(panel_window, nullptr);
  char report[4096];
  EXPECT_EQ(ui_test_layout_problems(panel_window, report, sizeof report), 0) << report;
}

}  // namespace
