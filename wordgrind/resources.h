// The program's resources: texts shared by the log and the dialogs, the menu, the test panel
// "DIALOG_8" and the About and help dialogs.
#pragma once

#include "common/grind_panel.h"
#include "platform/ui.h"

extern const char program_notice[];    // the notice line of the log header and About box
extern const char log_version_text[];  // the version in the log entry's title
extern const char main_title[];        // the main window caption
extern const char panel_title[];       // the caption while the panel is shown

// Menu commands; the panel's Run Tests and Exit buttons post 12 and 9.
enum MenuCommands {
  command_about = 1,
  command_reliability_help = 3,
  command_batch_help = 4,
  command_exit = exit_command,
  command_display_results = 10,
  command_run = 12,
};
extern const MenuRow main_menu[];
extern const int main_menu_rows;

// Controls of "DIALOG_8" beside the shared list (949) and Exit button (934).
enum PanelControls {
  results_group = 100,
  tests_group = 104,
  size_combo = 970,
  seconds_combo = 971,
  run_button = 936,
};
extern const DialogTemplate test_panel_template;

extern const DialogTemplate about_template;        // "AboutBox"
extern const DialogTemplate reliability_template;  // "RelHelp"
extern const DialogTemplate batch_help_template;   // "BatchHelp"

// The help dialog for a menu command (1, 3 or 4), or null.
const DialogTemplate* help_template_for(int command);

// The batch options as one text, from the lines of "BatchHelp", for the terminal usage.
void make_usage_text(char* buffer, int size);
