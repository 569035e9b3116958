// The run sequence: a write-and-read or read-only run started from the current selection,
// then advanced one state per idle pass, and the clean-up when the program ends mid-run.
#pragma once

// run_state (common/shell.h): -1 waiting, 0 back from a command or run, 1 large-file write,
// 6 small writes, 2 large-file open for reading, 3 large-file read, 4 large read done,
// 7 small reads, 8 small deletes, 5 large-file delete, 9 log.
enum RunStates {
  state_waiting = -1,
  state_refresh = 0,
  state_write = 1,
  state_open_read = 2,
  state_read = 3,
  state_read_done = 4,
  state_delete_large = 5,
  state_small_write = 6,
  state_small_read = 7,
  state_small_delete = 8,
  state_log = 9,
};

// Why the panel is made again when the program is back in state 0, examined in this order,
// one per pass.
enum RefreshReasons {
  refresh_selection, refresh_results, refresh_failure, refresh_refused, refresh_size,
  refresh_reason_count
};
extern int refresh_reasons[refresh_reason_count];

// Both start a run from the selection (the panel has been closed); state 0 on failure.
void start_write_read();
void start_read_only();
// One transition for a run state from 1 to 9.
void run_step();
// The program ends: a file still open is closed and the test files this run wrote are
// deleted; nothing is logged.
void abandon_run();
