// The field readers of the graph reload; see reload_fields.h.
#include "spinplot/reload_fields.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "spinplot/engine.h"

namespace {

// Turns the text at a LogCursor into lines, words, numbers and table cells. All readers share
// c->at, which only moves forward and stays within c->size. Words and integers skip white space
// first and so may cross line ends, while table cells are taken by exact width. A failed read can
// leave the cursor advanced, so the caller must abandon the entry or restore the position itself.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

bool next_line(LogCursor* c, const char** start, size_t* length) {
  if (c->at >= c->size) return false;
  const char* s = c->text + c->at;
  const void* nl = memchr(s, '\n', c->size - c->at);
  *start = s;
  *length = nl ? size_t(static_cast<const char*>(nl) - s) : c->size - c->at;
  // Steps over the newline without counting it in the length: "ab\ncd" gives two lines of length
  // 2, and an empty line succeeds with length 0.
  c->at += *length + (nl ? 1 : 0);
  return true;
}

bool skip_lines(LogCursor* c, int count) {
  const char* s;
  size_t n;
  for (int i = 0; i < count; ++i)
    if (!next_line(c, &s, &n)) return false;
  return true;
}

// Needs size to be at least 1, since one byte is kept for the NUL; the source needs no terminator.
void copy_cut(char* out, size_t size, const char* text, size_t length) {
  if (length >= size) length = size - 1;
  memcpy(out, text, length);
  out[length] = 0;
}

bool copy_line(LogCursor* c, char* out, size_t size) {
  const char* s;
  size_t n;
  if (!next_line(c, &s, &n)) return false;
  copy_cut(out, size, s, n);
  return true;
}

bool line_begins(LogCursor* c, const char* prefix) {
  const char* s;
  size_t n;
  const size_t wanted = strlen(prefix);
  return next_line(c, &s, &n) && n >= wanted && memcmp(s, prefix, wanted) == 0;
}

void rest_of_line(LogCursor* c) {
  const char* s;
  size_t n;
  next_line(c, &s, &n);
}

// The newline is kept and counted, so a caller can tell from the last character whether the line
// ended. The buffer must hold limit + 1 bytes.
size_t line_piece(LogCursor* c, size_t limit, char* out) {
  size_t n = 0;
  while (n < limit && c->at < c->size) {
    out[n] = c->text[c->at++];
    if (out[n++] == '\n') break;
  }
  out[n] = 0;
  return n;
}

void skip_space(LogCursor* c) {
  while (c->at < c->size && is_space(c->text[c->at])) ++c->at;
}

bool read_word(LogCursor* c, char* out, size_t size) {
  skip_space(c);
  const size_t start = c->at;
  while (c->at < c->size && !is_space(c->text[c->at])) ++c->at;
  if (c->at == start) return false;
  copy_cut(out, size, c->text + start, c->at - start);
  return true;
}

bool read_int(LogCursor* c, int* value) {
  skip_space(c);
  bool negative = false;
  if (c->at < c->size && (c->text[c->at] == '-' || c->text[c->at] == '+')) {
    negative = c->text[c->at] == '-';
    ++c->at;
  }
  long long v = 0;
  int digits = 0;
  while (c->at < c->size && c->text[c->at] >= '0' && c->text[c->at] <= '9') {
    v = v * 10 + (c->text[c->at] - '0');
    // Checked at each digit, so v cannot overflow however long the digit run is.
    if (v > 2147483647LL) return false;
    ++c->at;
    ++digits;
  }
  if (digits == 0) return false;
  *value = int(negative ? -v : v);
  return true;
}

bool read_value(LogCursor* c, double* value) {
  if (c->size - c->at < size_t(value_width)) return false;
  char field[value_width + 1];
  memcpy(field, c->text + c->at, value_width);
  field[value_width] = 0;
  // strtod skips leading white space, newlines included, so without this a short row could take
  // its value from the next line.
  if (memchr(field, '\n', value_width) || memchr(field, 0, value_width)) return false;
  c->at += value_width;
  char* end = nullptr;
  const double v = strtod(field, &end);
  if (end == field) return false;
  while (*end == ' ') ++end;
  if (*end != 0 || !std::isfinite(v) || v < 0 || v >= largest_value) return false;
  *value = v;
  return true;
}

bool read_label(LogCursor* c, int* label) {
  if (c->size - c->at < size_t(label_width)) return false;
  const char* s = c->text + c->at;
  int i = 0, value = 0;
  while (i < label_width && s[i] == ' ') ++i;
  if (i == label_width) return false;
  for (; i < label_width; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
  }
  // Moves only on success: " 1024" gives 1024 and advances five characters.
  c->at += label_width;
  *label = value;
  return true;
}

bool read_values(LogCursor* c, double* values) {
  for (int k = 0; k < block_size_count; ++k)
    if (!read_value(c, &values[k])) return false;
  rest_of_line(c);
  return true;
}
