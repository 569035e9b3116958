// The start-up calibration and its entry in the log. Its test file is written without the
// page cache like a run's, never through a symbolic link, and deleted before it ends.
#include "spinplot/calibrate.h"

#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/log.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/canvas.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui.h"
#include "spinplot/driver.h"
#include "spinplot/engine.h"
#include "spinplot/result_json.h"
#include "spinplot/resources.h"
#include "spinplot/result_log.h"
#include "spinplot/screen.h"
#include "spinplot/variables.h"

// Times short disk writes, lowers the run defaults when the drive is slow, then measures two files
// at 64 KB. calibrate_disk leads: speed_passes fills the seconds per MB of each block size and
// raises the smallest block, and apply_speed_rule turns the last figure into a file count and
// size. quick_calibration then borrows the run driver's own write and read steps, which leave
// their figures in the shared results tables, where quick_figures reads, logs and clears them.
// Findings go both to the open log and to calibration_json, and the adjusted values stay in
// run_variables for later runs.
CalibrationPass calibration_passes[calibration_pass_count] = {{1024, 128}, {2048, 64}, {4096, 32}};
uint32_t calibration_file_mb = 4;
bool calibration_stopped = false;
double calibration_test_seconds_per_mb = 0;

namespace {

constexpr int group_writes = 32;
// One buffer serves all passes, so it must be at least as large as the largest block_bytes in
// calibration_passes.
constexpr uint32_t pass_buffer_bytes = 64 * 1024;
constexpr int quick_block_index = 6;  // 64 KB
constexpr int command_log_chars = 200;
const char calibration_file[] = "Test001.tst";

// A stop is kept apart from a failure: a failed pass has already shown its own message, while a
// stop is noted by speed_passes in the log and in calibration_stopped.
enum PassResult { pass_done, pass_failed, pass_stopped };

void draw_text(int x, int y, const char* text) {
  if (main_window) ui_draw_status(main_window, x, y, text);
}

// Writes the calibration file at one block size; seconds per MB into *seconds.
int write_pass(const CalibrationPass& pass, const void* buffer, double* seconds) {
  FileHandle file;
  char text[256];
  if (!file_create(&file, calibration_file, file_no_cache)) {
    snprintf(text, sizeof text, " Cannot open write file %s", calibration_file);
    ui_message_box(nullptr, text, "Error", icon_warning, buttons_ok);
    return pass_failed;
  }
  uint64_t bytes = 0;
  bool ok = true, stopped = false;
  start_timer();
  for (int group = 0; group < pass.group_limit && ok; ++group) {
    for (int i = 0; i < group_writes && ok; ++i) {
      uint32_t done = 0;
      ok = file_write(&file, buffer, uint32_t(pass.block_bytes), &done);
      bytes += done;
    }
    // Reads the time since start_timer without ending the measurement; the clock is looked at once
    // per 32 writes, not after each one.
    end_timer();
    // Tested before the stop, so a pass that runs past a second ends normally even if Esc was
    // pressed. The next pass, or the check before quick_calibration, then picks the stop up.
    if (timer_seconds > 1.0) break;
    if (stop_requested()) {
      stopped = true;
      break;
    }
  }
  if (stopped) {
    // The file is deleted unread: no sync, which can take seconds on a busy disk.
    file_close(&file);
    file_delete(calibration_file);
    return pass_stopped;
  }
  // The call stands before "&& ok" so that the flush and the close run even after a failed write;
  // the other way round, the handle would stay open.
  ok = file_flush(&file) && ok;
  ok = file_close(&file) && ok;
  // Read again so the time covers the flush and the close, as in the real write test. With 4 MB
  // written in 0.5 s, the result below is 0.125 seconds per MB.
  end_timer();
  file_delete(calibration_file);
  // No bytes counts as a failure too, which also keeps the division by bytes below from dividing
  // by zero.
  if (!ok || bytes == 0) {
    snprintf(text, sizeof text, " File not written properly %s %d X %d bytes written, code 0",
             calibration_file, int(bytes / uint64_t(pass.block_bytes)), pass.block_bytes);
    ui_message_box(nullptr, text, "Error", icon_warning, buttons_ok);
    return pass_failed;
  }
  *seconds = calibration_test_seconds_per_mb > 0 ? calibration_test_seconds_per_mb
                                                 : timer_seconds * 1048576.0 / double(bytes);
  return pass_done;
}

// Three passes; false when one failed or was stopped (the rest of the calibration is skipped).
bool speed_passes(LogFile* log, double seconds[calibration_pass_count]) {
  void* buffer = crt_page_alloc(pass_buffer_bytes);
  if (!buffer) {
    const char text[] = " VirtualAlloc - Cannot allocate memory";
    // A batch run has nobody to answer a box, so the text goes to the log instead.
    if (auto_mode)
      log_printf(log, "%s\n\n", text);
    else
      ui_message_box(nullptr, text, "VirtualAlloc", icon_warning, buttons_ok);
    return false;
  }
  memset(buffer, 0, pass_buffer_bytes);  // touched before any clock starts
  int result = pass_done;
  for (int p = 0; p < calibration_pass_count && result == pass_done; ++p) {
    char text[128];
    snprintf(text, sizeof text,
             "Checking Disk Speed at Block Size %d bytes, Pass %d of 3               ",
             calibration_passes[p].block_bytes, p + 1);
    draw_text(60, 20 * (p + 1), text);
    result = write_pass(calibration_passes[p], buffer, &seconds[p]);
  }
  // Needs all three figures, so it is skipped after a failure or a stop. Figures of 12, 11 and 4
  // seconds per MB raise the index by 2. It adds to the index rather than setting it, which relies
  // on the calibration running once.
  if (result == pass_done) run_variables.min_block_index += slow_pass_count(seconds);
  crt_page_free(buffer, pass_buffer_bytes);
  if (result == pass_stopped) {
    calibration_stopped = true;
    log_printf(log, " Calibration stopped - Esc Pressed\n\n");
  }
  return result == pass_done;
}

// The calibration's warnings on a desktop. A stop signal during the calibration ends the
// program: no box may then wait for a person, so the quit flag is set before it is shown (and
// a box shown with the quit flag set is answered at once).
void warning_box(const char* text) {
  if (keyboard_signal_seen()) quit_flag = 1;
  ui_message_box(main_window, text, "WARNING", icon_warning, buttons_ok);
}

void show_or_log_warning(LogFile* log, const char* text) {
  if (auto_mode)
    log_printf(log, "%s\n\n", text);
  else
    warning_box(text);
}

// The two-file figures at 64 KB, with their warnings; logged, and shown when they warn.
void quick_figures(LogFile* log) {
  ResultTables& r = results;
  const int k = quick_block_index;
  // Each figure is the mean of the two files: 100 and 120 MB/s give 110.
  const double w = (r.write_mbs[k][0] + r.write_mbs[k][1]) / 2;
  const double rd = (r.read_mbs[k][0] + r.read_mbs[k][1]) / 2;
  const double cw = (r.write_cpu[k][0] + r.write_cpu[k][1]) / 2;
  const double cr = (r.read_cpu[k][0] + r.read_cpu[k][1]) / 2;
  char text[1024];
  int used = snprintf(text, sizeof text,
                      " Write and Read two %d MB files, 64 KB Block Size\n Data Transfer Rate "
                      "%6.2f and %6.2f MB/sec\n Percent CPU Utilisation %6.2f and %6.2f\n\n",
                      int(calibration_file_mb), w, rd, cw, cr);
  bool warned = false;
  if (cw > 80 || cr > 80) {
    used += snprintf(text + used, sizeof text - size_t(used),
                     " CPU Utilisation High IS DMA OPTION SET?\n\n");
    warned = true;
  }
  // With writes at 100 MB/s, reads at 150 warn and reads at 130 do not. Two zero speeds do not
  // warn, as the comparison is strict.
  if (rd > 1.4 * w) {
    snprintf(text + used, sizeof text - size_t(used),
             " Writing speed is much slower than reading speed\n\n");
    warned = true;
  }
  // Logged in every mode, so a batch run still records the warnings that it shows no box for.
  log_printf(log, "%s\n", text);
  json_number(calibration_json, "quick.write_mb_per_s", w);
  json_number(calibration_json, "quick.read_mb_per_s", rd);
  json_number(calibration_json, "quick.write_cpu_percent", cw);
  json_number(calibration_json, "quick.read_cpu_percent", cr);
  json_flag(calibration_json, "quick.warned", warned);
  if (warned && !auto_mode) warning_box(text);
  // These cells belong to the runs' own tables; left filled, the calibration's figures would stand
  // there as if a run had measured them.
  for (int f = 0; f < 2; ++f) r.write_mbs[k][f] = r.read_mbs[k][f] = r.write_cpu[k][f] = r.read_cpu[k][f] = 0;
}

}  // namespace

