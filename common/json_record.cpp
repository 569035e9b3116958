// JSON records of log entries on nlohmann::json, appended one line per entry through the same
// checked, one-write appends as the text logs.
#include "common/json_record.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "common/host_record.h"
#include "common/headline.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/summary.h"
#include "platform/crt.h"

// Builds each log entry as a JSON tree and appends it as one line to the --json target, to a
// copy's summary file, or to both. The setters fill file-level state (identity, paths, start time,
// repeat index, processor) that json_begin copies into a new record, so they have to run before
// it. The callers then add fields by dotted key, and json_write completes the record, writes it
// and frees it. With no target set json_begin returns null, and the later calls accept that,
// though the error and outcome calls still inform the summary.
struct JsonRecord {
  nlohmann::json value;
};

namespace {

std::string json_path;
std::string summary_path;
int copy_cpu = -1;
int stream_fd = -1;  // standard output's copy for --json=-
std::string program_name = "program";
std::string program_version;
std::string program_build;
int64_t run_started = 0;
int repeat_index = 0;  // the run's place in a --repeat group; 0 for a single run

// A failed write is said by the log; an open that fails after the start-up check (the folder
// went away) is a lost write as well when `count_lost` is set.
bool append_line(const std::string& path, const char* line, bool count_lost) {
  if (path == "-" && stream_fd >= 0) {
    // One write of the whole line, so a reader of the pipe never sees half of one.
    const std::string whole = std::string(line) + "\n";
    if (crt_write_all(stream_fd, whole.data(), whole.size())) return true;
    log_note_lost_write("standard output", errno);
    return false;
  }
  LogFile* file = log_open(path.c_str());
  if (!file) {
    // log_open leaves the reason in errno. Only the open needs reporting here, as failed writes
    // and closes are reported by the log itself.
    if (count_lost) log_note_lost_write(path.c_str(), errno);
    return false;
  }
  bool ok = log_printf(file, "%s\n", line);
  // The close can fail after a good write, so both results count.
  if (!log_close(&file)) ok = false;
  return ok;
}

// The object at a dotted path, made on the way; the last part is the key.
nlohmann::json& slot(JsonRecord* record, const char* key) {
  // For "parameters.kb" the loop steps into "parameters" and the return gives its "kb". The
  // library turns a null on the way into an object but throws when a part already holds a number,
  // text or array, so a key must not be used both as a value and as a path.
  nlohmann::json* at = &record->value;
  std::string path = key;
  size_t start = 0;
  for (size_t dot; (dot = path.find('.', start)) != std::string::npos; start = dot + 1)
    at = &(*at)[path.substr(start, dot - start)];
  return (*at)[path.substr(start)];
}

nlohmann::json& array_at(JsonRecord* record, const char* key) {
  nlohmann::json& a = slot(record, key);
  // A key not seen before is null and becomes an empty array here; another kind of value at the
  // key is dropped.
  if (!a.is_array()) a = nlohmann::json::array();
  return a;
}

nlohmann::json number_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

// Latin-1 texts of the programs as UTF-8, as JSON wants them; control bytes are escaped by the
// library.
std::string utf8(const char* text) {
  // Latin-1 codes equal the Unicode ones, so two bytes are enough: 0xE9 becomes 0xC3 0xA9. The
  // input must not be UTF-8 already, or it would be encoded twice. Null gives an empty text.
  std::string out;
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text ? text : ""); *c; ++c) {
    if (*c < 0x80) {
      out += char(*c);
    } else {
      out += char(0xC0 | (*c >> 6));
      out += char(0x80 | (*c & 0x3F));
    }
  }
  return out;
}

std::string trimmed(const char* text) {
  std::string s = utf8(text);
  size_t a = s.find_first_not_of(' ');
  size_t b = s.find_last_not_of(' ');
  // A text of spaces alone finds no first character and gives an empty string; "  AB " has a = 2
  // and b = 3, so 2 characters are kept.
  return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

void put_system(JsonRecord* record) {
  nlohmann::json& system = record->value["system"];
  system["processor"] = trimmed(system_info.brand);
  system["vendor"] = trimmed(system_info.vendor);
  nlohmann::json features = nlohmann::json::array();
  const struct {
    int has;
    const char* name;
  } flags[] = {{system_info.has_mmx, "mmx"},   {system_info.has_sse, "sse"},
               {system_info.has_sse2, "sse2"}, {system_info.has_sse3, "sse3"},
               {system_info.has_3dnow, "3dnow"}};
  for (const auto& f : flags)
    if (f.has) features.push_back(f.name);
  system["features"] = features;
  // A clock of 0 or less means unknown and goes in as null.
  system["mhz"] = system_info.cpu_mhz > 0 ? nlohmann::json(system_info.cpu_mhz) : nlohmann::json(nullptr);
  system["cpus"] = system_info.cpu_count;
  system["memory_mb"] = system_info.ram_mb;
  system["free_memory_mb"] = system_info.free_ram_mb;
  system["os"] = trimmed(system_details[os_line]);
}

}  // namespace

