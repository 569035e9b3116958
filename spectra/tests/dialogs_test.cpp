// The Parameters dialog's rules through the layer's seam, the About and Help pages of each
// build, and the menu commands that open files in other folders.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/graph.h"
#include "spectra/parameters.h"
#include "spectra/resources.h"
#include "spectra/shell.h"
#include "spectra/state.h"
#include "spectra/tests/test_support.h"

namespace {

// Drives the dialogs and menu commands as a user would and then reads the program's shared state.
// A modal dialog blocks its caller, so a test stores its actions in while_open. The test layer
// runs them through run_hook while the dialog is up, and a final click closes it. The page tests
// read the About and Help templates after selecting a build, and the command tests queue file
// choices before they call run_command.
std::function<void(Dialog*)> while_open;
// The layer is given this plain function, while the actions live in a std::function that can
// capture a test's locals. The check matters because calling an empty std::function throws.
void run_hook(Dialog* d) {
  if (while_open) while_open(d);
}

std::string combo_text(Dialog* d, int id, int index) {
  char text[64];
  ui_combo_text(d, id, index, text, sizeof text);
  return text;
}

std::string item_text(Dialog* d, int id) {
  char text[300];
  ui_get_item_text(d, id, text, sizeof text);
  return text;
}

// Indices 1 to 10 are the whole numbers 10 down to 1 and index 11 is 0.9, so 0.5 is at 15.
constexpr int scale_of_half = 15;  // "N/A", 10, 9 ... 1, 0.9 ... 0.5

class SpectraParameters : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(portable_build);
    enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The hook is installed after the reset, an order the loop over wrong fields repeats for each
    // of its cases.
    ui_test_set_modal_hook(run_hook);
  }
  void TearDown() override {
    // Stored actions may refer to locals of a finished test, so they are dropped together with the
    // hook.
    while_open = nullptr;
    ui_test_set_modal_hook(nullptr);
  }
  // Shows the dialog, runs `actions` in it, then leaves it with `leave` (OK or Cancel).
  void with_dialog(std::function<void(Dialog*)> actions, int leave) {
    // The closure copies actions and leave, because while_open keeps it after with_dialog has
    // returned. Leaving comes last, so the checks inside actions see an open dialog.
    while_open = [=](Dialog* d) {
      actions(d);
      ui_click(d, leave);
    };
    run_command(command_parameters);
  }
};

TEST_F(SpectraParameters, OpensWithTheParametersOfTheRun) {
  first_size = 2;
  last_size = 8;
  graph_scale = 0.5;
  // The scale is held twice, as a value and as its place in the list. The test sets both so that
  // they agree.
  scale_index = scale_of_half;
  with_dialog(
      [](Dialog* d) {
        EXPECT_STREQ(ui_dialog_name(d), "DIALOG_21");
        EXPECT_STREQ(ui_dialog_caption(d), " Spectra Parameters");
        // 5 passes, 15 seconds and Spectra.txt are the values after a reset; the test itself
        // changes just sizes and scale.
        EXPECT_EQ(item_text(d, control_passes), "5");
        EXPECT_EQ(item_text(d, control_seconds), "15");
        EXPECT_EQ(item_text(d, control_log_name), "Spectra.txt");
        // Sizes are indices of powers of two: index 0 is 1 K and index 10 is 1024 K. A first_size
        // of 2 therefore means 4 K.
        EXPECT_EQ(ui_combo_count(d, control_min_size), 11);
        EXPECT_EQ(combo_text(d, control_min_size, 0), "   1");
        EXPECT_EQ(combo_text(d, control_max_size, 10), "1024");
        // N/A, ten whole numbers, and nine steps each for tenths, hundredths and thousandths make
        // 1 + 10 + 27 = 38, so the last index is 37.
        EXPECT_EQ(ui_combo_count(d, control_scale), 38);
        EXPECT_EQ(combo_text(d, control_scale, 0), "N/A");
        EXPECT_EQ(combo_text(d, control_scale, 1), "10.000");
        EXPECT_EQ(combo_text(d, control_scale, scale_of_half), " 0.500");
        EXPECT_EQ(combo_text(d, control_scale, 37), " 0.001");
        EXPECT_EQ(ui_combo_selection(d, control_min_size), 2);
        EXPECT_EQ(ui_combo_selection(d, control_max_size), 8);
        EXPECT_EQ(ui_combo_selection(d, control_scale), scale_of_half);
      },
      control_cancel);
}

