// The cells of summary lines: the figures given for a line, and the line written with them.
#include "common/summary_cells.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// A control byte, which printable_copy shows as '?' (a line that kept one by mistake shows
// it), and the cell's index from '0': the figures of one call to summary_line are given in
// whatever order the compiler evaluates its arguments.
constexpr char marker = '\x01';
constexpr char first_index = '0';
char marker_texts[max_line_cells][3];

SummaryCell pending[max_line_cells];
int pending_count = 0;

void written(const CellFormat& format, double value, char* out, size_t size) {
  if (format.format_value)
    format.format_value(value, out, size);
  else
    snprintf(out, size, format.printf_format ? format.printf_format : "%g", value);
}

// How wide the format writes a figure: that of a 0.
int width_of(const CellFormat& format) {
  char zero[64];
  written(format, 0, zero, sizeof zero);
  return int(strlen(zero));
}

const char* without_blanks(const char* text) {
  while (*text == ' ') ++text;
  return text;
}

}  // namespace

const char* summary_cell(double value, const CellFormat& format) {
  if (pending_count >= max_line_cells) return "?";
  char* text = marker_texts[pending_count];
  text[0] = marker;
  text[1] = char(first_index + pending_count);
  text[2] = 0;
  pending[pending_count++] = {value, &format};
  return text;
}

int summary_take_cells(SummaryCell* cells) {
  const int count = pending_count;
  memcpy(cells, pending, sizeof(SummaryCell) * size_t(count));
  pending_count = 0;
  return count;
}

void summary_fill_cells(char* out, size_t size, const char* line, int cell_count,
                        void (*write_cell)(int cell, char* out, size_t size, const void* context),
                        const void* context) {
  if (size == 0) return;
  size_t used = 0;
  for (const char* at = line; *at && used + 1 < size; ++at) {
    const int cell = *at == marker && at[1] ? at[1] - first_index : -1;
    if (cell < 0 || cell >= cell_count) {
      out[used++] = *at;
      continue;
    }
    ++at;
    char text[128];
    write_cell(cell, text, sizeof text, context);
    const size_t length = strlen(text);
    const size_t kept = length < size - 1 - used ? length : size - 1 - used;
    memcpy(out + used, text, kept);
    used += kept;
  }
  out[used] = 0;
}

void format_cell(const CellFormat& format, double value, char* out, size_t size) {
  if (std::isnan(value) || (value == 0 && format.dash_when_zero))
    snprintf(out, size, "%*s", width_of(format), "-");
  else
    written(format, value, out, size);
}

void format_spread(const CellFormat& format, double low, double high, char* out, size_t size) {
  if (std::isnan(low) || std::isnan(high)) {
    format_cell(format, NAN, out, size);
    return;
  }
  char a[64], b[64], joined[130];
  written(format, low, a, sizeof a);
  written(format, high, b, sizeof b);
  snprintf(joined, sizeof joined, "%s-%s", without_blanks(a), without_blanks(b));
  snprintf(out, size, "%*s", width_of(format), joined);
}
