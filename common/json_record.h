// The figures of a log entry for programs: with --json=FILE every entry a program appends to its
// text log (result, error, calibration, comparison) is also one JSON object on one line of FILE
// (JSON Lines), written and flushed when the text entry is. The text log stays the record; the
// JSON line carries the same figures as numbers.
//
// Keys may be paths ("parameters.kb"); a key pushed to (json_push_*) is an array, one element
// per call, so tables go in as arrays by size, block size or pass. A cell that was not measured
// goes in as null, never as 0.
#pragma once

#include <cstdint>

struct JsonRecord;

// The version of the lines' schema (schema/hwbench.schema.json) every line carries.
constexpr int json_schema_version = 1;

// Who writes the records: the program, its version text and this edition's build. The shell
// passes them on with the program's identity.
void json_set_identity(const char* program, const char* version_text, const char* build);
// Wall-clock seconds since 1970 when the run in progress (or the last) began; 0 before any.
void json_set_run_started(int64_t seconds);
// The run's place in a --repeat group, from 0; every record carries it (0 for a single run).
void json_set_repeat_index(int index);

// The file named by --json (empty: none). Set at start-up; nothing is written without it.
void json_set_file(const char* path);
// Standard output (--json=-): the lines go to `fd`, the descriptor standard output had.
void json_set_stream(int fd);
bool json_to_stream();
// Appends every line of a file of JSON lines (a copy's summary file) where this program's go.
bool json_pass_on(const char* path);
bool json_enabled();
const char* json_file();
// A copy of a multi-processor run (--cpus): its records carry "cpu": N, and each is also
// appended to `summary_path`, which the parent reads for its summary lines.
void json_set_copy(int cpu, const char* summary_path);

// A new record of one log entry: "result", "error", "calibration" or "comparison". It holds the
// schema version, the run id, the repeat index, the host, the program, its version text, this
// edition's build, the start time (of the run in progress, else now) and the system details as
// fields. Null when --json was not given; every call below ignores a null record.
JsonRecord* json_begin(const char* entry);

void json_text(JsonRecord* record, const char* key, const char* value);
void json_number(JsonRecord* record, const char* key, double value);  // NaN and infinities: null
void json_integer(JsonRecord* record, const char* key, int64_t value);
void json_flag(JsonRecord* record, const char* key, bool value);
void json_null(JsonRecord* record, const char* key);
// An empty object at the key, unless an object is there already.
void json_object(JsonRecord* record, const char* key);

void json_push_number(JsonRecord* record, const char* key, double value);
void json_push_integer(JsonRecord* record, const char* key, int64_t value);
void json_push_text(JsonRecord* record, const char* key, const char* value);
void json_push_flag(JsonRecord* record, const char* key, bool value);
void json_push_null(JsonRecord* record, const char* key);
// One row of a table (an array of `count` numbers) as one element; with zero_is_null a 0 goes in
// as null (a figure that was not measured).
void json_push_row(JsonRecord* record, const char* key, const double* values, int count,
                   bool zero_is_null = false);
// One element of an array of error records: where (the word's offset in the area), the word
// that was written and the word that was read.
void json_push_error(JsonRecord* record, const char* key, int64_t offset, uint64_t expected,
                     uint64_t found);

// An error record of a floating-point check: what was checked ("word", "sumcheck" ...), where
// (the element or lane), the value it should have had and the value found.
void json_push_value_error(JsonRecord* record, const char* key, const char* kind, int64_t offset,
                           double expected, double found);

// How the entry ended: "complete", "stopped" (Esc, Ctrl-C, SIGTERM), "error" with its text, or
// "test_errors" with the count of errors a reliability test found.
void json_outcome(JsonRecord* record, const char* outcome, const char* error_text = nullptr,
                  int64_t test_errors = 0);

// Stamps the end time, appends the record as one line and frees it (*record becomes null). A
// "result" record gains the run's headline as its "summary" (common/headline.h).
// False when the line could not be written (said once, as for the text log).
bool json_write(JsonRecord** record);

// ISO 8601 with the time zone ("2026-12-25T02:24:13+01:00") of a time in seconds since 1970.
void iso_time(int64_t seconds, char* out, int size);
