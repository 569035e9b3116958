// The Variables dialog "DIALOG_21" driven through the layer's test seam as a person would use
// it, and the paging warning after it.
#include <gtest/gtest.h>

#include <string>

#include "common/probe.h"
#include "common/shell.h"
#include "platform/ui.h"
#include "spinplot/resources.h"
#include "spinplot/screen.h"
#include "spinplot/shell.h"
#include "spinplot/tests/test_support.h"
#include "spinplot/variables.h"

namespace {

// Drives the Variables dialog as a user would and checks the message boxes shown and the run
// parameters left behind. Most cases queue a script, send the Variables button command to the main
// window, and look at run_variables once the dialog has closed. The paging case calls warn_paging
// directly, and the layout case opens its dialogs modeless. Boxes collect in one list, so a test
// that provokes several has to clear it in between. The base fixture resets the program state
// around each test, which is why expectations can start from 5 files of 8 MB.
class SpinplotVariables : public SpinplotTest {
 protected:
  // Opens the dialog with the Variables button; the script acts in it.
  void open_dialog(std::function<void(Dialog*)> script) {
    // The script must be queued before the command is sent, because that command opens the dialog.
    // Callers read results right after this returns, and some scripts capture locals by reference,
    // so the dialog has to be over by then.
    script_next_dialog(std::move(script));
    main_window_proc(main_window, WindowEvent{window_command, button_variables});
  }
  // Enters the two numbers and presses OK.
  void enter(const char* file_mb, const char* files) {
    open_dialog([=](Dialog* d) {
      ui_set_item_text(d, edit_file_mb, file_mb);
      ui_set_item_text(d, edit_files, files);
      ui_click(d, button_variables_ok);
    });
  }
  // Joins the boxes as "caption: text|" in list order, so one comparison checks their number,
  // order and wording; an empty string means no box. "Error:  Parameters wrong" has two spaces
  // because the message itself begins with one.
  std::string boxes() {
    std::string all;
    for (int i = 0; i < ui_test_box_count(); ++i)
      all += std::string(ui_test_box(i)->caption) + ": " + ui_test_box(i)->text + "|";
    return all;
  }
};

// The values set first differ from the defaults (5 files, 8 MB, cache off), so a dialog filled
// with defaults would fail.
TEST_F(SpinplotVariables, OpensWithTheValuesAndElevenBlockSizes) {
  run_variables.files = 3;
  run_variables.file_mb = 64;
  run_variables.use_file_cache = true;
  set_note(run_variables.note_2, note_2_size, "second");
  // The expectations live inside the script; without this flag the test would pass even if the
  // dialog never opened.
  bool seen = false;
  open_dialog([&](Dialog* d) {
    seen = true;
    EXPECT_STREQ(ui_dialog_caption(d), " Write/Read With Graph");
    char text[256];
    ui_get_item_text(d, edit_file_mb, text, sizeof text);
    EXPECT_STREQ(text, "64");
    ui_get_item_text(d, edit_files, text, sizeof text);
    EXPECT_STREQ(text, "3");
    ui_get_item_text(d, edit_bmp_name, text, sizeof text);
    EXPECT_STREQ(text, "Spinplot.bmp");
    ui_get_item_text(d, edit_note_2, text, sizeof text);
    EXPECT_STREQ(text, "second");
    ASSERT_EQ(ui_combo_count(d, combo_min_block), 11);
    ui_combo_text(d, combo_max_block, 0, text, sizeof text);
    // Sizes are formatted with "%4d", so 1 gets three leading spaces while 1024 fills the width.
    EXPECT_STREQ(text, "   1");
    ui_combo_text(d, combo_max_block, 10, text, sizeof text);
    EXPECT_STREQ(text, "1024");
    EXPECT_EQ(ui_combo_selection(d, combo_min_block), 0);
    EXPECT_EQ(ui_combo_selection(d, combo_max_block), 10);
    EXPECT_TRUE(ui_is_checked(d, radio_file_cache));
    EXPECT_TRUE(ui_is_checked(d, radio_measure_cpu));
    EXPECT_FALSE(ui_is_checked(d, radio_memory_option));
    ui_click(d, button_variables_cancel);
  });
  EXPECT_TRUE(seen);
  EXPECT_EQ(ui_test_box_count(), 0);
}

// No OK is pressed here: each selection has to reach run_variables through the combo notification
// alone.
TEST_F(SpinplotVariables, BlockSizesApplyAtOnceAndTheMaximumNeverFallsBelowTheMinimum) {
  open_dialog([](Dialog* d) {
    ui_select(d, combo_max_block, 3);
    EXPECT_EQ(run_variables.max_block_index, 3);
    ui_select(d, combo_min_block, 5);  // above the maximum: the maximum moves up
    EXPECT_EQ(run_variables.min_block_index, 5);
    EXPECT_EQ(run_variables.max_block_index, 5);
    EXPECT_EQ(ui_combo_selection(d, combo_max_block), 5);
    ui_select(d, combo_max_block, 2);  // below the minimum: stays at the minimum
    EXPECT_EQ(run_variables.max_block_index, 5);
    EXPECT_EQ(ui_combo_selection(d, combo_max_block), 5);
    // 7 differs from both the default 10 and the current minimum 5, so finding it after Cancel
    // proves this last choice was kept.
    ui_select(d, combo_max_block, 7);
    ui_click(d, button_variables_cancel);
  });
  EXPECT_EQ(run_variables.min_block_index, 5);  // Cancel keeps what was applied
  EXPECT_EQ(run_variables.max_block_index, 7);
}

// The cache flag starts off and the CPU flag on, so one click on each covers both directions of
// the toggle.
TEST_F(SpinplotVariables, CancelAfterAFlagToggleKeepsTheToggle) {
  open_dialog([](Dialog* d) {
    ui_click(d, radio_file_cache);
    EXPECT_TRUE(ui_is_checked(d, radio_file_cache));
    ui_click(d, radio_measure_cpu);
    EXPECT_FALSE(ui_is_checked(d, radio_measure_cpu));
    ui_set_item_text(d, edit_file_mb, "99");  // not read on Cancel
    ui_click(d, button_variables_cancel);
  });
  EXPECT_TRUE(run_variables.use_file_cache);
  EXPECT_FALSE(run_variables.measure_cpu);
  EXPECT_EQ(run_variables.file_mb, 8u);
}

// A pair of entries and the values expected after OK. Each field is judged by itself: "16" with
// "0" files stores 16 MB and keeps 5 files, while "0" MB with "4" keeps 8 MB and stores 4 files.
struct WrongCase {
  const char* file_mb;
  const char* files;
  uint32_t kept_mb;
  int kept_files;
};

TEST_F(SpinplotVariables, ValuesOutOfRangeAreRefusedAndTheRightOnesTaken) {
  // 10241 and 17 lie one past max_file_mb and max_files. The largest space request is 17 × 16 + 10
  // = 282 MB, which must be free, or the space message would replace the expected one.
  const WrongCase cases[] = {
      {"0", "4", 8, 4}, {"10241", "4", 8, 4}, {"16", "0", 16, 5}, {"16", "17", 16, 5},
      {"abc", "3", 8, 3},
  };
  for (const WrongCase& c : cases) {
    // Right halves of earlier cases were stored, such as 4 files, so the defaults must come back
    // before the next one.
    reset_run_variables();
    ui_test_clear_boxes();
    enter(c.file_mb, c.files);
    EXPECT_EQ(run_variables.file_mb, c.kept_mb) << c.file_mb << " " << c.files;
    EXPECT_EQ(run_variables.files, c.kept_files) << c.file_mb << " " << c.files;
    EXPECT_EQ(boxes(), "Error:  Parameters wrong. Try again|") << c.file_mb << " " << c.files;
  }
}

TEST_F(SpinplotVariables, FreeSpaceDecidesBetweenFiveFilesOfEightAndOfNine) {
  free_disk_mb = 50;
  enter("8", "5");  // 5 × 8 + 10 = 50: just enough
  EXPECT_EQ(boxes(), "");
  EXPECT_EQ(run_variables.file_mb, 8u);
  // A count other than the 5 typed below shows that the refusal leaves the stored count alone.
  run_variables.files = 2;
  open_dialog([](Dialog* d) {
    // 5 × 9 + 10 = 55 MB exceeds the 50 MB free, so the size is refused.
    ui_set_item_text(d, edit_file_mb, "9");
    ui_set_item_text(d, edit_files, "5");
    ui_set_item_text(d, edit_note_1, "taken before the check");
    ui_click(d, button_variables_ok);
  });
  // "%8.1f" pads 50.0 to eight characters, hence the wide gap. There is a single box because the
  // refusal leaves before the later checks.
  EXPECT_EQ(boxes(),
            "Error: 5 files at 9 MB + 10 MB too big\nOnly     50.0MB free on disk\nValue not "
            "changed|");
  EXPECT_EQ(run_variables.file_mb, 8u);
  EXPECT_EQ(run_variables.files, 2);
  EXPECT_STREQ(run_variables.note_1, "taken before the check");
}

// An empty count reads as less than 1, so the space check uses the stored count: 5 × 9 + 10 = 55
// MB against 50 MB free.
TEST_F(SpinplotVariables, AnEmptyFilesEntryChecksTheSpaceWithTheCurrentFiles) {
  free_disk_mb = 50;
  run_variables.files = 5;
  enter("9", "");
  EXPECT_EQ(boxes(),
            "Error: 5 files at 9 MB + 10 MB too big\nOnly     50.0MB free on disk\nValue not "
            "changed|");
  ui_test_clear_boxes();
  run_variables.files = 4;
  enter("9", "");  // 4 × 9 + 10 fits; the empty files entry is then wrong
  EXPECT_EQ(run_variables.file_mb, 9u);
  EXPECT_EQ(run_variables.files, 4);
  EXPECT_EQ(boxes(), "Error:  Parameters wrong. Try again|");
}

TEST_F(SpinplotVariables, MemoryOptionPastTheRamWarnsAndPast4096MbIsTurnedOff) {
  // The warning threshold is 1024 − 128 = 896 MB, so both 5000 and 1000 exceed it, but only 5000
  // also passes 4096.
  system_info.ram_mb = 1024;
  run_variables.memory_option = true;
  run_variables.min_block_index = run_variables.max_block_index = 6;  // no paging warning
  // Needs at least 5000 + 10 = 5010 MB free, otherwise the space refusal would come before the
  // memory warning.
  enter("5000", "1");
  EXPECT_EQ(boxes(),
            "WARNING: Memory data size too large?\nFile 5000 MB, RAM size 1024 MB\nWARNING: "
            "Excessive paging might occur\nPROGRAM RESTRICTION > 4096 MB\nFile size as data size "
            "turned off|");
  EXPECT_FALSE(run_variables.memory_option);
  EXPECT_EQ(run_variables.file_mb, 5000u);
  ui_test_clear_boxes();
  // The 5000 MB entry switched the option off, so it is set again for the second half.
  run_variables.memory_option = true;
  enter("1000", "1");  // past RAM − 128 but below 4096: a warning, the option stays
  EXPECT_EQ(boxes(),
            "WARNING: Memory data size too large?\nFile 1000 MB, RAM size 1024 MB\nWARNING: "
            "Excessive paging might occur|");
  EXPECT_TRUE(run_variables.memory_option);
}

TEST_F(SpinplotVariables, NotesAndBitmapNameFollowTheirOwnRules) {
  set_note(run_variables.note_2, note_2_size, "kept");
  // Longer than every note buffer but within the 255 characters the dialog reads, so the cut
  // happens in set_note: 111 characters plus terminator for note 1, 99 plus terminator for note 3.
  const std::string long_note(200, 'n');
  open_dialog([&](Dialog* d) {
    ui_set_item_text(d, edit_note_1, long_note.c_str());
    ui_set_item_text(d, edit_note_2, "");  // an emptied field keeps the note
    ui_set_item_text(d, edit_note_3, long_note.c_str());
    // Unlike an empty note, an empty bitmap name counts as wrong: the old name stays and the box
    // appears, though the notes were taken.
    ui_set_item_text(d, edit_bmp_name, "");
    ui_click(d, button_variables_ok);
  });
  EXPECT_EQ(std::string(run_variables.note_1), std::string(111, 'n'));
  EXPECT_STREQ(run_variables.note_2, "kept");
  EXPECT_EQ(std::string(run_variables.note_3), std::string(99, 'n'));
  EXPECT_STREQ(run_variables.bmp_name, "Spinplot.bmp");
  EXPECT_EQ(boxes(), "Error:  Parameters wrong. Try again|");
}

TEST_F(SpinplotVariables, PagingIsWarnedOfOnlyWithMoreThanOneFileOrBlockSize) {
  struct Case {
    int ram_mb, files, min, max;
    bool memory_option, warned;
  };
  // With 1024 MB of RAM the limit is 896, so 1000 MB exceeds it. Rows one and two warn for two
  // files and for a block range; row three has one of each, and row four has the option off. In
  // the last row 100 − 128 wraps to 4294967268, which 1000 does not exceed.
  const Case cases[] = {
      {1024, 2, 6, 6, true, true},   {1024, 1, 0, 10, true, true}, {1024, 1, 6, 6, true, false},
      {1024, 2, 6, 6, false, false}, {100, 2, 0, 10, true, false},
  };
  for (const Case& c : cases) {
    ui_test_clear_boxes();
    system_info.ram_mb = c.ram_mb;
    run_variables.file_mb = 1000;
    run_variables.files = c.files;
    run_variables.min_block_index = c.min;
    run_variables.max_block_index = c.max;
    run_variables.memory_option = c.memory_option;
    warn_paging();
    // The doubled "WARNING" is the caption followed by a message that starts with the same word.
    EXPECT_EQ(boxes(), c.warned ? "WARNING: WARNING: Paging will Occur\nSelect 1 File and 1 Blocksize?\n|" : "")
        << c.ram_mb << " " << c.files;
  }
}

// Every dialog as a person sees it: whole texts inside their controls, every control inside its
// dialog.
TEST_F(SpinplotVariables, EveryDialogShowsItsTextsWhole) {
  struct Shown {
    const DialogTemplate* dialog;
    DialogProc proc;
  };
  const Shown dialogs[] = {{&variables_template, variables_dialog_proc},
                           {&about_template, about_proc},
                           {&help_template, about_proc}};
  for (const Shown& shown : dialogs) {
    // Modeless, so control returns here while the dialog exists and its layout can be measured; it
    // must then be destroyed by hand.
    Dialog* d = ui_dialog_modeless(main_window, *shown.dialog, shown.proc);
    char report[4096];
    EXPECT_EQ(ui_test_layout_problems(d, report, sizeof report), 0) << shown.dialog->name << "\n" << report;
    ui_dialog_destroy(d);
  }
}

}  // namespace
