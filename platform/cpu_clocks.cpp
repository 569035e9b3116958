// Each processor's current clock: cpufreq's scaling_cur_freq (kHz), else the "cpu MHz" line of
// /proc/cpuinfo for that processor (virtual machines and some drivers have no cpufreq), else
// NaN.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/machine_roots.h"
#include "platform/sensors.h"

namespace {

// The processors sysfs lists (cpu0 ... cpuN; the highest number plus one), 0 when none.
int sysfs_cpu_count() {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(sys_path("/devices/system/cpu"), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() > 3 && name.compare(0, 3, "cpu") == 0 &&
        name.find_first_not_of("0123456789", 3) == std::string::npos)
      count = std::max(count, atoi(name.c_str() + 3) + 1);
  }
  return std::min(count, clock_cpu_limit);
}

bool cpufreq_mhz(int cpu, double* mhz) {
  std::ifstream in(sys_path("/devices/system/cpu/cpu") + std::to_string(cpu) +
                   "/cpufreq/scaling_cur_freq");
  long long khz = 0;
  if (!(in >> khz) || khz <= 0) return false;
  *mhz = double(khz) / 1000;
  return true;
}

// "cpu MHz" of every processor in /proc/cpuinfo into clocks (by its "processor" number);
// returns the highest number plus one.
int cpuinfo_mhz(double* clocks) {
  std::ifstream in(proc_path("/cpuinfo"));
  int cpu = -1, count = 0;
  for (std::string line; std::getline(in, line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string key = line.substr(0, colon);
    while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
    const char* value = line.c_str() + colon + 1;
    if (key == "processor") {
      cpu = atoi(value);
      if (cpu < 0 || cpu >= clock_cpu_limit) cpu = -1;
      if (cpu >= 0) count = std::max(count, cpu + 1);
    } else if (key == "cpu MHz" && cpu >= 0) {
      char* end = nullptr;
      const double mhz = strtod(value, &end);
      if (end != value && mhz > 0) clocks[cpu] = mhz;
    }
  }
  return count;
}

}  // namespace

void read_cpu_clocks(SensorSample* s) {
  for (double& c : s->clock_mhz) c = NAN;
  int count = sysfs_cpu_count();
  bool missing = count == 0;
  for (int cpu = 0; cpu < count; ++cpu)
    if (!cpufreq_mhz(cpu, &s->clock_mhz[cpu])) missing = true;
  if (missing) {
    static double from_cpuinfo[clock_cpu_limit];
    for (double& c : from_cpuinfo) c = NAN;
    const int listed = cpuinfo_mhz(from_cpuinfo);
    if (count == 0) count = listed;
    for (int cpu = 0; cpu < count; ++cpu)
      if (std::isnan(s->clock_mhz[cpu])) s->clock_mhz[cpu] = from_cpuinfo[cpu];
  }
  s->cpu_count = count;
}