void shorten_calibration() {
  // The limits become 8, 4 and 2 groups, which is 256 KB for each pass. Call it once only: a
  // second division would give 0 groups, and a pass without bytes fails.
  for (CalibrationPass& pass : calibration_passes) pass.group_limit = pass.group_limit / 16;
  calibration_file_mb = 1;
}

int slow_pass_count(const double seconds_per_mb[calibration_pass_count]) {
  int count = 0;
  for (int p = 0; p < calibration_pass_count; ++p)
    if (seconds_per_mb[p] > 10) ++count;
  return count;
}

// Each step halves the file size and doubles the count allowed, keeping the product near 50
// seconds. At s = 2, 6.25 / 2 gives 3 files of the size passed in, or 48 s at 8 MB. At s = 5 that
// step gives only 1, so the next gives 2 files of 4 MB, or 40 s. At s = 60 even 1 MB files give 0,
// which is raised to 1.
void apply_speed_rule(double s, int* files, uint32_t* file_mb) {
  // At 1.25 the default 5 files of 8 MB take just 50 seconds, so faster drives keep both values
  // unchanged.
  if (s <= 1.25) return;
  *files = int(6.25 / s);
  if (*files >= 2) return;
  *file_mb = 4;
  *files = int(12.5 / s);
  if (*files >= 2) return;
  *file_mb = 2;
  *files = int(25 / s);
  if (*files >= 2) return;
  *file_mb = 1;
  *files = int(50 / s) > 1 ? int(50 / s) : 1;
}

