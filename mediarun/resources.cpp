// Texts, the size list, the menu and the dialog templates. Dialog geometry is in dialog units
// of the 8-point dialog font.
#include "mediarun/resources.h"

// Constant data read by the rest of the program; nothing here runs or changes. Each message has
// one definition, so every place that shows it uses the same wording. The control rows are private
// to this file and reached through the two templates, which pair them with a frame and a row
// count. That count is worked out here, where the array lengths are known.
const char main_title[] = " Keldane's Disk, CD and DVD File Reading and Writing  Benchmark ";
const char version_text[] = "64 Bit Version 1.0";
const char about_notice[] = "Linux edition on Qt 6, free to use, copy and share";
const char log_name[] = "SpeedLog.txt";
const char large_file_name[] = "ZTestRW.zzz";
// small_file_name uses this as its format string with one int, so it must keep exactly one %d.
// Index 12 gives "ZTest12.zzz".
const char small_file_pattern[] = "ZTest%d.zzz";

// The figures are plain text: 520, the size range and the default of 8 have to be changed by hand
// along with small_files_configured, size_choices and default_size_index.
const char usage_text[] =
    "Usage: mediarun --path=DIR [--mb=N] | --file=PATH\n"
    "  --path=DIR   write and read a large file of N MB in DIR, then write, read and delete\n"
    "               520 small files of 2 x N KB there; every test file is deleted\n"
    "  --mb=N       large file size in MB: 1, 2, 4, 8 ... 1024 (default 8)\n"
    "  --file=PATH  read an existing file of at least 1 MB\n"
    "Results are appended to SpeedLog.txt in the current folder, or to the --log path. Esc,\n"
    "Ctrl-C or SIGTERM stop a run: its test files are deleted and nothing is logged.\n"
    "Without a display, mediarun runs only with --path or --file.\n";

const char buffering_note[] =
    "In some cases, due to buffering, the progress display may not be updated.";
const char drive_light_note[] = "The light for the drive should indicate that it is being used.";

const char failed_open_text[] = "Failed to open file";
const char write_error_text[] = "Error writing file";
const char read_error_text[] = "Error reading file";
const char escape_text[] = "Escape Pressed";
const char no_space_text[] = "Insufficient free space";
const char free_space_failed_text[] = "Cannot read free space";
const char log_open_failed_text[] = "Cannot Open Log File";
const char log_write_failed_text[] = "Cannot Write Log File";
const char error_caption[] = "ERROR";

// choose_size counts positions from 1, so position 4 is 8 MB, with small files of 16 KB. The bound
// is fixed by size_choice_count: a list with fewer values would still compile and end in sizes of
// 0.
const int size_choices[size_choice_count] = {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024};

const MenuRow main_menu[] = {
    {0, "  &Options"},
    {command_exit, "&Exit..."},
    {0, "  &Help"},
    {command_about, "&About Mediarun..."},
};
// The header declares the menu without a bound, so other files cannot take its size and need this
// count. It follows the table when a row is added.
const int main_menu_rows = sizeof main_menu / sizeof main_menu[0];

namespace {

const char dialog_font[] = "MS Sans Serif";
constexpr int dialog_points = 8;

// The ids tie each control to the panel's code, and those of Write/Read and Read also tell
// start_batch_run which run the options ask for. The label with id -1 is fixed text.
const ControlRow panel_controls[] = {
    {path_group, control_group, "Selected Path\\File", 5, 4, 330, 118},
    {selection_list, control_list, "", 11, 15, 318, 102},
    {write_read_group, control_group, "Write and Read", 5, 126, 200, 36},
    {select_path_button, control_button, "Select Path", 11, 141, 50, 14},
    {write_read_button, control_button, "Write/Read", 66, 141, 50, 14},
    {-1, control_static, "MBytes", 124, 144, 28, 9},
    {size_list, control_combo, "", 154, 141, 44, 120},
    {read_only_group, control_group, "Read Only", 211, 126, 124, 36},
    {select_file_button, control_button, "Select File", 218, 141, 50, 14},
    {read_button, control_button, "Read", 274, 141, 54, 14},
    {exit_button, control_button, "Exit", 145, 168, 50, 14},
};

// The description is one sentence broken by hand over rows 9 units apart (54, 63, 72), so
// rewording it means breaking the lines again.
const ControlRow about_controls[] = {
    {-1, control_icon, "", 10, 10, 20, 20},
    {-1, control_static_center, "Disk, CD and DVD File Writing/Reading Speed Test", 20, 10, 240,
     10},
    {-1, control_static_center, version_text, 20, 22, 240, 10},
    {-1, control_static_center, about_notice, 20, 34, 240, 10},
    {-1, control_static, "The benchmark reads a selected file, or writes and reads files via",
     14, 54, 252, 9},
    {-1, control_static, "a selected path, on disks, CD and DVD devices and network drives,",
     14, 63, 252, 9},
    {-1, control_static, "and measures MBytes per second. Results are saved in SpeedLog.txt.",
     14, 72, 252, 9},
    {1, control_default_button, "OK", 115, 90, 50, 14},
};

}  // namespace

// The caption states the 1 MB minimum that select_read_file enforces, so the two must change
// together.
const DialogTemplate panel_template = {
    "DIALOG_8", " Select Path\\File - File for Read Only must be at least 1 MBytes", 10, 10,
    340, 188, dialog_font, dialog_points, panel_controls,
    sizeof panel_controls / sizeof panel_controls[0]};

const DialogTemplate about_template = {
    "AboutBox", " About Mediarun", 40, 30, 280, 112, dialog_font, dialog_points,
    about_controls, sizeof about_controls / sizeof about_controls[0]};
