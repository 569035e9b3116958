// The program's resources: the texts it shows and logs, the size list, the menu, the panel
// "DIALOG_8" and the About box, as tables the layer builds the widgets from.
#pragma once

#include "platform/ui.h"

extern const char main_title[];    // the main window caption
extern const char version_text[];  // in the log entry's title and the About box
extern const char about_notice[];  // the About box's notice line
extern const char log_name[];      // "SpeedLog.txt", in the start folder
extern const char large_file_name[];  // "ZTestRW.zzz"
extern const char small_file_pattern[];  // "ZTest%d.zzz", numbered from 0
extern const char usage_text[];

// The two lines under every progress text.
extern const char buffering_note[];
extern const char drive_light_note[];

// The reasons a run stops, shown on the panel with "Test terminated and results not saved ".
extern const char failed_open_text[];
extern const char write_error_text[];
extern const char read_error_text[];
extern const char escape_text[];
extern const char no_space_text[];
extern const char free_space_failed_text[];
extern const char log_open_failed_text[];
extern const char log_write_failed_text[];
extern const char error_caption[];  // "ERROR"

// The large-file sizes offered, in MB, each twice the one before; small files are twice the
// size in KB.
constexpr int size_choice_count = 11;
extern const int size_choices[size_choice_count];
constexpr int default_size_index = 4;  // 1-based: 8 MB

enum MenuCommands { command_about = 1, command_exit = 9 };
extern const MenuRow main_menu[];
extern const int main_menu_rows;

enum PanelControls {
  path_group = 100,
  write_read_group = 101,
  read_only_group = 102,
  selection_list = 940,
  select_path_button = 945,
  write_read_button = 941,
  size_list = 970,
  select_file_button = 935,
  read_button = 931,
  exit_button = 934,
};
extern const DialogTemplate panel_template;  // "DIALOG_8"
extern const DialogTemplate about_template;  // "AboutBox"
