// Resource tables of the FFT programs. Dialog geometry is in dialog units of each dialog's
// font; the texts that differ between the builds come from this_build.
#include "spectra/resources.h"

#include <cstdio>

#include "spectra/build.h"

namespace {

// Holds the tables the window and dialogs are made from: scale values, menu, buttons and the
// Parameters layout are fixed at compile time, while the About box, the Help page and the usage
// text are put together when asked for. Those three take their wording from this_build, so it must
// be set before about_template, help_template or usage_text is called. Each of them builds into
// static storage and hands that out: the result stays valid after the call, but the next call
// writes the same storage again.
struct ScaleList {
  double values[scale_count];
};

// i × f, as the graph's scale rule forms its steps, so that a chosen top is one of them exactly.
constexpr ScaleList make_scale_list() {
  // The array travels inside a struct because a function cannot return an array. The empty braces
  // are needed as well: before C++20 a constexpr function may not leave a variable uninitialised.
  ScaleList list = {};
  int n = 0;
  // 10 is set apart because each decade below runs only from 9 to 1: 1 + 4 × 9 = 37 values, which
  // is scale_count. One more step without a larger scale_count would write past the array, and the
  // compiler would reject scale_list.
  list.values[n++] = 10;
  const double steps[] = {1.0, 0.1, 0.01, 0.001};
  // The values fall all the way: 9 to 1, 0.9 to 0.1, 0.09 to 0.01, 0.009 to 0.001. The product
  // must stay a product: 3 × 0.1 gives 0.30000000000000004, which is not equal to a literal 0.3.
  for (double f : steps)
    for (int i = 9; i >= 1; --i) list.values[n++] = i * f;
  return list;
}

constexpr ScaleList scale_list = make_scale_list();

}  // namespace

// A reference to the whole array, not a pointer, so that users still see its 37 elements in sizeof
// and range loops.
const double (&scale_table)[scale_count] = scale_list.values;

const char main_title[] = " FFT Graph Benchmark ";
const char default_bmp_name[] = "Spectra.bmp";

// Rows with id 0 are headings and run nothing. Every other id here needs a row in the commands
// table of shell.cpp as well, because run_command passes over an id it does not find without a
// message.
const MenuRow main_menu[] = {
    {0, "  &Options"},
    {command_parameters, "&Parameters..."},
    {command_run, "&Run FFT Tests..."},
    {command_change_scale, "&Change Maximum ms/K Scale..."},
    {command_view_graph, "&View Graph..."},
    {command_load_graph, "&Load Graph From .TXT Log..."},
    {command_load_comparison, "&Load Two Logs and Compare..."},
    {command_save_bitmap, "&Save Graph As .BMP..."},
    {command_save_comparison, "&Save Comparison As .TXT..."},
    {command_exit, "&Exit..."},
    {0, "  &Help"},
    {command_about, "&About Spectra..."},
    {command_help, "&Help...."},
};
// Exported because the header declares main_menu without a size, so other files cannot work out
// the count.
const int main_menu_rows = sizeof main_menu / sizeof main_menu[0];

// The left edges are button_width (80) apart, so the buttons touch each other; the last one ends
// at 540 + 80 = 620, inside the 640 wide window.
const ButtonRow main_buttons[button_count] = {
    {button_variables, "Variables", 380},
    {button_exit, "Exit", 460},
    {button_run, "Run", 540},
};

namespace {

// Id -1 marks texts that no code addresses. The lines are 18 units apart, and each label starts 2
// units below the top of its field (12 against 10) to bring the two texts level.
const ControlRow parameter_controls[] = {
    {-1, control_static, "Passes each FFT", 10, 12, 100, 9},
    {control_passes, control_edit, "", 115, 10, 30, 12},
    {-1, control_static, "Minimum 1, Maximum 12", 152, 12, 100, 9},
    {-1, control_static, "Maximum seconds per pass", 10, 30, 100, 9},
    {control_seconds, control_edit, "", 115, 28, 30, 12},
    {-1, control_static, "Minimum FFT Size K", 10, 48, 100, 9},
    {control_min_size, control_combo, "", 115, 46, 50, 120},
    {-1, control_static, "Maximum FFT Size K", 10, 66, 100, 9},
    {control_max_size, control_combo, "", 115, 64, 50, 120},
    {-1, control_static, "Maximum msecs/K Scale ", 10, 84, 100, 9},
    {control_scale, control_combo, "", 115, 82, 50, 160},
    {-1, control_static, "Text Log File Name", 10, 102, 100, 9},
    {control_log_name, control_edit, "", 115, 100, 135, 12},
    {control_ok, control_default_button, "OK", 65, 124, 50, 14},
    {control_cancel, control_button, "Cancel", 145, 124, 50, 14},
};

}  // namespace

// The row count follows the array, but the size does not: the lowest controls end at 124 + 14 =
// 138 of 148, so a further line needs a taller dialog.
const DialogTemplate parameters_template = {
    "DIALOG_21", " Spectra Parameters", 20, 20, 262, 148, "MS Sans Serif", 8,
    parameter_controls, sizeof parameter_controls / sizeof parameter_controls[0]};

