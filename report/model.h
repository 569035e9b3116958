// What the report knows of the runs it read: one record per result or error line, the names
// of charts and of their x positions interned per program, and the options of the command.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using TextPairs = std::vector<std::pair<std::string, std::string>>;

// One figure of a chart: a chart of the program, a position on its x axis, the value.
struct Cell {
  int chart;
  int x;
  double value;  // NaN: not measured
};

// The host state that decides whether two runs are alike (with the machine).
constexpr int host_state_count = 5;
extern const char* const host_state_fields[host_state_count];  // thp, governor, boost, smt, numa_nodes

struct Run {
  std::string file;             // where the line was read
  int line;
  int program;                  // index into Report::programs
  std::string entry;            // result or error
  std::string outcome;          // complete, stopped, error, test_errors
  std::string error_text;       // with outcome error
  std::string run_id;
  int repeat_index;
  int cpu;                      // a copy's processor, -1 for a single run's line
  std::string start;            // ISO 8601 as written
  std::string hostname;         // the machine
  TextPairs host;               // every host field, as text
  std::string host_state[host_state_count];
  TextPairs parameters;         // as text, in the line's order
  std::string parameters_key;   // the parameters that make two runs alike, as one text
  std::vector<std::pair<int, double>> figures;  // headline figure (index into the program's) and value
  std::string passed;           // burn-ins: "yes", "no"; empty elsewhere
  std::string errors;           // burn-ins: the count as text
  std::vector<Cell> cells;
  std::vector<std::string> error_records;  // every error record, one text each
};

struct Chart {
  std::string title;            // with its unit
  bool higher_is_better;
};

struct Program {
  std::string name;
  std::vector<Chart> charts;
  std::vector<std::string> xs;       // x labels, all charts' in one list
  std::vector<double> x_order;       // sort key of each x label (its size, its pass)
  std::vector<std::string> figures;  // headline figure names, in order of first appearance
  bool burn_in;
};

struct Options {
  std::vector<std::string> files;
  std::string output = "report.html";
  std::string csv_folder;       // empty: no CSV
  std::string baseline_id;      // empty: no baseline
  int baseline_index = -1;      // -1: the first run of that id
};

struct Report {
  std::vector<Program> programs;
  std::vector<Run> runs;        // in the order read
  int skipped_lines = 0;
  int other_entries = 0;        // calibration and comparison lines, not runs
  int baseline = -1;            // index of the baseline's first line, -1 for none
};

// The text of a run's key as series and tables name it: RUN_ID:INDEX.
std::string run_key(const Run& run);
int intern_chart(Program* p, const std::string& title, bool higher_is_better);
int intern_x(Program* p, const std::string& label, double order);
int intern_figure(Program* p, const std::string& name);
int intern_program(Report* r, const std::string& name);
