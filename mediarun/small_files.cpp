// Small files "ZTest0.zzz" and on, each holding the first small_kb KB of the transfer buffer,
// through the no-cache files. The write clock starts when the large file is closed and the
// read clock when the large-file read ends, so each phase's time spans its idle passes.
#include "mediarun/small_files.h"

#include <cstdio>

#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/large_file.h"
#include "mediarun/resources.h"
#include "platform/files.h"
#include "platform/ui.h"

// Runs the small-file half of a run in steps of up to ten files, with its state in the shared run
// record. The free-space check sets small_files_target, and the write, read and delete steps then
// work through the same numbered names. files_written, files_read and files_deleted are each both
// a count and the index of the next file, so reading and deleting cover just the names that
// writing counted. The timer is shared by the phases: the steps take readings from it, and
// finish_small_reads restarts it, so it must run between the last read and the first deletion.
static bool system_free_space(const char* folder, double* free_mb, double* total_mb) {
  DiskSpace space;
  // `space` is read only after a successful query; otherwise both figures become 0, and the false
  // result is what tells this from a full disk.
  bool known = disk_free_space(folder, &space);
  *free_mb = known ? double(space.free_to_caller) / 1048576.0 : 0;
  *total_mb = known ? double(space.total) / 1048576.0 : 0;
  probe_system();  // the system details are current whenever the free space is read
  return known;
}

// A replacement also takes over the probe_system call, since that sits inside the default query.
bool (*free_space_query)(const char*, double*, double*) = system_free_space;

bool query_free_space() {
  run.free_space_known = free_space_query(run.test_path, &run.free_mb, &run.total_mb);
  return run.free_space_known;
}

// Eleven files and the large file must fit for a run to be worth starting.
constexpr int fewest_small_files = 11;

// Example: 12 MB free, a large file of 8 MB, small files of 16 KB, 520 configured. Eleven files
// need 0.17 MB and fit, all 520 need 8.125 MB and do not; the 4 MB left hold 256 files, rounded
// down to 250.
int plan_small_files(double free_mb, double file_mb, int small_kb, int configured, int* target) {
  double k = small_kb;
  *target = configured;
  // Past this test there is room for at least eleven files, so rounding down to a multiple of ten
  // cannot give less than 10. On space_none *target still holds `configured`, so the plan has to
  // be looked at first.
  if (k * fewest_small_files / 1024 + file_mb > free_mb) return space_none;
  if (k * configured / 1024 + file_mb <= free_mb) return space_all_fit;
  *target = int((free_mb - file_mb) * 1024 / k / 10) * 10;
  return space_reduced;
}

// A reduced plan still returns true, after its notice. When all files fit, the targets in the run
// record are left as they were.
bool check_free_space() {
  // Testing against a figure that could not be read would be testing against nothing.
  if (!query_free_space()) {
    fail_run(free_space_failed_text);
    return false;
  }
  int target = 0;
  int plan = plan_small_files(run.free_mb, double(run.file_mb), run.small_kb,
                              small_files_configured, &target);
  if (plan == space_none) {
    fail_run(no_space_text);
    return false;
  }
  if (plan == space_reduced) {
    // The target bounds the write steps. The other two fields are for the log, whose note tests
    // files_that_fit before files_after_time_limit and so names the lack of space, not of time.
    run.small_files_target = run.files_that_fit = run.files_after_time_limit = target;
    char text[64], caption[64];
    snprintf(text, sizeof text, " %d short files used", target);
    snprintf(caption, sizeof caption, "Insufficient free space for %d files",
             small_files_configured);
    report_error(text, caption);
  }
  return true;
}

// What false means is up to the caller: writing ends its phase, reading fails the run, deleting
// skips the file but still counts it.
static bool small_file_path(char* out, size_t size, int index) {
  char name[32];
  small_file_name(name, sizeof name, index);
  return test_file_path(out, size, name);
}

static uint32_t small_bytes() { return uint32_t(run.small_kb) * 1024u; }

// The texts of a small-file phase: "<verb> N K KB files <to or from>  <folder> ".
static void draw_small_phase(const char* verb, int files, const char* preposition,
                             const char* escape_line, const char* progress, bool all) {
  // The heading, the ESC line and the notes are drawn with the first files and stay on the screen;
  // later calls replace just the progress line.
  if (!all) {
    draw_text(10, 80, "%s", progress);
    return;
  }
  char folder[path_size];
  printable_copy(folder, sizeof folder, run.test_path);
  draw_text(10, 40, " %s %d %d KB files %s  %s                    ", verb, files, run.small_kb,
            preposition, folder);
  draw_text(140, 120, "%s", escape_line);
  draw_notes();
  draw_text(10, 80, "%s", progress);
}

