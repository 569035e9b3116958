// The panel's list lines, commands and refreshes.
#include "mediarun/panel.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "mediarun/resources.h"
#include "mediarun/selection.h"
#include "mediarun/sequence.h"

// Shows the current selection with its plan or results in a modeless panel, and turns clicks into
// selections or runs. The list is filled only while a panel initialises, so a change appears by
// replacing the panel. A command sets run_state to state_refresh and marks an entry in
// refresh_reasons; refresh_step clears one entry and opens a new panel. The commands that start a
// run close the panel first. panel_window is null while no panel is open.
Dialog* panel_window = nullptr;

namespace {

constexpr int list_tabs[] = {40, 65, 90, 100, 150, 180, 210, 240, 270, 300, 330};
constexpr int list_extent = 1000;

void add_line(Dialog* dialog, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add_line(Dialog* dialog, const char* format, ...) {
  // Leaves 64 bytes for the words around a full shown path; longer text is cut by vsnprintf, not
  // overrun.
  char line[shown_path_size + 64];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  ui_list_add(dialog, selection_list, line);
}

void list_selection(Dialog* dialog) {
  // With neither flag set, test_file_name can hold a message such as "Failed to select file", so
  // it is listed without folder or size.
  if (!file_selected && !path_selected) {
    char name[name_size];
    printable_copy(name, sizeof name, test_file_name);
    add_line(dialog, " %s", name);
    return;
  }
  char file[shown_path_size];
  shown_file(file, sizeof file, test_path, test_file_name);
  int64_t mb = select_file_mode ? selected_file_mb : chosen_mb;
  add_line(dialog, "%s  %" PRId64 " MB", file, mb);
}

void list_results(Dialog* dialog) {
  if (!run.read_only)
    add_line(dialog, "Writing %c%8.2f seconds,%c Speed %8.2f MB/sec.", '\t', run.large_write_secs,
             '\t', run.large_write_mbps);
  add_line(dialog, "Reading %c%8.2f seconds,%c Speed %8.2f MB/sec.", '\t', run.large_read_secs,
           '\t', run.large_read_mbps);
  if (!run.read_only) {
    add_line(dialog, "Writing and Reading %d %d KB files", run.files_written, run.small_kb);
    add_line(dialog, "Writing %c%8.2f seconds,%c Speed %8.3f MB/sec.", '\t', run.small_write_secs,
             '\t', run.small_write_mbps);
    add_line(dialog, "Reading %c%8.2f seconds,%c Speed %8.3f MB/sec.", '\t', run.small_read_secs,
             '\t', run.small_read_mbps);
    add_line(dialog, "Delete %c%8.2f seconds,%c for %d files + 1", '\t', run.delete_secs, '\t',
             run.files_written);
  }
  add_line(dialog, "   ");
  add_line(dialog, "Saved in log file %s", shell_log_name(log_name));
}

void list_plan(Dialog* dialog) {
  if (select_file_mode) {
    add_line(dialog, "Read Only           ");
    return;
  }
  add_line(dialog, "Write and Read");
  add_line(dialog, "Then Write and Read %d x %d KB files", run.small_files_target,
           chosen_small_kb());
  add_line(dialog, "Note: the run time is as seen by the program and such as CDRW");
  add_line(dialog, "might not finish I/O activity until later - watch the lights");
}

void init_panel(Dialog* dialog) {
  ui_list_set_tabs(dialog, selection_list, list_tabs, int(sizeof list_tabs / sizeof *list_tabs));
  ui_list_set_extent(dialog, selection_list, list_extent);
  list_selection(dialog);
  // Failure is tested first, so a run that failed lists its status text even if results_ready is
  // set.
  if (run_failed) {
    add_line(dialog, "%s", status_text);
    add_line(dialog, "Test terminated and results not saved ");
  } else if (results_ready) {
    list_results(dialog);
  } else if (file_selected || path_selected) {
    list_plan(dialog);
  }
  ui_combo_clear(dialog, size_list);
  for (int size : size_choices) {
    char text[16];
    snprintf(text, sizeof text, "%5d", size);
    ui_combo_add(dialog, size_list, text);
  }
  // size_index counts from 1 and the combo rows from 0: index 3 selects row 2, and size_command
  // adds the 1 back.
  ui_combo_select(dialog, size_list, size_index - 1);
}

// Callers clear both file_selected and path_selected as well, so that list_selection shows the
// text stored here instead of a path and size.
void refuse(const char* text, const char* caption) {
  report_error(text, caption);
  snprintf(test_file_name, sizeof test_file_name, "%s", no_file_text);
  refresh_reasons[refresh_refused] = 1;
}

void select_path_command() {
  select_file_mode = 0;
  snprintf(test_file_name, sizeof test_file_name, "%s", large_file_name);
  // Only the folder of whatever name is entered counts.
  char name[path_size] = "Default file name used. Save Path";
  if (ui_save_file_dialog(main_window, "File (*.*)", "*.*", nullptr, name, sizeof name)) {
    char* slash = strrchr(name, '/');
    // Cuts the name down to its folder: "/data/x" becomes "/data", but "/x" keeps its slash and
    // becomes "/", since cutting at the slash would leave an empty path.
    if (slash == name) slash[1] = 0;
    else if (slash) *slash = 0;
    if (select_folder(name)) {
      refresh_reasons[refresh_selection] = 1;
      return;
    }
  }
  file_selected = path_selected = 0;
  refuse("Failed to select file", error_caption);
}

void select_file_command() {
  select_file_mode = 1;
  // Stored before the dialog opens, so cancelling it leaves this text for the list; this path
  // shows no error box of its own.
  snprintf(test_file_name, sizeof test_file_name, "Failed to select file");
  char name[path_size] = "";
  bool chosen = ui_open_file_dialog(main_window, "File (*.*)", "*.*", nullptr, name, sizeof name);
  if (chosen && select_read_file(name)) {
    refresh_reasons[refresh_selection] = 1;
    return;
  }
  file_selected = path_selected = 0;
  refresh_reasons[refresh_refused] = 1;
}

void write_read_command() {
  if (!path_selected) {
    file_selected = 0;
    refuse("No path selected", "Write/Read to Selected Path");
    return;
  }
  close_panel();
  start_write_read();
}

void read_command() {
  if (!file_selected) {
    path_selected = 0;
    refuse(no_file_text, "Read Selected File");
    return;
  }
  close_panel();
  start_read_only();
}

void size_command(Dialog* dialog) {
  choose_size(ui_combo_selection(dialog, size_list) + 1);
  refresh_reasons[refresh_size] = 1;
}

struct CommandRow {
  int id;
  void (*action)();
};
// These actions take no Dialog, which matters because two of them destroy the panel that sent the
// event. The size list needs the dialog, so panel_proc handles it separately.
const CommandRow click_rows[] = {
    {select_path_button, select_path_command},
    {select_file_button, select_file_command},
    {write_read_button, write_read_command},
    {read_button, read_command},
};

}  // namespace

void open_panel() {
  if (main_window) ui_set_title(main_window, main_title);
  // Destroys the previous panel before panel_window is overwritten, as its pointer would otherwise
  // be lost.
  close_panel();
  panel_window = ui_dialog_modeless(main_window, panel_template, panel_proc);
}

void close_panel() {
  if (panel_window) ui_dialog_destroy(panel_window);
  panel_window = nullptr;
}

int panel_proc(Dialog* dialog, const DialogEvent& event) {
  if (event.kind == dialog_init) {
    init_panel(dialog);
    return 1;
  }
  if (event.kind != dialog_command) return 0;
  if (event.id == size_list) {
    // Other notifications from the combo are consumed without effect; only a new selection changes
    // the size.
    if (event.notify != notify_selection) return 1;
    size_command(dialog);
    run_state = state_refresh;
    return 1;
  }
  if (event.notify != notify_click) return 1;
  if (event.id == exit_button) {
    ui_post_command(main_window, command_exit);
    return 1;
  }
  for (const CommandRow& row : click_rows) {
    if (row.id != event.id) continue;
    run_state = state_refresh;  // a run started by the command moves on from here
    row.action();
    return 1;
  }
  return 1;
}

void refresh_step() {
  // Set before the scan, so the state returns to waiting even when no reason is marked.
  run_state = state_waiting;
  ui_wait_cursor(false);
  // Taken by reference so that clearing it changes the array. One reason is served per call,
  // lowest index first: if two are marked, the second stays set for a later call.
  for (int& reason : refresh_reasons) {
    if (!reason) continue;
    reason = 0;
    open_panel();
    return;
  }
}
