// The test panel's procedure and its list texts. Opening, closing and the list's tab stops are
// the shared panel mechanics; what the list says is this program's own.
#include "wordgrind/panel.h"

#include <cstdio>
#include <cstring>

#include "common/grind_panel.h"
#include "wordgrind/batch.h"
#include "wordgrind/driver.h"
#include "wordgrind/resources.h"


// Fills the panel's list and two combos when a dialog is set up, and turns combo choices and
// button clicks into new settings or posted commands. The settings live in globals, not in the
// dialog: a choice is stored first and a new panel is opened after it, whose set-up reads the
// globals back. results_exist decides whether that set-up lists results or settings. No test is
// run from here; the Run Tests button only posts a command.
static void list_results(Dialog* dialog) {
  for (int p = first_write_position; p < test_count; p++)
    panel_list_printf(dialog, "Wr %6d KB %6.0f MB/Sec %s", last_run_kb, test_speed[p], result_texts[p]);
  for (int p = 0; p < read_tests_done; p++)
    panel_list_printf(dialog, "Rd %6d KB %6.0f MB/Sec %s", last_run_kb, test_speed[p], result_texts[p]);
  ui_list_select(dialog, panel_list_id, 20);  // past the last line: nothing highlighted
  // The banner is a single space until a test finds an error.
  if (strlen(error_banner) <= 10) {
    panel_list_printf(dialog, " ");
    panel_list_printf(dialog, " Reliability Test Using 64 bit Instructions ");
  } else {
    panel_list_printf(dialog, " ERRORS in test. See %s log file", log_file_name);
  }
  // The result rows carry last_run_kb, the size they were measured at. test_kb is the current
  // choice, so the two differ once another size is picked after a run.
  panel_list_printf(dialog, " Memory size %7d KB, %d seconds per test", test_kb, test_seconds);
  panel_list_printf(dialog, " Results should be in file %s", log_file_name);
}

static void list_settings(Dialog* dialog) {
  panel_list_settings_head(dialog, batch_text);
  if (!settings_given) {
    panel_list_printf(dialog,
             " RELIABILITY - Select memory size to test and run time then Run Tests button");
    panel_list_printf(dialog, " Initial memory size %7d KB, %d seconds per test", test_kb, test_seconds);
  } else {
    panel_list_printf(dialog, " Memory size %7d KB, %d seconds per test", test_kb, test_seconds);
  }
  panel_list_printf(dialog, " ");
  panel_list_printf(dialog, " After running, results should be in file %s", log_file_name);
}

static void init_panel(Dialog* dialog) {
  panel_set_up_list(dialog);
  // test_kb_selection counts from 1 and the combo from 0, so a selection of 3 is passed as index
  // 2. seconds_index already counts from 0 and goes in unchanged.
  panel_fill_combo(dialog, size_combo, test_kb_list, test_kb_count, test_kb_selection - 1);
  panel_fill_combo(dialog, seconds_combo, seconds_list, seconds_count, seconds_index);
  if (results_exist)
    list_results(dialog);
  else
    list_settings(dialog);
}

static void panel_command(Dialog* dialog, const DialogEvent& event) {
  int index = 0, value = 0;
  switch (event.id) {
    case size_combo:
      if (event.notify != notify_selection) return;
      // A failed lookup returns before anything is stored, which keeps test_kb, test_kb_selection
      // and settings_given in step.
      if (!panel_combo_choice(dialog, size_combo, test_kb_list, test_kb_count, &index, &value))
        return;
      test_kb = value;
      test_kb_selection = index + 1;
      settings_given = 1;
      open_panel();  // a new panel lists the new settings
      return;
    case seconds_combo:
      if (event.notify != notify_selection) return;
      if (!panel_combo_choice(dialog, seconds_combo, seconds_list, seconds_count, &index,
                              &value))
        return;
      seconds_index = index;
      test_seconds = value;
      settings_given = 1;
      open_panel();
      return;
    case panel_exit_id:
      if (event.notify == notify_click) panel_post_command(dialog, command_exit);
      return;
    case run_button:
      if (event.notify == notify_click) panel_post_command(dialog, command_run);
      return;
  }
}

int panel_proc(Dialog* dialog, const DialogEvent& event) {
  switch (event.kind) {
    case dialog_init: init_panel(dialog); return 1;
    // Returns 1 even when panel_command ignores the notification; only other kinds of event give
    // 0.
    case dialog_command: panel_command(dialog, event); return 1;
  }
  return 0;
}
