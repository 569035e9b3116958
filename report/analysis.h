// How runs are put side by side: sections of one program and one set of parameters (drawn on
// one set of axes), groups of alike runs within them (same machine and host state) with the
// best, median and spread of every cell, and ratios to a baseline run.
#pragma once

#include <string>
#include <vector>

#include "report/model.h"

constexpr int max_charted_runs = 12;  // runs a chart overlays; the tables hold every run
constexpr double ratio_margin = 0.05;  // a ratio this far from 1 is coloured

struct StatGroup {
  std::vector<int> lines;  // indices into Report::runs
  std::string hostname;
  std::string host_state[host_state_count];
};

struct Section {
  int program;
  std::string parameters_key;
  std::vector<int> lines;               // every line, in the order read
  std::vector<StatGroup> groups;
  std::vector<std::string> differing;   // "machine" and host state fields its groups differ in
  std::vector<std::string> charted;     // run keys drawn: the newest and the baseline
};

struct CellStats {
  int chart;
  int x;
  int n;          // complete runs with the cell
  double best, median, min, max;
};

// Sections by program (in the order programs were first read), then by first appearance.
std::vector<Section> build_sections(const Report& report);
// Finds the baseline's first line (false, said on standard error, when no run has that id).
bool find_baseline(Report* report, const Options& options);
// The statistics of a group's cells, by chart and then by x in size order; only runs that
// completed their measurement count.
std::vector<CellStats> group_stats(const Report& report, const StatGroup& group);
bool counts_for_statistics(const Run& run);

// The baseline's value of a cell or headline figure for a line of the same program; NaN when the
// baseline does not have it (or there is no baseline, or the line is the baseline's).
double baseline_cell(const Report& report, const Run& run, int chart, int x);
double baseline_figure(const Report& report, const Run& run, int figure);
// "better", "worse" or "" for a ratio to the baseline.
const char* ratio_class(double ratio, bool higher_is_better);
bool figure_higher_is_better(const std::string& name);
// Cells of a program in display order (chart, then x by size).
bool cell_before(const Program& p, const Cell& a, const Cell& b);
