// The choices a run is made with: the memory-size ladder derived from the machine's memory,
// the seconds list, and the batch command that can pick, add to and extend both.
#pragma once

constexpr int max_test_kb_entries = 22;
constexpr int max_seconds_entries = 8;
constexpr int max_batch_tokens = 10;

extern int test_kb_list[max_test_kb_entries];
extern int test_kb_count;
extern int test_kb_selection;  // 1-based; test_kb is test_kb_list[test_kb_selection - 1]
extern int seconds_list[max_seconds_entries];
extern int seconds_count;
extern int seconds_index;      // 0-based index of test_seconds
extern int settings_given;     // the command line held a token, or the panel changed a choice
extern int window_x, window_y;

// Sizes 4 KB to 4 GB, as many offered as the memory suggests, the largest of them selected.
void make_size_ladder(int ram_kb);
void make_seconds_list();

// Reads the upper-cased command line: Auto, Kbytes n, Log name, Seconds n, Paging, P1 to P4.
// Sets batch_text, the run settings, the selections and, for Auto, the requested run.
void read_batch_command(const char* command_line, int ram_kb, int screen_width,
                        int screen_height);

// The 0-based index of `value` in an ascending list (the last equal entry), inserting it after
// all smaller entries when absent; -1 when the list is full.
int select_or_insert(int* list, int* count, int capacity, int value);
