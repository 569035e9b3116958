// The small-file half of a write-and-read run: the free-space check that decides how many
// files the run can afford, then the files written, read back and deleted ten per idle step,
// the 120-second rule, and the rule that suspects an on-access virus scanner.
#pragma once

#include "mediarun/run.h"

// Fills run.free_mb and run.total_mb for the test folder and refreshes the system details;
// false (both 0) when the file system cannot be asked.
bool query_free_space();
// Test seam: the query itself, free and total in MB.
extern bool (*free_space_query)(const char* folder, double* free_mb, double* total_mb);

enum SpacePlan { space_all_fit, space_reduced, space_none };
// With `free_mb` free, a large file of `file_mb` and small files of `small_kb`: all
// `configured` files fit, a multiple of ten does (*target), or not even eleven.
int plan_small_files(double free_mb, double file_mb, int small_kb, int configured, int* target);
// Part of preparing a write-and-read run; false (with its message) when it cannot start.
bool check_free_space();

// Ten files per call; 1 to go on, 0 when the phase stopped (run_failed tells an error or a
// stop request from a file that could not be created, after which the run goes on).
int small_write_step();
// The write figures when the phase ends; says so when fewer files than planned were written.
void finish_small_writes();
int small_read_step();
// The read figures when all are read; starts the clock for the deletions.
void finish_small_reads();
void small_delete_step();
// Deletes the small files this run wrote and has not deleted yet (the program ends mid-run).
void delete_small_files_left();

constexpr int small_files_time_limit_secs = 120;
// Small files more than twenty times slower than the large file, in writing or reading.
bool small_files_slow(const RunRecord& record);
void show_slow_files_box();
