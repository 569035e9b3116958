// Result logs through the files seam: one write per call at the end of the file, every write
// checked, the first failure said once and turned into the exit status.
#include "common/log.h"

#include "common/probe.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

struct LogFile {
  FileHandle file;
  bool failed;
  char name[256];  // for the message, cut
};

namespace {

bool any_write_failed = false;
bool failure_reported = false;

void note_failure(LogFile* log) {
  log->failed = true;
  any_write_failed = true;
  if (exit_status != exit_test_errors) exit_status = exit_program_error;
  if (failure_reported) return;
  failure_reported = true;
  char text[512];
  snprintf(text, sizeof text, "Cannot write results file %s: %s", log->name,
           strerror(log->file.error ? log->file.error : EIO));
  report_error(text, "ERROR");
}

bool append(LogFile* log, const char* text, size_t length) {
  if (!log) return false;
  if (log->failed) return false;
  if (length == 0) return true;
  uint32_t done = 0;
  if (!file_write(&log->file, text, uint32_t(length), &done) || done != length) {
    note_failure(log);
    return false;
  }
  return true;
}

}  // namespace

LogFile* log_open(const char* name) {
  LogFile* log = new (std::nothrow) LogFile{};
  if (!log) return nullptr;
  printable_copy(log->name, sizeof log->name, name);
  if (!file_open_append(&log->file, name)) {
    delete log;
    return nullptr;
  }
  return log;
}

bool log_printf(LogFile* log, const char* format, ...) {
  if (!log || log->failed) return false;
  char small[4096];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (length < 0) {
    note_failure(log);
    return false;
  }
  if (size_t(length) < sizeof small) return append(log, small, size_t(length));
  // A long block (an entry's table) is still one write.
  char* large = static_cast<char*>(malloc(size_t(length) + 1));
  if (!large) {
    note_failure(log);
    return false;
  }
  va_start(args, format);
  vsnprintf(large, size_t(length) + 1, format, args);
  va_end(args);
  bool ok = append(log, large, size_t(length));
  free(large);
  return ok;
}

bool log_system_details(LogFile* log) {
  if (!log) return false;
  char block[detail_line_count * (detail_line_size + 1) + 1];
  size_t used = 0;
  for (int i = 0; i < detail_line_count; ++i) {
    int written = snprintf(block + used, sizeof block - used, "%s\n", system_details[i]);
    if (written > 0) used += size_t(written) < sizeof block - used ? size_t(written) : 0;
  }
  return append(log, block, used);
}

bool log_close(LogFile** log) {
  if (!*log) return true;
  LogFile* closing = *log;
  *log = nullptr;
  // Writes go straight to the file, so a close that fails (a network file system reporting a
  // delayed write error) is a lost write as well.
  if (!file_close(&closing->file) && !closing->failed) note_failure(closing);
  bool ok = !closing->failed;
  delete closing;
  return ok;
}

bool log_write_failed() { return any_write_failed; }

void shell_report_log(const char* log_name) {
  ui_end_status_line();
  if (any_write_failed) return;
  char folder[1024];
  char shown[1024];
  printable_copy(shown, sizeof shown, log_name);
  // A run that ended on an error (memory it could not have) logged that error, no results.
  const char* said = exit_status == exit_program_error ? "Error logged in" : "Results appended to";
  if (log_name[0] != '/' && current_folder(folder, sizeof folder) > 0) {
    folder_with_separator(folder, sizeof folder);
    char shown_folder[1024];
    printable_copy(shown_folder, sizeof shown_folder, folder);
    printf("%s %s%s\n", said, shown_folder, shown);
  } else {
    printf("%s %s\n", said, shown);
  }
  // Standard output closed by its reader (`| head -1`) or on a full disk: said, and the
  // status. A terminal that hung up (EIO) has nobody left to tell: a hang-up ends as a stop.
  const bool failed = fflush(stdout) != 0 || ferror(stdout);
  const int error = errno;
  if (failed && error != EIO) {
    fprintf(stderr, "Cannot write standard output: %s\n", strerror(error));
    if (exit_status != exit_test_errors) exit_status = exit_program_error;
  }
}

void log_test_reset() {
  any_write_failed = false;
  failure_reported = false;
}
