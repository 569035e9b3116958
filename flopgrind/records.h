// The data and files around a run: the settings and their lists, the start-up buffers, the
// 1024 random numbers of each precision, the numbers file, the results log entry and the
// batch command.
#pragma once

constexpr int minutes_count = 10;
constexpr int cache_kb_count = 11;
constexpr int ram_kb_count = 22;
extern const int minutes_list[minutes_count];    // 1, 5, 10, ... 1440
extern const int cache_kb_list[cache_kb_count];  // 4 to 4096
extern const int ram_kb_list[ram_kb_count];      // 4 to 8388608, doubling

constexpr int log_name_size = 80;     // up to 79 characters
constexpr int batch_text_size = 256;  // up to 255 characters
constexpr int command_line_size = 1024;
constexpr int max_batch_tokens = 10;  // later tokens are ignored

extern int sse2_selected;
extern int run_minutes, minutes_index;  // the index beside each setting is its list entry
extern int cache_kb, cache_kb_index;
extern int ram_test_kb, ram_kb_index;
extern char log_file_name[log_name_size];
extern char batch_text[batch_text_size];
extern int save_random, save_data;
extern int position_given, window_x, window_y;
extern int ram_kb;  // physical memory in KB

extern const char version_text[];   // "Version 1.0 for 64 bit OS"
extern const char numbers_file_name[];

// Index of the first list entry not below `value`, or of the last entry.
int list_index_at_least(const int* list, int count, int value);
// The compiled defaults of every setting.
void default_settings();

// The start-up buffers, cleared. False after a failure (with its message box); the buffers
// made so far are released.
bool make_start_buffers();
void free_start_buffers();

// Seed 456: the same numbers on every run, so logs and numbers files compare between runs.
void make_random_numbers();
// The same numbers into other arrays of random_count values each (the run's reference copy).
void make_random_numbers_into(float* floats, double* doubles);
// Appends the switched-on sections to "numbers.txt"; 0 when it cannot be opened.
int write_numbers_file();

// The start of a log entry into the open log_file: separator, title, notice, batch command,
// the test title with the start time stamp (which ends with its own newline).
void write_log_header(const char* title, const char* start_stamp);
// The end of a log entry: end time, the system details; the log is closed.
void write_log_end();

// A RAM size close to or above the physical memory only warns: the test still runs.
void warn_if_paging();

// Reads the command line (tokens, options, the test it names). Returns 0 after a command
// error, whose message box has been shown.
int parse_batch_command(const char* command_line, int screen_width, int screen_height);