// Returns true even when the passes failed or were stopped, since the entry is still finished and
// closed. The one false return comes before shell_begin_run, so it leaves nothing to undo.
bool calibrate_disk(const CalibrationCommand& command) {
  RunVariables& v = run_variables;
  calibration_stopped = false;
  make_time_stamp();
  // The test file is created by its bare name, so the current folder decides which drive is
  // measured.
  set_current_folder(start_folder);
  LogFile* log = open_log_or_say("Cannot open log file 3");
  if (!log) return false;
  shell_begin_run();  // Ctrl-C and SIGTERM stop the calibration as Esc does
  log_printf(log, "%s Calibrate Test %s %s \n", entry_separator, version_text, time_stamp);
  log_appended = true;
  calibration_json = json_begin("calibration");
  if (Canvas* canvas = ui_client_canvas(main_window)) {
    canvas_set_background_mode(canvas, background_opaque);
    canvas_set_background_colour(canvas, make_colour(255, 255, 255));
    canvas_set_text_colour(canvas, make_colour(0, 0, 0));
    canvas_set_clip(canvas, 0, 0, ui_client_width(main_window), ui_client_height(main_window));
  }

  // Read only after speed_passes returns true, when every element has been filled.
  double seconds[calibration_pass_count] = {0, 0, 0};
  if (speed_passes(log, seconds)) {
    // Worked on as copies, so that the rule's answer is still there for the message when a batch
    // run keeps its own values.
    int files = v.files;
    uint32_t file_mb = v.file_mb;
    apply_speed_rule(seconds[calibration_pass_count - 1], &files, &file_mb);
    // A batch run measures what its command line asked for; the slow-drive text still says
    // what the rule would have set.
    if (!(auto_mode && command.files_given)) v.files = files;
    if (!(auto_mode && command.file_mb_given)) v.file_mb = file_mb;
    char text[512];
    int used = snprintf(text, sizeof text, " Estimated MB/sec Write Tests 1, 2, 4 KB Blocks\n");
    // Turns seconds per MB into MB per second: 0.125 prints as 8.000.
    for (double s : seconds) used += snprintf(text + used, sizeof text - size_t(used), "%8.3f ", 1 / s);
    log_printf(log, "%s\n\n", text);
    for (int p = 0; p < calibration_pass_count; ++p) {
      json_push_integer(calibration_json, "estimates.block_bytes", calibration_passes[p].block_bytes);
      json_push_number(calibration_json, "estimates.write_mb_per_s", 1 / seconds[p]);
    }
    if (v.min_block_index > 0 || files < 5 || file_mb < 8) {
      snprintf(text, sizeof text,
               " Disk appears to be slow. Default Parameters\n changed - Min block size 1 KB to "
               "%d KB,\n files 5 to %d, file size 8 MB to %d MB.\n Click Variables button for "
               "different settings",
               block_sizes_kb[v.min_block_index], files, int(file_mb));
      show_or_log_warning(log, text);
    }
    draw_text(60, 90, "Checking CPU Utilisation and Read/Write Speed       ");
    // Needed because a pass that ended on its time limit did not look for a stop.
    if (!stop_requested()) {
      // Its failure is logged; the batch run's exit status is the run's own.
      const int status = exit_status;
      quick_calibration();
      // Puts back the status saved above, so a failed calibration does not become the run's
      // result. A failed log write is the exception and keeps its status.
      if (!log_write_failed()) exit_status = status;
      // Tells a stop from a disk error, which quick_calibration's false return does not do.
      if (error_was_stop) calibration_stopped = true;
      quick_figures(log);
    } else {
      calibration_stopped = true;
      log_printf(log, " Calibration stopped - Esc Pressed\n\n");
    }
  }
  if (auto_mode) {
    char shown[command_log_chars + 1];
    printable_copy(shown, sizeof shown, command.text);
    log_printf(log, " Command %s\n\n", shown);
  }
  // The defaults the calibration leaves for the runs that follow.
  json_integer(calibration_json, "defaults.files", v.files);
  json_integer(calibration_json, "defaults.file_mb", v.file_mb);
  json_integer(calibration_json, "defaults.min_block_kb", block_sizes_kb[v.min_block_index]);
  json_flag(calibration_json, "stopped", calibration_stopped);
  json_outcome(calibration_json, calibration_stopped ? "stopped" : "complete");
  json_write(&calibration_json);
  log_close(&log);
  if (Canvas* canvas = ui_client_canvas(main_window)) canvas_clear_clip(canvas);
  // Pairs with shell_begin_run; there is no return between the two, and a new one would have to
  // call this and close the log first.
  shell_end_run();
  // Shown last, when the log is closed and the run has ended, so a box left waiting holds up
  // neither.
  if (command.error) {
    char text[command_log_chars + 32];
    char shown[command_log_chars + 1];
    printable_copy(shown, sizeof shown, command.text);
    snprintf(text, sizeof text, " Command Error %s", shown);
    warning_box(text);
  }
  return true;
}

