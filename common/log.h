// Result logs: appended plain text written by whole lines. The text after the last newline of a
// call is held until a later call ends its line (or the close), and each call's whole lines go
// out in one write at the end of the file, so the log is complete up to the last finished line
// and copies that share a log interleave lines but never split one. Every write is checked; a
// failure is returned to the caller and handed once to the failure handler, which says what it
// means for the program (the shell sets it). After a failure the log writes nothing more.
#pragma once

struct LogFile;  // an open log; null when it could not be opened

// Opens (creating) for appending, as the C runtime's "a+". Null when it cannot be opened; the
// program reports that with its own text.
LogFile* log_open(const char* name);
// Formats and appends; the whole lines written so far go out in one write, however long. False
// when this or an earlier write to the log failed; a null log (already reported) gives false.
bool log_printf(LogFile* log, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The nine system details lines, each followed by a newline, in one write.
bool log_system_details(LogFile* log);
// Writes a held part line, closes and sets *log to null; false when any write to it failed.
// Closing null is harmless.
bool log_close(LogFile** log);
// True once any write to any log has failed in this program.
bool log_write_failed();

// Called on every failed write, with the log's name (control bytes shown as '?', cut), the
// errno and whether it is the program's first failed log write. None set: failures are only
// returned.
typedef void (*LogFailureHandler)(const char* name, int error, bool first);
void log_set_failure_handler(LogFailureHandler handler);
// A write that could not be made at all (a log that could no longer be opened), counted and
// handed on as a failed write of `name`.
void log_note_lost_write(const char* name, int error);

// Test seam: forget an earlier failure, so a test starts clean (the handler stays).
void log_test_reset();
