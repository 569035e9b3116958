// The main program of the three FFT builds. Menu items and buttons only start a run or run a
// command between passes; the idle step runs one pass at a time.
#include "spectra/shell.h"

#include <cstdio>
#include <cstring>

#include "common/headline.h"
#include "common/log.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/compare.h"
#include "spectra/driver.h"
#include "spectra/graph.h"
#include "spectra/log_entry.h"
#include "spectra/memory.h"
#include "spectra/options.h"
#include "spectra/parameters.h"
#include "spectra/reload.h"
#include "spectra/resources.h"
#include "spectra/state.h"
#include "spectra/summary.h"

// Takes a program from its options to its exit status. spectra_main sets this_build first, because
// the usage text, the dialogs and the version come from it, then reads the options and makes the
// window. A graph or comparison batch is done at once and returns; otherwise the FFT memory is
// reserved and the message loop calls idle_step, which advances a run. Window events arrive in
// window_proc, which draws or passes the id to run_command and its table.
char bmp_file_name[folder_size] = "Spectra.bmp";

namespace {

constexpr int window_width = 640, window_height = 480;

void show_about() { ui_dialog_modal(main_window, about_template(), about_proc); }
void show_help() { ui_dialog_modal(main_window, help_template(), about_proc); }
void quit() { quit_flag = 1; }

void load_graph() {
  compare_mode = 0;
  char name[folder_size] = "";
  if (ui_open_file_dialog(main_window, "File (*.txt)", "*.txt", program_directory, name,
                          sizeof name))
    reload_graph(name);
  // Put back whether a file was chosen or not, since the dialog may have moved the current folder.
  // It comes after the reading, because reload_graph takes names relative to the current folder.
  set_current_folder(program_directory);
}

// The dialog offers bmp_file_name; whatever is chosen, "Spectra.bmp" is offered next time.
void save_bitmap() {
  char name[folder_size];
  // A copy, because the dialog writes the chosen name into the buffer it is given.
  snprintf(name, sizeof name, "%s", bmp_file_name);
  if (ui_save_file_dialog(main_window, "File (*.bmp)", "*.bmp", program_directory, name,
                          sizeof name))
    save_graph_bitmap(name);
  set_current_folder(program_directory);
}

void save_comparison_command() {
  // Outside compare mode the results tables hold measured times, not ratios, so there is no
  // comparison to write.
  if (compare_mode) save_comparison();
  else ui_message_box(nullptr, "Select results to compare via menu", "Not in compare mode",
                      icon_warning, buttons_ok);
}

struct CommandRow {
  int id;
  void (*action)();
};

// Several ids may share an action, as the scale command and the Variables button do, but each id
// must stay unique: run_command does not stop at the first match, so a doubled id would run both
// actions.
const CommandRow commands[] = {
    {command_parameters, show_parameters},
    {command_change_scale, show_parameters},
    {button_variables, show_parameters},
    {command_run, start_run},
    {button_run, start_run},
    {command_view_graph, view_graph},
    {command_load_graph, load_graph},
    {command_load_comparison, load_comparison},
    {command_save_bitmap, save_bitmap},
    {command_save_comparison, save_comparison_command},
    {command_exit, quit},
    {button_exit, quit},
    {command_about, show_about},
    {command_help, show_help},
};

// --graph: entry N of the log drawn as on a desktop and saved.
bool graph_batch() {
  // reload_graph also returns 1 when the file was read but the entry is not in it, so shown_entry
  // decides: asking for entry 3 of a log with one entry saves nothing.
  return reload_graph(batch.graph, batch.entry_a) && shown_entry == batch.entry_a &&
         save_graph_bitmap(batch.save);
}

// --compare: the comparison appended to Compare2.txt and, with --save, its graph saved.
bool compare_batch() {
  // The text is appended before the bitmap is tried, so a failed save still leaves the comparison
  // in the file.
  return compare_logs(batch.compare_a, batch.entry_a, batch.compare_b, batch.entry_b) &&
         save_comparison() && (!batch.save[0] || save_graph_bitmap(batch.save));
}

}  // namespace

void window_proc(Window* window, const WindowEvent& event) {
  switch (event.kind) {
    case window_create:
      for (const ButtonRow& b : main_buttons)
        ui_add_button(window, b.id, b.text, b.left, button_top, button_width, button_height);
      return;
    case window_paint:
      draw_graph(ui_client_canvas(window));
      return;
    case window_destroy:
      quit_flag = 1;
      return;
    case window_command:
      run_command(event.id);
      return;
  }
}

void run_command(int id) {
  for (const CommandRow& row : commands)
    if (row.id == id) row.action();
}

void idle_step() {
  // Waiting here keeps the loop from spinning while nothing runs. During a run there is no wait,
  // so the next pass follows at once.
  if (run_state == run_idle) {
    ui_wait_event();
    return;
  }
  run_step();
}

bool start_up() {
  const WindowSpec spec = {main_title, 0, 0, window_width, window_height, main_menu,
                           main_menu_rows, false, window_proc};
  main_window = ui_create_window(spec);
  if (!main_window) return false;
  size_fft_memory();
  // A result of 0 means the folder could not be had; "." still lets relative names work.
  if (current_folder(program_directory, sizeof program_directory) == 0)
    snprintf(program_directory, sizeof program_directory, ".");
  snprintf(graph_version, sizeof graph_version, "%s", this_build->program_version);
  apply_run_options();
  take_escape_baseline();
  // Shown only now, so that the first paint finds the version and the parameters already set.
  ui_show_window(main_window);
  ui_update(main_window);
  return true;
}

int spectra_main(int argc, char** argv, const BuildDescription& build) {
  this_build = &build;
  static char command_words[1024];
  // Skips padding: "  3.00" is passed on as "3.00", while graph_version keeps the blanks.
  const char* version = build.program_version;
  while (*version == ' ') ++version;
  shell_set_identity(build.program_name, version);
  headline_set_source({spectra_summary, false, 1000000});
  shell_offer_repeat();
  if (!shell_start(argc, argv, command_words, sizeof command_words, usage_text(),
                   spectra_options, spectra_option_count))
    return exit_status;
  if (!read_options(command_words) || !shell_check_unattended() ||
      !shell_repeat_allowed(batch.kind == batch_run))
    return exit_status;
  if (!start_up()) return 0;
  ui_set_batch_mode(auto_mode != 0);
  if (batch.kind == batch_graph || batch.kind == batch_compare) {
    const bool done = batch.kind == batch_graph ? graph_batch() : compare_batch();
    // A status already set by the failing step is kept; only a failure without one gets the
    // general code.
    if (!done && exit_status == 0) exit_status = exit_program_error;
    return exit_status;
  }
  show_ram_message();
  // start_run only begins the run; its passes are made by idle_step, so a batch needs the message
  // loop too.
  if (reserve_fft_memory()) {
    if (batch.kind == batch_run) start_run();
    shell_message_loop(idle_step);
  }
  // Reached after a failed reservation as well, so it must cope with memory that was not obtained.
  release_fft_memory();
  if (batch.kind == batch_run) {
    if (entry_appended) shell_report_log(log_file_name, spectra_summary);
    else shell_report_nothing_logged();
  }
  return exit_status;
}
