// The log "Spinplot.txt": result entries (read back by the graph reload, so their lines and
// column widths are a file format), error entries of batch runs, and the calibration entry's
// header. Each entry is built whole and appended in one write.
#pragma once

#include <cstddef>

#include "spinplot/engine.h"

struct LogFile;

extern char run_start_stamp[32];  // the ctime text of the run's start, with its newline
extern bool log_appended;         // an entry has been written by this program

// The separator that begins every entry: two line breaks and a line of 59 '#'.
extern const char entry_separator[];

// Table values in their six characters: block-table rates and milliseconds by size, DMA rates
// with one decimal while it fits. A value that would need a seventh is written as 999999, and
// the notice line then ends with capped_values_word.
void format_rate(double value, char* out, size_t size);
void format_dma(double value, char* out, size_t size);
void format_msecs(double value, char* out, size_t size);
extern const char capped_values_word[];

// The notice line of a result entry: how the transfers met the page cache.
void cache_notice_line(char* out, size_t size);
// The short form for the graph's notes panel (empty when unknown or for the file cache).
void cache_graph_text(char* out, size_t size);
// The record a notice line tells of (unknown when it is no notice of ours).
CacheRecord cache_record_of_notice(const char* line);

// The whole entry as text; its length, or -1 when it does not fit.
int result_entry_text(char* out, size_t size);
int error_entry_text(const char* error, char* out, size_t size);

// Append an entry; on an open failure the box "Cannot open log file 1" (or 2), captioned with
// the log name, and false.
bool write_result_log();
bool write_error_log(const char* error);

// Opens the log in the start folder for the calibration entry; null (after its box) when not.
LogFile* open_log_or_say(const char* failure_text);
