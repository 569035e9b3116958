// The run state machine. Each idle step does one test; a failed test is reported once (a box,
// or in batch mode an error entry), every test file is deleted and the run ends without a
// result entry. A run asked for during another gives the first one up cleanly.
#include "spinplot/driver.h"

#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "common/timer.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/result_log.h"
#include "spinplot/screen.h"
#include "spinplot/variables.h"

int file_index = 0;
int block_index = 0;
bool write_phase = true;
int dma_index = 0;
int dma_block_bytes = 1024;
int random_index = 0;
bool quick_test = false;
bool run_closed = true;
int run_outcome = outcome_none;
uint32_t quick_test_file_mb = 8;

namespace {

// Quick Test: two 8 MB files at 64 KB blocks, then the user's values back.
constexpr int quick_files = 2, quick_block_index = 6;
constexpr uint64_t fill_chunk_words = 65536;  // words filled between stop tests

struct SavedValues {
  bool held;
  int files;
  uint32_t file_mb;
  int min_block_index, max_block_index;
};
SavedValues quick_saved = {};

void save_for_quick_test() {
  RunVariables& v = run_variables;
  quick_saved = {true, v.files, v.file_mb, v.min_block_index, v.max_block_index};
  v.files = quick_files;
  v.min_block_index = v.max_block_index = quick_block_index;
  v.file_mb = quick_test_file_mb;
}

void restore_after_quick_test() {
  if (!quick_saved.held) return;
  RunVariables& v = run_variables;
  v.files = quick_saved.files;
  v.file_mb = quick_saved.file_mb;
  v.min_block_index = quick_saved.min_block_index;
  v.max_block_index = quick_saved.max_block_index;
  quick_saved.held = false;
}

// Batch mode: the log holds the failure and standard error says it; a desktop shows `shown`
// in a box. A failure that was no stop makes the batch run's exit status an error.
void report_failure(const char* log_text, const char* shown, const char* caption) {
  if (!auto_mode) {
    ui_message_box(main_window, shown, caption, icon_warning, buttons_ok);
    return;
  }
  write_error_log(log_text);
  ui_end_status_line();
  fprintf(stderr, "%s: %s\n", caption, shown);
  fflush(stderr);
  if (!error_was_stop) exit_status = exit_program_error;
}

void note_outcome_of_failure() { run_outcome = error_was_stop ? outcome_stopped : outcome_failed; }

void fail_step() {
  graph_kind = graph_normal;
  run_state = state_finish;
}

bool fill_buffer() {
  const uint64_t words = data_buffer_bytes / 4;
  for (uint64_t done = 0; done < words; done += fill_chunk_words) {
    const uint64_t count = words - done < fill_chunk_words ? words - done : fill_chunk_words;
    fill_serial_numbers(data_buffer + done, count, done);
    if (stop_requested()) return false;
  }
  return true;
}

void redraw_if_enabled(int write_rows, int read_rows) {
  if (graph_enabled) redraw_graph(write_rows, read_rows);
}

void start_step() {
  abandon_run();
  run_outcome = outcome_none;
  if (quick_test) save_for_quick_test();
  if (setup_run()) {
    run_state = state_files;
    file_index = 0;
    block_index = run_variables.min_block_index;
    write_phase = true;
    return;
  }
  run_state = state_idle;
  ui_wait_cursor(false);
  restore_after_quick_test();
  quick_test = false;
  note_outcome_of_failure();
}

void files_step() {
  const RunVariables& v = run_variables;
  if (write_phase) {
    if (!run_write_step()) return fail_step();
    if (++file_index < v.files) return;
    file_index = 0;
    write_phase = false;  // the same block size is read next
    return;
  }
  if (!run_read_step()) return fail_step();
  if (++file_index < v.files) return;
  file_index = 0;
  write_phase = true;
  if (++block_index <= v.max_block_index) {
    delete_test_files();  // each block size starts with fresh files
    return;
  }
  // The files of the last block size stay for the DMA and random tests.
  run_state = state_dma;
  dma_index = 0;
  dma_block_bytes = 1024;
  graph_kind = graph_dma;
}

void dma_step() {
  if (!run_dma_step()) return fail_step();
  dma_block_bytes *= 2;
  if (++dma_index < block_size_count) return;
  random_index = prepare_random_test();
  run_state = state_random;
  graph_kind = graph_random;
}

void random_step() {
  if (!run_random_step()) return fail_step();
  if (random_index > 0) {
    --random_index;
    return;
  }
  delete_test_files();
  run_state = state_finish;
  graph_kind = graph_normal;
}

void finish_step() {
  finish_run();
  run_state = state_idle;
  restore_after_quick_test();
  quick_test = false;
}

}  // namespace

void request_run(bool quick) {
  quick_test = quick;
  run_state = state_start;
}