void json_set_identity(const char* program, const char* version_text, const char* build) {
  program_name = program ? program : "";
  program_version = version_text ? version_text : "";
  program_build = build ? build : "";
}

// The --json target or the copy's summary file has to be set before this call; otherwise the host
// is not captured here but at its first use.
void json_set_run_started(int64_t seconds) {
  run_started = seconds;
  // The machine's state as the run begins: the load average at the end would be the run's own.
  if (json_enabled()) host_record_capture();
}
void json_set_repeat_index(int index) { repeat_index = index; }

void json_set_file(const char* path) { json_path = path ? path : ""; }
// The path "-" makes json_enabled true, and together with the descriptor it sends append_line to
// the stream instead of a file.
void json_set_stream(int fd) {
  json_path.assign(1, '-');
  stream_fd = fd;
}
bool json_to_stream() { return stream_fd >= 0; }

// The lines are passed on as they stand, without parsing. A line that fails does not stop the ones
// after it, but makes the result false.
bool json_pass_on(const char* path) {
  std::ifstream in(path);
  bool ok = true;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && !append_line(json_path, line.c_str(), true)) ok = false;
  return ok;
}

// A copy may have a summary file and no --json file; its records are still needed by the parent,
// so either path is enough.
bool json_enabled() { return !json_path.empty() || !summary_path.empty(); }
void json_set_copy(int cpu, const char* path) {
  copy_cpu = cpu;
  summary_path = path ? path : "";
}
const char* json_file() { return json_path.c_str(); }

void iso_time(int64_t seconds, char* out, int size) {
  time_t t = time_t(seconds);
  struct tm local;
  localtime_r(&t, &local);
  char zone[8];
  strftime(zone, sizeof zone, "%z", &local);  // +0100
  char stamp[32];
  strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // strftime gives the zone as "+0100", while ISO 8601's extended form wants a colon: the first
  // three characters, ":" and the two from index 3 make "+01:00". The result takes 25 characters
  // and a terminating zero, and a smaller `size` cuts it.
  snprintf(out, size_t(size), "%s%.3s:%.2s", stamp, zone, zone + 3);
}

JsonRecord* json_begin(const char* entry) {
  if (!json_enabled()) return nullptr;
  auto* record = new JsonRecord;
  record->value["schema_version"] = json_schema_version;
  record->value["run_id"] = run_id();
  record->value["repeat_index"] = repeat_index;
  // The record takes its own copy of the host, so a later capture does not change a record already
  // begun.
  record->value["host"] = host_record();
  record->value["program"] = utf8(program_name.c_str());
  record->value["version"] = utf8(program_version.c_str());
  record->value["build"] = utf8(program_build.c_str());
  record->value["entry"] = utf8(entry);
  char stamp[40];
  // Entries written outside a run, before any has begun, start now.
  iso_time(run_started > 0 ? run_started : int64_t(time(nullptr)), stamp, sizeof stamp);
  record->value["start"] = stamp;
  if (copy_cpu >= 0) record->value["cpu"] = copy_cpu;
  record->value["repeat_index"] = repeat_index;
  put_system(record);
  return record;
}

void json_text(JsonRecord* record, const char* key, const char* value) {
  if (record) slot(record, key) = utf8(value);
}

void json_number(JsonRecord* record, const char* key, double value) {
  if (record) slot(record, key) = number_or_null(value);
}

void json_integer(JsonRecord* record, const char* key, int64_t value) {
  if (record) slot(record, key) = value;
}

void json_flag(JsonRecord* record, const char* key, bool value) {
  if (record) slot(record, key) = value;
}

void json_null(JsonRecord* record, const char* key) {
  if (record) slot(record, key) = nullptr;
}

void json_object(JsonRecord* record, const char* key) {
  if (!record) return;
  nlohmann::json& at = slot(record, key);
  if (!at.is_object()) at = nlohmann::json::object();
}

