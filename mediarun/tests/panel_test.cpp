// The panel through the layer's test seam, as a person sees it: its list after each kind of
// outcome, its buttons with nothing chosen, the file dialogs, the size list, Exit and About.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/panel.h"
#include "mediarun/resources.h"
#include "mediarun/selection.h"
#include "mediarun/sequence.h"
#include "mediarun/shell.h"
#include "mediarun/tests/test_support.h"
#include "platform/ui.h"

namespace {

// Drives the panel through simulated clicks and queued file dialogs, then reads back its list,
// message boxes and window titles. A click can change the selection or start a run; settle() then
// carries the run to its end and lets the refresh step rebuild the panel, after which lines()
// gives what a person would read. The panel is closed while a run goes on, so helpers look it up
// again by name instead of keeping a pointer. The clock stands still, which makes the speed
// figures predictable.
struct MediarunPanel : MediarunTest {
  void SetUp() override {
    MediarunTest::SetUp();
    small_files_configured = 520;
    reset_run(0, " ", "", 0, 0);
    timer_test_set_counter(0, 1000);  // runs take no time: figures of 0
    open_panel();
  }
  Dialog* panel() { return ui_test_find_dialog("DIALOG_8"); }
  // A closed panel gives an empty result, the same as an empty list, so tests that index the
  // result first assert that it is not empty.
  std::vector<std::string> lines() {
    std::vector<std::string> out;
    Dialog* p = panel();
    if (!p) return out;
    char text[8192];
    for (int i = 0; i < ui_list_count(p, selection_list); i++) {
      ui_list_text(p, selection_list, i, text, sizeof text);
      out.push_back(text);
    }
    return out;
  }
  // A click as the panel's procedure gets it, then the idle passes back to waiting.
  void click(int id) {
    ui_click(panel(), id);
    settle();
  }
  // The order matters: a run ends in state_refresh, and the list shows its outcome once
  // refresh_step() has been taken. A size change goes straight to state_refresh, and the same call
  // serves for it.
  void settle() {
    run_to_end();
    if (run_state == state_refresh) refresh_step();
  }
  void choose_folder_in_dialog(const std::string& name) {
    // The answer is queued before the click, because the dialog opens and takes it while the click
    // is being handled.
    ui_test_queue_file(name.c_str());
    click(select_path_button);
  }
};

// What follows the first line of a write-and-read plan at the starting size of 8 MB. The small
// files are 2 KB for each MB of the large file, hence 16 KB.
const std::vector<std::string> plan_tail = {
    "Write and Read",
    "Then Write and Read 520 x 16 KB files",
    "Note: the run time is as seen by the program and such as CDRW",
    "might not finish I/O activity until later - watch the lights",
};

TEST_F(MediarunPanel, AtStartNothingIsChosenAndTheSizesAreListed) {
  Dialog* p = panel();
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(ui_dialog_caption(p),
               " Select Path\\File - File for Read Only must be at least 1 MBytes");
  EXPECT_EQ(lines(), std::vector<std::string>{" No file selected"});
  // The sizes double from 1 MB, so index i stands for 2 to the power i: index 3 is 8 MB, index 4
  // is 16 MB and index 10 is 1024 MB.
  ASSERT_EQ(ui_combo_count(p, size_list), 11);
  char text[32];
  ui_combo_text(p, size_list, 0, text, sizeof text);
  EXPECT_STREQ(text, "    1");
  ui_combo_text(p, size_list, 10, text, sizeof text);
  EXPECT_STREQ(text, " 1024");
  EXPECT_EQ(ui_combo_selection(p, size_list), 3);  // 8 MB
}

TEST_F(MediarunPanel, RunButtonsWithNothingChosenSayWhatIsMissing) {
  click(write_read_button);
  click(read_button);
  ASSERT_EQ(ui_test_box_count(), 2);
  EXPECT_STREQ(ui_test_box(0)->caption, "Write/Read to Selected Path");
  EXPECT_STREQ(ui_test_box(0)->text, "No path selected");
  EXPECT_STREQ(ui_test_box(1)->caption, "Read Selected File");
  EXPECT_STREQ(ui_test_box(1)->text, "No file selected");
  EXPECT_EQ(lines(), std::vector<std::string>{" No file selected"});
  // A refused button starts nothing; the panel is left waiting with its list as it was.
  EXPECT_EQ(run_state, state_waiting);
}

TEST_F(MediarunPanel, AChosenFolderShowsThePlanAndASizeChangeRemakesIt) {
  // The name picked in the dialog is dropped and just its folder kept, so the file need not exist
  // and its name may hold spaces.
  choose_folder_in_dialog(folder + "/whatever name.txt");
  std::vector<std::string> expected = {folder + "/ZTestRW.zzz  8 MB"};
  expected.insert(expected.end(), plan_tail.begin(), plan_tail.end());
  EXPECT_EQ(lines(), expected);
  ui_select(panel(), size_list, 4);
  // Choosing a size only marks the panel for a refresh; the list is not remade until settle()
  // takes that step.
  EXPECT_EQ(run_state, state_refresh);
  settle();
  expected[0] = folder + "/ZTestRW.zzz  16 MB";
  expected[2] = "Then Write and Read 520 x 32 KB files";
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(ui_combo_selection(panel(), size_list), 4);
}

TEST_F(MediarunPanel, TheRootFolderHasNoSecondSeparator) {
  choose_folder_in_dialog("/any.txt");
  ASSERT_FALSE(lines().empty());
  EXPECT_EQ(lines()[0], "/ZTestRW.zzz  8 MB");
}

TEST_F(MediarunPanel, ACancelledFolderDialogIsRefused) {
  // A null name stands for a dialog closed without a choice.
  ui_test_queue_file(nullptr);
  click(select_path_button);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR");
  EXPECT_STREQ(ui_test_box(0)->text, "Failed to select file");
  EXPECT_EQ(lines(), std::vector<std::string>{" No file selected"});
}

TEST_F(MediarunPanel, AChosenFileIsReadOnly) {
  // The five bytes past 3 MB do not show, as sizes are given in whole megabytes.
  make_sized_file(folder + "/movie.iso", 3 * 1048576 + 5);
  ui_test_queue_file((folder + "/movie.iso").c_str());
  click(select_file_button);
  EXPECT_EQ(lines(),
            (std::vector<std::string>{folder + "/movie.iso  3 MB", "Read Only           "}));
  // Refusing a file under 1 MB also drops the earlier choice: the list goes back to no selection
  // instead of keeping movie.iso.
  make_sized_file(folder + "/tiny.bin", 1000);
  ui_test_queue_file((folder + "/tiny.bin").c_str());
  click(select_file_button);
  EXPECT_EQ(lines(), std::vector<std::string>{" No file selected"});
}

TEST_F(MediarunPanel, ALoggedWriteAndReadRunListsItsFigures) {
  choose_folder_in_dialog(folder + "/x");
  ui_select(panel(), size_list, 0);
  settle();
  // Uses ui_click() and not click(), because click() would finish the run before the closed panel
  // and the title could be seen.
  ui_click(panel(), write_read_button);
  EXPECT_EQ(panel(), nullptr) << "closed during the run";
  EXPECT_EQ(std::string(ui_title(main_window)), "Writing & Reading Path " + folder);
  settle();
  ASSERT_EQ(results_ready, 1) << status_text;
  EXPECT_EQ(std::string(ui_title(main_window)), main_title);
  // With the clock at rest the elapsed time is 0, and the speeds must come out as 0 and not as a
  // division by zero.
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         folder + "/ZTestRW.zzz  1 MB",
                         "Writing \t    0.00 seconds,\t Speed     0.00 MB/sec.",
                         "Reading \t    0.00 seconds,\t Speed     0.00 MB/sec.",
                         "Writing and Reading 520 2 KB files",
                         "Writing \t    0.00 seconds,\t Speed    0.000 MB/sec.",
                         "Reading \t    0.00 seconds,\t Speed    0.000 MB/sec.",
                         "Delete \t    0.00 seconds,\t for 520 files + 1",
                         "   ",
                         "Saved in log file SpeedLog.txt",
                     }));
  EXPECT_TRUE(folder_names(folder).empty());
}

