// The log "Spectra.txt": one entry appended in the start folder at the end of every run that
// was not stopped, with the run's parameters and every pass time in milliseconds.
#pragma once

#include <cstddef>

constexpr int log_cell_size = 8;        // seven characters and the NUL
constexpr size_t log_entry_size = 8192; // the largest entry (11 sizes, 12 passes) is about 3 KB

// One cell, seven characters wide: blank for 0, else "%7.0f", below 100 "%7.1f", below 10
// "%7.2f", below 1 "%7.3f"; from 9,999,999.5 ms, which "%7.0f" would make eight characters,
// "%7.1e" ("1.2e+07", two significant digits), and true for such a rounded cell.
bool format_cell(double ms, char* cell);
// The entry of the run in the tables, with time_stamp as its end time; false if it did not fit.
bool format_log_entry(char* text, size_t size);
// Takes the end time stamp and appends the entry to log_file_name in program_directory:
// 1 when written, 0 when the log could not be opened ("Cannot open log file") or written.
int write_log_entry();

extern int entry_appended;  // an entry has been appended by this program
