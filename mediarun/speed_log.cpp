// The log entry of both kinds of run, in the fixed layout users compare across machines.
#include "mediarun/speed_log.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/device_record.h"
#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/resources.h"
#include "mediarun/small_files.h"

namespace {

// Turns the run record into a log entry and a JSON record of the same figures. write_log_entry
// first brings the end time, free space, system details and device up to date, then has
// format_log_entry build the whole text in one buffer, appends it, and writes the JSON record once
// the log has closed without error. The formatting also reads the global system_details, so it
// depends on that order. Text pieces are joined through `add`, which cuts an entry that is too
// long at the end of the buffer.
struct Text {
  char* out;
  size_t size;
  size_t used;
};

// Declared apart from the definition because GCC does not accept the attribute in this place on a
// definition. It makes the compiler check the arguments against the format.
void add(Text* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void add(Text* text, const char* format, ...) {
  // Written as a sum because size - 1 would wrap around for a size of 0.
  if (text->used + 1 >= text->size) return;
  va_list args;
  va_start(args, format);
  int written = vsnprintf(text->out + text->used, text->size - text->used, format, args);
  va_end(args);
  if (written < 0) return;
  // vsnprintf returns the length the piece would have had uncut. With size 10, used 6 and a piece
  // of 7 characters, used becomes 13 and is set back to 9, where the closing null stands; later
  // calls then add nothing.
  text->used += size_t(written);
  if (text->used >= text->size) text->used = text->size - 1;  // cut, never overflowed
}

// At most one note, the first that applies.
void add_small_files_note(Text* text, const RunRecord& r) {
  // The order matters: a reduction for lack of space also lowers files_after_time_limit, so with
  // the last two tests swapped it would be logged as excessive time.
  if (r.files_written < r.small_files_target)
    add(text, "\n  NOTE: could not write %d files\n\n", r.small_files_target);
  else if (r.files_that_fit < small_files_configured)
    add(text, "\n  NOTE: Insufficient space for %d short files\n\n", small_files_configured);
  else if (r.files_after_time_limit < small_files_configured)
    add(text, "\n  NOTE: Excessive time, files reduced from %d to %d\n\n", small_files_configured,
        r.files_after_time_limit);
}

void add_write_and_read(Text* text, const RunRecord& r, const char* file, const char* folder) {
  add(text, "\n  Write %s, %" PRId64 " MB, %8.2f seconds, %8.2f MB/sec.", file, r.file_mb,
      r.large_write_secs, r.large_write_mbps);
  add(text, "\n  Read  %s, %" PRId64 " MB, %8.2f seconds, %8.2f MB/sec.\n", file, r.file_mb,
      r.large_read_secs, r.large_read_mbps);
  add(text, "\n  Writing and Reading %d %d KB files in %s\n", r.files_written, r.small_kb, folder);
  add_small_files_note(text, r);
  add(text, "  Writing %8.2f seconds, Speed %8.3f MB/sec.\n", r.small_write_secs,
      r.small_write_mbps);
  add(text, "  Reading %8.2f seconds, Speed %8.3f MB/sec.\n", r.small_read_secs,
      r.small_read_mbps);
  add(text, "  Delete  %8.2f seconds, for %d files + 1\n", r.delete_secs, r.files_written);
  if (small_files_slow(r)) {
    add(text, "\n  Speed on small files > 20 times slower than large file");
    add(text, "\n  Is anti-virus checking enabled? - Turn off\n");
  }
  add(text, "\n  Note: the run time is as seen by the program and such as CDRW\n");
  add(text, "  might not finish I/O activity until later.\n");
}

}  // namespace

void make_notice(const RunRecord& r, char* out, size_t size) {
  const char* buffered = r.large_buffered && r.small_buffered ? "the large and small files"
                         : r.large_buffered                   ? "the large file"
                         : r.small_buffered                   ? "the small files"
                                                              : nullptr;
  // A null pointer here means that neither kind of file was buffered.
  if (buffered)
    snprintf(out, size, "Linux edition; page cache not bypassed for %s: buffered, synced, dropped",
             buffered);
  else
    snprintf(out, size, "Linux edition; page cache bypassed (O_DIRECT)");
}

// Returns the length actually stored, so a result of size - 1 can mean that the entry was cut.
int format_log_entry(const RunRecord& r, char* out, size_t size) {
  Text text = {out, size, 0};
  // With a size of 1 `add` stores nothing, and this null is then what ends the text.
  if (size > 0) out[0] = 0;
  char file[shown_path_size], folder[shown_path_size], notice[160];
  shown_file(file, sizeof file, r.test_path, r.test_file_name);
  shown_file(folder, sizeof folder, r.test_path, "");  // the folder with its separator
  make_notice(r, notice, sizeof notice);
  add(&text, "\n **********************************************************************");
  if (r.read_only)
    add(&text, "\n        Disk, CD, DVD File Reading Test %s", version_text);
  else
    add(&text, "\n   Disk, CD, DVD File Writing and Reading Test %s", version_text);
  add(&text, "\n                 %s", notice);
  add(&text, "\n                 Start at %s", r.start_time);
  if (r.read_only)
    add(&text, "\n  File %s, %" PRId64 " MB, %8.2f seconds, %8.2f MB/sec.\n", file, r.file_mb,
        r.large_read_secs, r.large_read_mbps);
  else
    add_write_and_read(&text, r, file, folder);
  add(&text, "\n                 End at %s", r.end_time);
  add(&text, "\n  MB in this case is %d bytes. Run time includes opening file.\n\n", 1048576);
  for (int i = 0; i < detail_line_count; ++i) add(&text, "%s\n", system_details[i]);
  char path[path_size];
  printable_copy(path, sizeof path, r.test_path);
  // The flag chooses the line, not the figures, which are 0 when they could not be read. The casts
  // drop the fraction: 1023.9 MB is shown as 1023.
  if (r.free_space_known)
    add(&text, "  Path %s Size %lld MB, Free %lld MB \n", path, (long long)r.total_mb,
        (long long)r.free_mb);
  else
    add(&text, "  Path %s Size and free space could not be read \n", path);
  return int(text.used);
}

// The entry's figures as one JSON line, for scripts that read many machines' results.
void write_json_entry(const RunRecord& r) {
  JsonRecord* record = json_begin("result");
  json_text(record, "parameters.kind", r.read_only ? "read" : "write_and_read");
  json_text(record, "parameters.folder", r.test_path);
  json_text(record, "parameters.file", r.test_file_name);
  json_integer(record, "parameters.file_mb", r.file_mb);
  json_flag(record, "cache_bypassed.large_file", !r.large_buffered);
  // A reading test leaves out the write and small-file fields altogether, so that a script does
  // not take zeros for measured values.
  if (r.read_only) {
    json_number(record, "large_file.read_seconds", r.large_read_secs);
    json_number(record, "large_file.read_mb_per_s", r.large_read_mbps);
  } else {
    json_flag(record, "cache_bypassed.small_files", !r.small_buffered);
    json_number(record, "large_file.write_seconds", r.large_write_secs);
    json_number(record, "large_file.write_mb_per_s", r.large_write_mbps);
    json_number(record, "large_file.read_seconds", r.large_read_secs);
    json_number(record, "large_file.read_mb_per_s", r.large_read_mbps);
    json_integer(record, "small_files.kb", r.small_kb);
    json_integer(record, "small_files.files", r.files_written);
    json_number(record, "small_files.write_seconds", r.small_write_secs);
    json_number(record, "small_files.write_mb_per_s", r.small_write_mbps);
    json_number(record, "small_files.read_seconds", r.small_read_secs);
    json_number(record, "small_files.read_mb_per_s", r.small_read_mbps);
    json_number(record, "small_files.delete_seconds", r.delete_secs);
    json_flag(record, "small_files.slow", small_files_slow(r));
  }
  // Null and not 0, so that an unread size differs from a full disk.
  if (r.free_space_known) {
    json_number(record, "disk.size_mb", r.total_mb);
    json_number(record, "disk.free_mb", r.free_mb);
  } else {
    json_null(record, "disk.size_mb");
    json_null(record, "disk.free_mb");
  }
  json_device(record, test_device);
  json_outcome(record, "complete");
  json_write(&record);
}

// A path given for the log is used as it stands, without program_dir or log_name.
void log_path(char* out, size_t size) {
  if (shell_log_path()) {
    snprintf(out, size, "%s", shell_log_path());
    return;
  }
  size_t length = strlen(program_dir);
  // The length test keeps the index from wrapping around on an empty program_dir. A folder that
  // already ends in a slash, such as "/", gets no second one.
  const char* separator = length > 0 && program_dir[length - 1] == '/' ? "" : "/";
  snprintf(out, size, "%s%s%s", program_dir, separator, log_name);
}

bool write_log_entry() {
  make_time_stamp();
  snprintf(run.end_time, sizeof run.end_time, "%s", time_stamp);
  // The result can be ignored because run.free_space_known keeps it, and both the entry and the
  // JSON record branch on that field.
  query_free_space();  // also makes the system details current
  // Must come before write_json_entry and the end-of-run summary, which both print test_device.
  device_info_query(run.test_path, &test_device);
  // Static to keep 32 KB off the stack, which means that the function cannot be entered twice at
  // the same time.
  static char entry[32768];
  format_log_entry(run, entry, sizeof entry);
  char name[path_size + 32];
  log_path(name, sizeof name);
  LogFile* log = log_open(name);
  if (!log) {
    fail_run(log_open_failed_text);
    return false;
  }
  // Passed as an argument and not as the format, so that a percent sign in a folder name is
  // printed as it is.
  log_printf(log, "%s", entry);
  // A failed write has been reported by the log itself; the run is not "saved".
  if (!log_close(&log)) {
    snprintf(status_text, sizeof status_text, "%s", log_write_failed_text);
    run_failed = 1;
    results_ready = 0;
    return false;
  }
  // Placed after the close, so a JSON result is written only for an entry whose log closed without
  // error.
  write_json_entry(run);
  return true;
}