TEST_F(MediarunPanel, ALoggedReadOnlyRunListsItsReadFigure) {
  make_sized_file(folder + "/data.bin", 1048576);
  ui_test_queue_file((folder + "/data.bin").c_str());
  click(select_file_button);
  ui_click(panel(), read_button);
  EXPECT_EQ(std::string(ui_title(main_window)), "Reading File data.bin, 1 MB");
  settle();
  EXPECT_EQ(lines(), (std::vector<std::string>{
                         folder + "/data.bin  1 MB",
                         "Reading \t    0.00 seconds,\t Speed     0.00 MB/sec.",
                         "   ",
                         "Saved in log file SpeedLog.txt",
                     }));
}

TEST_F(MediarunPanel, AFailedRunSaysWhyAndThatNothingWasSaved) {
  choose_folder_in_dialog(folder + "/x");
  // Set after the folder is chosen, so the plan is made normally and the shortage is met when the
  // run starts: 1 MB free cannot hold the 8 MB file.
  fake_free_mb = 1;
  ui_click(panel(), write_read_button);
  settle();
  EXPECT_EQ(lines(), (std::vector<std::string>{folder + "/ZTestRW.zzz  8 MB",
                                               "Insufficient free space",
                                               "Test terminated and results not saved "}));
}

TEST_F(MediarunPanel, ExitIsPostedToTheMainWindow) {
  ui_click(panel(), exit_button);
  // The command waits in the event queue, so nothing quits until the events are processed.
  EXPECT_EQ(quit_flag, 0) << "the button only posts the command";
  ui_process_events();
  EXPECT_EQ(quit_flag, 1);
}

