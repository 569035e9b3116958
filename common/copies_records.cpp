// Where the figures of the parent's summary lines are in a copy's JSON record.
#include "common/copies_records.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "common/shell.h"

namespace {

// Where a copy's JSON record holds the figures of its summary line, one row per program (dotted
// paths into the record; an array counts with each of its numbers). The passes are the sum of
// every number at their paths; the speed is the mean of the numbers at the first of its paths
// that has any. The errors are always the record's "test_errors", none when its "outcome" is
// "complete" or "stopped". A figure the record lacks shows as "-".
struct SummaryFields {
  const char* program;
  const char* passes[2];
  const char* speed[2];
  const char* unit;        // the field naming the speed's unit, or null
  const char* fixed_unit;  // the unit when the record names none
};
const SummaryFields summary_fields[] = {
    {"flopgrind", {"passes"}, {"rate_mflops", "rate_mb_per_s"}, "unit", ""},
    // The read tests' mean, or the write/read test's speed alone in the paging mode.
    {"wordgrind", {"write_read.passes", "read.passes"}, {"read.mb_per_s", "write_read.mb_per_s"}, nullptr,
     "MB/sec"},
};

const SummaryFields& fields_of_program() {
  for (const SummaryFields& f : summary_fields)
    if (strcmp(f.program, shell_program()) == 0) return f;
  return summary_fields[0];
}

// The numbers at a path: the value itself, or an array's elements (nulls left out).
void numbers_at(const nlohmann::json& record, const char* path, std::vector<double>* numbers) {
  const nlohmann::json* value = path ? field(record, path) : nullptr;
  if (!value) return;
  if (value->is_number()) numbers->push_back(value->get<double>());
  if (value->is_array())
    for (const nlohmann::json& element : *value)
      if (element.is_number()) numbers->push_back(element.get<double>());
}

std::string number_text(double value) {
  char text[32];
  snprintf(text, sizeof text, "%.0f", value);
  return text;
}

std::string passes_figure(const nlohmann::json& record, const SummaryFields& f) {
  std::vector<double> numbers;
  for (const char* path : f.passes) numbers_at(record, path, &numbers);
  double sum = 0;
  for (double n : numbers) sum += n;
  return numbers.empty() ? "-" : number_text(sum);
}

std::string speed_figure(const nlohmann::json& record, const SummaryFields& f) {
  for (const char* path : f.speed) {
    std::vector<double> numbers;
    numbers_at(record, path, &numbers);
    if (numbers.empty()) continue;
    double sum = 0;
    for (double n : numbers) sum += n;
    return number_text(sum / double(numbers.size()));
  }
  return "-";
}

}  // namespace

nlohmann::json last_record(const std::string& path) {
  std::ifstream in(path);
  nlohmann::json last;
  for (std::string line; std::getline(in, line);) {
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    if (record.is_object()) last = record;
  }
  return last;
}

const nlohmann::json* field(const nlohmann::json& record, const char* path) {
  const nlohmann::json* at = &record;
  std::string rest = path;
  for (;;) {
    const size_t dot = rest.find('.');
    const std::string key = rest.substr(0, dot);
    if (!at->is_object() || !at->contains(key)) return nullptr;
    at = &(*at)[key];
    if (dot == std::string::npos) return at;
    rest = rest.substr(dot + 1);
  }
}

std::string figure(const nlohmann::json& record, const char* path) {
  const nlohmann::json* value = path ? field(record, path) : nullptr;
  if (!value) return "-";
  if (value->is_number_integer() || value->is_number_unsigned()) return value->dump();
  if (value->is_string()) return value->get<std::string>();
  return "-";
}

std::string record_passes(const nlohmann::json& record) {
  return passes_figure(record, fields_of_program());
}

std::string record_speed(const nlohmann::json& record) {
  return speed_figure(record, fields_of_program());
}

std::string record_unit(const nlohmann::json& record) {
  const SummaryFields& f = fields_of_program();
  const std::string unit = figure(record, f.unit);
  return unit == "-" ? f.fixed_unit : unit;
}
