// The statistics of a --repeat group: each figure's best, median and spread over the runs, from
// the summary lines every run of the group gave, kept as the runs end.
#pragma once

#include "common/summary_cells.h"

// One figure over the runs. A NaN or a 0 is a run that did not measure it, and is left out.
struct CellStats {
  int measured;    // runs that measured it
  double best;     // the highest, or the lowest where lower is better; NaN when none measured
  double median;   // the middle one; of an even count, the mean of the middle two
  double low, high;
};
CellStats cell_stats(const double* values, int count, bool lower_is_better);

// The lines that follow are the next run's summary.
void repeat_record_run();
// One line of it: its text with a marker for each of its `count` figures. Lines are matched
// across runs by their text (and how often it came before in the run): a line only some runs
// gave counts as not measured in the others.
void repeat_record_line(const char* line, const SummaryCell* cells, int count);
int repeat_recorded_runs();
// The group's summary to `add`, line by line: every recorded line with each figure's best,
// again with its median, and again with its spread, each block under a heading; after one run,
// that run's lines as they were.
void repeat_group_lines(void (*add)(const char* line));
// Forgets every recorded run.
void repeat_forget();
