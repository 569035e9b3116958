// The reader's fields of a log entry. The rows are read by their columns, as the writer makes
// them; what the columns cannot tell apart (a wider cell, a figure beyond 64 bits) is refused
// rather than read as another number.
#include "spectra/log_fields.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int cell_chars = 7;
constexpr size_t size_chars = 5;  // a row's K size, before its cells

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_blank(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }

// The writer's form of 10,000,000 ms and more, "%7.1e": "1.2e+07".
bool exponent_form(const char* cell) {
  return is_digit(cell[0]) && cell[1] == '.' && is_digit(cell[2]) && cell[3] == 'e' &&
         cell[4] == '+' && is_digit(cell[5]) && is_digit(cell[6]);
}

// One cell: seven characters, blank for "not measured", otherwise a plain decimal or the
// exponent form as the writer prints them. A short line (trailing blanks stripped by an
// editor) reads as blank.
bool read_cell(const Line& line, size_t at, double* ms) {
  char cell[cell_chars + 1];
  for (int k = 0; k < cell_chars; ++k) {
    size_t i = at + size_t(k);
    cell[k] = i < line.length ? line.text[i] : ' ';
  }
  cell[cell_chars] = 0;
  bool blank = true;
  bool plain = true;
  for (int k = 0; k < cell_chars; ++k) {
    const char c = cell[k];
    if (c != ' ' && c != '.' && !is_digit(c)) plain = false;
    if (c != ' ') blank = false;
  }
  if (blank) {
    *ms = 0.0;
    return true;
  }
  if (!plain && !exponent_form(cell)) return false;
  char* end = nullptr;
  double v = strtod(cell, &end);
  if (end == cell) return false;
  while (*end == ' ') ++end;
  if (*end || !std::isfinite(v) || v < 0) return false;
  *ms = v;
  return true;
}

}  // namespace

bool next_line(LineReader* in, Line* line) {
  if (in->at >= in->end) return false;
  const char* start = in->at;
  const char* stop = static_cast<const char*>(memchr(start, '\n', size_t(in->end - start)));
  in->at = stop ? stop + 1 : in->end;
  if (!stop) stop = in->end;
  if (stop > start && stop[-1] == '\r') --stop;
  *line = {start, size_t(stop - start)};
  return true;
}

void copy_line(const Line& line, char* out, size_t size) {
  size_t n = line.length < size - 1 ? line.length : size - 1;
  memcpy(out, line.text, n);
  out[n] = 0;
}

bool whole_int(const char* text, long long* value) {
  char* end = nullptr;
  errno = 0;
  long long v = strtoll(text, &end, 10);
  if (end == text || errno == ERANGE) return false;
  while (*end == ' ') ++end;
  if (*end) return false;
  *value = v;
  return true;
}

bool parse_memory(const Line& line, long long* kb) {
  char copy[line_copy_size];
  copy_line(line, copy, sizeof copy);
  const char* at = copy;
  while (is_blank(*at)) ++at;
  if (!*at) return false;
  while (*at && !is_blank(*at)) ++at;
  char* end = nullptr;
  errno = 0;
  const long long v = strtoll(at, &end, 10);
  if (end == at || errno == ERANGE || v < 0) return false;
  *kb = v;
  return true;
}

bool read_row(const Line& line, int k, int passes, double* ms) {
  char size[size_chars + 1];
  copy_line({line.text, line.length < size_chars ? line.length : size_chars}, size, sizeof size);
  long long read_k;
  if (!whole_int(size, &read_k) || read_k != k) return false;
  // Nothing but blanks after the cells: a cell of more than seven characters, from another
  // program, would otherwise be read as its first seven ("12345678" as 1234567).
  for (size_t i = size_chars + size_t(passes) * cell_chars; i < line.length; ++i)
    if (line.text[i] != ' ') return false;
  for (int j = 0; j < passes; ++j)
    if (!read_cell(line, size_chars + size_t(j) * cell_chars, &ms[j])) return false;
  return true;
}
