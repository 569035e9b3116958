// The tables of a program: its runs with their headline figures (and ratios to the baseline),
// the burn-ins' verdicts per processor with every error record, and per section its groups,
// charts, cells of the charted runs and the best, median and spread of each group.
#include <algorithm>
#include <cmath>

#include "report/chart.h"
#include "report/page.h"
#include "report/text.h"

namespace {

// Writes a program's tables of runs and verdicts, and its sections. The first two walk all lines
// of the report and keep those of the program; a section walks only its own lines. For a section,
// the statistics of each group are computed once and handed to both the charts and the table of
// cells, so the two agree. Text from the runs is escaped on its way out, but put_cell_text writes
// tag and class as they are, so these must be fixed words from the code.
void put_cell_text(std::string* out, const char* tag, std::string_view text, const char* cls = nullptr) {
  out->append("<");
  out->append(tag);
  if (cls && cls[0]) {
    out->append(" class=\"");
    out->append(cls);
    out->append("\"");
  }
  out->append(">");
  put_escaped(out, text);
  out->append("</");
  out->append(tag);
  out->append(">");
}

// A figure with its ratio to the baseline under it, the cell coloured beyond the margin.
void put_figure(std::string* out, double value, double baseline, bool higher_is_better) {
  // A value of 95 against a baseline of 100 gives 0.95. A missing figure or a baseline of 0 gives
  // NaN, and the cell then shows the value without a ratio.
  const double ratio = std::isfinite(value) && std::isfinite(baseline) && baseline != 0 ? value / baseline : NAN;
  const std::string cls = std::string("num ") + ratio_class(ratio, higher_is_better);
  out->append("<td class=\"" + cls + "\">" + format_value(value));
  if (std::isfinite(ratio)) out->append("<br><span class=\"ratio\">&#215;" + format_ratio(ratio) + "</span>");
  out->append("</td>");
}

std::string outcome_text(const Run& r) {
  // An error line whose outcome is "stopped" keeps that word; any other error line shows its
  // message if it has one.
  if (r.entry == "error" && r.outcome != "stopped")
    return r.error_text.empty() ? "error" : "error: " + r.error_text;
  return r.outcome;
}

std::string cpu_text(const Run& r) { return r.cpu >= 0 ? std::to_string(r.cpu) : "all"; }

// The cells must match the heading row in put_section: number, machine, one cell per host state
// field, lines.
void put_group_row(std::string* out, const Section& s, size_t g) {
  const StatGroup& group = s.groups[g];
  out->append("<tr><td>" + std::to_string(g + 1) + "</td>");
  put_cell_text(out, "td", group.hostname);
  for (int i = 0; i < host_state_count; ++i) put_cell_text(out, "td", group.host_state[i]);
  out->append("<td class=\"num\">" + std::to_string(group.lines.size()) + "</td></tr>\n");
}

}  // namespace

std::string parameters_text(const Run& run) {
  std::string text;
  for (const auto& [name, value] : run.parameters) {
    // The comma goes in front of every pair but the first: a=1 and b=2 become "a=1, b=2".
    if (!text.empty()) text += ", ";
    text += name + "=" + value;
  }
  return text;
}

// Heading and rows are built apart and must stay in step: six fixed columns, two more for a
// burn-in, then one per figure of the program. A run without some figure still gets a cell for it.
void put_runs_table(std::string* out, const Report& report, int program) {
  const Program& p = report.programs[size_t(program)];
  out->append("<h3>Runs</h3>\n<table class=\"runs\"><thead><tr><th>Time</th><th>Run</th><th>CPU</th>"
              "<th>Machine</th><th>Parameters</th><th>Outcome</th>");
  if (p.burn_in) out->append("<th>Passed</th><th>Errors</th>");
  for (const std::string& f : p.figures) put_cell_text(out, "th", f);
  out->append("</tr></thead><tbody>\n");
  for (size_t l = 0; l < report.runs.size(); ++l) {
    const Run& r = report.runs[l];
    if (r.program != program) continue;
    out->append("<tr data-run=\"");
    put_escaped(out, run_key(r));
    out->append("\"");
    if (r.cpu >= 0) out->append(" data-cpu=\"" + std::to_string(r.cpu) + "\"");
    // Marks the one line the baseline index points to, not other lines that share its run key.
    out->append(int(l) == report.baseline ? " class=\"baseline\">" : ">");
    put_cell_text(out, "td", r.start);
    put_cell_text(out, "td", run_key(r));
    put_cell_text(out, "td", cpu_text(r));
    put_cell_text(out, "td", r.hostname);
    put_cell_text(out, "td", parameters_text(r));
    put_cell_text(out, "td", outcome_text(r));
    if (p.burn_in) {
      put_cell_text(out, "td", r.passed);
      put_cell_text(out, "td", r.errors, "num");
    }
    for (size_t f = 0; f < p.figures.size(); ++f) {
      // A run stores its figures as pairs of index and value, only for those it has. NaN stays for
      // the rest; if an index came twice, the last value would count.
      double value = NAN;
      for (const auto& [index, v] : r.figures)
        if (index == int(f)) value = v;
      // A program keeps only the names of its figures, with no direction as a chart has, so the
      // direction is found from the name.
      put_figure(out, value, baseline_figure(report, r, int(f)), figure_higher_is_better(p.figures[f]));
    }
    out->append("</tr>\n");
  }
  out->append("</tbody></table>\n");
}