// A value that is not finite still takes its place as null, so the elements of arrays filled side
// by side stay at matching indexes.
void json_push_number(JsonRecord* record, const char* key, double value) {
  if (record) array_at(record, key).push_back(number_or_null(value));
}

void json_push_integer(JsonRecord* record, const char* key, int64_t value) {
  if (record) array_at(record, key).push_back(value);
}

void json_push_text(JsonRecord* record, const char* key, const char* value) {
  if (record) array_at(record, key).push_back(utf8(value));
}

void json_push_flag(JsonRecord* record, const char* key, bool value) {
  if (record) array_at(record, key).push_back(value);
}

void json_push_null(JsonRecord* record, const char* key) {
  if (record) array_at(record, key).push_back(nullptr);
}

// The row goes in as one nested element: 12.5 and 0 with zero_is_null add [12.5, null] to the
// array at the key. A count of 0 adds an empty row.
void json_push_row(JsonRecord* record, const char* key, const double* values, int count,
                   bool zero_is_null) {
  if (!record) return;
  nlohmann::json row = nlohmann::json::array();
  for (int i = 0; i < count; ++i)
    row.push_back(zero_is_null && values[i] == 0 ? nlohmann::json(nullptr) : number_or_null(values[i]));
  array_at(record, key).push_back(row);
}

void json_push_error(JsonRecord* record, const char* key, int64_t offset, uint64_t expected,
                     uint64_t found) {
  // Noted before the null check, so the program's summary learns of the error without --json as
  // well.
  summary_note_word_error(offset, expected, found);
  if (!record) return;
  // The words as the log writes them (16 hex digits) and as numbers: a 64-bit word does not
  // survive a JSON reader's doubles.
  char expected_hex[20], found_hex[20];
  snprintf(expected_hex, sizeof expected_hex, "%016" PRIX64, expected);
  snprintf(found_hex, sizeof found_hex, "%016" PRIX64, found);
  // The library reads a list of pairs that each start with a text as an object, so this adds one
  // object and not an array of arrays.
  array_at(record, key).push_back({{"offset", offset},
                                   {"expected", expected_hex},
                                   {"found", found_hex},
                                   {"expected_value", expected},
                                   {"found_value", found}});
}

void json_push_value_error(JsonRecord* record, const char* key, const char* kind, int64_t offset,
                           double expected, double found) {
  // As for word errors, the summary is told even when there is no record.
  summary_note_value_error(kind, offset, expected, found);
  if (!record) return;
  array_at(record, key).push_back({{"kind", utf8(kind)},
                                   {"offset", offset},
                                   {"expected", number_or_null(expected)},
                                   {"found", number_or_null(found)}});
}

void json_outcome(JsonRecord* record, const char* outcome, const char* error_text,
                  int64_t test_errors) {
  // The summary gets the outcome and the count in every case; the record carries "test_errors"
  // only when the outcome has that name, so a count passed with another outcome does not reach the
  // JSON line.
  summary_note_outcome(outcome, test_errors);
  if (!record) return;
  record->value["outcome"] = utf8(outcome);
  if (error_text) record->value["error"] = utf8(error_text);
  if (std::string(outcome) == "test_errors") record->value["test_errors"] = test_errors;
}

// A null record counts as written, so callers need no test for --json. The caller's pointer is
// cleared first, so a second call does nothing.
bool json_write(JsonRecord** record) {
  if (!*record) return true;
  JsonRecord* r = *record;
  *record = nullptr;
  char stamp[40];
  iso_time(int64_t(time(nullptr)), stamp, sizeof stamp);
  r->value["end"] = stamp;
  // The default has to be in place before the headline is added, which reads the outcome back as a
  // text.
  if (!r->value.contains("outcome")) r->value["outcome"] = "complete";
  if (r->value["entry"] == "result")
    headline_put_summary(r, r->value["outcome"].get<std::string>().c_str());
  // An indent of -1 keeps the object on one line, as JSON Lines needs. The host's texts went in
  // without conversion, and with `replace` a byte that is not valid UTF-8 becomes the replacement
  // character instead of making dump throw.
  const std::string text = r->value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  const char* line = text.c_str();
  // Only the --json target decides the result: no target counts as success, and a failed append to
  // the summary file is not returned to the caller.
  bool ok = json_path.empty() || append_line(json_path, line, true);
  if (!summary_path.empty()) append_line(summary_path, line, false);
  delete r;
  return ok;
}
