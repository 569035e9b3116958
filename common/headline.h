// The headline of a run: the figures its terminal summary shows, each under a name with its
// unit, and for a burn-in its verdict. One record for three outputs: the summary lines
// (common/summary.h), the "summary" object of every result JSON line, and the --metrics file
// in the Prometheus text format. A program's summary function names each figure it shows as it
// shows it, so the three cannot differ.
//
// Figure names are lower_case words with the unit as the last part: "_mb_per_s", "_ms",
// "_seconds", "_bytes", "_kb", "_mb", "_mflops", "_mips", "_percent", "_mhz", "_c"; a name
// without one of these is a count or a check (1/0). The metrics give each in base units.
#pragma once

#include <cstdint>

struct JsonRecord;

// What the headline needs of a program, set once at start-up (before any run).
struct HeadlineSource {
  void (*add_lines)();  // the program's summary function (common/summary.h), naming its figures
  bool burn_in;         // a reliability test: a verdict (passed, errors) besides the figures
  double megabyte;      // bytes in the MB of its MB/s and MB figures (1000000 or 1048576)
};
void headline_set_source(const HeadlineSource& source);

// A figure the summary line being built shows, and its value back, so the line prints the very
// value the JSON summary and the metrics carry. A value that is not finite is not measured:
// null in the JSON summary and left out of the metrics. headline_measured takes 0 as not
// measured too, as the programs' result tables hold it. Names are cut at 95 characters.
double headline_figure(const char* name, double value);
double headline_measured(const char* name, double value);

// ---- the shell's part ------------------------------------------------------------------------

// Forgets the figures: the summary gathers them again (summary_gather does).
void headline_begin_figures();
// The first error of the run in its record's fields, beside its text in the summary (which
// passes each first error on here).
void headline_note_word_error(int64_t offset, uint64_t expected, uint64_t found);
void headline_note_value_error(const char* kind, int64_t offset, double expected, double found);

// The "summary" object of a result record whose outcome is `outcome`: the program's summary
// gathered again from its result tables, the verdict and the first error.
void headline_put_summary(JsonRecord* record, const char* outcome);

// --metrics=FILE: refused (said, status 1, false) when it names a folder, a device or FIFO, or a
// file in a folder that does not exist; a symbolic link is followed to the file it names.
bool headline_set_metrics_file(const char* value);
const char* headline_metrics_file();  // empty when none was given
// At the end of a batch run, once the summary is gathered: the metrics file written under a
// temporary name in its folder, synced and renamed into place. A failed write is said on
// standard error, leaves the file as it was and sets the exit status 1 (3 stays). True when
// written or none was asked for.
bool headline_write_metrics();

// The run's id in the metrics' run_info: the parent's through HWBENCH_RUN_ID in a --cpus copy,
// else "<hostname>-<start, compact>-<process id in hex>", made once.
const char* headline_run_id();

// Test seam: forget the --metrics file, as if none was given.
void headline_test_forget_metrics_file();
