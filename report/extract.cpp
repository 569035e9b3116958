// Each program's figures as chart cells, one table row per program: where its arrays are in
// the line, what the chart is called, which way is better. Error records of the burn-in tests
// are kept as texts, every one.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "report/load.h"

namespace {

constexpr int max_cells = 4096;    // far above any program's table; bounds a hostile line
constexpr int max_records = 1000;  // error records kept of one line

double number_or_nan(const JsonDocument& d, int node) {
  double v;
  return json_number_of(d, node, &v) && std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}

// The mean of an array of numbers (files of a block size), or of a single number.
double mean_of(const JsonDocument& d, int node) {
  if (json_type(d, node) != json_array_type) return number_or_nan(d, node);
  double sum = 0;
  int n = 0;
  for (int c = json_first(d, node); c >= 0; c = json_next(d, c)) {
    const double v = number_or_nan(d, c);
    if (!std::isnan(v)) sum += v, ++n;
  }
  return n ? sum / n : std::numeric_limits<double>::quiet_NaN();
}

// The least of an array (the fastest pass), or a single number.
double least_of(const JsonDocument& d, int node) {
  if (json_type(d, node) != json_array_type) return number_or_nan(d, node);
  double least = std::numeric_limits<double>::quiet_NaN();
  for (int c = json_first(d, node); c >= 0; c = json_next(d, c)) {
    const double v = number_or_nan(d, c);
    if (!std::isnan(v) && (std::isnan(least) || v < least)) least = v;
  }
  return least;
}

void add_cell(Program* p, Run* run, int chart, const std::string& x, double order, double value) {
  if (run->cells.size() >= size_t(max_cells)) return;
  run->cells.push_back(Cell{chart, intern_x(p, x, order), value});
}

// A table by size: `sizes` holds the sizes, `values` one element (or array) per size.
void by_size(Program* p, const JsonDocument& d, Run* run, int sizes, int values, const char* title,
             bool higher_is_better, const char* unit, double (*reduce)(const JsonDocument&, int)) {
  if (json_type(d, values) != json_array_type) return;
  const int chart = intern_chart(p, title, higher_is_better);
  int v = json_first(d, values);
  for (int s = json_first(d, sizes); s >= 0 && v >= 0; s = json_next(d, s), v = json_next(d, v)) {
    double size;
    if (!json_number_of(d, s, &size) || !std::isfinite(size)) continue;
    char label[48];
    snprintf(label, sizeof label, "%.10g %s", size, unit);
    add_cell(p, run, chart, label, size, reduce(d, v));
  }
}

// A table by pass: one number per pass, x labelled "pass N".
void by_pass(Program* p, const JsonDocument& d, Run* run, int values, const std::string& title) {
  if (json_type(d, values) != json_array_type) return;
  const int chart = intern_chart(p, title, true);
  int n = 1;
  for (int v = json_first(d, values); v >= 0; v = json_next(d, v), ++n)
    add_cell(p, run, chart, "pass " + std::to_string(n), n, number_or_nan(d, v));
}

void error_records(const JsonDocument& d, Run* run) {
  const int records = json_member(d, 0, "errors");
  for (int e = json_first(d, records); e >= 0 && run->error_records.size() < size_t(max_records);
       e = json_next(d, e)) {
    std::string text;
    if (json_type(d, e) != json_object_type) {
      text = json_as_text(d, e);
    } else {
      for (int f = json_first(d, e); f >= 0; f = json_next(d, f)) {
        if (!text.empty()) text += "  ";
        text += std::string(json_key(d, f)) + " " + json_as_text(d, f);
      }
    }
    run->error_records.push_back(cut_text(text, 400));
  }
}

void spinplot(Program* p, const JsonDocument& d, Run* run) {
  const int blocks = json_member(d, 0, "blocks");
  const int kb = json_member(d, blocks, "kb");
  by_size(p, d, run, kb, json_member(d, blocks, "write_mb_per_s"), "Write MB/s (mean of files)",
          true, "KB", mean_of);
  by_size(p, d, run, kb, json_member(d, blocks, "read_mb_per_s"), "Read MB/s (mean of files)",
          true, "KB", mean_of);
}

void lanex(Program* p, const JsonDocument& d, Run* run) {
  const int sizes = json_member(d, 0, "sizes");
  const int rates = json_member(d, sizes, "mb_per_s");
  // One chart per kernel; a kernel the processor lacks has only nulls and no chart.
  for (int k = json_first(d, rates); k >= 0; k = json_next(d, k)) {
    bool any = false;
    for (int v = json_first(d, k); v >= 0 && !any; v = json_next(d, v)) any = json_type(d, v) == json_number_type;
    if (!any) continue;
    const std::string title = cut_text(json_key(d, k), 40) + " MB/s";
    by_size(p, d, run, json_member(d, sizes, "kb"), k, title.c_str(), true, "KB", number_or_nan);
  }
}

void spectra(Program* p, const JsonDocument& d, Run* run) {
  const struct {
    const char* key;
    const char* title;
  } precisions[] = {{"single", "SP ms/K (fastest pass)"}, {"double", "DP ms/K (fastest pass)"}};
  for (const auto& s : precisions) {
    const int table = json_member(d, 0, s.key);
    by_size(p, d, run, json_member(d, table, "k"), json_member(d, table, "ms"), s.title, false, "K",
            least_of);
  }
}

void mediarun(Program* p, const JsonDocument& d, Run* run) {
  const struct {
    const char* path;
    const char* label;
  } rates[] = {{"large_file.write_mb_per_s", "large file write"},
               {"large_file.read_mb_per_s", "large file read"},
               {"small_files.write_mb_per_s", "small files write"},
               {"small_files.read_mb_per_s", "small files read"}};
  const int chart = intern_chart(p, "MB/s", true);
  double order = 0;
  for (const auto& r : rates) {
    const int v = json_path(d, 0, r.path);
    if (v >= 0) add_cell(p, run, chart, r.label, ++order, number_or_nan(d, v));
  }
}

void wordgrind(Program* p, const JsonDocument& d, Run* run) {
  by_pass(p, d, run, json_path(d, 0, "write_read.mb_per_s"), "Write and read MB/s by pass");
  by_pass(p, d, run, json_path(d, 0, "read.mb_per_s"), "Read MB/s by pass");
  error_records(d, run);
}

void flopgrind(Program* p, const JsonDocument& d, Run* run) {
  const std::string unit = cut_text(json_text(d, json_member(d, 0, "unit")), 20);
  by_pass(p, d, run, json_path(d, 0, "progress.rate"), unit.empty() ? "Rate by pass" : unit + " by pass");
  error_records(d, run);
}

const struct {
  const char* program;
  void (*extract)(Program*, const JsonDocument&, Run*);
} extractors[] = {
    {"spinplot", spinplot},   {"lanex", lanex},         {"spectra", spectra},
    {"spectra-sse", spectra}, {"spectra-v1", spectra},  {"mediarun", mediarun},
    {"wordgrind", wordgrind}, {"flopgrind", flopgrind},
};

}  // namespace

void extract_cells(Program* program, const JsonDocument& d, Run* run) {
  for (const auto& e : extractors)
    if (program->name == e.program) return e.extract(program, d, run);
}
