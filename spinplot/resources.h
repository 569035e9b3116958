// The disk graph benchmark's resources: command and control ids, the menu, the main window's
// buttons, the dialog templates and the texts shown in more than one place.
#pragma once

#include "platform/ui.h"

// Commands of the main window: menu items and the four buttons.
enum Command {
  command_about = 1,
  command_help = 5,
  command_exit = 9,
  command_run = 12,
  command_view_dma = 13,
  command_view_normal = 14,
  command_variables = 15,
  command_quick_test = 16,
  command_load_graph = 17,
  command_save_graph = 18,
  command_view_random = 19,
  button_exit = 2000,
  button_run = 2001,
  button_variables = 2002,
  button_quick_test = 2003,
};

// Controls of the Variables dialog "DIALOG_21".
enum VariablesControl {
  edit_file_mb = 1700,
  edit_bmp_name = 1701,
  button_variables_ok = 1702,
  edit_note_1 = 1703,
  edit_note_2 = 1704,
  edit_note_3 = 1705,
  edit_files = 1707,
  combo_min_block = 1708,
  combo_max_block = 1709,
  radio_file_cache = 1800,
  radio_measure_cpu = 1801,
  radio_memory_option = 1802,
  button_variables_cancel = 2,
};

struct ButtonRow {
  int id;
  const char* text;
  int y;
};
constexpr int button_x = 520, button_width = 80, button_height = 22;
extern const ButtonRow main_buttons[];
extern const int main_button_count;

extern const char version_text[];   // "Spinplot 64 Bit  1.3B", in logs and graph titles
extern const char main_title[];     // the window title when idle
extern const char log_name[];       // "Spinplot.txt", in the start folder
extern const char edition_notice[]; // the notice line of error entries and the About box
extern const char usage_text[];

extern const MenuRow main_menu[];
extern const int main_menu_rows;

extern const DialogTemplate variables_template;  // "DIALOG_21"
extern const DialogTemplate about_template;      // "AboutBox"
extern const DialogTemplate help_template;       // "DIALOG_44"