void put_verdicts(std::string* out, const Report& report, int program) {
  out->append("<h3>Verdicts per processor</h3>\n<table class=\"verdicts\"><tr><th>Run</th><th>CPU</th>"
              "<th>Machine</th><th>Outcome</th><th>Passed</th><th>Errors</th></tr>\n");
  // The rows of the second table are gathered in the same walk, because the first table is still
  // open in the output. If the text stays empty, there were no records.
  std::string records;
  for (const Run& r : report.runs) {
    if (r.program != program) continue;
    out->append("<tr>");
    put_cell_text(out, "td", run_key(r));
    put_cell_text(out, "td", cpu_text(r));
    put_cell_text(out, "td", r.hostname);
    put_cell_text(out, "td", outcome_text(r));
    // An empty verdict shows as "-", and only "no" gets the colour.
    put_cell_text(out, "td", r.passed.empty() ? "-" : r.passed, r.passed == "no" ? "worse" : "");
    put_cell_text(out, "td", r.errors, "num");
    out->append("</tr>\n");
    for (size_t e = 0; e < r.error_records.size(); ++e) {
      records.append("<tr class=\"error-record\">");
      put_cell_text(&records, "td", run_key(r));
      put_cell_text(&records, "td", cpu_text(r));
      // The number starts again at 1 for each line of the report.
      put_cell_text(&records, "td", std::to_string(e + 1), "num");
      put_cell_text(&records, "td", r.error_records[e]);
      records.append("</tr>\n");
    }
  }
  out->append("</table>\n<h3>Error records</h3>\n");
  if (records.empty()) {
    out->append("<p>No error records.</p>\n");
  } else {
    out->append("<table class=\"errors\"><tr><th>Run</th><th>CPU</th><th>#</th><th>Record</th></tr>\n");
    out->append(records);
    out->append("</table>\n");
  }
}

// The section must have at least one line, since its first one is read without a test and gives
// the heading its parameters.
void put_section(std::string* out, const Report& report, const Section& s, int number) {
  const Program& p = report.programs[size_t(s.program)];
  const Run& first = report.runs[size_t(s.lines[0])];
  out->append("<section class=\"group\"><h3>");
  put_escaped(out, p.name);
  out->append(" " + std::to_string(number) + ": ");
  // The parameters that made the section (not the notes or the log's name, which may differ).
  std::string parameters = first.parameters_key;
  // Newlines separate the parameters in the key. Each becomes ", " except one at the very end,
  // where the loop stops and the next step removes it: "a=1\nb=2\n" turns into "a=1, b=2\n" and
  // then "a=1, b=2".
  for (size_t at; (at = parameters.find('\n')) != std::string::npos && at + 1 < parameters.size();)
    parameters.replace(at, 1, ", ");
  if (!parameters.empty() && parameters.back() == '\n') parameters.pop_back();
  put_escaped(out, parameters.empty() ? "no parameters" : parameters);
  out->append("</h3>\n");
  if (!s.differing.empty()) {
    std::string fields;
    for (const std::string& f : s.differing) fields += (fields.empty() ? "" : ", ") + f;
    out->append("<p class=\"differs\">These runs differ in ");
    put_escaped(out, fields);
    out->append(": each group below has its own best, median and spread.</p>\n");
  }
  out->append("<table class=\"groups\"><tr><th>Group</th><th>Machine</th>");
  for (int i = 0; i < host_state_count; ++i) put_cell_text(out, "th", host_state_fields[i]);
  out->append("<th>Lines</th></tr>\n");
  for (size_t g = 0; g < s.groups.size(); ++g) put_group_row(out, s, g);
  out->append("</table>\n");
  std::vector<std::vector<CellStats>> stats;
  // Entry g belongs to group g of the section; the table of cells numbers its groups by this
  // position.
  for (const StatGroup& g : s.groups) stats.push_back(group_stats(report, g));

  // The legend of every chart of the section.
  out->append("<ul class=\"legend\">");
  for (size_t k = 0; k < s.charted.size(); ++k) {
    out->append("<li><span class=\"swatch\" style=\"background:");
    // The colour follows the position in charted, so the legend is right only as long as the
    // charts pick colours by the same position.
    out->append(series_colour(int(k)));
    out->append("\"></span>");
    put_escaped(out, s.charted[k]);
    // Compared by key, so the run is marked whichever of its lines the baseline index points to.
    if (report.baseline >= 0 && run_key(report.runs[size_t(report.baseline)]) == s.charted[k])
      out->append(" (baseline)");
    out->append("</li>");
  }
  out->append("</ul>\n");
  // Counts the section's distinct runs, not its lines, because charted also holds run keys.
  size_t keys = 0;
  {
    std::vector<std::string> seen;
    for (int l : s.lines) {
      const std::string k = run_key(report.runs[size_t(l)]);
      // Skipping a repeat of the previous key only keeps the list short. Lines of one run need not
      // be neighbours, so the sort and unique below do the real work: A, A, B, A is stored as A,
      // B, A and counts as 2.
      if (seen.empty() || seen.back() != k) seen.push_back(k);
    }
    std::sort(seen.begin(), seen.end());
    keys = size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
  }
  // With 15 distinct runs and 12 charted, the note says "newest 12 of 15"; it is left out when all
  // are charted.
  if (keys > s.charted.size())
    out->append("<p class=\"note\">The charts show the newest " + std::to_string(s.charted.size()) +
                " of " + std::to_string(keys) + " runs; every run is in the table of runs.</p>\n");
  out->append("<p class=\"note\">Bands: the spread (min to max) of each group of two or more complete runs.</p>\n");
  // Goes through every chart of the program, including those for which this section's runs have no
  // cell.
  for (size_t c = 0; c < p.charts.size(); ++c) put_chart(out, report, s, int(c), stats);
  put_section_cells(out, report, s, stats);
  out->append("</section>\n");
}
