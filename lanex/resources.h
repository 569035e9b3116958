// The memory reading test's resources: menu, dialog templates, control and command ids,
// and the texts shown in more than one place.
#pragma once

#include "platform/ui.h"

// Commands of the main window, from the menu and the panel's buttons.
enum Command { command_about = 1, command_exit = 9, command_display = 10, command_run = 11 };

// Controls of the progress dialog "DIALOG_9" and the panel "DIALOG_8".
enum ControlId {
  progress_results_list = 849,
  progress_notes_list = 850,
  panel_results_list = 949,
  panel_notes_list = 950,
  panel_run_button = 937,
  panel_exit_button = 934,
};

extern const char version_text[];
extern const char notice_text[];  // the one-line notice of the log header and the About box
extern const char log_name[];
extern const char main_title[];
extern const char panel_title[];  // the main window's title once the panel has been shown
extern const char allocating_text[];
extern const char running_text[];
extern const char usage_text[];

extern const MenuRow main_menu[];
extern const int main_menu_rows;

extern const DialogTemplate progress_template;  // "DIALOG_9"
extern const DialogTemplate panel_template;     // "DIALOG_8"
extern const DialogTemplate about_template;     // "AboutBox"