const DialogTemplate& about_template() {
  // Static because the returned template refers to these rows after the call. Six is the most that
  // can be filled: the icon, four centred texts and OK.
  static ControlRow rows[6];
  static DialogTemplate about;
  int n = 0;
  rows[n++] = {-1, control_icon, "", 10, 10, 20, 20};
  rows[n++] = {-1, control_static_center, "Windows FFT Graph Test", 40, 10, 200, 10};
  rows[n++] = {-1, control_static_center, this_build->about_version_line, 40, 22, 200, 10};
  rows[n++] = {-1, control_static_center, this_build->notice_line, 10, 36, 260, 20};
  // Without a last line its place stays blank and n ends at 5; OK keeps its position either way.
  if (this_build->about_last_line)
    rows[n++] = {-1, control_static_center, this_build->about_last_line, 40, 58, 200, 10};
  rows[n++] = {1, control_default_button, "OK", 115, 74, 50, 14};
  // Assigned on each call, not initialised once, so the texts and n follow the build that
  // this_build names at that moment.
  about = {"AboutBox", " About Spectra", 40, 30, 280, 96, "MS Sans Serif", 8, rows, n};
  return about;
}

namespace {

// The Help page around the build's own lines: before them what this build is, after them how
// much memory it uses, then what every build shares.
const char* const help_shared_before[] = {
    "Results are appended to Spectra.txt in the folder the program was started from. The program",
    "can read the log back to show its graphs again, or to compare two of its entries, and the",
    "graph on screen can be saved as a BMP file.",
    "FFTs of 1 K to 1024 K points are run in single and double precision, up to 12 times each",
    "(default 5). The minimum time of each size is shown in the table while milliseconds per K",
    "are plotted: they rise with the size and show a step where the data outgrows a cache.",
};
const char* const help_shared_after[] = {
    "The Variables button (Options, Parameters) sets the smallest and largest sizes, the passes,",
    "the top of the ms/K scale and the time limit per pass. When the next size is likely to take",
    "longer than the limit, a warning lets you cancel the remaining sizes.",
    "Options: Parameters, Run FFT Tests, Change Maximum ms/K Scale, View Graph, Load Graph From",
    ".TXT Log, Load Two Logs and Compare, Save Graph As .BMP, Save Comparison As .TXT (appended to",
    "Compare2.txt, ratios above 1 mean A is faster) and Exit. Esc stops a run after its pass.",
    "The date, processor, RAM and Linux version appear on the graph and in the log. Several",
    "copies of the program can run at once to show different graphs.",
    "Without a window: --run [--passes=N --from=K --to=K --seconds=N --log=PATH], --graph=LOG",
    "[--entry=N] --save=FILE.bmp, and --compare=A,B [--entry=N,M] [--save=FILE.bmp]; --help.",
};
constexpr int help_shared_before_count = sizeof help_shared_before / sizeof help_shared_before[0];
constexpr int help_shared_after_count = sizeof help_shared_after / sizeof help_shared_after[0];
// The sum of the same four groups that help_template copies. A group added to one and not to the
// other would overrun the arrays or leave rows without text.
constexpr int help_line_count = help_build_line_count + help_shared_before_count +
                                help_memory_line_count + help_shared_after_count;
constexpr int help_line_height = 9;
constexpr int help_top = 8;

}  // namespace

const DialogTemplate& help_template() {
  static ControlRow rows[help_line_count + 1];
  static DialogTemplate help;
  // Only needed until the rows are made, so unlike rows it need not be static.
  const char* lines[help_line_count];
  int n = 0;
  for (const char* line : this_build->help_build_lines) lines[n++] = line;
  for (const char* line : help_shared_before) lines[n++] = line;
  for (const char* line : this_build->help_memory_lines) lines[n++] = line;
  for (const char* line : help_shared_after) lines[n++] = line;
  for (int i = 0; i < n; ++i)
    rows[i] = {-1, control_static, lines[i], 8, help_top + help_line_height * i, 384, 9};
  // Line i starts at 8 + 9 × i, so n lines end at 8 + 9 × n, and 6 units of space follow. With 30
  // lines the button would start at 284 and the dialog be 306 high, 8 units below the 14 high
  // button.
  const int bottom = help_top + help_line_height * n + 6;
  rows[n] = {1, control_default_button, "OK", 175, bottom, 50, 14};
  help = {"DIALOG_44", " Help", 10, 10, 400, bottom + 22, "Helv", 8, rows, n + 1};
  return help;
}

const char* usage_text() {
  // snprintf cuts the text at 2047 characters, so a longer usage text would lose its end without
  // notice. The name is passed twice because the first and last lines both show it.
  static char text[2048];
  const char* name = this_build->program_name;
  snprintf(text, sizeof text,
           "Usage: %s [options]\n"
           "On a desktop without options: the FFT graph benchmark's window.\n"
           "  --run            run the FFT tests once, append the entry to the log and exit\n"
           "    --passes=N     passes of each size, 1 to 12 (default 5)\n"
           "    --from=K       smallest size in K points: 1, 2, 4 ... 1024 (default 1)\n"
           "    --to=K         largest size in K points (default the largest this machine holds)\n"
           "    --seconds=N    time limit per pass of the time warning (default 15)\n"
           "    --log=PATH     the log (default Spectra.txt in the current folder)\n"
           "  --graph=LOG --save=FILE [--entry=N]\n"
           "                   draw entry N (default 1) of a log and save it: a PNG when FILE\n"
           "                   ends in .png, else a 16-colour bitmap\n"
           "  --compare=A,B [--entry=N,M] [--save=FILE]\n"
           "                   compare entry N of log A with entry M of log B (default 1 and 1),\n"
           "                   append the comparison to Compare2.txt, and save its graph\n"
           "Without a display, %s runs only with --run, --graph or --compare.\n",
           name, name);
  return text;
}
