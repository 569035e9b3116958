// The shell's side of the result logs: where the log goes (--log), what a failed write means
// for the program, and the line a batch run ends with on the terminal.
#include "common/log.h"
#include "common/shell.h"
#include "common/summary.h"
#include "platform/files.h"
#include "platform/ui.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

char log_path[log_path_size] = "";

}  // namespace

bool shell_set_log_path(const char* value) {
  const size_t length = strlen(value);
  if (length == 0 || value[length - 1] == '/') {
    option_refused("log", value, "a file name is needed");
    return false;
  }
  char path[log_path_size];
  char folder[log_path_size];
  int written = 0;
  if (value[0] == '/') {
    written = snprintf(path, sizeof path, "%s", value);
  } else if (current_folder(folder, sizeof folder) > 0) {
    folder_with_separator(folder, sizeof folder);
    written = snprintf(path, sizeof path, "%s%s", folder, value);
  } else {
    written = -1;
  }
  if (written < 0 || size_t(written) >= sizeof path) {
    char why[64];
    snprintf(why, sizeof why, "longer than %d characters with its folder", log_path_size - 1);
    option_refused("log", value, why);
    return false;
  }
  // Refused before the run: a run whose log cannot be made measures for nothing.
  const char* slash = strrchr(path, '/');
  snprintf(folder, sizeof folder, "%.*s", slash == path ? 1 : int(slash - path), path);
  char why[log_path_size + 64];
  if (!folder_exists(folder)) {
    char shown[log_path_size];
    printable_copy(shown, sizeof shown, folder);
    snprintf(why, sizeof why, "the folder %s does not exist", shown);
    option_refused("log", value, why);
    return false;
  }
  if (folder_exists(path)) {
    option_refused("log", value, "a folder, not a file");
    return false;
  }
  snprintf(log_path, sizeof log_path, "%s", path);
  return true;
}

const char* shell_log_path() { return log_path[0] ? log_path : nullptr; }

void shell_test_forget_log_path() { log_path[0] = 0; }

const char* shell_log_name(const char* own_name) { return log_path[0] ? log_path : own_name; }

void shell_take_log_option(char* name, int size, const char* word, const char* value) {
  if (!log_path[0]) return;
  if (word)
    word_warning("%s%s%s ignored: the log is %s (--log)", word, value ? " " : "", value ? value : "",
                 log_path);
  snprintf(name, size_t(size), "%s", log_path);
}

void shell_log_failed(const char* name, int error, bool first) {
  if (exit_status != exit_test_errors) exit_status = exit_program_error;
  if (!first) return;
  char text[512];
  snprintf(text, sizeof text, "Cannot write results file %s: %s", name, strerror(error));
  report_error(text, "ERROR");
}

namespace {

// Standard output closed by its reader (`| head -1`) or on a full disk: said, and the status.
// A terminal that hung up (EIO) has nobody left to tell: a hang-up ends as a stop.
void check_standard_output() {
  const bool failed = fflush(stdout) != 0 || ferror(stdout);
  const int error = errno;
  if (failed && error != EIO) {
    fprintf(stderr, "Cannot write standard output: %s\n", strerror(error));
    if (exit_status != exit_test_errors) exit_status = exit_program_error;
  }
}

}  // namespace

void shell_report_log(const char* log_name, void (*add_summary)()) {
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
  // After an error end the log holds the error, and there are no figures to sum up.
  summary_print(exit_status == exit_program_error ? nullptr : add_summary);
  check_standard_output();
}

void shell_report_nothing_logged() {
  ui_end_status_line();
  summary_print(nullptr);
  check_standard_output();
}