// One file: created, written, counted, flushed when it is the last, closed. 1 when written,
// 0 when it could not be created (nothing to delete), -1 after a write error.
static int write_one_file() {
  char path[shown_path_size];
  FileHandle file;
  // There is no fail_run here: files_written stays below the target, which is how
  // finish_small_writes finds and reports the shortfall.
  if (!small_file_path(path, sizeof path, run.files_written) ||
      !file_create(&file, path, file_no_cache))
    return 0;
  // One buffered file is enough to set the flag, and no later file clears it, so the log's notice
  // speaks for the small files as a whole.
  if (!file_transfer_bypasses_cache(&file, small_bytes())) run.small_buffered = 1;
  ui_wait_cursor(true);
  uint32_t done = 0;
  // A write that succeeds but moves fewer bytes than asked is an error too.
  if (!file_write(&file, io_buffer, small_bytes(), &done) || done != small_bytes()) {
    file_close(&file);
    file_delete(path);  // created by this run, and not counted for the delete phase
    fail_run(write_error_text);
    return -1;
  }
  // Counted before the flush and close, because the file exists even if those fail and must be
  // among the ones deleted later. The flush test below relies on the new count: with a target of
  // 520 it is the file that makes the count 520 that is flushed.
  run.files_written += 1;
  bool flushed = run.files_written != run.small_files_target || file_flush(&file);
  // The close stands first in the condition so that the handle is released even when the flush
  // failed.
  if (!file_close(&file) || !flushed) {
    fail_run(write_error_text);
    return -1;
  }
  return 1;
}

static void draw_small_writes(double mb, bool all) {
  char progress[256];
  snprintf(progress, sizeof progress,
           "Run time %8.4f seconds for %6.3f MB at %8.2f MB/second, %3d out of %3d Written     "
           "              ",
           run.small_write_secs, mb, run.small_write_mbps, run.files_written,
           run.small_files_target);
  draw_small_phase("Writing", run.small_files_target, "to", "Presss ESC to end writing       ",
                   progress, all);
}

// A finished phase also returns 1, so the caller has to compare files_written with the target to
// see the end. The early returns skip the figures, which finish_small_writes measures afresh.
int small_write_step() {
  for (int i = 0; i < 10 && run.files_written < run.small_files_target; ++i) {
    if (write_one_file() <= 0) return 0;
    // Asked after each file, so a stop request waits for one file at most and not for the whole
    // batch.
    if (stop_requested()) {
      stop_run();
      run.esc_in_small_files = 1;
      return 0;
    }
  }
  // The reading is the total since the clock was started, not the time of this batch, so it is set
  // against the MB of the files written so far: 100 files of 2 KB make 0.195 MB.
  end_timer();
  run.small_write_secs = timer_seconds;
  double mb = double(run.small_kb) * run.files_written / 1024;
  run.small_write_mbps = mb_per_second(mb, run.small_write_secs);
  // A slow medium gets fewer files rather than hours of them.
  bool over_time = run.small_write_secs > small_files_time_limit_secs;
  bool first = run.files_written <= 10;
  if (progress_due(first, over_time || run.files_written == run.small_files_target,
                   run.small_write_secs))
    draw_small_writes(mb, first);
  // With the target lowered to the count, the next step has nothing left to write. This follows
  // the drawing, so the last progress line still shows the old target.
  if (over_time) run.small_files_target = run.files_after_time_limit = run.files_written;
  return 1;
}

void finish_small_writes() {
  ui_wait_cursor(false);
  end_timer();
  run.small_write_secs = timer_seconds;
  run.small_write_mbps =
      mb_per_second(double(run.small_kb) * run.files_written / 1024, run.small_write_secs);
  // The time limit does not lead here, as it lowers the target to the count; a file that could not
  // be created does.
  if (run.files_written < run.small_files_target) {
    char text[96], caption[64];
    snprintf(text, sizeof text, "NOTE: could not write %d %d KB files", run.small_files_target,
             run.small_kb);
    snprintf(caption, sizeof caption, "Only %d files written", run.files_written);
    report_error(text, caption);
  }
}

