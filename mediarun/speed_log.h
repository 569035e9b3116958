// The entry a finished run appends to "SpeedLog.txt": made from the run record in one text,
// then written with one call, so the log never holds half an entry of a run that failed.
#pragma once

#include <cstddef>

#include "mediarun/run.h"

// The log's notice line (without its indent): this edition, and whether the page cache was
// bypassed or which files went through the buffered fallback.
void make_notice(const RunRecord& record, char* out, size_t size);
// The whole entry with the current system details; returns its length.
int format_log_entry(const RunRecord& record, char* out, size_t size);
// Takes the end time and the free space, then appends the entry to the log in the start
// folder. False (status_text and run_failed set) when it cannot be opened or written.
bool write_log_entry();
// The log's full name: program_dir and "SpeedLog.txt", or the --log path.
void log_path(char* out, size_t size);
