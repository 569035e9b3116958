// The figures of a --repeat group's runs, line by line as their summaries gave them, and the
// group's summary written from them.
#include "common/repeat_stats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct GroupCell {
  const CellFormat* format;
  std::vector<double> values;  // by run; NaN where a run had no such line
};

struct GroupLine {
  std::string text;  // with its markers
  int occurrence;    // lines of the same text before it in a run
  std::vector<GroupCell> cells;
};

std::vector<GroupLine> lines;  // in the order the runs gave them
int runs = 0;
std::vector<std::string> run_texts;  // the lines of the run being recorded
size_t insert_at = 0;  // where a line new in this run goes: after the last one it gave

enum Figure { figure_value, figure_best, figure_median, figure_spread };

struct CellContext {
  const GroupLine* line;
  Figure figure;
};

void write_cell(int cell, char* out, size_t size, const void* context) {
  const CellContext& c = *static_cast<const CellContext*>(context);
  const GroupCell& g = c.line->cells[size_t(cell)];
  const CellFormat& format = *g.format;
  std::vector<double> values = g.values;
  values.resize(size_t(runs), NAN);
  if (c.figure == figure_value) {
    format_cell(format, values[0], out, size);
    return;
  }
  const CellStats s = cell_stats(values.data(), int(values.size()), format.lower_is_better);
  if (c.figure == figure_spread)
    format_spread(format, s.low, s.high, out, size);
  else
    format_cell(format, c.figure == figure_best ? s.best : s.median, out, size);
}

void add_block(void (*add)(const char*), Figure figure) {
  for (const GroupLine& line : lines) {
    const CellContext context = {&line, figure};
    char text[512];
    summary_fill_cells(text, sizeof text, line.text.c_str(), int(line.cells.size()), write_cell,
                       &context);
    add(text);
  }
}

}  // namespace

CellStats cell_stats(const double* values, int count, bool lower_is_better) {
  std::vector<double> measured;
  for (int i = 0; i < count; ++i)
    if (std::isfinite(values[i]) && values[i] != 0) measured.push_back(values[i]);
  CellStats s = {int(measured.size()), NAN, NAN, NAN, NAN};
  if (measured.empty()) return s;
  std::sort(measured.begin(), measured.end());
  const size_t n = measured.size();
  s.low = measured.front();
  s.high = measured.back();
  s.best = lower_is_better ? s.low : s.high;
  s.median = n % 2 ? measured[n / 2] : (measured[n / 2 - 1] + measured[n / 2]) / 2;
  return s;
}

void repeat_record_run() {
  ++runs;
  run_texts.clear();
  insert_at = 0;
}

void repeat_record_line(const char* text, const SummaryCell* cells, int count) {
  const int occurrence = int(std::count(run_texts.begin(), run_texts.end(), text));
  run_texts.push_back(text);
  auto found = std::find_if(lines.begin(), lines.end(), [&](const GroupLine& line) {
    return line.text == text && line.occurrence == occurrence && line.cells.size() == size_t(count);
  });
  if (found == lines.end()) {
    GroupLine line = {text, occurrence, {}};
    for (int i = 0; i < count; ++i) line.cells.push_back({cells[i].format, {}});
    found = lines.insert(lines.begin() + std::ptrdiff_t(std::min(insert_at, lines.size())), line);
  }
  insert_at = size_t(found - lines.begin()) + 1;
  for (int i = 0; i < count; ++i) {
    std::vector<double>& values = found->cells[size_t(i)].values;
    values.resize(size_t(runs - 1), NAN);  // the runs before without this line
    values.push_back(cells[i].value);
  }
}

int repeat_recorded_runs() { return runs; }

void repeat_group_lines(void (*add)(const char* line)) {
  if (runs <= 1) {
    add_block(add, figure_value);
    return;
  }
  char heading[128];
  snprintf(heading, sizeof heading, "Best of %d runs (the highest rate, the lowest time):", runs);
  add(heading);
  add_block(add, figure_best);
  snprintf(heading, sizeof heading, "Median of %d runs:", runs);
  add(heading);
  add_block(add, figure_median);
  snprintf(heading, sizeof heading, "Spread of %d runs (min-max):", runs);
  add(heading);
  add_block(add, figure_spread);
}

void repeat_forget() {
  lines.clear();
  runs = 0;
  run_texts.clear();
  insert_at = 0;
}