TEST_F(SpectraParameters, ChosenSizesAndScaleHoldEvenAfterCancel) {
  last_size = 3;
  // A nonzero result is planted so that its clearing by the new size range can be seen.
  results_sp[0][0] = 1.0;
  with_dialog(
      [](Dialog* d) {
        ui_select(d, control_scale, scale_of_half);
        ui_select(d, control_min_size, 5);  // above the maximum: the maximum follows
        EXPECT_EQ(ui_combo_selection(d, control_max_size), 5);
      },
      control_cancel);
  // A selection takes effect at once, so Cancel has nothing to undo.
  EXPECT_EQ(first_size, 5);
  EXPECT_EQ(last_size, 5);
  EXPECT_DOUBLE_EQ(graph_scale, 0.5);
  EXPECT_EQ(results_sp[0][0], 0.0);  // a new size range starts with empty tables
  EXPECT_DOUBLE_EQ(drawn_scale_top, 0.5);  // and the graph was drawn with it

  with_dialog([](Dialog* d) { ui_select(d, control_scale, 0); }, control_cancel);
  // N/A is stored as a scale of 0.0 at index 0.
  EXPECT_EQ(graph_scale, 0.0);
  EXPECT_EQ(scale_index, 0);
}

TEST_F(SpectraParameters, AMaximumBelowTheMinimumIsRaisedToIt) {
  first_size = 4;
  last_size = 6;
  // The lower limit wins: choosing index 1 under a minimum of 4 gives 4, and the minimum does not
  // move down.
  with_dialog([](Dialog* d) { ui_select(d, control_max_size, 1); }, control_cancel);
  EXPECT_EQ(first_size, 4);
  EXPECT_EQ(last_size, 4);
}

TEST_F(SpectraParameters, WrongFieldsKeepTheDialogOpenAndTakeTheValidOnes) {
  struct Case {
    const char* passes;
    const char* seconds;
    const char* name;
    int passes_after, seconds_after;
  };
  // Each field is judged alone. Passes of 0, 13 or "x" leave 5 in place, seconds of 0 or -3 leave
  // 15, and an empty name still lets 7 and 20 through. One wrong field is enough for the error
  // box.
  const Case cases[] = {
      {"0", "20", "a.txt", 5, 20},  {"13", "20", "a.txt", 5, 20}, {"7", "0", "a.txt", 7, 15},
      {"7", "20", "", 7, 20},       {"x", "-3", "a.txt", 5, 15},
  };
  for (const Case& c : cases) {
    // Valid fields of one case would otherwise carry into the next, where the expected 5 and 15
    // assume fresh defaults.
    reset_program_state(portable_build);
    ui_test_set_modal_hook(run_hook);
    // The box says the dialog stays open: the procedure either ends it or shows the box.
    with_dialog(
        [&](Dialog* d) {
          ui_set_item_text(d, control_passes, c.passes);
          ui_set_item_text(d, control_seconds, c.seconds);
          ui_set_item_text(d, control_log_name, c.name);
          ui_click(d, control_ok);
        },
        control_cancel);
    // One box means that OK was refused once; the Cancel that then closes the dialog adds none.
    ASSERT_EQ(ui_test_box_count(), 1) << c.passes << " " << c.seconds << " '" << c.name << "'";
    EXPECT_STREQ(ui_test_box(0)->text, " Parameters wrong. Try again");
    EXPECT_STREQ(ui_test_box(0)->caption, "Error");
    EXPECT_EQ(passes_per_size, c.passes_after) << c.passes;
    EXPECT_EQ(max_seconds, c.seconds_after) << c.seconds;
  }
}

TEST_F(SpectraParameters, OkTakesEveryFieldAndNewPassesClearTheTables) {
  results_dp[3][2] = 1.0;
  with_dialog(
      [](Dialog* d) {
        // 12 is accepted where 13 was refused, so this is the top of the range. It also differs
        // from the current 5, which is what clears the tables.
        ui_set_item_text(d, control_passes, "12");
        ui_set_item_text(d, control_seconds, "60");
        ui_set_item_text(d, control_log_name, "Other Log.txt");
      },
      control_ok);
  EXPECT_EQ(ui_test_box_count(), 0);
  EXPECT_EQ(passes_per_size, 12);
  EXPECT_EQ(max_seconds, 60);
  EXPECT_STREQ(log_file_name, "Other Log.txt");
  EXPECT_EQ(results_dp[3][2], 0.0);
}

