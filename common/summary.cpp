// The end-of-run summary: lines gathered from the program's own result tables, printed in one go.
#include "common/summary.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/headline.h"
#include "common/repeat_stats.h"
#include "common/shell.h"
#include "common/summary_cells.h"

namespace {

constexpr int text_size = 8192;
char text[text_size];
// Length of the lines in `text` without the terminator, so text[used] is 0 between calls and the
// next line overwrites that 0.
size_t used = 0;
bool quiet = false;
char first_error[160];  // of the run, as the verdict gives it
int64_t test_errors = 0;  // as the run's record counted them
bool recording = false;  // the lines go to the --repeat group's record

// Called back by summary_fill_cells, which passes the cell array through untouched as `context`.
void write_value(int cell, char* out, size_t size, const void* context) {
  const SummaryCell& c = static_cast<const SummaryCell*>(context)[cell];
  format_cell(*c.format, c.value, out, size);
}

void add(const char* given) {
  SummaryCell cells[max_line_cells];
  // Taken before either branch, even if the line is dropped later: this resets the pending count,
  // so the markers of the next line start at index 0 again.
  const int count = summary_take_cells(cells);
  if (recording) {
    // The line goes over with its markers still in place and the raw values beside it, since
    // figures already written as text could not be compared between runs.
    repeat_record_line(given, cells, count);
    return;
  }
  char line[256];
  summary_fill_cells(line, sizeof line, given, count, write_value, cells);
  char shown[256];
  printable_copy(shown, sizeof shown, line);
  const size_t length = strlen(shown);
  // The 2 are the newline and the terminator: with 8090 bytes used, a line of 100 just fits, its
  // newline at 8190 and the 0 at 8191.
  if (used + length + 2 > sizeof text) return;  // a summary is a few lines; more is dropped
  memcpy(text + used, shown, length);
  used += length;
  text[used++] = '\n';
  text[used] = 0;
}

}  // namespace

void summary_line(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  vsnprintf(line, sizeof line, format, args);
  va_end(args);
  add(line);
}

void summary_figures(const char* label, const double* values, int count) {
  // Static because summary_cell keeps the address of the format, which is read only later, in add
  // or from a recorded run.
  static constexpr CellFormat rate = {"%7.0f", nullptr, false, true};
  char line[256];
  int at = snprintf(line, sizeof line, "%s", label);
  // snprintf returns the length it wanted, so `at` can pass the end of `line`; the test stops the
  // loop before the remaining size would wrap around.
  for (int i = 0; i < count && at > 0 && size_t(at) < sizeof line; ++i)
    at += snprintf(line + at, sizeof line - size_t(at), " %s", summary_cell(values[i], rate));
  add(line);
}

void summary_verdict(const char* log_name) {
  if (test_errors == 0) {
    add("PASS");
    return;
  }
  summary_line("FAIL: %" PRId64 " errors", test_errors);
  if (first_error[0]) summary_line("First error: %s", first_error);
  summary_line("All errors are in %s", log_name);
}

void summary_note_word_error(int64_t offset, uint64_t expected, uint64_t found) {
  // The text doubles as the flag that an error was noted, so the headline too receives just the
  // first one.
  if (first_error[0]) return;
  headline_note_word_error(offset, expected, found);
  snprintf(first_error, sizeof first_error,
           "word offset %" PRId64 ", expected %016" PRIX64 ", found %016" PRIX64, offset, expected,
           found);
}

void summary_note_value_error(const char* kind, int64_t offset, double expected, double found) {
  if (first_error[0]) return;
  headline_note_value_error(kind, offset, expected, found);
  snprintf(first_error, sizeof first_error, "%s offset %" PRId64 ", expected %.17g, found %.17g",
           kind, offset, expected, found);
}

void summary_note_outcome(const char* outcome, int64_t errors) {
  // Other outcomes leave the count alone; it returns to 0 in summary_begin_run, without which a
  // later run would inherit a FAIL.
  if (strcmp(outcome, "test_errors") == 0) test_errors = errors;
}

void summary_begin_run() {
  first_error[0] = 0;
  test_errors = 0;
}

void summary_gather(void (*add_lines)()) {
  used = 0;
  text[0] = 0;
  headline_begin_figures();
  if (add_lines && repeat_recorded_runs() > 0) {
    // A --repeat group sums up its recorded runs. The program's tables hold the last one,
    // whose figures the metrics take (each run's JSON line has its own).
    add_lines();
    // Drops the lines just added, so the group's lines stand alone; the call above was for its
    // figures.
    used = 0;
    text[0] = 0;
    repeat_group_lines(add);
  } else if (add_lines) {
    add_lines();
  }
  // Added after the resets above, so it survives them and comes last.
  if (shell_run_stopped()) summary_line("STOPPED by %s", shell_stop_cause());
}

void summary_print(void (*add_lines)()) {
  summary_gather(add_lines);
  if (!quiet && used > 0) {
    fputs(text, stdout);
    fflush(stdout);
  }
  // Outside the test above, so --quiet or an empty summary does not hold back the metrics.
  headline_write_metrics();
}

int64_t summary_test_errors() { return test_errors; }
const char* summary_first_error() { return first_error; }

// `add_lines` must not be null here, unlike in summary_gather. The printed text stays as it was,
// because add returns early while `recording` is set.
void summary_record(void (*add_lines)()) {
  repeat_record_run();
  recording = true;
  add_lines();
  recording = false;
}

void summary_set_quiet(bool on) { quiet = on; }
bool summary_quiet() { return quiet; }
const char* summary_text() { return text; }
