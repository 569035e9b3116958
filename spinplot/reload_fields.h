// The fields of a log read back through a cursor, as the C runtime's fgets and fscanf read them
// from the file: lines whole, words, numbers and the fixed-width table cells. Each refuses what
// the log writer could not have written and never reads past the text.
#pragma once

#include <cstddef>

#include "spinplot/reload.h"

constexpr int value_width = 6, label_width = 5;  // a table cell and a row label, in characters
constexpr double largest_value = 1e6;             // six characters hold no more

// The next line without its newline; false at the end of the text.
bool next_line(LogCursor* c, const char** start, size_t* length);
bool skip_lines(LogCursor* c, int count);
// A line into a buffer, cut to it.
bool copy_line(LogCursor* c, char* out, size_t size);
void copy_cut(char* out, size_t size, const char* text, size_t length);
bool line_begins(LogCursor* c, const char* prefix);
// The rest of the current line, as fgets reads it after a field.
void rest_of_line(LogCursor* c);
// Up to `limit` characters, stopping after a newline (fgets with limit + 1).
size_t line_piece(LogCursor* c, size_t limit, char* out);
void skip_space(LogCursor* c);
// "%s": a word after any white space, cut to the buffer.
bool read_word(LogCursor* c, char* out, size_t size);
// "%d": white space, a sign, digits; a value too large is refused.
bool read_int(LogCursor* c, int* value);
// "%6c" and strtod: six characters of one line holding a number, then blanks only.
bool read_value(LogCursor* c, double* value);
// A row's label: its first five columns, blanks and then digits. A first value of 100000 or
// more follows the label with no blank between them, so a number read on would take its digits.
bool read_label(LogCursor* c, int* label);
// The eleven values of a DMA or random line, then the rest of the line.
bool read_values(LogCursor* c, double* values);
