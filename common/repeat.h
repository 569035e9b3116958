// The runs of a --repeat group, one after another: what a program asks when a batch run ends.
#pragma once

// At the end of a batch run whose log entry was written (complete, or closed as a stop): in a
// group of more than one run, keeps the run's summary lines (the program's `add_summary`) for
// the group's summary, and says whether another run follows (not after the last run, a stop,
// an error or the quit flag). The next run's JSON lines carry its index. Without --repeat,
// false and nothing kept.
bool repeat_after_run(void (*add_summary)());
// The index of the run in progress in its group, from 0.
int repeat_run_index();
