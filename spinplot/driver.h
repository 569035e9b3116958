// The run: one test per idle step of the message loop, the failure handling of each step, the
// end of the run with its log entry, Quick Test, and the clean-up that leaves no test file.
#pragma once

#include <cstdint>

enum RunState {
  state_idle = 0,
  state_start = 1,   // a run was asked for
  state_files = 2,   // writing and reading the files, block size by block size
  state_dma = 3,     // the one-block rereads, 1 KB to 1024 KB
  state_random = 4,  // random 1 KB reads, largest region first
  state_finish = 5,
};

extern int file_index;
extern int block_index;
extern bool write_phase;  // the files of this block size are being written, not read
extern int dma_index;
extern int dma_block_bytes;
extern int random_index;
extern bool quick_test;   // the run asked for (or running) is a Quick Test
extern bool run_closed;   // the run ended, failed or was logged: no result entry from it
extern uint32_t quick_test_file_mb;  // 8; smaller in tests

// How the last run ended, for a batch run's exit status.
enum RunOutcome { outcome_none, outcome_logged, outcome_failed, outcome_stopped };
extern int run_outcome;

// Menu and buttons: the next idle step starts the run (a run under way is given up first).
void request_run(bool quick);

bool setup_run();
bool run_write_step();
bool run_read_step();
bool run_dma_step();
bool run_random_step();
void finish_run();
// Deletes every test file this program wrote, and only those.
void delete_test_files();
// Gives up a run in progress: its buffer, its test files, a Quick Test's values.
void abandon_run();
void run_idle_step();

// A failed test: the log text (batch mode) or the box, then the test files deleted.
void report_step_failure(const char* log_prefix, const char* caption);
