// The memory reading test's results: log entry, screen texts, progress dialog, panel, and the
// run step that measures one test and shows where the run is.
#include "lanex/results.h"

#include <cstdio>
#include <cstring>

#include "common/grind_panel.h"
#include "common/headline.h"
#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/summary.h"
#include "common/timer.h"
#include "lanex/measure.h"
#include "lanex/resources.h"
#include "platform/ui.h"

Window* main_window = nullptr;
Dialog* panel_dialog = nullptr;
Dialog* progress_dialog = nullptr;
LogFile* results_log = nullptr;
int log_appended = 0;
int have_results = 0;
int tests_running = 0;
int max_test_kb = 0;
int ram_kb = 0;
int screen_width = 0, screen_height = 0;
char batch_text[batch_text_size] = "";

namespace {

int sizes_logged = 0;  // size lines of the entry, which its JSON record repeats
constexpr int status_x = 100, status_y = 100;
constexpr int results_tabs[] = {1, 30, 60, 90, 120, 150, 180, 210, 240, 270};
constexpr int results_extent = 700;
// Lines before the first result row in both results lists: title, blank, three headings,
// blank.
constexpr int heading_lines = 6;
constexpr int line_size = 256;

// Both failures end the program. A batch run shows no box, nobody would be there to answer
// it, but still says why on standard error.
void report_failure(const char* text) {
  report_error(text, "ERROR WILL EXIT");
  exit_status = exit_program_error;
  quit_flag = 1;
}

void add_results_heading(Dialog* dialog, int list) {
  char line[line_size];
  ui_list_set_extent(dialog, list, results_extent);
  snprintf(line, sizeof line, " SSE Test %s by Keldane%10.3f seconds minimum per test",
           version_text, min_test_seconds);
  ui_list_add(dialog, list, line);
  ui_list_add(dialog, list, " ");
  snprintf(line, sizeof line, "Memory%c  s=s+x[m]*y[m]  %c%c%c x[m]=x[m]+y[m]", 9, 9, 9, 9);
  ui_list_add(dialog, list, line);
  snprintf(line, sizeof line, "KBytes%c SSE2%c  SSE%c  3DN%c Sngl%c SSE2%c  SSE%c  3DN%c Sngl",
           9, 9, 9, 9, 9, 9, 9, 9);
  ui_list_add(dialog, list, line);
  snprintf(line, sizeof line, "  Used%c MB/S%c MB/S%c  N/A%c  N/A%c MB/S%c MB/S%c  N/A%c  N/A",
           9, 9, 9, 9, 9, 9, 9, 9);
  ui_list_add(dialog, list, line);
  ui_list_add(dialog, list, " ");
}

void add_results_row(Dialog* dialog, int list, int row) {
  const double* v = speed_rows[row];
  char line[line_size];
  snprintf(line, sizeof line,
           "%6d %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f",
           int(step_kbytes(row)), 9, v[0], 9, v[1], 9, v[2], 9, v[3], 9, v[4], 9, v[5], 9,
           v[6], 9, v[7]);
  ui_list_add(dialog, list, line);
}

void open_progress() {
  close_progress();
  progress_dialog = ui_dialog_modeless(main_window, progress_template, progress_proc);
}

// The columns of the size lines, by the names their figures take in a JSON record; the 3DNow
// and single-precision columns have no test on these processors and are null there.
const char* const column_names[speed_columns] = {
    "sse2_dot", "sse_dot", "3dnow_dot", "single_dot", "sse2_add", "sse_add", "3dnow_add", "single_add"};

bool column_measured(int column) {
  for (const ReadTest& test : read_tests)
    if (test.column == column) return true;
  return false;
}

// The JSON record of the entry, with every finished size: MB/s by size and column, and the
// maximum MFLOPS.
void write_json(const char* outcome, const char* error_text) {
  JsonRecord* record = json_begin(error_text ? "error" : "result");
  json_number(record, "parameters.seconds_per_test", min_test_seconds);
  json_integer(record, "parameters.sizes", size_steps);
  json_integer(record, "parameters.max_test_kb", max_test_kb);
  for (int row = 0; row < sizes_logged; row++) {
    json_push_integer(record, "sizes.kb", step_kbytes(row));
    for (int c = 0; c < speed_columns; c++) {
      char key[64];
      snprintf(key, sizeof key, "sizes.mb_per_s.%s", column_names[c]);
      if (column_measured(c))
        json_push_number(record, key, speed_rows[row][c]);
      else
        json_push_null(record, key);
    }
  }
  if (outcome[0] == 'c') {
    for (int c = 0; c < speed_columns; c++) {
      char key[64];
      snprintf(key, sizeof key, "max_mflops.%s", column_names[c]);
      if (column_measured(c))
        json_number(record, key, max_mflops[c]);
      else
        json_null(record, key);
    }
  }
  json_outcome(record, outcome, error_text);
  json_write(&record);
}

// Esc: the finished sizes are already in the log; the one in progress is dropped.
void stop_run() {
  log_printf(results_log, "\n\n\n");
  write_json("stopped", nullptr);
  free_arrays();
  log_close(&results_log);
  shell_end_run();
  quit_flag = 1;
}

}  // namespace

