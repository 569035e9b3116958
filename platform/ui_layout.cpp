// The dialogs' geometry rules as plain functions: MulDiv, dialog base units, tab stops.
#include "platform/ui_internal.h"

#include <cstdint>

int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -int64_t(c) : c;
  int64_t q = (ap + ac / 2) / ac;
  if (q > INT32_MAX) return -1;  // as MulDiv on overflow
  return int(negative ? -q : q);
}

DialogBaseUnits dialog_base_units(const char* face, int points) {
  return dialog_units(face, points);
}

void tab_layout(const int* piece_widths, int pieces, int start_x, const int* stops,
                int stop_count, int default_width, int* starts) {
  if (stop_count == 1 && stops) {
    default_width = stops[0];  // one stop: a stop every that many pixels
    stop_count = 0;
  }
  if (default_width <= 0) default_width = 1;
  int x = start_x;
  int next = 0;  // stops are taken in order, as TabbedTextOut walks them
  for (int i = 0; i < pieces; ++i) {
    starts[i] = x;
    int end = x + piece_widths[i];
    while (next < stop_count && stops[next] <= end) ++next;
    x = next < stop_count ? stops[next] : (end / default_width + 1) * default_width;
  }
}

void tab_columns(const std::vector<std::vector<int>>& widths, int start_x, const int* stops,
                 int stop_count, int default_width, std::vector<int>* columns) {
  columns->assign(1, start_x);
  for (size_t k = 1;; ++k) {
    int column = -1;
    for (const std::vector<int>& line : widths) {
      if (line.size() <= k) continue;
      // Where this line's piece k would go after piece k - 1 starting in its column.
      int starts[2];
      const int pieces[2] = {line[k - 1], 0};
      tab_layout(pieces, 2, (*columns)[k - 1], stops, stop_count, default_width, starts);
      if (starts[1] > column) column = starts[1];
    }
    if (column < 0) return;
    columns->push_back(column);
  }
}
