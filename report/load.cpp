// Lines to runs: the fields every line carries, then the program's own figures.
#include "report/load.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Reads JSON Lines files into the report, one run per accepted line. load_file splits the file
// into lines across read chunks and passes each to load_line, which parses it, checks the required
// fields and then fills a Run. Figures and chart cells are added last, as they need the program
// entry that the line's name is interned to. A bad line is counted and warned about without
// stopping the file; failing to open or read the file makes load_file return false.
constexpr size_t text_limit = 200;           // names, ids and parameter values on the page
constexpr size_t line_limit = 64u << 20;     // a line longer than any program writes is refused

void warn(const std::string& file, int line, const std::string& why) {
  fprintf(stderr, "hwbench-report: %s:%d: line skipped: %s\n", file.c_str(), line, why.c_str());
}

// Nested objects flatten to dotted names, as the programs' keys were given.
void flatten(const JsonDocument& d, int node, const std::string& prefix, TextPairs* out) {
  // The limit of 64 counts pairs in the shared output, so it holds across all nesting levels
  // together.
  for (int c = json_first(d, node); c >= 0 && out->size() < 64; c = json_next(d, c)) {
    // {"a":{"b":1}} gives the pair "a.b" and "1". An array is not entered but kept as one value in
    // compact JSON.
    const std::string name = prefix + cut_text(json_key(d, c), 60);
    if (json_type(d, c) == json_object_type) flatten(d, c, name + ".", out);
    else out->emplace_back(name, cut_text(json_as_text(d, c), text_limit));
  }
}

// Parameters that name where a run was logged or what a person noted, not what was measured:
// two runs that differ only in them are alike.
bool ignored_parameter(const std::string& name) {
  // rfind from position 0 is a prefix test, so "notes" and a flattened "notes.x" both match.
  return name == "log" || name == "batch_command" || name.rfind("notes", 0) == 0;
}

bool integer_of(const JsonDocument& d, int node, int* out) {
  double v;
  // The range test comes before the cast, because converting a double that does not fit an int is
  // undefined. 3.0 passes and 3.5 does not; on false the output is left alone.
  if (!json_number_of(d, node, &v) || v != std::floor(v) || v < -1e9 || v > 1e9) return false;
  *out = int(v);
  return true;
}

void read_summary(Program* p, const JsonDocument& d, int summary, Run* run) {
  const int figures = json_member(d, summary, "figures");
  for (int c = json_first(d, figures); c >= 0 && run->figures.size() < 64; c = json_next(d, c)) {
    double v = NAN;
    // A figure that is null or not finite is kept as NAN, so the run still shows that it had this
    // figure.
    if (!json_number_of(d, c, &v) || !std::isfinite(v)) v = NAN;
    run->figures.emplace_back(intern_figure(p, cut_text(json_key(d, c), 60)), v);
  }
  const JsonType passed = json_type(d, json_member(d, summary, "passed"));
  if (passed == json_true_type) run->passed = "yes";
  if (passed == json_false_type) run->passed = "no";
  const int errors = json_member(d, summary, "errors");
  if (json_type(d, errors) == json_number_type) run->errors = json_as_text(d, errors);
}

}  // namespace

std::string cut_text(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  // The limit is in bytes and excludes the dots. Cutting "aéb" at 2 would split the é, so end
  // steps back to 1 and the result is "a...".
  size_t end = limit;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;  // not inside a character
  return std::string(text.substr(0, end)) + "...";
}

