// Feeds JSON lines to the report: every line is read as a file's line would be, the first run
// read is taken as the baseline, and the page and every program's CSV are made in memory, as
// the command would write them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "report/analysis.h"
#include "report/csv.h"
#include "report/load.h"
#include "report/page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Report report;
  const char* text = reinterpret_cast<const char*>(data);
  int line = 1;
  for (size_t at = 0; at < size; ++line) {
    const void* newline = memchr(text + at, '\n', size - at);
    const size_t end = newline ? size_t(static_cast<const char*>(newline) - text) : size;
    load_line(&report, "fuzz.jsonl", line, text + at, end - at);
    at = end + 1;
  }
  if (report.runs.empty()) return 0;
  Options options;
  options.baseline_id = report.runs[0].run_id;
  find_baseline(&report, options);
  const std::vector<Section> sections = build_sections(report);
  volatile size_t total = page_html(report, sections, 1).size();
  for (size_t p = 0; p < report.programs.size(); ++p) total = total + csv_of_program(report, int(p)).size();
  return 0;
}
