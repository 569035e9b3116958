// The log entry of a finished run. Its layout is what the reader (reload.cpp) counts lines and
// columns of: the title prefix, three lines to the summary, one empty line after the
// parameters, a five-character size and seven-character cells in every row.
#include "spectra/log_entry.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/files.h"
#include "spectra/build.h"
#include "spectra/state.h"
#include "spectra/text_buffer.h"

int entry_appended = 0;

namespace {

constexpr char banner[] = "\n\n ###########################################################\n";
// After the DP rows, where no reader counts lines, and only in an entry that has such a cell.
constexpr char rounded_note[] =
    " Pass times of 1.0e+07 ms and more are rounded to two significant digits";
// From here "%7.0f" needs eight characters ("10000000").
constexpr double rounded_from_ms = 9999999.5;

// The rows of a table; true when a cell holds a rounded time.
bool append_rows(TextBuffer* out, const ResultTable& table) {
  bool rounded = false;
  for (int i = first_size; i <= last_size; ++i) {
    append_text(out, "%5d", size_k[i]);
    for (int j = 0; j < passes_per_size; ++j) {
      char cell[log_cell_size];
      if (format_cell(size_k[i] * table[i][j], cell)) rounded = true;
      append_text(out, "%s", cell);
    }
    append_text(out, "\n");
  }
  return rounded;
}

// The entry's JSON line: milliseconds of each pass by size, as the log's rows, null where a
// pass was not measured.
void write_json_entry() {
  JsonRecord* record = json_begin("result");
  if (!record) return;
  json_integer(record, "parameters.passes", passes_per_size);
  json_integer(record, "parameters.min_k", size_k[first_size]);
  json_integer(record, "parameters.max_k", size_k[last_size]);
  json_integer(record, "parameters.max_seconds", max_seconds);
  const struct {
    const char* k;
    const char* ms;
    const ResultTable& table;
  } tables[] = {{"single.k", "single.ms", results_sp},
                {"double.k", "double.ms", results_dp}};
  for (const auto& t : tables) {
    for (int i = first_size; i <= last_size; ++i) {
      double row[max_passes];
      for (int j = 0; j < passes_per_size; ++j) row[j] = size_k[i] * t.table[i][j];
      json_push_integer(record, t.k, size_k[i]);
      json_push_row(record, t.ms, row, passes_per_size, true);
    }
  }
  if (this_build->checks_always || last_size == size_count - 1) {
    json_text(record, "checks.single", this_build->kernels.check_text[precision_sp]());
    json_text(record, "checks.double", this_build->kernels.check_text[precision_dp]());
  }
  json_outcome(record, "complete");
  json_write(&record);
}

}  // namespace

bool format_cell(double ms, char* cell) {
  // Always seven characters: the reader takes the cells by their columns, so a wider text
  // would be read as another number.
  if (ms == 0.0) {
    snprintf(cell, log_cell_size, "       ");
    return false;
  }
  const char* format = "%7.0f";
  if (ms >= rounded_from_ms) format = "%7.1e";
  if (ms < 100) format = "%7.1f";
  if (ms < 10) format = "%7.2f";
  if (ms < 1) format = "%7.3f";
  char text[32];
  if (!std::isfinite(ms) || snprintf(text, sizeof text, format, ms) != log_cell_size - 1) {
    // 1.0e+100 ms and more: not a time any pass takes; a cell no reader takes for a number.
    snprintf(cell, log_cell_size, "*******");
    return false;
  }
  memcpy(cell, text, log_cell_size);
  return ms >= rounded_from_ms;
}

bool format_log_entry(char* text, size_t size) {
  TextBuffer out = {text, size};
  append_text(&out, "%s", banner);
  append_text(&out, "     Spectra Test %s %s \n", this_build->program_version, run_time_stamp);
  append_text(&out, "%s\n\n", this_build->notice_line);
  append_text(&out, " %s\n %s\n %s\n", summary_os_line, summary_cpu_line, summary_memory_line);
  append_text(&out, "  %d Passes Min %d K Max %d K Max Seconds %d\n\n", passes_per_size,
              size_k[first_size], size_k[last_size], max_seconds);
  append_text(&out, "%s", this_build->sp_header);
  append_text(&out, "    K  Millisecond each pass\n");
  bool rounded = append_rows(&out, results_sp);
  append_text(&out, "%s", this_build->dp_header);
  append_text(&out, "    K  Millisecond each pass\n");
  if (append_rows(&out, results_dp)) rounded = true;
  if (rounded) append_text(&out, "\n%s\n", rounded_note);
  if (this_build->checks_always || last_size == size_count - 1) {
    append_text(&out, "\n%s\n%s\n", this_build->kernels.check_text[precision_sp](),
                this_build->kernels.check_text[precision_dp]());
  }
  append_text(&out, "\n               End FFT Test %s\n", time_stamp);
  return !out.overflow;
}

int write_log_entry() {
  make_time_stamp();
  char text[log_entry_size];
  if (!format_log_entry(text, sizeof text)) return 0;  // cannot happen with the fixed tables
  set_current_folder(program_directory);
  LogFile* log = log_open(log_file_name);
  if (!log) {
    char caption[log_name_size];
    printable_copy(caption, sizeof caption, log_file_name);
    report_error("Cannot open log file", caption);
    exit_status = exit_program_error;
    return 0;
  }
  // The entry in one write: copies of the program sharing a log never interleave inside it.
  bool written = log_printf(log, "%s", text);
  if (!log_close(&log)) written = false;
  if (written) {
    entry_appended = 1;
    write_json_entry();
  }
  return written ? 1 : 0;
}
