// Temperatures through libsensors on the real system, or from a test's hwmon folders, sorted
// into package, core and memory module sensors by the chip's driver name and the sensor's
// label, with the hottest sensor at or past its critical mark.
#include "platform/sensors.h"

#include <sensors/error.h>
#include <sensors/sensors.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine_roots.h"

void read_cpu_clocks(SensorSample* sample);  // cpu_clocks.cpp

namespace {

enum SensorKind { kind_other, kind_package, kind_core, kind_dimm };

// Driver names and label beginnings of the sensors this reading knows; a label of "" matches
// every sensor of the chip. Everything else is read for its critical mark only.
struct KindRule {
  const char* chip;
  const char* label;
  SensorKind kind;
};
const KindRule kind_rules[] = {
    {"coretemp", "Package id", kind_package},  // Intel
    {"coretemp", "Core", kind_core},
    {"k10temp", "Tctl", kind_package},         // AMD
    {"k10temp", "Tdie", kind_package},
    {"k10temp", "Tccd", kind_core},
    {"zenpower", "Tdie", kind_package},
    {"zenpower", "Tctl", kind_package},
    {"zenpower", "Tccd", kind_core},
    {"cpu_thermal", "", kind_package},         // many ARM boards: one sensor for the chip
    {"jc42", "", kind_dimm},                   // DDR4 module sensors (SPD hubs)
    {"spd5118", "", kind_dimm},                // DDR5
};

SensorKind sensor_kind(const std::string& chip, const std::string& label) {
  for (const KindRule& r : kind_rules)
    if (chip == r.chip && label.compare(0, strlen(r.label), r.label) == 0) return r.kind;
  return kind_other;
}

void add_reading(SensorSample* s, const std::string& chip, const std::string& label, double c,
                 double crit, bool alarm) {
  switch (sensor_kind(chip, label)) {
    case kind_package:
      if (std::isnan(s->package_c) || c > s->package_c) s->package_c = c;
      break;
    case kind_core:
      if (s->core_count < sensor_limit) s->core_c[s->core_count++] = c;
      break;
    case kind_dimm:
      if (s->dimm_count < sensor_limit) s->dimm_c[s->dimm_count++] = c;
      break;
    case kind_other: break;
  }
  const bool past = alarm || (crit > 0 && c >= crit);
  if (past && (!s->critical || c > s->critical_c)) {
    s->critical = true;
    s->critical_c = c;
    s->critical_limit_c = crit > 0 ? crit : NAN;
    snprintf(s->critical_name, sizeof s->critical_name, "%s %s", chip.c_str(), label.c_str());
  }
}

std::string note;        // why the last sample read no temperature
std::string start_note;  // why libsensors could not start
std::string parse_error;
std::string config_path;  // empty: the system's
bool library_tried = false, library_ready = false;

// libsensors prints a configuration's faults on standard error unless told otherwise: they go
// into the reason instead.
void on_parse_error(const char* error, const char* file, int line) {
  char text[256];
  // A configuration handed over open comes without its name.
  if (!file && !config_path.empty()) file = config_path.c_str();
  if (file)
    snprintf(text, sizeof text, "%s:%d: %s", file, line, error ? error : "");
  else
    snprintf(text, sizeof text, "line %d: %s", line, error ? error : "");
  if (parse_error.empty()) parse_error = text;
}

void library_start() {
  if (library_tried) return;
  library_tried = true;
  FILE* config = nullptr;
  if (!config_path.empty()) {
    config = fopen(config_path.c_str(), "r");
    if (!config) {
      start_note = "cannot open the sensors configuration " + config_path;
      return;
    }
  }
  parse_error.clear();
  sensors_parse_error_wfn = on_parse_error;
  const int rc = sensors_init(config);
  if (config) fclose(config);
  if (rc != 0) {
    start_note = std::string("libsensors: ") + sensors_strerror(rc);
    if (!parse_error.empty()) start_note += " (" + parse_error + ")";
    return;
  }
  // libsensors reads on past a fault of its configuration; the fault is the reason given
  // when no sensor is read.
  if (!parse_error.empty()) start_note = "sensors configuration " + parse_error;
  library_ready = true;
}

void library_stop() {
  if (library_ready) sensors_cleanup();
  library_tried = library_ready = false;
  start_note.clear();
}

bool subfeature_value(const sensors_chip_name* chip, const sensors_feature* feature,
                      sensors_subfeature_type type, double* value) {
  const sensors_subfeature* sub = sensors_get_subfeature(chip, feature, type);
  return sub && sensors_get_value(chip, sub->number, value) == 0;
}

int read_library(SensorSample* s) {
  library_start();
  if (!library_ready) return 0;
  int read = 0, c = 0;
  while (const sensors_chip_name* chip = sensors_get_detected_chips(nullptr, &c)) {
    int f = 0;
    while (const sensors_feature* feature = sensors_get_features(chip, &f)) {
      if (feature->type != SENSORS_FEATURE_TEMP) continue;
      double value = 0, crit = 0, alarm = 0;
      if (!subfeature_value(chip, feature, SENSORS_SUBFEATURE_TEMP_INPUT, &value)) continue;
      subfeature_value(chip, feature, SENSORS_SUBFEATURE_TEMP_CRIT, &crit);
      subfeature_value(chip, feature, SENSORS_SUBFEATURE_TEMP_CRIT_ALARM, &alarm);
      char* label = sensors_get_label(chip, feature);
      add_reading(s, chip->prefix ? chip->prefix : "", label ? label : feature->name, value, crit,
                  alarm != 0);
      free(label);
      ++read;
    }
  }
  return read;
}

// ---- a test's hwmon folders ------------------------------------------------------------------

std::string first_line(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
  return line;
}

// A millidegree attribute in degrees; false when it is missing or no number.
bool millidegrees(const std::filesystem::path& path, double* value) {
  const std::string text = first_line(path);
  char* end = nullptr;
  const double v = strtod(text.c_str(), &end);
  if (text.empty() || *end) return false;
  *value = v / 1000;
  return true;
}

// The number after `prefix` in a name ("hwmon12", "temp3_input"), -1 when there is none.
int number_after(const std::string& name, const char* prefix) {
  const size_t n = strlen(prefix);
  if (name.compare(0, n, prefix) != 0 || name.size() == n || !isdigit((unsigned char)name[n]))
    return -1;
  return atoi(name.c_str() + n);
}

std::vector<int> numbered(const std::filesystem::path& folder, const char* prefix,
                          const char* suffix) {
  std::vector<int> numbers;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    const std::string name = entry.path().filename().string();
    const int k = number_after(name, prefix);
    if (k >= 0 && name == prefix + std::to_string(k) + suffix) numbers.push_back(k);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

int read_hwmon(SensorSample* s) {
  const std::filesystem::path root = sys_path("/class/hwmon");
  int read = 0;
  for (int h : numbered(root, "hwmon", "")) {
    const std::filesystem::path chip = root / ("hwmon" + std::to_string(h));
    const std::string name = first_line(chip / "name");
    for (int k : numbered(chip, "temp", "_input")) {
      const std::string t = "temp" + std::to_string(k);
      double value = 0, crit = 0, alarm = 0;
      if (!millidegrees(chip / (t + "_input"), &value)) continue;
      millidegrees(chip / (t + "_crit"), &crit);
      if (millidegrees(chip / (t + "_crit_alarm"), &alarm)) alarm *= 1000;
      std::string label = first_line(chip / (t + "_label"));
      add_reading(s, name, label.empty() ? t : label, value, crit, alarm != 0);
      ++read;
    }
  }
  return read;
}

}  // namespace

void sensors_sample(SensorSample* s) {
  s->package_c = NAN;
  s->core_count = s->dimm_count = 0;
  s->critical = false;
  s->critical_c = s->critical_limit_c = NAN;
  s->critical_name[0] = 0;
  const int read = sys_root_faked() ? read_hwmon(s) : read_library(s);
  if (read > 0)
    note.clear();
  else
    note = !sys_root_faked() && !start_note.empty() ? start_note : "no sensors";
  read_cpu_clocks(s);
}

const char* sensors_note() { return note.c_str(); }

void sensors_test_roots(const char* sys_root, const char* proc_root) {
  set_machine_roots(sys_root, proc_root);
}

void sensors_test_config(const char* path) {
  library_stop();
  config_path = path ? path : "";
}
