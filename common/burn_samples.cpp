// The samples of a burn-in run, their JSON form and the summary's judgement of them.
#include "common/burn_samples.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "common/headline.h"
#include "common/json_record.h"
#include "common/summary.h"
#include "platform/sensors.h"
#include "platform/sysquery.h"

namespace {

struct Sample {
  double t_seconds;
  std::vector<double> clock_mhz;  // NaN: unknown
  double package_c;
  std::vector<double> core_c, dimm_c;
  bool critical;
  double critical_c, critical_limit_c;
  std::string critical_name;
  int current_cpu;  // the processor the sampling thread ran on (-1: unknown)
};

// Their names among the summary's figures.
const char figure_throttled[] = "throttled", figure_max_temp[] = "max_temp_c",
           figure_min_clock[] = "min_clock_mhz";

std::vector<Sample> samples;
std::vector<int> busy_cpus;
// While set, this process takes no samples and reports none; samples_add_to_lines does not look at
// it.
bool left_to_parent = false;
int64_t started_at = 0;
double last_sample_seconds = 0;
std::string sensor_note;

double seconds_since_start() {
  return double(sys_perf_counter() - started_at) / double(sys_perf_frequency());
}

// The time is read before the sensors, so a slow reading does not shift the sample's stamp, and
// the interval to the next sample runs from start to start.
void take_sample() {
  static SensorSample reading;
  const double t = seconds_since_start();
  sensors_sample(&reading);
  Sample s;
  s.t_seconds = t;
  s.clock_mhz.assign(reading.clock_mhz, reading.clock_mhz + reading.cpu_count);
  s.package_c = reading.package_c;
  s.core_c.assign(reading.core_c, reading.core_c + reading.core_count);
  s.dimm_c.assign(reading.dimm_c, reading.dimm_c + reading.dimm_count);
  s.critical = reading.critical;
  s.critical_c = reading.critical_c;
  s.critical_limit_c = reading.critical_limit_c;
  s.critical_name = reading.critical_name;
  s.current_cpu = sys_current_cpu();
  sensor_note = sensors_note();
  samples.push_back(std::move(s));
  last_sample_seconds = t;
}

// JSON has no NaN or infinity, so an unknown figure is written as null and keeps its place in an
// array.
nlohmann::json number_or_null(double v) {
  return std::isfinite(v) ? nlohmann::json(v) : nlohmann::json(nullptr);
}

nlohmann::json numbers(const std::vector<double>& values) {
  nlohmann::json a = nlohmann::json::array();
  for (double v : values) a.push_back(number_or_null(v));
  return a;
}

// NaN for processor -1 and for one beyond the sample's list, which note_clock then treats as
// unknown.
double clock_of(const Sample& s, int cpu) {
  return cpu >= 0 && size_t(cpu) < s.clock_mhz.size() ? s.clock_mhz[size_t(cpu)] : NAN;
}

// What the summary says of the samples.
struct Judgement {
  // NaN means that no sample has given the figure yet.
  double max_temp_c = NAN, min_clock_mhz = NAN;
  bool throttled = false;
  int throttled_cpu = -1;
  double throttled_mhz = NAN, start_mhz = NAN;
  // Points into samples, so a judgement must not outlive the next change to that vector.
  const Sample* critical = nullptr;  // the hottest sample past a critical mark
};

// The minimum counts even where the start clock is unknown; throttling needs both. From 3000 MHz,
// 2700 is not throttled (27000 >= 27000) but 2699 is. The worst case is the lowest ratio, not the
// lowest clock: 2600 of 3000 (0.867) stays ahead of 2500 of 2800 (0.893). A start of 0 returns
// before the division.
void note_clock(Judgement* j, int cpu, double start, double now) {
  if (std::isnan(now)) return;
  if (std::isnan(j->min_clock_mhz) || now < j->min_clock_mhz) j->min_clock_mhz = now;
  if (std::isnan(start) || now * 10 >= start * 9) return;  // 90 %, exactly at whole MHz
  if (!j->throttled || now / start < j->throttled_mhz / j->start_mhz) {
    j->throttled = true;
    j->throttled_cpu = cpu;
    j->throttled_mhz = now;
    j->start_mhz = start;
  }
}

// The first finite value replaces the NaN that the maximum starts from; unknown readings are
// passed over.
void raise_to(double* highest, double value) {
  if (std::isfinite(value) && (std::isnan(*highest) || value > *highest)) *highest = value;
}

// Temperatures are taken over all samples, while clocks are measured against the first sample, so
// the empty case must return before front() is used.
Judgement judge() {
  Judgement j;
  for (const Sample& s : samples) {
    raise_to(&j.max_temp_c, s.package_c);
    for (double t : s.core_c) raise_to(&j.max_temp_c, t);
    for (double t : s.dimm_c) raise_to(&j.max_temp_c, t);
    if (s.critical && (!j.critical || s.critical_c > j.critical->critical_c)) j.critical = &s;
  }
  if (samples.empty()) return j;
  const Sample& first = samples.front();
  for (const Sample& s : samples) {
    // Without a list of busy processors the baseline stays the clock of the processor in the first
    // sample, even after the thread has moved: a start on processor 2 at 3000 MHz is what a later
    // 2600 MHz on processor 5 is compared with.
    if (busy_cpus.empty()) {
      // The processor that ran the burn-in when each sample was taken.
      note_clock(&j, s.current_cpu, clock_of(first, first.current_cpu), clock_of(s, s.current_cpu));
    } else {
      for (int cpu : busy_cpus) note_clock(&j, cpu, clock_of(first, cpu), clock_of(s, cpu));
    }
  }
  return j;
}

nlohmann::json samples_json() {
  nlohmann::json a = nlohmann::json::array();
  for (const Sample& s : samples)
    a.push_back({{"t_seconds", std::round(s.t_seconds * 1000) / 1000},
                 {"clock_mhz", numbers(s.clock_mhz)},
                 {"package_temp_c", number_or_null(s.package_c)},
                 {"core_temps_c", numbers(s.core_c)},
                 {"dimm_temps_c", numbers(s.dimm_c)}});
  return a;
}

// Creates the summary and its figures where they are missing or not objects, and leaves other
// figures already there in place. The record itself must be a JSON object.
void put_figures(nlohmann::json* line, const Judgement& j) {
  nlohmann::json& summary = (*line)["summary"];
  if (!summary.is_object()) summary = nlohmann::json::object();
  nlohmann::json& figures = summary["figures"];
  if (!figures.is_object()) figures = nlohmann::json::object();
  figures[figure_throttled] = j.throttled;
  figures[figure_max_temp] = number_or_null(j.max_temp_c);
  figures[figure_min_clock] = number_or_null(j.min_clock_mhz);
}

// Passes the text as an argument, not as the format, because the throttling warning contains a
// percent sign.
void to_summary(const char* text) { summary_line("%s", text); }

}  // namespace

