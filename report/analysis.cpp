// Sections, groups, statistics and the baseline.
#include "report/analysis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace {

// Sorts the runs of a report into sections that share a program and a parameter key, and each
// section into groups with equal hostname and host state. Runs are passed around as indices into
// report.runs, so that vector must keep its order while the sections are in use. find_baseline has
// to come before build_sections, because the choice of charted runs reads report.baseline. Cell
// statistics are worked out per group on request, and the baseline lookups return NaN where there
// is nothing to compare with.
constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

bool same_state(const StatGroup& g, const Run& r) {
  if (g.hostname != r.hostname) return false;
  for (int i = 0; i < host_state_count; ++i)
    if (g.host_state[i] != r.host_state[i]) return false;
  return true;
}

// Comparing with the first group is enough: if two groups differ in a field, at least one of them
// differs from the first.
void name_differences(Section* s) {
  if (s->groups.size() < 2) return;
  const StatGroup& first = s->groups[0];
  bool machine = false, state[host_state_count] = {};
  for (const StatGroup& g : s->groups) {
    machine = machine || g.hostname != first.hostname;
    for (int i = 0; i < host_state_count; ++i) state[i] = state[i] || g.host_state[i] != first.host_state[i];
  }
  if (machine) s->differing.push_back("machine");
  for (int i = 0; i < host_state_count; ++i)
    if (state[i]) s->differing.push_back(host_state_fields[i]);
}

// The newest runs by start time (then the later read), the baseline kept among them.
void choose_charted(const Report& report, Section* s) {
  std::vector<std::pair<std::string, int>> keys;  // key, its last line
  std::unordered_map<std::string, size_t> seen;
  for (int l : s->lines) {
    const std::string key = run_key(report.runs[size_t(l)]);
    auto [it, added] = seen.emplace(key, keys.size());
    if (added) keys.emplace_back(key, l);
    else keys[it->second].second = l;
  }
  std::string baseline;
  if (report.baseline >= 0) baseline = run_key(report.runs[size_t(report.baseline)]);
  // A baseline that belongs to another section is not drawn in this one.
  const bool has_baseline = !baseline.empty() && seen.count(baseline);
  // Start times are compared as text, so newest first holds only for a format that sorts by time.
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) {
    const std::string& sa = report.runs[size_t(a.second)].start;
    const std::string& sb = report.runs[size_t(b.second)].start;
    return sa != sb ? sa > sb : a.second > b.second;
  });
  // The baseline goes first whatever its age, which leaves eleven places for the newest others.
  // The position in charted later picks the colour.
  if (has_baseline) s->charted.push_back(baseline);
  for (const auto& k : keys) {
    if (s->charted.size() >= size_t(max_charted_runs)) break;
    if (k.first != baseline) s->charted.push_back(k.first);
  }
}

// The baseline is recognised by address, so run must be an element of report.runs; a copy would be
// compared with itself.
const Run* baseline_run(const Report& report, const Run& run) {
  if (report.baseline < 0) return nullptr;
  const Run* b = &report.runs[size_t(report.baseline)];
  if (b->program != run.program || b == &run) return nullptr;
  return b;
}

}  // namespace

// Runs that fail this test still appear in sections and groups; group_stats alone leaves them out
// here.
bool counts_for_statistics(const Run& run) {
  return run.entry == "result" && (run.outcome == "complete" || run.outcome == "test_errors");
}

std::vector<Section> build_sections(const Report& report) {
  std::vector<Section> sections;
  std::unordered_map<std::string, size_t> index;
  for (size_t l = 0; l < report.runs.size(); ++l) {
    const Run& r = report.runs[l];
    // The newline keeps the two parts apart: without it, program 1 with key "2" and program 12
    // with an empty key would both read "12".
    const std::string key = std::to_string(r.program) + "\n" + r.parameters_key;
    // The map holds positions, not pointers, because sections moves its elements as it grows.
    auto [it, added] = index.emplace(key, sections.size());
    if (added) sections.push_back(Section{r.program, r.parameters_key, {}, {}, {}, {}});
    Section& s = sections[it->second];
    s.lines.push_back(int(l));
    auto g = std::find_if(s.groups.begin(), s.groups.end(), [&](const StatGroup& g) { return same_state(g, r); });
    if (g == s.groups.end()) {
      StatGroup fresh;
      fresh.hostname = r.hostname;
      for (int i = 0; i < host_state_count; ++i) fresh.host_state[i] = r.host_state[i];
      s.groups.push_back(fresh);
      // push_back may have moved the groups, so the iterator is taken again.
      g = s.groups.end() - 1;
    }
    g->lines.push_back(int(l));
  }
  // Being stable, the sort keeps sections of one program in order of first appearance. The
  // positions in index no longer hold after it.
  std::stable_sort(sections.begin(), sections.end(),
                   [](const Section& a, const Section& b) { return a.program < b.program; });
  for (Section& s : sections) {
    name_differences(&s);
    choose_charted(report, &s);
  }
  return sections;
}

