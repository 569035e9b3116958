// The FFT programs' resources: command and control ids, the menu, the dialog templates
// ("DIALOG_21" Parameters, "AboutBox", "DIALOG_44" Help), the scale list and the usage text.
// The About and Help texts come from the build's description.
#pragma once

#include "platform/ui.h"

enum Command {
  command_about = 1,
  command_help = 5,
  command_exit = 9,
  command_run = 12,
  command_view_graph = 14,
  command_parameters = 15,
  command_load_graph = 17,
  command_save_bitmap = 18,
  command_load_comparison = 19,
  command_change_scale = 20,
  command_save_comparison = 21,
};

// The buttons of the main window, at the top of the info lines.
enum ButtonId { button_exit = 2000, button_run = 2001, button_variables = 2002 };
constexpr int button_width = 80, button_height = 22, button_top = 365;
struct ButtonRow {
  int id;
  const char* text;
  int left;
};
constexpr int button_count = 3;
extern const ButtonRow main_buttons[button_count];

// Controls of the Parameters dialog "DIALOG_21".
enum ParameterControl {
  control_cancel = 2,
  control_passes = 1700,
  control_log_name = 1701,
  control_ok = 1702,
  control_scale = 1705,
  control_seconds = 1707,
  control_min_size = 1708,
  control_max_size = 1709,
};

// Tops of the ms/K scale that may be chosen: 10, 9 ... 1, 0.9 ... 0.001.
constexpr int scale_count = 37;
extern const double (&scale_table)[scale_count];

extern const char main_title[];
extern const char default_bmp_name[];

extern const MenuRow main_menu[];
extern const int main_menu_rows;

extern const DialogTemplate parameters_template;
// The build's About box and Help page.
const DialogTemplate& about_template();
const DialogTemplate& help_template();

// The usage text of this build, for --help and for a start without a display.
const char* usage_text();