bool start_run() {
  shell_begin_run();
  sizes_logged = 0;
  memset(speed_rows, 0, sizeof speed_rows);
  array_bytes = run_array_bytes(size_steps);
  ui_draw_status(main_window, status_x, status_y, allocating_text);

  results_log = log_open(shell_log_name(log_name));
  if (!results_log) {
    report_failure("Cannot open results file");
    shell_end_run();
    return false;
  }
  log_appended = 1;
  make_time_stamp();
  log_printf(results_log, "\n  ***************************************************************");
  log_printf(results_log, "\n  SSE and SSE2 Memory Reading Speed Test %s\n", version_text);
  log_printf(results_log, "\n             %s\n", notice_text);
  log_printf(results_log, "\n %10.3f seconds per test, Start %s\n", min_test_seconds,
             time_stamp);
  log_printf(results_log, " MB/S is read speed. Multiply second set by 1.5 for read/write speed\n\n");
  log_printf(results_log, "  Memory          s=s+x[m]*y[m]               x[m]=x[m]+y[m]\n");

  if (!allocate_arrays()) {
    report_failure("Cannot allocate memory");
    log_printf(results_log, "Cannot allocate memory\n\n");
    write_json("error", "Cannot allocate memory");
    log_close(&results_log);
    shell_end_run();
    return false;
  }
  log_printf(results_log, "  KBytes    SSE2    SSE  3DNow   Sngl   SSE2    SSE  3DNow   Sngl\n");
  have_results = 1;
  rows_done = 0;
  ui_draw_status(main_window, status_x, status_y, running_text);
  log_printf(results_log, "   Used     MB/S   MB/S    N/A    N/A   MB/S   MB/S    N/A    N/A\n\n");
  memset(max_mflops, 0, sizeof max_mflops);
  return true;
}

void write_size_line() {
  const double* v = speed_rows[step_index];
  // One write, so copies appending to one log never split a row.
  log_printf(results_log, "%7d  %7.0f%7.0f%7.0f%7.0f%7.0f%7.0f%7.0f%7.0f\n", int(mem_used / 1000),
             v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]);
  sizes_logged = step_index + 1;
}

void end_run() {
  log_printf(results_log, "\n");
  log_printf(results_log, "            SSE2    SSE  3DNow   Norm   SSE2    SSE  3DNow   Norm\n");
  log_printf(results_log, " Maximum      DP     SP    N/A    N/A     DP     SP    N/A    N/A\n");
  const double* m = max_mflops;
  log_printf(results_log, "  MFLOPS %7.0f%7.0f%7.0f%7.0f%7.0f%7.0f%7.0f%7.0f\n", m[0], m[1], m[2],
             m[3], m[4], m[5], m[6], m[7]);

  make_time_stamp();
  if (auto_mode) close_progress();
  log_printf(results_log, "\n                End of test %s", time_stamp);
  log_printf(results_log, "\n");
  // Probed afresh so the free memory figures are those at the end of the run.
  probe_system();
  log_system_details(results_log);
  log_printf(results_log, "\n");
  write_json("complete", nullptr);
  log_close(&results_log);
  free_arrays();

  tests_running = 0;
  shell_end_run();
  if (!auto_mode) show_panel();
  // Clears the "Running Tests" text; screen texts are not redrawn on paint.
  wipe_client_area(main_window, screen_width, screen_height);
}

bool run_test_step() {
  open_progress();
  select_step();
  if (const ReadTest* test = test_for_state(run_state)) {
    if (!measure_test(*test)) {  // stopped part-way: the size's line is not written
      close_progress();
      stop_run();
      return false;
    }
  } else if (run_state == 9)
    write_size_line();
  rows_done = step_index + 1;
  close_progress();
  if (!escape_pressed()) return true;
  stop_run();
  return false;
}

void release_run() {
  if (results_log) log_close(&results_log);
  free_arrays();
}

void close_test_panel() {
  if (panel_dialog) ui_dialog_destroy(panel_dialog);
  panel_dialog = nullptr;
}

void close_progress() {
  if (progress_dialog) ui_dialog_destroy(progress_dialog);
  progress_dialog = nullptr;
}

