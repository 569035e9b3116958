// The figures of a summary line as cells: a program formats its line with "%s" where a figure
// goes and gives summary_cell(value, format) for it, so the summary can write the figure of
// one run, or over a --repeat group its best, its median or its spread.
#pragma once

#include <cstddef>

// How a figure is written and which way is better. Programs keep these as constant tables.
struct CellFormat {
  const char* printf_format;                        // of one double ("%7.0f"), or null
  void (*format_value)(double, char*, size_t);      // else the program's own formatter
  bool lower_is_better;                             // a time: the lowest is the best
  bool dash_when_zero;                              // 0 (not measured) written as "-"
};

// The text a line's "%s" takes for this figure (a marker, replaced when the line is added);
// past max_line_cells figures of a line, "?". `format` must outlive the summary: a constant of
// the program.
const char* summary_cell(double value, const CellFormat& format);

struct SummaryCell {
  double value;
  const CellFormat* format;
};
constexpr int max_line_cells = 64;  // figures of one line

// The figures given since the last line was added (at most max_line_cells), taken away.
int summary_take_cells(SummaryCell* cells);

// `line` with each marker replaced by `write_cell`'s text for its cell (a marker without a
// cell is left, to be shown as '?'); cut at size - 1.
void summary_fill_cells(char* out, size_t size, const char* line, int cell_count,
                        void (*write_cell)(int cell, char* out, size_t size, const void* context),
                        const void* context);

// One figure as its format writes it: "-" (as wide as a written 0) when it is NaN, or 0 and the
// format says so.
void format_cell(const CellFormat& format, double value, char* out, size_t size);
// A spread: "min-max" as the format writes each, as wide as a written 0 where it fits; "-"
// when nothing was measured (NaN).
void format_spread(const CellFormat& format, double low, double high, char* out, size_t size);
