// Resource tables of the memory reading test. Dialog geometry is in dialog units of the
// 8-point dialog font; the results lists are wide enough for the ten tab stops at 30 units.
#include "lanex/resources.h"

// Goes into the log header and the heading of both results lists; the About box spells out its own
// "Version 1.1", so a version change has to be made in both places.
const char version_text[] = "Version 1.1 for 64 bit OS";
const char notice_text[] = "Linux edition on Qt 6, free to use, copy and share";
// The name is also written out in usage_text, the About box and the panel's notes, which do not
// follow a change here.
const char log_name[] = "Lanex.txt";
const char main_title[] = " Test Memory";
const char panel_title[] = " SSE, SSE2 Memory Test";
// Trailing spaces let a shorter text overwrite a longer one at the same place.
const char allocating_text[] = "                          Allocating Memory  ";
// Drawn at the same position as allocating_text once the arrays are held, and left there until
// end_run wipes the client area.
const char running_text[] = "                           Running Tests                    ";

// The KB limits are the ends of the size ladder: (16 × 240 + 200) / 1000 gives 4, and 16 ×
// 262144000 / 1000 gives 4194304. The 100 ms default is the initial min_test_seconds of 0.1.
const char usage_text[] =
    "Usage: lanex Auto [, KB nn] [, msecs mm]\n"
    "  Auto      run the tests at once, save the results and exit\n"
    "  KB nn     largest memory size to test, in KB (4 to 4194304)\n"
    "  msecs mm  minimum time of each test in milliseconds (default 100)\n"
    "Results are appended to Lanex.txt in the current folder, or to the --log path.\n"
    "Without a display, lanex runs only with a command that includes Auto.\n";

// Rows with id 0 are the menu titles, and the commands below each belong to it, so row order
// matters.
const MenuRow main_menu[] = {
    {0, "  &Options"},
    {command_run, "&Run Tests..."},
    {command_display, "&Display ..."},
    {command_exit, "&Exit..."},
    {0, "  &Help"},
    {command_about, "&About The Test..."},
};
// Counted here because the header declares main_menu without a size, so sizeof cannot work in
// other sources.
const int main_menu_rows = sizeof main_menu / sizeof main_menu[0];

namespace {

// progress_proc fills the two lists by id when the dialog opens.
const ControlRow progress_controls[] = {
    {101, control_group, " Results", 5, 4, 310, 166},
    {progress_results_list, control_list, "", 11, 15, 298, 150},
    {102, control_group, " Notes", 5, 174, 310, 62},
    {progress_notes_list, control_list, "", 11, 185, 298, 45},
};

// The notes box is 10 units shorter than the progress dialog's, ending at 226 to leave room for
// the buttons at 232. panel_proc turns their clicks into command_run and command_exit, posted to
// the owner window.
const ControlRow panel_controls[] = {
    {100, control_group, " Results", 5, 4, 310, 166},
    {panel_results_list, control_list, "", 11, 15, 298, 150},
    {101, control_group, " Notes", 5, 174, 310, 52},
    {panel_notes_list, control_list, "", 11, 185, 298, 35},
    {panel_run_button, control_button, "Run Tests", 70, 232, 60, 16},
    {panel_exit_button, control_button, "Exit", 190, 232, 60, 16},
};

// The sentences run on across rows 9 units apart, so rewording one row may mean rebreaking its
// neighbours.
const ControlRow about_controls[] = {
    {-1, control_icon, "", 10, 10, 20, 20},
    {-1, control_static_center, "64 Bit Windows SSE and SSE2 Memory Test", 20, 10, 240, 10},
    {-1, control_static_center, "Version 1.1", 20, 22, 240, 10},
    {-1, control_static_center, notice_text, 20, 34, 240, 10},
    {-1, control_static, "The program tests memory at 4 KB, 8 KB, 16 KB and so on, up to a",
     14, 54, 252, 9},
    {-1, control_static, "quarter of the RAM, and measures MBytes per second read with SSE2",
     14, 63, 252, 9},
    {-1, control_static, "and SSE instructions. Batch parameters select the largest size and",
     14, 72, 252, 9},
    {-1, control_static, "the test time: 0.1 seconds per test by default, nearly 0.4 seconds",
     14, 81, 252, 9},
    {-1, control_static, "for the four tests of a size plus overheads.", 14, 90, 252, 9},
    {-1, control_static, "Command:  Lanex Auto, KB nn, msecs mm", 14, 104, 252, 9},
    {-1, control_static, "Auto runs the tests and exits. Results are saved in Lanex.txt.", 14,
     113, 252, 9},
    {1, control_default_button, "OK", 115, 130, 50, 14},
};

}  // namespace

// Created anew for each run step, so its lists start empty and progress_proc refills them from the
// stored results.
const DialogTemplate progress_template = {
    "DIALOG_9", " Tests Running Log", 10, 10, 320, 242, "MS Sans Serif", 8,
    progress_controls, sizeof progress_controls / sizeof progress_controls[0]};

// The height of 254 leaves 6 units below the buttons, which end at 248.
const DialogTemplate panel_template = {
    "DIALOG_8", " Test Panel", 10, 10, 320, 254, "MS Sans Serif", 8,
    panel_controls, sizeof panel_controls / sizeof panel_controls[0]};

const DialogTemplate about_template = {
    "AboutBox", " About The Program", 40, 30, 280, 150, "MS Sans Serif", 8,
    about_controls, sizeof about_controls / sizeof about_controls[0]};
