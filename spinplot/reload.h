// Graphs reloaded from the log: result entries found by their header line, read by the layout
// the log writer gives them (line counts, fixed-width fields, section headings). An entry is
// read whole into a record first and taken only when it is sound, so a damaged entry changes
// nothing and no input can write outside the tables.
#pragma once

#include <cstddef>

#include "spinplot/engine.h"
#include "spinplot/graph.h"

// Everything a result entry restores.
struct LoadedEntry {
  char version[loaded_version_size];  // "Version 1.3B" or "FAT16 V ..."
  char stamp[32];                     // the logged date: a space, 24 characters, a newline
  CacheRecord cache;                  // from the notice line
  char os_line[detail_line_size];
  char cpu_id_line[detail_line_size];
  char memory_line[detail_line_size];
  char disk_label[disk_label_size];
  int total_mb, free_mb;
  int files;
  int file_mb;
  int min_block_index, max_block_index;
  bool use_file_cache, memory_option, measure_cpu;
  char note_1[note_1_size], note_2[note_2_size], note_3[note_3_size];
  ResultTables tables;
};

// A log in memory, read line by line; CR LF line ends read as LF.
struct LogCursor {
  const char* text;
  size_t size;
  size_t at;
};

// True for a result entry's header line (its first 23 characters, any case).
bool is_result_header(const char* line, size_t length);
int count_result_entries(const char* text, size_t size);
// Moves past the next header line; false at the end of the log.
bool next_result_header(LogCursor* cursor, char* header, size_t size);
// Reads the entry after a header line. False (the entry abandoned) when it is malformed: a
// failed heading check, files outside 1 to 16, a block range past 1024 KB, a field that is no
// number.
bool read_result_entry(LogCursor* cursor, const char* header, LoadedEntry* entry);
// The notes line's text after "  Notes: " back into the three notes.
void split_notes(const char* text, char* note_1, char* note_2, char* note_3);
// Makes an entry the program's results, parameters and shown machine.
void apply_loaded_entry(const LoadedEntry& entry);

// Lines copied from another system end in CR LF: they read as the same lines with LF. The text
// holds size + 1 bytes; the new size is returned and a NUL put after it.
size_t normalise_line_ends(char* text, size_t size);
// The whole file, with CR LF turned into LF; false when it cannot be read.
bool read_log_file(const char* path, char** text, size_t* size);
void free_log_text(char* text);

// The Load Graph command: every result entry in turn, asking after each whether to go on.
void reload_graph(const char* path, const char* file_name);
// Entry `number` (from 1) of a log, for a graph saved without a window; false after saying why
// on standard error.
bool load_entry_number(const char* path, int number);