int small_read_step() {
  for (int i = 0; i < 10 && run.files_read < run.files_written; ++i) {
    char path[shown_path_size];
    FileHandle file;
    if (!small_file_path(path, sizeof path, run.files_read) ||
        !file_open_read(&file, path, file_no_cache | file_sequential)) {
      // Unlike in writing, a file that does not open fails the run, since each index below
      // files_written was written in full by this run.
      fail_run(failed_open_text);
      return 0;
    }
    if (!file_transfer_bypasses_cache(&file, small_bytes())) run.small_buffered = 1;
    ui_wait_cursor(true);
    uint32_t done = 0;
    bool read = file_read(&file, io_buffer, small_bytes(), &done) && done == small_bytes();
    // Closed before the result is looked at, so a failed read leaves no handle open.
    file_close(&file);
    if (!read) {
      fail_run(read_error_text);
      return 0;
    }
    run.files_read += 1;
    if (stop_requested()) {
      stop_run();
      run.esc_in_small_files = 1;
      return 0;
    }
  }
  end_timer();
  run.small_read_secs = timer_seconds;
  double mb = double(run.small_kb) * run.files_read / 1024;
  run.small_read_mbps = mb_per_second(mb, run.small_read_secs);
  bool first = run.files_read <= 10;
  if (!progress_due(first, run.files_read == run.files_written, run.small_read_secs)) return 1;
  char progress[256];
  snprintf(progress, sizeof progress,
           "Run time %8.4f seconds for %6.3f MB at %8.2f MB/second, %3d out of %3d Read        "
           "              ",
           run.small_read_secs, mb, run.small_read_mbps, run.files_read, run.files_written);
  draw_small_phase("Reading", run.files_written, "from", "Presss ESC to end reading         ",
                   progress, first);
  return 1;
}

// The read time must be taken before start_timer, which begins the same timer anew.
void finish_small_reads() {
  ui_wait_cursor(false);
  end_timer();
  run.small_read_secs = timer_seconds;
  run.small_read_mbps =
      mb_per_second(double(run.small_kb) * run.files_read / 1024, run.small_read_secs);
  start_timer();  // the deletions
}

// The result of a deletion is not looked at and the file is counted either way, so one that cannot
// be deleted does not keep the phase from ending. Stop requests are not asked for here.
void small_delete_step() {
  for (int i = 0; i < 10 && run.files_deleted < run.files_written; ++i) {
    char path[shown_path_size];
    if (small_file_path(path, sizeof path, run.files_deleted)) file_delete(path);
    run.files_deleted += 1;
  }
  end_timer();
  run.delete_secs = timer_seconds;
  bool first = run.files_deleted <= 10;
  if (!progress_due(first, run.files_deleted == run.files_written, run.delete_secs)) return;
  char progress[160];
  snprintf(progress, sizeof progress,
           "Delete file time %8.4f seconds for %3d out of %3d files                    ",
           run.delete_secs, run.files_deleted, run.files_written);
  draw_small_phase("Deleting", run.files_written, "from", "Wait until finished                ",
                   progress, first);
}

// Goes on from files_deleted, so it can follow a delete phase broken off halfway: with 35 written
// and 20 deleted, indexes 20 to 34 remain. A second call finds nothing to do.
void delete_small_files_left() {
  while (run.files_deleted < run.files_written) {
    char path[shown_path_size];
    if (small_file_path(path, sizeof path, run.files_deleted)) file_delete(path);
    run.files_deleted += 1;
  }
}

// Without small files their rates mean nothing, hence the first test. Multiplying avoids a
// division by a rate of 0. A large-file rate of 100 is too far ahead of 4 (100 > 80) but not of 5
// (100 > 100 is false).
bool small_files_slow(const RunRecord& record) {
  return record.files_written > 0 && (record.large_read_mbps > 20 * record.small_read_mbps ||
                                      record.large_write_mbps > 20 * record.small_write_mbps);
}

void show_slow_files_box() {
  char text[256];
  snprintf(text, sizeof text,
           "Large file write %8.2f MB/sec, read %8.2f MB/sec\nSmall file write %8.3f MB/sec, "
           "read %8.3f MB/sec\nIs anti-virus checking enabled? - Turn off",
           run.large_write_mbps, run.large_read_mbps, run.small_write_mbps,
           run.small_read_mbps);
  report_error(text, "Speed on small files > 20 times slower than large file");
}
