// The run states, one transition per idle pass. A write-and-read run goes write blocks, small
// writes, read blocks, small reads, small deletes, large delete, log; a read-only run goes read
// blocks, log. Every stop or error skips to the deletions, so no test file is left behind.
#include "mediarun/sequence.h"

#include <cinttypes>
#include <cstdio>

#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/large_file.h"
#include "mediarun/resources.h"
#include "mediarun/selection.h"
#include "mediarun/small_files.h"
#include "mediarun/speed_log.h"
#include "platform/files.h"
#include "platform/ui.h"

int refresh_reasons[refresh_reason_count];

// Back in state 0: the panel shows the outcome; a batch run ends with its status.
static int end_of_run() {
  ui_wait_cursor(false);
  shell_end_run();
  // The run's texts go with it: the panel, a size smaller than the window, shows the outcome.
  if (main_window)
    wipe_client_area(main_window, ui_client_width(main_window), ui_client_height(main_window));
  if (run_failed) refresh_reasons[refresh_failure] = 1;
  if (auto_mode && run_failed) {
    if (run_stopped)
      fprintf(stderr, "%s - Test terminated and results not saved\n", status_text);
    else
      exit_status = exit_program_error;
  }
  return state_refresh;
}

void start_write_read() {
  char title[shown_path_size + 64];
  char shown[path_size];
  printable_copy(shown, sizeof shown, test_path);
  snprintf(title, sizeof title, "Writing & Reading Path %s", shown);
  if (main_window) {
    ui_set_title(main_window, title);
    wipe_client_area(main_window, ui_client_width(main_window), ui_client_height(main_window));
  }
  shell_begin_run();
  // Always the test file's own name: never a file the user chose for reading.
  reset_run(0, test_path, large_file_name, chosen_mb, chosen_small_kb());
  results_ready = 0;
  if (prepare_write()) {
    large_file_exists = 1;
    block_count = 0;
    run_state = state_write;
  } else {
    run_failed = 1;
    run_state = end_of_run();
  }
}

void start_read_only() {
  char title[name_size + 64];
  char shown[name_size];
  printable_copy(shown, sizeof shown, test_file_name);
  snprintf(title, sizeof title, "Reading File %s, %" PRId64 " MB", shown, selected_file_mb);
  if (main_window) {
    ui_set_title(main_window, title);
    wipe_client_area(main_window, ui_client_width(main_window), ui_client_height(main_window));
  }
  shell_begin_run();
  // The small-file counters start at 0, so this run never touches a small file.
  reset_run(1, test_path, test_file_name, selected_file_mb, chosen_small_kb());
  results_ready = 0;
  if (open_for_reading()) {
    block_count = 0;
    run_state = state_read;
  } else {
    run_state = state_delete_large;
  }
}

static int write_state() {
  if (!write_block()) return state_delete_large;
  if (++block_count < run.file_mb) return state_write;
  return finish_write() ? state_small_write : state_delete_large;
}

static int small_write_state() {
  if (small_write_step()) {
    if (run.files_written < run.small_files_target) return state_small_write;
  } else if (run_failed) {
    return state_small_delete;  // a stop or a write error: delete what was written
  }
  finish_small_writes();  // all written, or a file could not be created: the run goes on
  return state_open_read;
}

static int open_read_state() {
  if (!open_for_reading()) return state_small_delete;
  block_count = 0;
  return state_read;
}

static int read_state() {
  if (!read_block()) return state_small_delete;
  if (++block_count < run.file_mb) return state_read;
  finish_read();
  return state_read_done;
}

static int read_done_state() {
  if (!run.read_only) {
    start_timer();  // the small-file reads
    return state_small_read;
  }
  if (write_log_entry()) {
    results_ready = 1;
    refresh_reasons[refresh_results] = 1;
  }
  return end_of_run();
}

static int small_read_state() {
  if (run.files_written == 0) return state_delete_large;
  if (!small_read_step()) {
    start_timer();  // the deletions
    return state_small_delete;
  }
  if (run.files_read < run.files_written) return state_small_read;
  finish_small_reads();
  return state_small_delete;
}

static int small_delete_state() {
  if (run.files_written == 0) return state_delete_large;
  small_delete_step();
  return run.files_deleted < run.files_written ? state_small_delete : state_delete_large;
}

static bool delete_large_file() {
  if (!large_file_exists) return false;
  char path[shown_path_size];
  if (test_file_path(path, sizeof path, large_file_name)) file_delete(path);
  large_file_exists = 0;
  return true;
}

static int delete_large_state() {
  bool deleted = delete_large_file();
  if (deleted) {
    end_timer();
    run.delete_secs = timer_seconds;  // the small files and the large one
  }
  if (run_failed || !deleted) return end_of_run();
  return state_log;
}

static int log_state() {
  if (!run_failed && write_log_entry()) {
    results_ready = 1;
    refresh_reasons[refresh_results] = 1;
    if (small_files_slow(run)) show_slow_files_box();
  }
  return end_of_run();
}

struct StateRow {
  int state;
  int (*step)();  // returns the next state
};
static const StateRow state_rows[] = {
    {state_write, write_state},           {state_small_write, small_write_state},
    {state_open_read, open_read_state},   {state_read, read_state},
    {state_read_done, read_done_state},   {state_small_read, small_read_state},
    {state_small_delete, small_delete_state}, {state_delete_large, delete_large_state},
    {state_log, log_state},
};

void run_step() {
  for (const StateRow& row : state_rows) {
    if (row.state == run_state) {
      run_state = row.step();
      return;
    }
  }
  run_state = state_waiting;
}

void abandon_run() {
  close_large_file();
  delete_small_files_left();
  delete_large_file();
  shell_end_run();
  ui_wait_cursor(false);
}