// An unset, unreadable, zero or negative setting falls back to 60 seconds.
double samples_interval_seconds() {
  const char* value = getenv("HWBENCH_TEST_SAMPLE_SECONDS");
  const double seconds = value ? atof(value) : 0;
  return seconds > 0 ? seconds : 60;
}

// The old samples are cleared before the flag is tested, so a process that leaves sampling to its
// parent holds none from an earlier run.
void samples_begin() {
  samples.clear();
  sensor_note.clear();
  if (left_to_parent) return;
  started_at = sys_perf_counter();
  take_sample();
}

// Returns the seconds spent on sampling, or 0 when none was due. At a 60 s interval with the last
// sample at 60.0, a call at 119.9 does nothing and one at 120.2 samples, which puts the next at
// about 180.2.
double samples_tick() {
  if (left_to_parent || samples.empty()) return 0;
  const double now = seconds_since_start();
  if (now - last_sample_seconds < samples_interval_seconds()) return 0;
  take_sample();
  return seconds_since_start() - now;
}

// Samples whatever the interval, so even a run shorter than one interval has a first and a last
// reading.
void samples_end() {
  if (left_to_parent || samples.empty()) return;
  take_sample();
}

void samples_to_json(JsonRecord* record) {
  if (left_to_parent || !record) return;
  // The figures go in with the summary object, named as the summary line shows them.
  json_put_parsed(record, "samples", samples_json().dump().c_str());
}