void show_panel() {
  ui_set_title(main_window, panel_title);
  if (tests_running) {
    close_test_panel();
    return;
  }
  close_progress();
  // One panel at a time: Display while it is open replaces it instead of stacking a copy.
  close_test_panel();
  panel_dialog = ui_dialog_modeless(main_window, panel_template, panel_proc);
}

int progress_proc(Dialog* dialog, const DialogEvent& event) {
  if (event.kind != dialog_init) return 0;
  char line[line_size];
  ui_list_set_tabs(dialog, progress_results_list, results_tabs, 10);
  snprintf(line, sizeof line, "Maximum RAM size to be tested %d KB", max_test_kb);
  ui_list_add(dialog, progress_notes_list, line);
  ui_list_add(dialog, progress_notes_list,
              "Flashing disk light suggest insufficient RAM and paging activity to/from RAM "
              "and disk.");
  ui_list_add(dialog, progress_notes_list,
              "Press ESC to cancel and exit program. It might take some time.");
  if (have_results) {
    add_results_heading(dialog, progress_results_list);
    for (int i = 0; i < rows_done; i++) {
      add_results_row(dialog, progress_results_list, i);
      // Scrolls the list to the row just added.
      ui_list_select(dialog, progress_results_list, i + heading_lines);
    }
  }
  return 1;
}

int panel_proc(Dialog* dialog, const DialogEvent& event) {
  if (event.kind == dialog_command) {
    if (event.notify == notify_click) {
      if (event.id == panel_exit_button) ui_post_command(ui_dialog_owner(dialog), command_exit);
      if (event.id == panel_run_button) ui_post_command(ui_dialog_owner(dialog), command_run);
    }
    return 1;
  }
  if (event.kind != dialog_init) return 0;
  char line[line_size];
  ui_list_set_tabs(dialog, panel_results_list, results_tabs, 10);
  snprintf(line, sizeof line, "Maximum RAM size to be tested %d KB at %10.3f seconds per test.",
           max_test_kb, min_test_seconds);
  ui_list_add(dialog, panel_notes_list, line);
  snprintf(line, sizeof line, "RAM size from /proc/meminfo %d KB", ram_kb);
  ui_list_add(dialog, panel_notes_list, line);
  ui_list_add(dialog, panel_notes_list,
              "After running, results should be in file Lanex.txt and above");
  if (have_results) {
    add_results_heading(dialog, panel_results_list);
    for (int i = 0; i < rows_done; i++) add_results_row(dialog, panel_results_list, i);
    ui_list_add(dialog, panel_results_list, " ");
    ui_list_add(dialog, panel_results_list, " Maximum");
    const double* m = max_mflops;
    snprintf(line, sizeof line,
             " Mflops%c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f %c%7.0f", 9, m[0],
             9, m[1], 9, m[2], 9, m[3], 9, m[4], 9, m[5], 9, m[6], 9, m[7]);
    ui_list_add(dialog, panel_results_list, line);
    // An index past the last line: nothing selected, the list stays at its top, where the
    // title and headings are.
    ui_list_select(dialog, panel_results_list, rows_done + 11);
  } else {
    snprintf(line, sizeof line, "Batch Command %.200s", batch_text);
    ui_list_add(dialog, panel_results_list, line);
  }
  return 1;
}

void lanex_summary() {
  if (sizes_logged == 0) return;
  summary_line("%-10s%8s%8s%8s%8s%8s%8s%8s%8s", "MB/s", "SSE2dot", "SSEdot", "3DNdot", "Sngldot",
               "SSE2add", "SSEadd", "3DNadd", "Snglad");
  // Each figure shown is a headline figure, named by its column and size; a column without a
  // test on this processor is none.
  char name[96];
  for (int row = 0; row < sizes_logged; row++) {
    char label[32];
    snprintf(label, sizeof label, "%7d KB", int(step_kbytes(row)));
    double shown[speed_columns];
    for (int c = 0; c < speed_columns; c++) {
      snprintf(name, sizeof name, "%s_%dkb_mb_per_s", column_names[c], int(step_kbytes(row)));
      shown[c] = column_measured(c) ? headline_measured(name, speed_rows[row][c]) : speed_rows[row][c];
    }
    summary_figures(label, shown, speed_columns);
  }
  if (shell_run_stopped()) return;
  double shown[speed_columns];
  for (int c = 0; c < speed_columns; c++) {
    snprintf(name, sizeof name, "%s_max_mflops", column_names[c]);
    shown[c] = column_measured(c) ? headline_measured(name, max_mflops[c]) : max_mflops[c];
  }
  summary_figures("Max MFLOPS", shown, speed_columns);
}
