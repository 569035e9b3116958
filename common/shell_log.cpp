// The shell's side of the result logs: what a failed write means for the program, and the line
// a batch run ends with on the terminal.
#include "common/log.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

void shell_log_failed(const char* name, int error, bool first) {
  if (exit_status != exit_test_errors) exit_status = exit_program_error;
  if (!first) return;
  char text[512];
  snprintf(text, sizeof text, "Cannot write results file %s: %s", name, strerror(error));
  report_error(text, "ERROR");
}

void shell_report_log(const char* log_name) {
  ui_end_status_line();
  if (log_write_failed()) return;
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