// True also when no baseline was asked for; report->baseline is then -1.
bool find_baseline(Report* report, const Options& options) {
  report->baseline = -1;
  if (options.baseline_id.empty()) return true;
  for (size_t l = 0; l < report->runs.size(); ++l) {
    const Run& r = report->runs[l];
    if (r.run_id != options.baseline_id) continue;
    if (options.baseline_index >= 0 && r.repeat_index != options.baseline_index) continue;
    // Without an index, the group's first run: the lowest index, then its first line.
    if (report->baseline < 0 || r.repeat_index < report->runs[size_t(report->baseline)].repeat_index)
      report->baseline = int(l);
  }
  if (report->baseline >= 0) return true;
  fprintf(stderr, "hwbench-report: no run %s%s%s in the files: no ratios shown\n",
          options.baseline_id.c_str(), options.baseline_index >= 0 ? ":" : "",
          options.baseline_index >= 0 ? std::to_string(options.baseline_index).c_str() : "");
  return false;
}

// The group must hold at least one line, whose program stands for all of them, as a section has
// just one.
std::vector<CellStats> group_stats(const Report& report, const StatGroup& group) {
  const Program& p = report.programs[size_t(report.runs[size_t(group.lines[0])].program)];
  const size_t width = p.xs.size();
  // One flat slot per chart and x: with 10 x values, chart 2 and x 3 share slot 23, which the loop
  // below splits back by division and remainder.
  std::vector<std::vector<double>> values(p.charts.size() * width);
  for (int l : group.lines) {
    const Run& r = report.runs[size_t(l)];
    if (!counts_for_statistics(r)) continue;
    // NaN must stay out, since it has no place in the order that the sort below relies on.
    for (const Cell& c : r.cells)
      if (!std::isnan(c.value)) values[size_t(c.chart) * width + size_t(c.x)].push_back(c.value);
  }
  std::vector<CellStats> stats;
  for (size_t i = 0; i < values.size(); ++i) {
    std::vector<double>& v = values[i];
    if (v.empty()) continue;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    // Four values 1, 3, 5, 9 give (3 + 5) / 2 = 4; an odd count takes the middle one.
    const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    const int chart = int(i / width);
    const bool higher = p.charts[size_t(chart)].higher_is_better;
    stats.push_back(CellStats{chart, int(i % width), int(n), higher ? v.back() : v.front(), median,
                              v.front(), v.back()});
  }
  // Slots run by x index, which need not be the size order.
  std::sort(stats.begin(), stats.end(), [&](const CellStats& a, const CellStats& b) {
    return cell_before(p, Cell{a.chart, a.x, 0}, Cell{b.chart, b.x, 0});
  });
  return stats;
}

double baseline_cell(const Report& report, const Run& run, int chart, int x) {
  const Run* b = baseline_run(report, run);
  if (!b) return no_value;
  for (const Cell& c : b->cells)
    if (c.chart == chart && c.x == x) return c.value;
  return no_value;
}

double baseline_figure(const Report& report, const Run& run, int figure) {
  const Run* b = baseline_run(report, run);
  if (!b) return no_value;
  for (const auto& f : b->figures)
    if (f.first == figure) return f.second;
  return no_value;
}

// The margin itself gets no class: with 0.05, a ratio of 1.08 is better when higher is better, and
// 0.97 is neither. NaN and infinite ratios, as from a missing or zero baseline, give "".
const char* ratio_class(double ratio, bool higher_is_better) {
  if (!std::isfinite(ratio)) return "";
  if (ratio > 1 + ratio_margin) return higher_is_better ? "better" : "worse";
  if (ratio < 1 - ratio_margin) return higher_is_better ? "worse" : "better";
  return "";
}

bool figure_higher_is_better(const std::string& name) {
  const auto ends = [&](const char* s) {
    const std::string t(s);
    // The length is tested first, because the subtraction would wrap round for a name shorter than
    // the suffix.
    return name.size() >= t.size() && name.compare(name.size() - t.size(), t.size(), t) == 0;
  };
  // Times, temperatures and errors: the less the better.
  return !(ends("_ms") || ends("_seconds") || ends("_c") || name.find("error") != std::string::npos);
}

// The index settles equal sizes, so two different x values never compare as equal and sorted
// duplicates end up side by side.
bool cell_before(const Program& p, const Cell& a, const Cell& b) {
  if (a.chart != b.chart) return a.chart < b.chart;
  const double oa = p.x_order[size_t(a.x)], ob = p.x_order[size_t(b.x)];
  return oa != ob ? oa < ob : a.x < b.x;
}
