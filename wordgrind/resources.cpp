// Menu, dialog templates and help texts, as tables the layer builds the widgets from.
#include "wordgrind/resources.h"

#include <cstring>

// Holds the program's fixed texts, its menu and its four dialogs as constant tables, with two
// functions that read them. Each dialog is an array of control rows plus a template that points to
// the array and carries its length. The ids in the panel's rows are the ones the panel procedure
// switches on, so both must change together. A help command is mapped to its template by
// help_template_for, while make_usage_text turns the batch help rows into plain text.
const char program_notice[] = "Free to use and copy, provided as is";
// The About box spells its version out in a row of its own, so a new version number has to be
// entered in both places.
const char log_version_text[] = "Version 1.2 for 64 bit OS";
const char main_title[] = " 64 Bit Integer Burn-in Test";
const char panel_title[] = " Bus and Memory 64 Bit Reliability Tests";

// Order matters: a row with command 0 carries a menu title, and the command rows after it, up to
// the next 0, are that menu's entries.
const MenuRow main_menu[] = {
    {0, "  &Options"},
    {command_run, "&Run Reliability Tests..."},
    {command_display_results, "&Display Results..."},
    {command_exit, "&Exit..."},
    {0, "  &Help"},
    {command_about, "&About The Tests..."},
    {command_reliability_help, "&Reliability Tests..."},
    {command_batch_help, "&Batch Parameters..."},
};
// Taken from the array, eight rows at present, so a row can be added without touching a count.
const int main_menu_rows = sizeof main_menu / sizeof main_menu[0];

static const char dialog_font[] = "MS Sans Serif";
constexpr int dialog_points = 8;
// Shared by the closing button of the three help dialogs; the test panel has no such button and
// uses panel_exit_id.
constexpr int ok_id = 1;

// Works only on a true array. Given a pointer it would divide the pointer's size by the row's size
// and yield a wrong count.
#define COUNT(rows) int(sizeof rows / sizeof rows[0])

// Each row gives id, kind, text, x, y, width and height. Labels that no code refers to have id -1.
// The list must stay inside its group: it spans 10 to 310 across and 15 to 130 down, the group 5
// to 315 and 5 to 134.
static const ControlRow panel_rows[] = {
    {results_group, control_group, " Results", 5, 5, 310, 129},
    {panel_list_id, control_list, "", 10, 15, 300, 115},
    {tests_group, control_group, " RELIABILITY Tests", 5, 135, 310, 46},
    {-1, control_static, "At Memory KB", 10, 152, 50, 9},
    {size_combo, control_combo, "", 62, 150, 45, 100},
    {-1, control_static, "Seconds/test", 115, 152, 50, 9},
    {seconds_combo, control_combo, "", 167, 150, 40, 100},
    {run_button, control_button, "Run Tests", 220, 148, 41, 15},
    {panel_exit_id, control_button, "Exit", 266, 148, 41, 15},
};
// The template keeps a pointer to the rows, not a copy, so they need static storage.
const DialogTemplate test_panel_template = {
    "DIALOG_8", " Test Panel", 1, 1, 320, 200, dialog_font, dialog_points,
    panel_rows, COUNT(panel_rows)};

static const ControlRow about_rows[] = {
    {-1, control_icon, "", 10, 10, 20, 20},
    {-1, control_static, "Wordgrind 64 Bit Reliability Test", 40, 10, 150, 9},
    {-1, control_static, "Version 1.2", 40, 22, 150, 9},
    {-1, control_static, program_notice, 40, 34, 150, 9},
    {ok_id, control_default_button, "OK", 80, 50, 40, 14},
};
const DialogTemplate about_template = {
    "AboutBox", " About The Program", 20, 20, 200, 70, dialog_font, dialog_points,
    about_rows, COUNT(about_rows)};

