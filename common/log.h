// Result logs: appended plain text, each call one write at the end of the file, so the log is
// complete up to the last finished step and copies that share a log interleave only by whole
// lines. Every write is checked: the first failure is said once ("Cannot write results file",
// a box on a desktop, standard error in batch mode), the exit status becomes 1 (it stays 3
// when a burn-in found errors) and no "Results appended" follows. The run itself goes on.
#pragma once

struct LogFile;  // an open log; null when it could not be opened

// Opens (creating) for appending, as the C runtime's "a+". Null when it cannot be opened; the
// program reports that with its own text.
LogFile* log_open(const char* name);
// Formats and appends in one write. False when this or an earlier write to the log failed;
// a null log (already reported) is ignored and gives false.
bool log_printf(LogFile* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The nine system details lines, each followed by a newline, in one write.
bool log_system_details(LogFile* log);
// Closes and sets *log to null; false when any write to it failed. Closing null is harmless.
bool log_close(LogFile** log);
// True once any write to any log has failed in this program.
bool log_write_failed();

// Batch end on a terminal: ends the status line and names the log appended to ("Results
// appended to <folder>/<name>", control bytes shown as '?'; "Error logged in <folder>/<name>"
// after an error end, exit status 1), unless a log write failed. A standard output that cannot
// be written is said on standard error and makes the exit status 1.
void shell_report_log(const char* log_name);

// Test seam: forget an earlier failure, so a test starts clean.
void log_test_reset();
