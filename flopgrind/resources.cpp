// Menu, dialog templates, run buttons and help texts of the floating-point reliability test.
#include "flopgrind/resources.h"

#include "common/copies.h"

#include <cstring>

#include "common/probe.h"
#include "flopgrind/passes.h"

// Supplies the shell with constant data: generic_menu goes to ui_create_window, test_panel to
// panel_init and the help templates to show_help_dialog. Each template points at a control array
// kept in this file's unnamed namespace, with a row count worked out by the compiler, so a row can
// be added without changing a number. run_buttons ties a button id to a test code and a rule for
// the work-area size, which start_test applies when that id arrives. The batch option lines feed
// both the help dialog and usage_text, so the two texts stay the same.
const char main_title[] = " SSE and SSE2 Reliability Test";
const char panel_title[] = " SSE and SSE2 Reliability Tests";

// A row with 0 carries no command, and main_window_proc has no case for 0. The ids of the other
// rows are the cases of its switch, so a new command needs both a row here and a case there.
const MenuRow generic_menu[] = {
    {0, "  &Options"},
    {command_display_results, "&Display Results..."},
    {command_exit, "&Exit..."},
    {0, "  &Help"},
    {command_about, "&About The Tests..."},
    {command_reliability_help, "&Reliability Tests..."},
    {command_batch_help, "&Batch Parameters..."},
};
// Counted here because the header declares the array without a bound, where sizeof cannot be
// applied to it.
const int generic_menu_rows = int(sizeof generic_menu / sizeof *generic_menu);

namespace {

constexpr int n = -1;  // controls nobody addresses

// The run buttons are placed in pixels; the System font's 8 × 16 cells make a dialog unit 2
// pixels each way, so the buttons land in their columns, each wholly over its "No SSE" text.
// The "Run" labels sit just under the group titles, clear of the buttons.
const char panel_face[] = "System";
constexpr int panel_points = 0;  // the System font has one size

// Positions are in dialog units and must be kept in step with the pixel positions in run_buttons.
// The first "No SSE" text at 16, 122 with size 30 by 9 covers pixels 32 to 92 across and 244 to
// 262 down; its button covers 25 to 95 and 240 to 265. Where no button is made, the text stays
// readable and tells the user why.
const ControlRow panel_controls[] = {
    {control_results_group, control_group, " Results", 5, 5, 310, 90},
    {control_results_list, control_list, "", 10, 15, 300, 75},
    {control_cpu_group, control_group, " CPU Only", 5, 100, 50, 80},
    {control_cache_group, control_group, " L1 Cache/CPU (Hottest?)", 60, 100, 125, 80},
    {control_ram_group, control_group, " Cache/RAM (4KB Hottest?)", 190, 100, 125, 80},
    {n, control_static, "Run", 22, 107, 25, 7},
    {n, control_static, "No SSE", 16, 122, 30, 9},
    {n, control_static, "No SSE2", 16, 142, 30, 9},
    {n, control_static, "Size In KBytes", 72, 110, 60, 9},
    {control_cache_box, control_combo, "", 80, 120, 40, 100},
    {n, control_static, "Run", 155, 107, 25, 7},
    {n, control_static, "No SSE", 150, 122, 30, 9},
    {n, control_static, "No SSE2", 150, 142, 30, 9},
    {n, control_static, "Repeats tests on", 65, 140, 75, 9},
    {n, control_static, "small datasets", 65, 149, 75, 9},
    {n, control_static, "from above that", 65, 158, 75, 9},
    {n, control_static, "run in L1 cache", 65, 167, 75, 9},
    {n, control_static, "Size In KBytes", 202, 110, 60, 9},
    {control_ram_box, control_combo, "", 210, 120, 50, 120},
    {n, control_static, "Run", 285, 107, 25, 7},
    {n, control_static, "No SSE", 280, 122, 30, 9},
    {n, control_static, "No SSE2", 280, 142, 30, 9},
    {n, control_static, "Tests all above", 195, 140, 75, 9},
    {n, control_static, "sequentially", 195, 149, 75, 9},
    {n, control_static, "Running Time Minutes Any Test Selection", 8, 184, 168, 9},
    {control_minutes_box, control_combo, "", 180, 182, 40, 100},
    {control_exit, control_button, "Exit", 273, 182, 35, 13},
};

// The help dialogs can use a proportional font because they hold template controls only; no button
// is placed over them in pixels.
const char about_face[] = "MS Sans Serif";
constexpr int about_points = 8;

const ControlRow about_controls[] = {
    {n, control_icon, "", 10, 10, 20, 20},
    {n, control_static_center, "SSE and SSE2 Reliability Tests For 64 Bit OS", 30, 8, 165, 9},
    {n, control_static_center, "Version 1.0", 30, 20, 165, 9},
    {n, control_static_center, "Linux x86-64 build on Qt 6, free to use and to copy", 10, 32,
     185, 9},
    {1, control_default_button, "OK", 80, 48, 40, 14},
};

// A new sentence starts 12 units below the line before it and a continued one 9 units, which keeps
// the two halves of a sentence together: 32 and 41, then 53 and 62, then 74 and 83.
const ControlRow rel_controls[] = {
    {n, control_icon, "", 8, 8, 20, 20},
    {n, control_static, "The SSE and SSE2 run buttons start the CPU, cache and RAM tests.",
     35, 8, 250, 9},
    {n, control_static, "All tests use the same 1024 random numbers.", 35, 20, 250, 9},
    {n, control_static, "The CPU test runs 32 add or multiply instructions on registers,", 35,
     32, 250, 9},
    {n, control_static, "the cache test the same instructions on level one cache data.", 35,
     41, 250, 9},
    {n, control_static, "The RAM test refills memory with the random numbers, then runs", 35,
     53, 250, 9},
    {n, control_static, "8 load/add and 8 load/subtract instructions, giving a zero sumcheck.",
     35, 62, 250, 9},
    {n, control_static, "Every pass is compared with the results of a first pass,", 35, 74,
     250, 9},
    {n, control_static, "which is calibrated to run for 0.5 to 1 second.", 35, 83, 250, 9},
    {1, control_default_button, "OK", 122, 100, 40, 14},
};

// The batch options, one per line; the usage text without a display is made of the same lines.
constexpr const char* batch_lines[] = {
    "SSE or SSE2 - the instructions to test with",
    "CPU, Cache or RAM - the test to run",
    "KB nnnn - the cache or RAM data size in KB",
    "Mins nnnn - the running time in minutes",
    "Auto - run the test at once, log the results and exit",
    "Log anyname.txt - the log file (default SoakLog.txt)",
    "P1, P2, P3 or P4 - the window position, for copies side by side",
    "SaveRand - append the random numbers to numbers.txt",
    "SaveData - append the first pass results to numbers.txt",
    "Example: Flopgrind SSE, Cache, KB 4, Mins 10, Auto",
};
constexpr int batch_line_count = int(sizeof batch_lines / sizeof *batch_lines);

// Builds the batch help rows from batch_lines at compile time: the icon first, one text row per
// option, the OK button last. The two extra rows in the array are the icon and the button.
struct BatchControls {
  ControlRow rows[batch_line_count + 2];
  // rows{} gives every row a value first, which a constexpr constructor needs before C++20; the
  // body then overwrites them all.
  constexpr BatchControls() : rows{} {
    rows[0] = {n, control_icon, "", 8, 8, 20, 20};
    for (int i = 0; i < batch_line_count; ++i)
      rows[1 + i] = {n, control_static, batch_lines[i], 35, 8 + 10 * i, 240, 9};
    // With ten lines the last text starts at 8 + 90 = 98 and ends at 107, so the button at 14 +
    // 100 = 114 stays clear of it however many lines are added.
    rows[batch_line_count + 1] = {1, control_default_button, "OK", 120,
                                  14 + 10 * batch_line_count, 40, 14};
  }
};
// Needs static storage, since batch_help keeps a pointer to its rows.
constexpr BatchControls batch_controls;

// Takes the array by reference so that N is deduced from its type. A plain pointer does not match
// and fails to compile, where a sizeof division would give a wrong count.
template <int N>
constexpr int rows_of(const ControlRow (&)[N]) {
  return N;
}

}  // namespace

