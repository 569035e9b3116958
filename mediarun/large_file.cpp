// Large-file write and read in 1 MB blocks through the no-cache files. The clock runs from
// before the open to after the close, across the idle passes between blocks, so the figure is
// what a program writing or reading the whole file would see.
#include "mediarun/large_file.h"

#include <cinttypes>
#include <cstdio>

#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/resources.h"
#include "mediarun/run.h"
#include "mediarun/small_files.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/ui.h"

uint32_t* io_buffer = nullptr;

static FileHandle large_file = {-1, 0, false, 0, 0};

bool allocate_io_buffer() {
  if (!io_buffer) io_buffer = static_cast<uint32_t*>(crt_page_alloc(io_buffer_bytes));
  return io_buffer != nullptr;
}

void free_io_buffer() {
  if (io_buffer) crt_page_free(io_buffer, io_buffer_bytes);
  io_buffer = nullptr;
}

void fill_io_buffer() {
  for (uint32_t i = 0; i < io_buffer_bytes / 4; ++i) io_buffer[i] = i;
}

static void shown_large_file(char* out, size_t size) {
  shown_file(out, size, run.test_path, run.test_file_name);
}

// The texts of a phase, with the line at (10, 80) drawn last: in batch mode the terminal line
// shows the last text drawn. The others stay as they are drawn at the phase's first block.
static void draw_phase(const char* verb, const char* pad, const char* escape_line,
                       const char* line_80, bool all = true) {
  if (!all) {
    draw_text(10, 80, "%s", line_80);
    return;
  }
  char file[shown_path_size];
  shown_large_file(file, sizeof file);
  draw_text(10, 40, " %s %s, %" PRId64 " MB%s", verb, file, run.file_mb, pad);
  draw_text(140, 120, "%s", escape_line);
  draw_notes();
  draw_text(10, 80, "%s", line_80);
}

static double percent_done(int64_t blocks) { return double(blocks) * 100.0 / double(run.file_mb); }

bool prepare_write() {
  ui_set_cursor_pos(200, 200);
  if (!check_free_space()) return false;
  draw_phase("Write", "     ", "Presss ESC to end writing          ",
             " Opening File For Writing                                                   ");
  fill_io_buffer();
  make_time_stamp();
  snprintf(run.start_time, sizeof run.start_time, "%s", time_stamp);
  char path[shown_path_size];
  start_timer();
  if (!test_file_path(path, sizeof path, run.test_file_name) ||
      !file_create(&large_file, path, file_no_cache)) {
    fail_run(failed_open_text);
    return false;
  }
  if (!file_transfer_bypasses_cache(&large_file, block_bytes)) run.large_buffered = 1;
  return true;
}

bool write_block() {
  ui_wait_cursor(true);
  uint32_t done = 0;
  // A transfer shorter than the block (a full disk) is an error, never a counted block.
  if (!file_write(&large_file, io_buffer, block_bytes, &done) || done != block_bytes) {
    file_close(&large_file);
    fail_run(write_error_text);
    return false;
  }
  if (stop_requested()) {
    file_close(&large_file);
    stop_run();
    return false;
  }
  end_timer();
  int64_t n = block_count + 1;
  run.large_write_mbps = mb_per_second(double(n), timer_seconds);
  if (!progress_due(n == 1, n == run.file_mb, timer_seconds)) return true;
  char progress[256];
  snprintf(progress, sizeof progress,
           " Run time %8.2f seconds for %" PRId64
           " MB at %8.2f MB/second, %5.2f Percent Written                 ",
           timer_seconds, n, run.large_write_mbps, percent_done(n));
  draw_phase("Write", "     ", "Presss ESC to end writing       ", progress, n == 1);
  return true;
}

bool finish_write() {
  // The flush belongs to the write: data still in the drive's cache is not written yet.
  bool flushed = file_flush(&large_file);
  bool closed = file_close(&large_file);
  if (!flushed || !closed) {
    fail_run(write_error_text);
    return false;
  }
  ui_wait_cursor(false);
  end_timer();
  run.large_write_secs = timer_seconds;
  run.large_write_mbps = mb_per_second(double(block_count), run.large_write_secs);
  start_timer();  // the small-file writes
  return true;
}

bool open_for_reading() {
  run_failed = 0;
  run.large_read_mbps = 0;
  run.large_read_secs = 0;
  ui_set_cursor_pos(200, 200);
  if (run.read_only) {
    make_time_stamp();
    snprintf(run.start_time, sizeof run.start_time, "%s", time_stamp);
  }
  char file[shown_path_size];
  shown_large_file(file, sizeof file);
  draw_text(10, 40, " File %s, %" PRId64 " MB    ", file, run.file_mb);
  draw_text(140, 120, "Presss ESC to end reading      ");
  draw_text(10, 80, " Opening File For Reading                                                  .");
  char path[shown_path_size];
  start_timer();
  // Read-only: the selected file may be on a CD or another user's, and is never written.
  if (!test_file_path(path, sizeof path, run.test_file_name) ||
      !file_open_read(&large_file, path, file_no_cache | file_sequential)) {
    fail_run(failed_open_text);
    return false;
  }
  if (!file_transfer_bypasses_cache(&large_file, block_bytes)) run.large_buffered = 1;
  return true;
}

bool read_block() {
  ui_wait_cursor(true);
  uint32_t done = 0;
  // A short read (the file was shortened since it was chosen) is an error too.
  if (!file_read(&large_file, io_buffer, block_bytes, &done) || done != block_bytes) {
    file_close(&large_file);
    fail_run(read_error_text);
    return false;
  }
  end_timer();
  int64_t n = block_count + 1;
  run.large_read_mbps = mb_per_second(double(n), timer_seconds);
  if (progress_due(n == 1, n == run.file_mb, timer_seconds)) {
    char progress[256];
    snprintf(progress, sizeof progress,
             " Run time %8.2f seconds for %" PRId64
             " MB at %8.2f MB/second, %5.2f Percent Read                     ",
             timer_seconds, n, run.large_read_mbps, percent_done(n));
    draw_phase("Read", "    ", "Presss ESC to end reading       ", progress, n == 1);
  }
  if (stop_requested()) {
    file_close(&large_file);
    stop_run();
    return false;
  }
  return true;
}

void finish_read() {
  file_close(&large_file);  // nothing was written, so a failed close loses nothing
  ui_wait_cursor(false);
  end_timer();
  run.large_read_secs = timer_seconds;
  run.large_read_mbps = mb_per_second(double(block_count), run.large_read_secs);
}

void close_large_file() { file_close(&large_file); }
