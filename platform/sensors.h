// The machine's temperatures and processor clocks, read beside a burn-in: the processor
// package and cores and the memory modules where sensors exist (libsensors), and each
// processor's current clock (cpufreq, else /proc/cpuinfo). Nothing here is guessed: a value the
// system does not give is NaN (null in the records).
#pragma once

#include <cstdint>

constexpr int sensor_limit = 64;          // core or module sensors kept per sample
constexpr int clock_cpu_limit = 1024;     // processors whose clock is read
constexpr int sensor_name_size = 96;

struct SensorSample {
  double package_c;                 // the hottest package sensor; NaN when none
  int core_count;
  double core_c[sensor_limit];      // per core sensor, in the order the chips list them
  int dimm_count;
  double dimm_c[sensor_limit];      // per memory module sensor
  // The hottest sensor at or past its critical mark (its own critical limit, or its alarm).
  bool critical;
  double critical_c, critical_limit_c;  // the limit is NaN when only the alarm said so
  char critical_name[sensor_name_size];  // "coretemp Package id 0"
  int cpu_count;                    // processors of the system, cpu0 to cpu(count-1)
  double clock_mhz[clock_cpu_limit];  // NaN where neither cpufreq nor cpuinfo gives one
};

// One reading of every sensor and clock. Takes a few milliseconds (sysfs reads): call it
// outside timed spans only.
void sensors_sample(SensorSample* sample);
// Why no temperature could be read at all ("no sensors"), for the summary; empty once a
// sensor was read. Valid after sensors_sample.
const char* sensors_note();

// ---- test seam ---------------------------------------------------------------------------------

// Folders that stand for /sys and /proc (null: the real ones). libsensors reads /sys itself
// and takes no other root, so with a sysfs root set the hwmon folders under it are read
// directly (class/hwmon/hwmonN: name, tempK_input, tempK_label, tempK_crit, tempK_crit_alarm)
// and libsensors is left out; the real system is always read through libsensors.
void sensors_test_roots(const char* sys_root, const char* proc_root);
// The libsensors configuration read instead of the system's (null: the system's). A file that
// cannot be opened or parsed leaves the temperatures null, with the reason in sensors_note.
void sensors_test_config(const char* path);