// Runs the driver's own steps on two files at 64 KB, then puts back the file count, file size and
// block range. False when the setup, a write or a read failed.
bool quick_calibration() {
  RunVariables& v = run_variables;
  const RunVariables saved = v;
  v.use_file_cache = false;
  v.memory_option = false;
  v.files = 2;
  v.measure_cpu = true;  // these three stay as set
  // Names four fields instead of copying saved back whole, which would also undo the three options
  // meant to stay.
  auto restore = [&saved] {
    run_variables.files = saved.files;
    run_variables.file_mb = saved.file_mb;
    run_variables.min_block_index = saved.min_block_index;
    run_variables.max_block_index = saved.max_block_index;
  };
  if (!setup_run()) {
    restore();
    return false;
  }
  block_index = quick_block_index;
  // Changed only after setup_run, which therefore still sees the file size and block range of the
  // runs to come.
  v.file_mb = calibration_file_mb;
  v.min_block_index = v.max_block_index = quick_block_index;
  run_closed = false;
  make_time_stamp();
  // Copied because the next make_time_stamp overwrites time_stamp.
  snprintf(run_start_stamp, sizeof run_start_stamp, "%s", time_stamp);
  bool ok = true;
  // run_write_step takes no arguments: the driver's file_index and block_index choose the file and
  // block size. A failed write ends the loop and skips the reads.
  for (file_index = 0; file_index < 2 && ok; ++file_index) ok = run_write_step();
  for (int f = 0; f < 2 && ok; ++f) {
    ui_wait_cursor(true);
    ok = read_test_file(f, quick_block_index);
    if (!ok) report_step_failure("Read ", "Read Files");
    ui_wait_cursor(false);
  }
  if (ok) delete_test_files();
  // From here on the steps run after success and failure alike, so the buffer, the title and the
  // cursor are put right either way.
  free_data_buffer();
  run_in_progress = false;
  show_main_title();
  ui_wait_cursor(false);
  restore();
  run_closed = true;
  return ok;
}