void load_line(Report* report, const std::string& file, int line, const char* text, size_t size) {
  size_t blank = 0;
  while (blank < size && (text[blank] == ' ' || text[blank] == '\t' || text[blank] == '\r')) ++blank;
  if (blank == size) return;  // an empty line holds no record
  static JsonDocument d;      // reused: its vectors keep their room from line to line
  std::string error;
  ++report->skipped_lines;    // until the line is taken
  if (!json_read(text, size, &d, &error)) return warn(file, line, "not JSON (" + error + ")");
  if (json_type(d, 0) != json_object_type) return warn(file, line, "not a JSON object");
  double version;
  if (!json_number_of(d, json_member(d, 0, "schema_version"), &version))
    return warn(file, line, "no schema_version");
  if (version != 1) return warn(file, line, "schema_version " + json_as_text(d, json_member(d, 0, "schema_version")) + ", this report reads 1");
  // This and the other views point into d's pool, which the next line overwrites, so whatever the
  // run keeps is copied into strings.
  const std::string_view program = json_text(d, json_member(d, 0, "program"));
  if (program.empty()) return warn(file, line, "no program");
  const std::string_view entry = json_text(d, json_member(d, 0, "entry"));
  // Valid entries that are not runs: they move from the skipped count to their own.
  if (entry == "calibration" || entry == "comparison") {
    --report->skipped_lines;
    ++report->other_entries;
    return;
  }
  if (entry != "result" && entry != "error") return warn(file, line, "no entry result or error");
  const std::string_view run_id = json_text(d, json_member(d, 0, "run_id"));
  if (run_id.empty()) return warn(file, line, "no run_id");
  // All the required fields are there; from here on the line gives a run, and missing optional
  // fields get defaults.
  --report->skipped_lines;

  Run run;
  run.file = file;
  run.line = line;
  run.program = intern_program(report, cut_text(program, 60));
  // Points into the programs vector, so it must be taken after intern_program, and no other
  // program may be added while it is in use.
  Program* p = &report->programs[size_t(run.program)];
  run.entry = std::string(entry);
  run.outcome = cut_text(json_text(d, json_member(d, 0, "outcome")), 40);
  run.error_text = cut_text(json_text(d, json_member(d, 0, "error")), text_limit);
  run.run_id = cut_text(run_id, 100);
  if (!integer_of(d, json_member(d, 0, "repeat_index"), &run.repeat_index)) run.repeat_index = 0;
  if (!integer_of(d, json_member(d, 0, "cpu"), &run.cpu)) run.cpu = -1;
  run.start = cut_text(json_text(d, json_member(d, 0, "start")), 40);
  // Without a host this is -1, which the lookups accept: the hostname is then empty, and each host
  // state reads "null".
  const int host = json_member(d, 0, "host");
  flatten(d, host, "", &run.host);
  run.hostname = cut_text(json_text(d, json_member(d, host, "hostname")), 100);
  for (int i = 0; i < host_state_count; ++i)
    run.host_state[i] = cut_text(json_as_text(d, json_member(d, host, host_state_fields[i])), 60);
  flatten(d, json_member(d, 0, "parameters"), "", &run.parameters);
  // Builds the text by which runs count as alike, one "name=value" line per parameter that is not
  // ignored.
  for (const auto& [name, value] : run.parameters) {
    if (ignored_parameter(name)) continue;
    run.parameters_key += name + "=" + value + "\n";
  }
  read_summary(p, d, json_member(d, 0, "summary"), &run);
  extract_cells(p, d, &run);
  report->runs.push_back(std::move(run));
}

bool load_file(Report* report, const std::string& path) {
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) {
    fprintf(stderr, "hwbench-report: cannot read %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  std::string pending;  // the line being read, across chunks
  static char chunk[1 << 20];
  int line = 1;
  bool too_long = false;
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, f)) > 0) {
    const char* at = chunk;
    const char* end = chunk + got;
    while (at < end) {
      const char* newline = static_cast<const char*>(memchr(at, '\n', size_t(end - at)));
      const char* stop = newline ? newline : end;
      if (!too_long) pending.append(at, size_t(stop - at));
      // Checked after each piece is added, so pending exceeds the limit by at most one chunk. An
      // overlong line is dropped here, and the flag skips the rest of it up to the newline.
      if (pending.size() > line_limit) {
        too_long = true;
        pending.clear();
      }
      at = stop;
      // The chunk ended inside a line: pending keeps the start, and the next chunk continues it.
      if (!newline) break;
      ++at;
      if (too_long) {
        ++report->skipped_lines;
        warn(path, line, "longer than 64 MB");
      } else {
        load_line(report, path, line, pending.data(), pending.size());
      }
      pending.clear();
      too_long = false;
      ++line;
    }
  }
  // Asked before fclose, after which the stream may no longer be used.
  const bool read_failed = ferror(f) != 0;
  fclose(f);
  if (too_long) {
    ++report->skipped_lines;
    warn(path, line, "longer than 64 MB");
  } else if (!pending.empty()) {
    // The last line may lack a newline, so what is left over is loaded as a line too.
    load_line(report, path, line, pending.data(), pending.size());
  }
  if (read_failed) fprintf(stderr, "hwbench-report: cannot read all of %s\n", path.c_str());
  return !read_failed;
}
