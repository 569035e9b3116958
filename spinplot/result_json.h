// The JSON lines of the disk benchmark's log entries (with --json=FILE): the result entry's
// tables by block size, the error entry and the calibration entry, from the same records the
// text entries are made of.
#pragma once

struct JsonRecord;

void json_result_entry();
// An error entry: the error's text, or a stop (Esc, Ctrl-C, SIGTERM).
void json_error_entry(const char* error, bool stopped);
// The calibration's record, made when it starts and written with the end of its entry.
extern JsonRecord* calibration_json;
