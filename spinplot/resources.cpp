// Resource tables of the disk graph benchmark. Dialog geometry is in dialog units of the
// 8-point dialog font.
#include "spinplot/resources.h"

// Supplies the fixed data of the user interface and the command line: texts, menu, buttons and
// three dialogs. Each dialog is a table of control rows private to the file plus a public template
// that refers to the table and gives its row count. The help table differs in how it is made: a
// constexpr constructor turns the lines of text into rows, and the dialog's height follows from
// the number of lines. Ids in the rows come from the header's enums, apart from the literals 0, 1
// and -1.
const char version_text[] = "Spinplot 64 Bit  1.3B";
const char main_title[] = " Keldane's Disk Graph Benchmark ";
// Also the caption of the boxes shown when the log cannot be opened. The usage and help texts
// spell the name out themselves, so a new name must be entered there too.
const char log_name[] = "Spinplot.txt";
// The two leading spaces belong to the log's layout: this is a whole line of an error entry, and
// of a result entry when no cache notice matches. The About box has its own copy of the wording
// without them.
const char edition_notice[] = "  Linux edition on Qt 6, free to use, copy and share";

// One string, joined from adjacent literals, so each line needs its own \n. The limits 1 to 16
// files and 1 to 10240 MB appear again as labels in the Variables dialog; keep the two in step.
const char usage_text[] =
    "Usage: spinplot [A] [F files] [M MB]\n"
    "       spinplot --graph=LOG [--entry=N] [--kind=normal|dma|random] --save=FILE\n"
    "  A          after the start-up calibration, run once with the current values, log the\n"
    "             results in Spinplot.txt (in the start folder, or the --log path) and exit\n"
    "  F files    number of test files, 1 to 16; runs as A does\n"
    "  M MB       size of each test file in MB, 1 to 10240; runs as A does\n"
    "             (F and M hold where the calibration would lower them for a slow disk)\n"
    "  --graph=LOG  draw result entry N (default 1) of the log LOG as its View command\n"
    "             shows it (--kind, default normal) and save it: a PNG when FILE ends in\n"
    "             .png, else a 16-colour bitmap;\n"
    "             no calibration, no test file\n"
    "Test files Test000.tst ... are written in the current folder and deleted at the end;\n"
    "Esc, Ctrl-C or SIGTERM stop a run and delete them.\n"
    "Without a display spinplot runs only with A, F, M or --graph.\n";

// Rows with id 0 are the titles of the two menus, and the rows after a title belong to it; moving
// a row past "&Help" moves it to the other menu. The command ids start at 1, so none collides with
// a title.
const MenuRow main_menu[] = {
    {0, "  &Options"},
    {command_variables, "&Parameters and Notes..."},
    {command_run, "&Write and Read..."},
    {command_quick_test, "&Quick Test..."},
    {command_view_normal, "&View Normal Graph..."},
    {command_view_dma, "&View DMA Graph..."},
    {command_view_random, "&View Random Graph..."},
    {command_load_graph, "&Load Graph From .TXT Log..."},
    {command_save_graph, "&Save Graph As .BMP..."},
    {command_exit, "&Exit..."},
    {0, "  &Help"},
    {command_about, "&About Spinplot..."},
    {command_help, "&Help...."},
};
// Counted here because the header declares the array without a bound, which leaves other files
// unable to apply sizeof to it.
const int main_menu_rows = int(sizeof main_menu / sizeof main_menu[0]);

// The last number is the top edge. The steps of 22 equal button_height, so the buttons stack
// without gaps: the first covers 280 to 302, where the second begins. These ids differ from the
// menu's for the same actions, so a handler has to accept both, such as command_run and
// button_run.
const ButtonRow main_buttons[] = {
    {button_variables, "Variables", 280},
    {button_quick_test, "Quick Test", 302},
    {button_run, "Run", 324},
    {button_exit, "Exit", 346},
};
const int main_button_count = int(sizeof main_buttons / sizeof main_buttons[0]);