// Calls back with one to three lines, all built in the same buffer, so the callback must use or
// copy the text before it returns.
void samples_lines(void (*line)(const char* text)) {
  if (left_to_parent || samples.empty()) return;
  const Judgement j = judge();
  char text[256], temp[96], clock[32];
  if (std::isnan(j.max_temp_c))
    snprintf(temp, sizeof temp, "- (%s)", sensor_note.empty() ? "no sensors" : sensor_note.c_str());
  else
    snprintf(temp, sizeof temp, "%.0f C", j.max_temp_c);
  if (std::isnan(j.min_clock_mhz))
    snprintf(clock, sizeof clock, "- (not known)");
  else
    snprintf(clock, sizeof clock, "%.0f MHz", j.min_clock_mhz);
  snprintf(text, sizeof text, "Max temperature %s, min clock %s, %zu samples", temp, clock,
           samples.size());
  line(text);
  if (j.throttled) {
    snprintf(text, sizeof text,
             "WARNING: throttling: the clock of processor %d fell to %.0f MHz, below 90 %% of "
             "its %.0f MHz at the start",
             j.throttled_cpu, j.throttled_mhz, j.start_mhz);
    line(text);
  }
  if (j.critical) {
    const Sample& s = *j.critical;
    // No limit is known here, only that the alarm was raised, so the wording names no mark.
    if (std::isnan(s.critical_limit_c))
      snprintf(text, sizeof text, "WARNING: %s reached %.0f C and raised its critical alarm",
               s.critical_name.c_str(), s.critical_c);
    else
      snprintf(text, sizeof text, "WARNING: %s reached %.0f C, past its critical mark of %.0f C",
               s.critical_name.c_str(), s.critical_c, s.critical_limit_c);
    line(text);
  }
}

void samples_summary_lines() {
  if (left_to_parent || samples.empty()) return;
  samples_lines(to_summary);
  // The terminal summary's figures are the JSON summary's and the metrics'.
  const Judgement j = judge();
  headline_figure(figure_max_temp, j.max_temp_c);
  headline_figure(figure_min_clock, j.min_clock_mhz);
  headline_check(figure_throttled, j.throttled);
}

void samples_set_left_to_parent(bool left) { left_to_parent = left; }

// A count of 0 empties the list, and judge() then follows the processor each sample was taken on.
void samples_set_busy_cpus(const int* cpus, int count) { busy_cpus.assign(cpus, cpus + count); }

// Rewrites a file of one JSON record per line: result records gain the samples and figures, other
// lines are kept as text, and blank ones are dropped. A file that cannot be opened for reading
// counts as success; false means the writing failed.
bool samples_add_to_lines(const char* path) {
  if (samples.empty()) return true;
  std::vector<std::string> lines;
  {
    // The inner block closes the reader before the same path is truncated for writing.
    std::ifstream in(path);
    if (!in) return true;  // a copy that wrote nothing
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  const nlohmann::json all = samples_json();
  const Judgement j = judge();
  std::string text;
  for (const std::string& line : lines) {
    // With exceptions off, a line that is not valid JSON gives a value that is no object, so it is
    // copied unchanged below.
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    const bool result = record.is_object() && record.contains("entry") && record["entry"] == "result";
    if (result) {
      record["samples"] = all;
      put_figures(&record, j);
      // An indent of -1 keeps the record on a single line, which the line-by-line reading depends
      // on.
      text += record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    } else if (!line.empty()) {
      text += line + "\n";
    }
  }
  std::ofstream out(path, std::ios::trunc | std::ios::binary);
  out << text;
  // Closing flushes the buffer, so a write that fails only then still shows in the returned state.
  out.close();
  return bool(out);
}
