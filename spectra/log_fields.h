// The pieces of a log entry as the reader takes them: whole lines (a CR before each LF
// dropped), whole numbers with their range checked, the memory line, and the size rows with
// their seven-character cells.
#pragma once

#include <cstddef>

constexpr int line_copy_size = 512;

struct Line {
  const char* text;  // not NUL-terminated, may hold NUL bytes
  size_t length;     // without the line end
};

struct LineReader {
  const char* at;
  const char* end;
};

// The next line; false at the end of the text.
bool next_line(LineReader* in, Line* line);
// A NUL-terminated copy, cut; a NUL inside the line ends it there.
void copy_line(const Line& line, char* out, size_t size);
// A decimal that fits 64 bits, blanks after it and nothing else.
bool whole_int(const char* text, long long* value);
// The memory line: its first word, then the memory in KB (what follows is not read); false when
// the figure is missing, negative or beyond 64 bits.
bool parse_memory(const Line& line, long long* kb);
// A row of `passes` cells after its five-character size, which must be `k`: the milliseconds of
// each pass, 0.0 for a blank cell. False for a cell that is not one of the writer's numbers and
// for a row that runs on past its cells.
bool read_row(const Line& line, int k, int passes, double* ms);