bool setup_run() {
  RunVariables& v = run_variables;
  ui_set_cursor_pos(600, 440);
  run_closed = false;
  make_time_stamp();
  snprintf(run_start_stamp, sizeof run_start_stamp, "%s", time_stamp);
  query_disk_space();
  loaded_date = false;
  shell_begin_run();
  make_disk_label();
  clear_result_tables();
  redraw_if_enabled(block_size_count, block_size_count);
  reset_cache_record();
  error_was_stop = false;

  if (memory_option_too_large()) {
    v.memory_option = false;  // never a buffer smaller than the file
    report_error(memory_restriction_text, "WARNING");
  }
  const uint64_t bytes = v.memory_option ? uint64_t(v.file_mb) * 1048576u : 1048576u;
  if (!allocate_data_buffer(bytes)) {
    snprintf(error_text, sizeof error_text, "Cannot allocate memory");
    report_failure(error_text, error_text, "VirtualAlloc");
    run_closed = true;
    shell_end_run();
    return false;
  }
  run_in_progress = true;
  redraw_if_enabled(block_size_count, block_size_count);
  show_title(" Filling Memory With Data");
  if (fill_buffer()) return true;

  snprintf(error_text, sizeof error_text, " Creating Data - Esc Pressed ");
  error_was_stop = true;
  show_title(" Ceating Data ESCAPE Pressed");
  report_failure(error_text, error_text, "Escape");
  free_data_buffer();
  run_closed = true;
  run_in_progress = false;
  redraw_if_enabled(block_size_count, block_size_count);
  show_main_title();
  ui_wait_cursor(false);
  shell_end_run();
  return false;
}

void report_step_failure(const char* log_prefix, const char* caption) {
  // The files go first: a box may wait for a person, and a program told again and again to
  // end (Ctrl-C, SIGTERM) leaves without waiting for it.
  delete_test_files();
  char text[error_text_size + 32];
  snprintf(text, sizeof text, "%s%s", log_prefix, error_text);
  report_failure(text, error_text, caption);
  run_closed = true;
  note_outcome_of_failure();
}

bool run_write_step() {
  ui_wait_cursor(true);
  results.has_dma_results = results.has_random_results = false;
  graph_loaded = false;
  graph_kind = graph_normal;
  const bool ok = write_test_file(file_index, block_index);
  if (ok)
    redraw_if_enabled(block_index + 1, block_index);
  else
    report_step_failure("Write ", "Write Files");
  ui_wait_cursor(false);
  return ok;
}

bool run_read_step() {
  ui_wait_cursor(true);
  const bool ok = read_test_file(file_index, block_index);
  if (ok)
    redraw_if_enabled(block_index + 1, block_index + 1);
  else
    report_step_failure("Read ", "Read Files");
  ui_wait_cursor(false);
  return ok;
}

bool run_dma_step() {
  ui_wait_cursor(true);
  const bool ok = dma_reread_test(dma_index, dma_block_bytes);
  if (ok)
    redraw_if_enabled(block_size_count, block_size_count);
  else
    report_step_failure("DMA Read ", "DMA Read");
  ui_wait_cursor(false);
  return ok;
}

bool run_random_step() {
  ui_wait_cursor(true);
  const bool ok = random_read_test(random_index);
  if (ok)
    redraw_if_enabled(block_size_count, block_size_count);
  else
    report_step_failure("Random Read ", "Random Read");
  ui_wait_cursor(false);
  return ok;
}

void finish_run() {
  free_data_buffer();
  run_in_progress = false;
  if (graph_enabled) {
    redraw_graph(block_size_count, block_size_count);
    if (!run_closed) run_outcome = write_result_log() ? outcome_logged : outcome_failed;
  }
  run_closed = true;
  show_main_title();
  ui_wait_cursor(false);
  shell_end_run();
}

void delete_test_files() {
  for (int i = 0; i < max_files; ++i) {
    if (!test_file_written[i]) continue;
    uint64_t size = 0;
    if (!file_delete(test_file_names[i]) && file_find(test_file_names[i], &size)) {
      char text[file_name_size + 64];
      snprintf(text, sizeof text, " Cannot delete test file %.31s", test_file_names[i]);
      report_error(text, "Warning");
      continue;  // still ours: the next clean-up tries again
    }
    test_file_written[i] = false;
  }
  test_files_exist = false;
  for (bool written : test_file_written) test_files_exist = test_files_exist || written;
  query_disk_space();
}

void abandon_run() {
  free_data_buffer();
  run_in_progress = false;
  if (test_files_exist) delete_test_files();
  restore_after_quick_test();
}

void run_idle_step() {
  switch (run_state) {
    case state_start: return start_step();
    case state_files: return files_step();
    case state_dma: return dma_step();
    case state_random: return random_step();
    case state_finish: return finish_step();
  }
  run_state = state_idle;
}
