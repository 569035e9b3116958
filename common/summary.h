// The few plain-text lines a batch run ends with on the terminal, after the line naming the log:
// the figures a person looks for, or a burn-in's verdict, and STOPPED after a stop. They go to
// standard output (which is standard error while the JSON lines have it, --json=-), and nowhere
// under --quiet.
#pragma once

#include <cstdint>

// One line, cut at 255 characters (control bytes shown as '?').
void summary_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "label  a b c ..." with the figures as whole numbers; zeros (not measured) as "-". Rates:
// over a --repeat group the highest is the best. Other figures go in through summary_cell
// (common/summary_cells.h).
void summary_figures(const char* label, const double* values, int count);
// A burn-in's verdict: "PASS", or "FAIL: N errors" with the run's first error and the log that
// holds the rest. N is the count the run's record gave its outcome (below), so the terminal and
// the JSON line agree, also after the program let go of the run's tables.
void summary_verdict(const char* log_name);
// The outcome of an entry's record: every record's outcome passes here, JSON or not.
void summary_note_outcome(const char* outcome, int64_t test_errors);
// The first error of the run, kept for the verdict: a word at an offset (in words) that should
// have been `expected` and was `found`, or a floating-point value of a check of `kind`. Every
// error record of the JSON lines passes here; later ones are ignored until the next run.
void summary_note_word_error(int64_t offset, uint64_t expected, uint64_t found);
void summary_note_value_error(const char* kind, int64_t offset, double expected, double found);
// Forgets the first error and the outcome: a new run begins.
void summary_begin_run();

// Gathers the lines of the program's function (may be null), and STOPPED when the run was
// stopped, and prints them; the --metrics file is written from the same figures
// (common/headline.h). Once runs of a --repeat group are recorded (below), their best, median
// and spread stand for the function's lines.
void summary_print(void (*add_lines)());
// The gathering alone, lines and headline figures, without printing.
void summary_gather(void (*add_lines)());
// The errors the run's record counted, and the first error's text ("" when none).
int64_t summary_test_errors();
const char* summary_first_error();
// Keeps the lines of the program's function for the run just ended, as one run of the group.
void summary_record(void (*add_lines)());

// --quiet: nothing but errors on the terminal.
void summary_set_quiet(bool quiet);
bool summary_quiet();

// The lines of the last summary, one per line, for tests.
const char* summary_text();
