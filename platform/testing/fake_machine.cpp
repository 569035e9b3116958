// The fake /sys and /proc of the sensor, clock and physical address tests.
#include "platform/testing/fake_machine.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/sensors.h"

// Builds a folder with its own sys and proc trees and points the sensor code at them, so a test
// decides what that code reads. The constructor clears leftovers of the same name before setting
// the roots, and the destructor sets them back to null. Text files go through write, which makes
// folders as needed; pagemap_entry writes binary records itself. Since the destructor resets the
// roots whichever object set them, keep one object alive at a time.
FakeMachine::FakeMachine(const std::string& name) {
  root = (std::filesystem::current_path() / ("fake_machine_" + name)).string();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  sys = root + "/sys";
  proc = root + "/proc";
  std::filesystem::create_directories(sys, ec);
  std::filesystem::create_directories(proc + "/self", ec);
  sensors_test_roots(sys.c_str(), proc.c_str());
}

FakeMachine::~FakeMachine() {
  // The roots are reset first, so they never name a folder that is already gone.
  sensors_test_roots(nullptr, nullptr);
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
}

bool FakeMachine::write(const std::string& relative, const std::string& text) {
  const std::filesystem::path path = std::filesystem::path(root) / relative;
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream out(path, std::ios::trunc);
  out << text;
  // Closed before the check, because buffered text may fail to reach the file only now.
  out.close();
  return bool(out);
}

bool FakeMachine::temp(int hwmon, const FakeTemp& t) {
  const std::string base = "sys/class/hwmon/hwmon" + std::to_string(hwmon) + "/temp" +
                           std::to_string(t.index);
  // Written in thousandths of a degree: 45.5 becomes "45500".
  bool ok = write(base + "_input", std::to_string((long long)(t.c * 1000)) + "\n");
  if (t.label) ok = ok && write(base + "_label", std::string(t.label) + "\n");
  if (t.crit_c > 0) ok = ok && write(base + "_crit", std::to_string((long long)(t.crit_c * 1000)) + "\n");
  // 0 is a real value here, an alarm file that says no alarm; a negative one makes no file.
  if (t.crit_alarm >= 0) ok = ok && write(base + "_crit_alarm", std::to_string(t.crit_alarm) + "\n");
  return ok;
}

bool FakeMachine::hwmon(int index, const char* name, const FakeTemp* temps, int count) {
  bool ok = write("sys/class/hwmon/hwmon" + std::to_string(index) + "/name", std::string(name) + "\n");
  for (int i = 0; i < count; ++i) ok = ok && temp(index, temps[i]);
  return ok;
}

bool FakeMachine::cpu(int cpu, long long khz) {
  const std::string base = "sys/devices/system/cpu/cpu" + std::to_string(cpu);
  // The processor's folder exists but has no cpufreq in it.
  if (khz <= 0) return write(base + "/online", "1\n");
  return write(base + "/cpufreq/scaling_cur_freq", std::to_string(khz) + "\n");
}

bool FakeMachine::pagemap_entry(const void* address, uint64_t entry) {
  const std::string path = proc + "/self/pagemap";
  // No O_TRUNC, so entries written earlier for other pages stay.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const uint64_t page = uint64_t(sysconf(_SC_PAGESIZE));
  // One 8-byte entry per page: with 4096-byte pages, address 0x5000 is page 5, at offset 40.
  const off_t at = off_t(reinterpret_cast<uintptr_t>(address) / page * sizeof entry);
  const bool ok = pwrite(fd, &entry, sizeof entry, at) == ssize_t(sizeof entry);
  return close(fd) == 0 && ok;
}