// 320 units are 640 pixels in this font, the width flopgrind_main gives the main window.
const DialogTemplate test_panel = {"DIALOG_8",  " Test Panel",  1, 1, 320, 210, panel_face,
                                   panel_points, panel_controls, rows_of(panel_controls)};
const DialogTemplate about_box = {"AboutBox",   " About The Program", 20, 20, 200, 70, about_face,
                                  about_points, about_controls,       rows_of(about_controls)};
const DialogTemplate rel_help = {"RelHelp",    " Reliability Tests", 20, 20, 290, 120, about_face,
                                 about_points, rel_controls,         rows_of(rel_controls)};
// The height follows the line count: ten lines give 134 units, and the OK button ends at 114 + 14
// = 128.
const DialogTemplate batch_help = {"BatchHelp",
                                   " Batch Run Time Parameters",
                                   20,
                                   20,
                                   280,
                                   34 + 10 * batch_line_count,
                                   about_face,
                                   about_points,
                                   batch_controls.rows,
                                   batch_line_count + 2};

// The last number turns KB into area units of 1024 values: a unit is 4 KB of floats or 8 KB of
// doubles, hence 0.25 and 0.125. A 4 KB cache test is 1 unit for SSE and 0.5 for SSE2. The CPU
// rows hold 0 because start_test gives them one unit whatever the KB setting. The has_sse and
// has_sse2 fields are held by address, so the table can be set up before probe_system has run.
const RunButton run_buttons[run_button_count] = {
    {{30, "SSE", 25, 240, 70, 25, &system_info.has_sse}, sse_cpu_test, size_cpu, 0},
    {{31, "SSE", 290, 240, 70, 25, &system_info.has_sse}, sse_cache_test, size_cache, 0.25},
    {{32, "SSE", 550, 240, 70, 25, &system_info.has_sse}, sse_ram_test, size_ram, 0.25},
    {{40, "SSE2", 25, 280, 70, 25, &system_info.has_sse2}, sse2_cpu_test, size_cpu, 0},
    {{41, "SSE2", 290, 280, 70, 25, &system_info.has_sse2}, sse2_cache_test, size_cache, 0.125},
    {{42, "SSE2", 550, 280, 70, 25, &system_info.has_sse2}, sse2_ram_test, size_ram, 0.125},
};

// Joins the text in a static buffer on the first call; later calls see a first character and
// return the same buffer, which the caller must not free.
const char* usage_text() {
  static char text[1024];
  if (text[0]) return text;
  size_t used = 0;
  auto add = [&](const char* part) {
    size_t length = std::strlen(part);
    // Cuts a part that would not fit and keeps the last byte for the terminator. Once 1023
    // characters are used, length becomes 0 and further parts add nothing.
    if (used + length >= sizeof text) length = sizeof text - 1 - used;
    std::memcpy(text + used, part, length);
    used += length;
    text[used] = 0;
  };
  add("Usage: flopgrind options, separated by spaces or commas:\n");
  for (int i = 0; i < batch_line_count; ++i) {
    add("  ");
    add(batch_lines[i]);
    add("\n");
  }
  add(cpus_usage);
  return text;
}
