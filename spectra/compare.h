// Comparison of two log entries A and B: the results tables then hold the ratio B / A of every
// pass (above 1.0: A is faster), drawn in the graph's comparison mode, and "Compare2.txt" gets
// the ratio of the minimum times per size with a text histogram.
#pragma once

#include <cstddef>

constexpr size_t comparison_text_size = 8192;

// Entry A as the reload left it on screen: its tables, minimum times, texts and version.
void capture_entry_a();
// Entry B as the reload left it: its minimum times and texts; every pass becomes B / A and
// comparison mode begins.
void compare_with_entry_b();
// The comparison file's text; false if it did not fit.
bool format_comparison(char* text, size_t size);
// Appends the comparison to "Compare2.txt" in program_directory: 1 when written, 0 when the
// file could not be opened ("Cannot open compare file") or written.
int save_comparison();
// The menu command: two open dialogs, each entry chosen with the reload's questions. A choice
// cancelled (or a file without an entry to show) ends it with both entries forgotten.
void load_comparison();
// A batch comparison of entry_a of log a with entry_b of log b: true when both entries were
// read and the comparison formed (and drawn).
bool compare_logs(const char* a, int entry_a, const char* b, int entry_b);