namespace {

constexpr int n = -1;  // controls nobody addresses
// Shared by all three templates. Dialog units scale with the font, so another face or size here
// changes the size of every control below.
const char dialog_face[] = "MS Sans Serif";
constexpr int dialog_points = 8;

// The four numbers of a row are left, top, width and height. The combos' height of 110 reaches far
// past their own line because, as in Windows dialog templates, it includes the dropped list. OK
// and Cancel have ids of their own here, while the other two dialogs use a plain 1 for OK.
const ControlRow variables_controls[] = {
    {n, control_static, "File Size MBytes", 8, 10, 70, 9},
    {edit_file_mb, control_edit, "", 82, 8, 40, 12},
    {n, control_static, "Minimum 1, Maximum 10240", 128, 10, 120, 9},
    {n, control_static, "Number of Files", 8, 26, 70, 9},
    {edit_files, control_edit, "", 82, 24, 40, 12},
    {n, control_static, "Minimum 1, Maximum 16", 128, 26, 120, 9},
    {n, control_static, "Minimum Block Size KB", 8, 44, 90, 9},
    {combo_min_block, control_combo, "", 100, 42, 44, 110},
    {n, control_static, "Maximum Block Size KB", 8, 60, 90, 9},
    {combo_max_block, control_combo, "", 100, 58, 44, 110},
    {radio_file_cache, control_radio, "Use Windows Memory File Cache", 8, 78, 200, 10},
    {radio_measure_cpu, control_radio, "Measure CPU Utilisation", 8, 90, 200, 10},
    {radio_memory_option, control_radio, "Memory data size as file size", 8, 102, 200, 10},
    {n, control_static, "Graph BMP file", 8, 120, 70, 9},
    {edit_bmp_name, control_edit, "", 82, 118, 170, 12},
    {n, control_static, "Disk type and ", 8, 138, 70, 9},
    {edit_note_1, control_edit, "", 82, 136, 170, 12},
    {n, control_static, "notes to include", 8, 154, 70, 9},
    {edit_note_2, control_edit, "", 82, 152, 170, 12},
    {n, control_static, "on graph", 8, 170, 70, 9},
    {edit_note_3, control_edit, "", 82, 168, 170, 12},
    {button_variables_ok, control_default_button, "OK", 62, 188, 50, 14},
    {button_variables_cancel, control_button, "Cancel", 150, 188, 50, 14},
};

const ControlRow about_controls[] = {
    {n, control_icon, "", 10, 10, 20, 20},
    {n, control_static_center, "Windows Disk Graph Test", 30, 10, 170, 9},
    {n, control_static_center, "64 Bit Version 1.3B", 30, 22, 170, 9},
    {n, control_static_center, "Linux edition on Qt 6, free to use, copy and share", 10, 36,
     210, 9},
    {1, control_default_button, "OK", 90, 52, 50, 14},
};

// What the program does, for this edition on Linux.
constexpr const char* help_lines[] = {
    "The program writes and reads up to 16 files of 1 MB to 10 GB at block sizes from 1 KB",
    "to 1024 KB and measures MB per second and CPU utilisation. The defaults are 5 files of",
    "8 MB at all block sizes. The Variables button takes disk notes for the graph, the CPU",
    "option, the BMP name, the file cache option and the option to use a memory data size",
    "equal to the file size, which can cause paging and cannot be used with files of 4 GB.",
    "At start the program checks the disk speed, may lower the defaults for a slow disk, and",
    "may warn of high CPU utilisation, once the sign of a disk without DMA; Quick Test shows",
    "the CPU utilisation of a short run.",
    "Without the file cache, test files are read and written with O_DIRECT, bypassing the",
    "Linux page cache. Where the file system refuses it, transfers go through the cache and",
    "are synced and dropped again; the log and the graph say so. The file cache option",
    "measures memory to CPU speed: use one file much smaller than the RAM.",
    "16 large files give a near full-surface test. The test files Test000.tst ... are written",
    "in the current folder and deleted at the end: start the program in a folder of the disk",
    "to be measured, a network folder too. Results are appended to Spinplot.txt in the start",
    "folder, from which graphs can be reloaded; a graph can be saved as a 135 KB bitmap.",
    "One block is reread for a second to show the drive's buffered (DMA) speed, and random",
    "1 KB reads are timed within 1 MB, 2 MB, 4 MB ... of the file, up to 1024 MB.",
    "Command line: spinplot A, F files or M MB runs once, logs and exits;",
    "spinplot --graph=LOG --save=FILE.bmp saves a logged graph (spinplot --help).",
};
constexpr int help_line_count = int(sizeof help_lines / sizeof help_lines[0]);
// Distance from one line's top to the next; the rows themselves are 9 high, which leaves one unit
// between them.
constexpr int help_line_height = 10;
constexpr int help_top = 8;

// The help dialog's rows come from the lines above, so the text lives in one place.
struct HelpControls {
  // One row for each help line and a last one for the OK button.
  ControlRow rows[help_line_count + 1];
  // The empty braces give every row a value first, which a constexpr constructor needs before
  // C++20; the body then overwrites them all.
  constexpr HelpControls() : rows{} {
    for (int i = 0; i < help_line_count; ++i)
      rows[i] = {n, control_static, help_lines[i], 8, help_top + help_line_height * i, 330, 9};
    // With the present 20 lines the last text row starts at 8 + 190 = 198 and ends at 207, and the
    // button starts at 8 + 200 + 6 = 214.
    rows[help_line_count] = {1, control_default_button, "OK", 145,
                             help_top + help_line_height * help_line_count + 6, 50, 14};
  }
};
// Being constexpr, the table is complete before any code runs, and its static storage keeps the
// rows valid for as long as the template refers to them.
constexpr HelpControls help_controls;

}  // namespace

// The row count follows the table, but the height of 210 does not: the buttons end at 188 + 14 =
// 202, so a row added below them needs a larger number here.
const DialogTemplate variables_template = {
    "DIALOG_21", " Write/Read With Graph", 20, 20, 262, 210, dialog_face, dialog_points,
    variables_controls, sizeof variables_controls / sizeof variables_controls[0]};

const DialogTemplate about_template = {
    "AboutBox", " About Spinplot", 40, 30, 230, 74, dialog_face, dialog_points, about_controls,
    sizeof about_controls / sizeof about_controls[0]};

// The 26 units below the text hold the gap of 6, the button's 14 and a margin of 6: with 20 lines
// the height is 234 and the button ends at 228. A new help line therefore enlarges the dialog by
// itself.
const DialogTemplate help_template = {
    "DIALOG_44", " Help", 10, 10, 346, help_top + help_line_height * help_line_count + 26,
    dialog_face, dialog_points, help_controls.rows, help_line_count + 1};