TEST(SpectraPages, AboutAndHelpOfEachBuild) {
  struct Case {
    const BuildDescription* build;
    const char* version_line;
    const char* help_says;
  };
  const Case cases[] = {
      {&portable_build, "All C/C++ Version 3.0 compiled for 64 bits", "no assembly code"},
      {&sse_build, "Version 3.0 compiled for 64 bits", "using SSE/SSE2 instructions"},
      {&v1_build, "Version 1.1, For Win64", "Spectra version 1.1"},
  };
  for (const Case& c : cases) {
    reset_program_state(*c.build);
    const DialogTemplate& about = about_template();
    EXPECT_STREQ(about.name, "AboutBox");
    EXPECT_STREQ(about.caption, " About Spectra");
    std::string texts;
    // The bars between the texts let a search match one whole control: "|Windows FFT Graph Test|"
    // fails if that control holds more or less.
    for (int i = 0; i < about.control_count; ++i) texts += std::string(about.controls[i].text) + "|";
    EXPECT_NE(texts.find("|Windows FFT Graph Test|"), std::string::npos) << texts;
    EXPECT_NE(texts.find(c.version_line), std::string::npos) << texts;
    EXPECT_NE(texts.find(c.build->notice_line), std::string::npos);
    // Both sides are true or false together, so the line must be present for v1_build and absent
    // for the others.
    EXPECT_EQ(texts.find("Optimised but all C/C++ code") != std::string::npos,
              c.build == &v1_build);
    EXPECT_EQ(about.controls[about.control_count - 1].id, 1);  // OK

    const DialogTemplate& help = help_template();
    EXPECT_STREQ(help.name, "DIALOG_44");
    EXPECT_STREQ(help.caption, " Help");
    EXPECT_STREQ(help.font_face, "Helv");
    texts.clear();
    // Help texts are joined with a space, so a phrase that continues from one control to the next
    // can still be found.
    for (int i = 0; i < help.control_count; ++i) texts += std::string(help.controls[i].text) + " ";
    EXPECT_NE(texts.find(c.help_says), std::string::npos) << texts;
    EXPECT_NE(texts.find("Spectra.txt"), std::string::npos);
    EXPECT_NE(texts.find("Compare2.txt"), std::string::npos);
  }
}

// Commands are run with files chosen in the folder "other". The start folder is kept in here, to
// prove that choosing a file elsewhere does not leave the program there.
class SpectraCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(portable_build);
    here = enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directory("other");
  }
  std::string current() {
    char folder[folder_size];
    current_folder(folder, sizeof folder);
    return folder;
  }
  std::string here;
};

TEST_F(SpectraCommands, ABitmapSavedUnderAnotherNameLeavesTheDefaultOffered) {
  const std::string path = here + "/other/mine.bmp";
  ui_test_queue_file(path.c_str());
  run_command(command_save_bitmap);
  EXPECT_TRUE(std::filesystem::exists(path));
  // The chosen name is used for this save alone; the next save offers the default again.
  EXPECT_STREQ(bmp_file_name, "Spectra.bmp");
  EXPECT_EQ(current(), here);
}

TEST_F(SpectraCommands, AGraphLoadedFromAnotherFolderLeavesTheStartFolderCurrent) {
  EntrySpec e;
  e.sp_rows = {"    1  0.250  0.300", "    2  0.500  0.600"};
  e.dp_rows = {"    1  0.400  0.450", "    2   1.00   1.10"};
  write_text("other/old.txt", entry_text(e));
  // Starting in compare mode shows that loading a graph leaves it.
  compare_mode = 1;
  const std::string path = here + "/other/old.txt";
  ui_test_queue_file(path.c_str());
  run_command(command_load_graph);
  EXPECT_EQ(compare_mode, 0);
  // The first table cell is the first pass at 1 K, 0.250 ms in the row above.
  EXPECT_DOUBLE_EQ(results_sp[0][0], 0.25);
  EXPECT_EQ(current(), here);
}

TEST_F(SpectraCommands, SavingAComparisonNeedsOne) {
  run_command(command_save_comparison);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Select results to compare via menu");
  EXPECT_STREQ(ui_test_box(0)->caption, "Not in compare mode");
  EXPECT_FALSE(std::filesystem::exists("Compare2.txt"));
}

TEST_F(SpectraCommands, ButtonsAreTheMenusCommands) {
  // Button ids go through the same run_command as menu ids, so both share one set of effects.
  run_command(button_exit);
  EXPECT_EQ(quit_flag, 1);
  quit_flag = 0;
  run_command(button_run);
  EXPECT_EQ(run_state, 1);
  EXPECT_STREQ(ui_title(main_window), " FFT Graph Benchmark  **** RUNNING ****");
  // The run was started but no pass is wanted, so its state is ended by hand.
  run_state = 0;
  shell_end_run();
}

// Every dialog as a person sees it: whole texts inside their controls, every control inside its
// dialog, for each build's texts.
TEST_F(SpectraParameters, EveryDialogShowsItsTextsWhole) {
  for (const BuildDescription* build : {&portable_build, &sse_build, &v1_build}) {
    reset_program_state(*build);
    struct Shown {
      const DialogTemplate* dialog;
      DialogProc proc;
    };
    // The templates are fetched inside the loop because about_template and help_template take no
    // argument and follow the build selected by the reset.
    const Shown dialogs[] = {{&parameters_template, parameters_proc},
                             {&about_template(), about_proc},
                             {&help_template(), about_proc}};
    for (const Shown& shown : dialogs) {
      // A modeless dialog returns at once and can be measured without the hook, but it has to be
      // destroyed by hand.
      Dialog* d = ui_dialog_modeless(nullptr, *shown.dialog, shown.proc);
      char report[4096];
      EXPECT_EQ(ui_test_layout_problems(d, report, sizeof report), 0)
          << build->program_name << " " << shown.dialog->name << "\n" << report;
      ui_dialog_destroy(d);
    }
  }
}

}  // namespace