// The text is wrapped by hand, one row per line, 11 units apart. The last line starts at 107 and
// ends at 116, so one more at 118 would still end above the button at 138.
static const ControlRow reliability_rows[] = {
    {-1, control_icon, "", 8, 8, 20, 20},
    {-1, control_static, "Six read tests run over the chosen memory size. A routine keeps", 34, 8,
     245, 9},
    {-1, control_static, "eight 64 bit integer registers; data is alternately added to and", 34,
     19, 245, 9},
    {-1, control_static, "subtracted from them, and over many passes of the whole data they", 34,
     30, 245, 9},
    {-1, control_static, "are combined into one result, which is checked. Errors are shown", 34,
     41, 245, 9},
    {-1, control_static, "and logged. Test 1 uses all zeros, test 2 all ones, the others pairs",
     34, 52, 245, 9},
    {-1, control_static, "of patterns reversed every 32 bytes: A5A5 then 5A5A, 5555 then", 34,
     63, 245, 9},
    {-1, control_static, "AAAA, 3333 then CCCC, F0F0 then 0F0F. Each test runs 5 seconds by", 34,
     74, 245, 9},
    {-1, control_static, "default; the transfer speed is shown every second. On large memories",
     34, 85, 245, 9},
    {-1, control_static, "the sizes offered include the memory size less 64 MB. Six further",
     34, 96, 245, 9},
    {-1, control_static, "write-then-read tests come first, with alternating bit patterns.", 34,
     107, 245, 9},
    {ok_id, control_default_button, "OK", 122, 138, 40, 14},
};
const DialogTemplate reliability_template = {
    "RelHelp", " Reliability Tests", 20, 20, 285, 160, dialog_font, dialog_points,
    reliability_rows, COUNT(reliability_rows)};

// These lines are also the terminal usage text, so the options are described once.
static const ControlRow batch_help_rows[] = {
    {-1, control_icon, "", 8, 8, 20, 20},
    {-1, control_static, "The options may be given on a command line or in a batch file:", 34,
     8, 240, 9},
    {-1, control_static, "  Wordgrind Auto, Paging, Kbytes nnnn, Seconds ssss,", 34, 20, 240, 9},
    {-1, control_static, "  Px, Log anyname.txt", 34, 30, 240, 9},
    {-1, control_static, "Auto runs the tests, logs the results and ends the program.", 34, 44,
     240, 9},
    {-1, control_static, "Paging runs only one write/read test, to measure paging speed.", 34,
     56, 240, 9},
    {-1, control_static, "nnnn is the memory size in KB.", 34, 68, 240, 9},
    {-1, control_static, "ssss is the minimum running time of each test in seconds.", 34, 80,
     240, 9},
    {-1, control_static, "P1 to P4 choose the window position (top left, bottom left,", 34, 92,
     240, 9},
    {-1, control_static, "top right, bottom right).", 34, 102, 240, 9},
    {-1, control_static, "Several copies may run at the same time to test several", 34, 116,
     240, 9},
    {-1, control_static, "processors, each with its own log file.", 34, 126, 240, 9},
    {ok_id, control_default_button, "OK", 120, 148, 40, 14},
};
const DialogTemplate batch_help_template = {
    "BatchHelp", " Batch Run Time Parameters", 20, 20, 280, 170, dialog_font, dialog_points,
    batch_help_rows, COUNT(batch_help_rows)};

// Gives null for a command that has no help dialog, such as command_run, so the caller must test
// the result. The templates are static and are not to be freed.
const DialogTemplate* help_template_for(int command) {
  switch (command) {
    case command_about: return &about_template;
    case command_reliability_help: return &reliability_template;
    case command_batch_help: return &batch_help_template;
  }
  return nullptr;
}

// Copies whole lines until the next one does not fit. A size of 0 or less leaves the buffer
// untouched; with any other size the text ends in a null.
void make_usage_text(char* buffer, int size) {
  if (size <= 0) return;
  buffer[0] = 0;
  int used = 0;
  for (const ControlRow& row : batch_help_rows) {
    // Leaves out the icon and the OK button, which are not part of the help text.
    if (row.kind != control_static) continue;
    int length = int(strlen(row.text));
    // The 2 covers the newline and the closing null. The first line has 62 characters, so a size
    // of 64 stops here (62 + 2 >= 64) and 65 is the smallest that takes it. Stopping, rather than
    // trying later and shorter lines, keeps the text free of gaps.
    if (used + length + 2 >= size) break;
    memcpy(buffer + used, row.text, length);
    used += length;
    buffer[used++] = '\n';
    // memcpy brings no null along, so the text is closed after every line and is complete whenever
    // the loop breaks off.
    buffer[used] = 0;
  }
}
