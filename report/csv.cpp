// The CSV files.
#include "report/csv.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "report/analysis.h"
#include "report/page.h"
#include "report/text.h"

namespace {

// Turns the runs of a report into one CSV text per program and saves each under a name made from
// the program's. write_csv_files makes the folder first, then has csv_of_program build each whole
// text before it is written. csv_of_program picks the program's runs in report order and passes
// each value with its baseline to put_row, whose fields must stay in the order of this header.
const char header[] = "run_id,repeat_index,cpu,start,machine,parameters,outcome,table,cell,value,ratio_to_baseline\n";

void put_row(std::string* out, const Run& r, const std::string& outcome, const std::string& table,
             const std::string& cell, double value, double baseline) {
  put_csv_field(out, r.run_id, true);
  out->append("," + std::to_string(r.repeat_index) + ",");
  // A negative cpu means the line named none, so the column stays empty instead of showing -1.
  if (r.cpu >= 0) out->append(std::to_string(r.cpu));
  out->push_back(',');
  put_csv_field(out, r.start, true);
  out->push_back(',');
  put_csv_field(out, r.hostname, true);
  out->push_back(',');
  put_csv_field(out, parameters_text(r), true);
  out->push_back(',');
  put_csv_field(out, outcome, true);
  out->push_back(',');
  put_csv_field(out, table, true);
  out->push_back(',');
  put_csv_field(out, cell, true);
  out->append("," + format_value(value) + ",");
  // The ratio stays empty without a finite value and a finite, nonzero baseline; 150 against 100
  // gives 1.5 to format.
  if (std::isfinite(value) && std::isfinite(baseline) && baseline != 0) out->append(format_ratio(value / baseline));
  out->push_back('\n');
}

}  // namespace

std::string csv_file_name(const std::string& program) {
  std::string name = program;
  // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores; "a b.c" gives
  // "a_b_c.csv".
  for (char& c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')) c = '_';
  return name + ".csv";
}

std::string csv_of_program(const Report& report, int p) {
  const Program& program = report.programs[size_t(p)];
  std::string out = header;
  for (const Run& r : report.runs) {
    if (r.program != p) continue;
    // An error entry reads "error" whatever outcome it carries, except "stopped", which is kept.
    const std::string outcome = r.entry == "error" && r.outcome != "stopped" ? "error" : r.outcome;
    // A line with nothing measured still has its row, so every run is in the file.
    if (r.figures.empty() && r.cells.empty()) put_row(&out, r, outcome, "", "", NAN, NAN);
    for (const auto& [f, v] : r.figures)
      put_row(&out, r, outcome, "figures", program.figures[size_t(f)], v, baseline_figure(report, r, f));
    for (const Cell& c : r.cells)
      put_row(&out, r, outcome, program.charts[size_t(c.chart)].title, program.xs[size_t(c.x)], c.value,
              baseline_cell(report, r, c.chart, c.x));
  }
  return out;
}

bool make_csv_folder(const std::string& folder) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Tests the error code, not the return value, which is false also when the folder already
  // exists.
  if (!error) return true;
  fprintf(stderr, "hwbench-report: cannot make the folder %s: %s\n", folder.c_str(), error.message().c_str());
  return false;
}

bool write_csv_files(const Report& report, const std::string& folder) {
  if (!make_csv_folder(folder)) return false;
  // The write stands before && ok, so one failed file does not keep the later ones from being
  // written.
  bool ok = true;
  for (size_t p = 0; p < report.programs.size(); ++p)
    ok = write_text_file(folder + "/" + csv_file_name(report.programs[p].name), csv_of_program(report, int(p))) && ok;
  return ok;
}
