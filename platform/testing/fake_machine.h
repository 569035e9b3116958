// Test support: a folder standing in for /sys and /proc (hwmon chips, cpufreq, cpuinfo,
// meminfo, a pagemap, EDAC controllers), set through the sensors seam while the object lives
// and removed with it.
#pragma once

#include <cstdint>
#include <string>

struct FakeTemp {
  int index;           // tempN
  const char* label;   // null: no label file
  double c;
  double crit_c;       // 0: no critical mark
  int crit_alarm;      // -1: no alarm file
};

struct FakeMachine {
  explicit FakeMachine(const std::string& name);
  ~FakeMachine();
  FakeMachine(const FakeMachine&) = delete;
  FakeMachine& operator=(const FakeMachine&) = delete;

  std::string root, sys, proc;

  // A file under the root ("sys/class/hwmon/hwmon0/name"), its folders made; false on failure.
  bool write(const std::string& relative, const std::string& text);
  bool hwmon(int index, const char* name, const FakeTemp* temps, int count);
  bool temp(int hwmon, const FakeTemp& t);
  // cpuN with a cpufreq clock (khz > 0) or none (0).
  bool cpu(int cpu, long long khz);
  // The pagemap entry of the page that holds `address`, in a sparse file.
  bool pagemap_entry(const void* address, uint64_t entry);
};
