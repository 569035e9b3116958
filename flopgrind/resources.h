// The program's resources: menu, dialog templates, run buttons and help texts.
#pragma once

#include "common/grind_panel.h"
#include "platform/ui.h"

enum MenuCommand {
  command_about = 1,
  command_reliability_help = 3,
  command_batch_help = 4,
  command_exit = exit_command,
  command_display_results = 10,
};

enum PanelControl {
  control_results_group = 100,
  control_cpu_group = 101,
  control_cache_group = 102,
  control_ram_group = 103,
  control_results_list = panel_list_id,
  control_minutes_box = 970,
  control_cache_box = 972,
  control_ram_box = 973,
  control_exit = panel_exit_id,
};

extern const char main_title[];   // " SSE and SSE2 Reliability Test"
extern const char panel_title[];  // the main window caption while the panel is shown

extern const MenuRow generic_menu[];
extern const int generic_menu_rows;

extern const DialogTemplate test_panel;   // "DIALOG_8"
extern const DialogTemplate about_box;    // "AboutBox"
extern const DialogTemplate rel_help;     // "RelHelp"
extern const DialogTemplate batch_help;   // "BatchHelp"

// Where a run button takes its work-area size from.
enum SizeSource { size_cpu, size_cache, size_ram };

struct RunButton {
  PanelButton button;  // made only when the processor has the instructions
  int test_code;
  int size_source;
  double units_per_kb;  // area units per KB of the chosen size (1 KB = 256 floats)
};
constexpr int run_button_count = 6;
extern const RunButton run_buttons[run_button_count];

// Printed without a display and without a batch command: the batch help's lines.
const char* usage_text();