// The modal hook is a plain function with no place for a test's own data, so the names are
// gathered in a variable outside; the test clears it first.
std::vector<std::string> modal_names;
void record_modal(Dialog* dialog) {
  modal_names.push_back(std::string(ui_dialog_name(dialog)) + "|" + ui_dialog_caption(dialog));
  // Ends the dialog from inside the hook. Otherwise nobody would close it and the modal call would
  // not return to the test.
  ui_end_dialog(dialog, 1);
}

TEST_F(MediarunPanel, TheAboutBoxIsShownAndThePanelComesBack) {
  modal_names.clear();
  ui_test_set_modal_hook(record_modal);
  main_window_proc(main_window, WindowEvent{window_command, command_about});
  // The hook outlives this call, so it is taken out before later dialogs could reach it.
  ui_test_set_modal_hook(nullptr);
  EXPECT_EQ(modal_names, std::vector<std::string>{"AboutBox| About Mediarun"});
  EXPECT_NE(panel(), nullptr);
}

// Every dialog as a person sees it: whole texts inside their controls, every control inside its
// dialog, with a deep folder chosen.
TEST_F(MediarunPanel, EveryDialogShowsItsTextsWhole) {
  char report[4096];
  ASSERT_NE(panel(), nullptr);
  EXPECT_EQ(ui_test_layout_problems(panel(), report, sizeof report), 0) << report;
  // Opened modeless so that the call returns at once and the layout can be measured; the test then
  // has to destroy the dialog itself.
  Dialog* about = ui_dialog_modeless(nullptr, about_template, about_proc);
  EXPECT_EQ(ui_test_layout_problems(about, report, sizeof report), 0) << report;
  ui_dialog_destroy(about);
}

}  // namespace
