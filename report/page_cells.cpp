// A section's tables of cells: the values the charts draw, run by run, and the statistics of
// each group of alike runs, cell by cell.
#include <algorithm>
#include <cmath>

#include "report/page.h"
#include "report/text.h"

namespace {

// Writes up to two tables for a section: the charted runs' values, with a column per line and a
// row per cell, and then the statistics of each group. A run lists only the cells it has, so they
// are first spread over a full grid of charts by x labels, which both the search for rows and the
// value lookup use. The group_stats must be in the order of the section's groups, since their
// position gives the group number shown. The helper put_cell_name finishes a row tag, so its
// caller leaves "<tr" open.
void put_cell_name(std::string* out, const Program& p, int chart, int x) {
  out->append(" data-cell=\"");
  put_escaped(out, p.charts[size_t(chart)].title + "|" + p.xs[size_t(x)]);
  out->append("\"><td>");
  put_escaped(out, p.charts[size_t(chart)].title);
  out->append("</td><td>");
  put_escaped(out, p.xs[size_t(x)]);
  out->append("</td>");
}

}  // namespace

void put_section_cells(std::string* out, const Report& report, const Section& s,
                       const std::vector<std::vector<CellStats>>& group_stats) {
  const Program& p = report.programs[size_t(s.program)];
  const size_t width = p.xs.size();
  // Columns: the charted lines; rows: every cell any of them has.
  std::vector<int> columns;
  std::vector<Cell> rows;
  // One flag per possible cell, at chart * width + x: with 3 charts and 4 labels, chart 2 at label
  // 1 is entry 9 of 12.
  std::vector<char> has(p.charts.size() * width, 0);
  for (int l : s.lines) {
    const Run& r = report.runs[size_t(l)];
    // charted names runs by key, not by line, so every line of a charted run gets its own column;
    // the processor in the heading tells them apart.
    if (std::find(s.charted.begin(), s.charted.end(), run_key(r)) == s.charted.end()) continue;
    columns.push_back(l);
    for (const Cell& c : r.cells) {
      char& seen = has[size_t(c.chart) * width + size_t(c.x)];
      // The 0 is a filler: a row only says which cell it stands for, and the values are read from
      // the grids below.
      if (!seen) rows.push_back(Cell{c.chart, c.x, 0});
      seen = 1;
    }
  }
  if (!rows.empty()) {
    // Rows were collected as the runs happened to bring them, so they need sorting before they are
    // printed.
    std::sort(rows.begin(), rows.end(), [&](const Cell& a, const Cell& b) { return cell_before(p, a, b); });
    out->append("<h4>Figures of the charted runs</h4>\n<table class=\"cells\"><tr><th>Chart</th><th>At</th>");
    std::vector<std::vector<double>> values;
    for (int l : columns) {
      const Run& r = report.runs[size_t(l)];
      out->append("<th>");
      put_escaped(out, run_key(r));
      if (r.cpu >= 0) out->append(" cpu " + std::to_string(r.cpu));
      out->append("</th>");
      // NaN marks the cells this line does not have, so a gap is not mistaken for a measured 0.
      std::vector<double> v(p.charts.size() * width, NAN);
      for (const Cell& c : r.cells) v[size_t(c.chart) * width + size_t(c.x)] = c.value;
      values.push_back(std::move(v));
    }
    out->append("</tr>\n");
    for (const Cell& row : rows) {
      out->append("<tr");
      put_cell_name(out, p, row.chart, row.x);
      const bool higher = p.charts[size_t(row.chart)].higher_is_better;
      for (size_t k = 0; k < columns.size(); ++k) {
        const double v = values[k][size_t(row.chart) * width + size_t(row.x)];
        const double b = baseline_cell(report, report.runs[size_t(columns[k])], row.chart, row.x);
        // NaN when either side is missing or the baseline is 0, which also drops the ratio line
        // below. A value of 110 against 100 gives 1.1; whether that is better depends on the
        // chart's direction.
        const double ratio = std::isfinite(v) && std::isfinite(b) && b != 0 ? v / b : NAN;
        out->append("<td class=\"num " + std::string(ratio_class(ratio, higher)) + "\">" + format_value(v));
        if (std::isfinite(ratio)) out->append("<br><span class=\"ratio\">&#215;" + format_ratio(ratio) + "</span>");
        out->append("</td>");
      }
      out->append("</tr>\n");
    }
    out->append("</table>\n");
  }
  // Looks ahead for a cell with two or more values, so that no heading is written over an empty
  // table.
  bool any = false;
  for (const auto& g : group_stats)
    for (const CellStats& c : g) any = any || c.n >= 2;
  if (!any) return;
  out->append("<h4>Best, median and spread of each group (complete runs; a run on several processors has a line for each)</h4>\n<table class=\"stats\">"
              "<tr><th>Chart</th><th>At</th><th>Group</th><th>Lines</th><th>Best</th><th>Median</th>"
              "<th>Spread (min to max)</th></tr>\n");
  for (size_t g = 0; g < group_stats.size(); ++g)
    for (const CellStats& c : group_stats[g]) {
      if (c.n < 2) continue;  // one run has no spread; its figures are in the table above
      // Counted from 1, the same number that the section's table of groups shows.
      out->append("<tr data-group=\"" + std::to_string(g + 1) + "\"");
      put_cell_name(out, p, c.chart, c.x);
      out->append("<td class=\"num\">" + std::to_string(g + 1) + "</td><td class=\"num\">" +
                  std::to_string(c.n) + "</td><td class=\"num best\">" +
                  format_value(c.best) + "</td><td class=\"num median\">" + format_value(c.median) +
                  "</td><td class=\"num spread\">" + format_value(c.min) + " &#8211; " +
                  format_value(c.max) + "</td></tr>\n");
    }
  out->append("</table>\n");
}
