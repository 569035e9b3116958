// What a run is made of: the record of its settings, counts and figures (kept apart from how
// they are shown, so the log, the panel and any later format read the same values), the
// outcome flags, and the helpers every phase uses to draw, name files and stop.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/device_info.h"

struct Window;

constexpr uint32_t megabyte = 1048576;  // "MB" throughout, as the log says
constexpr int path_size = 4096;  // a Linux path
constexpr int name_size = 256;   // a file name
constexpr int shown_path_size = path_size + name_size + 2;

struct RunRecord {
  int read_only;
  char test_path[path_size];        // the folder holding the test files, absolute
  char test_file_name[name_size];   // "ZTestRW.zzz", or the selected file
  int64_t file_mb;                  // 1 MB blocks of the large file
  int small_kb;                     // size of each small file
  int small_files_target;           // files to write: 520, or fewer for space or time
  int files_that_fit;               // after the free-space check
  int files_after_time_limit;       // after the 120-second rule
  int files_written, files_read, files_deleted;
  int esc_in_small_files;
  double large_write_secs, large_write_mbps, large_read_secs, large_read_mbps;
  double small_write_secs, small_write_mbps, small_read_secs, small_read_mbps;
  double delete_secs;               // small files and the large file
  double free_mb, total_mb;         // of the test folder's file system, in MB
  int free_space_known;             // the last query succeeded
  int large_buffered;               // a large-file transfer went through the page cache
  int small_buffered;               // a small-file transfer did
  char start_time[32], end_time[32];  // ctime texts with their newline
};

extern RunRecord run;
// The mount, block device and disk under the test folder, read when the run's entry is logged
// (for its JSON line and the summary; the text log's entry keeps its form).
extern DeviceInfo test_device;
extern int small_files_configured;  // 520; tests use fewer

// The outcome of the current or last run.
extern char status_text[128];   // why the run stopped early
extern int run_failed;          // stopped by an error or a stop request: not logged
extern int run_stopped;         // of those, stopped by Esc, Ctrl-C or SIGTERM
extern int results_ready;       // the last run was logged
extern int large_file_exists;   // "ZTestRW.zzz" was created by this run and not yet deleted
extern int64_t block_count;     // 1 MB blocks done in the current phase

extern Window* main_window;     // null: nothing is drawn (tests)
extern char program_dir[path_size];  // the start folder, where the log is written

// Clears the figures and counts for a new run of the given kind in `folder`.
void reset_run(int read_only, const char* folder, const char* file_name, int64_t file_mb,
               int small_kb);

// The folder and a file in it as shown and logged: "folder/name", with no second '/' after
// the root folder, control bytes as '?'.
void shown_file(char* out, size_t size, const char* folder, const char* name);
// The full path of a file in the test folder, for the system; false when it does not fit.
bool test_file_path(char* out, size_t size, const char* name);
// The name of small file `index`.
void small_file_name(char* out, size_t size, int index);

// A status text at a fixed place of the main window (formatted, shown at once).
void draw_text(int x, int y, const char* format, ...) __attribute__((format(printf, 3, 4)));
void draw_notes();  // the two notes under every progress text
// Whether a phase's progress is drawn after this block or batch: at its first and last, and
// otherwise at most 20 times a second of `seconds` (the phase's clock). Drawing the texts
// takes longer than a 1 MB transfer to a fast drive, and it falls inside the measured time.
bool progress_due(bool first, bool last, double seconds);

// An error ends the run: status_text, run_failed, a box with caption "ERROR".
void fail_run(const char* text);
// A stop request ends the run: "Escape Pressed", run_failed, no box.
void stop_run();

// Speed in MB per second, 0 when no time has passed (a test clock).
double mb_per_second(double mb, double seconds);
