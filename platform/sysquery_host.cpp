// The machine's state for the JSON lines, from /proc, /sys and /etc (see sysquery_host.h).
#include "platform/sysquery_host.h"

#include <dirent.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <utility>

namespace {

std::string root;  // empty: the real machine

std::string under_root(const char* path) { return root + path; }

// The next whole line of a file, however long, without its line end; false at the end.
bool next_line(FILE* file, std::string* line) {
  line->clear();
  char part[512];
  while (fgets(part, sizeof part, file)) {
    *line += part;
    if (line->back() == '\n') break;
  }
  if (line->empty()) return false;
  while (!line->empty() && (line->back() == '\n' || line->back() == '\r')) line->pop_back();
  return true;
}

// The first line of a small file, without its line end; false when it cannot be read.
bool first_line(const char* path, std::string* text) {
  FILE* file = fopen(under_root(path).c_str(), "r");
  if (!file) return false;
  const bool got = next_line(file, text);
  fclose(file);
  return got;
}

// Cut to the field, as every text of the record is.
void copy_text(char* out, size_t size, const std::string& text) {
  const size_t kept = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(out, text.data(), kept);
  out[kept] = 0;
}

std::string trimmed(const std::string& text) {
  const size_t a = text.find_first_not_of(" \t");
  const size_t b = text.find_last_not_of(" \t");
  return a == std::string::npos ? std::string() : text.substr(a, b - a + 1);
}

// "0"/"1" of a sysfs switch: -1 when absent or anything else.
int switch_value(const char* path) {
  std::string text;
  if (!first_line(path, &text)) return -1;
  text = trimmed(text);
  return text == "1" ? 1 : text == "0" ? 0 : -1;
}

void read_names(HostState* s) {
  std::string text;
  if (root.empty()) {
    struct utsname names;
    if (uname(&names) == 0) {
      copy_text(s->hostname, sizeof s->hostname, names.nodename);
      copy_text(s->kernel_release, sizeof s->kernel_release, names.release);
    }
  } else {
    if (first_line("/proc/sys/kernel/hostname", &text)) copy_text(s->hostname, sizeof s->hostname, text);
    if (first_line("/proc/sys/kernel/osrelease", &text))
      copy_text(s->kernel_release, sizeof s->kernel_release, text);
  }
  FILE* file = fopen(under_root("/etc/os-release").c_str(), "r");
  if (!file) return;
  for (std::string line; next_line(file, &line);) {
    if (line.compare(0, 12, "PRETTY_NAME=") != 0) continue;
    std::string value = line.substr(12);
    if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
      value = value.substr(1, value.size() - 2);
    copy_text(s->distribution, sizeof s->distribution, value);
    break;
  }
  fclose(file);
}

// Processors, cores, model and microcode of /proc/cpuinfo. A core is a distinct pair of
// "physical id" and "core id"; without core ids the count is unknown.
void read_cpuinfo(HostState* s) {
  FILE* file = fopen(under_root("/proc/cpuinfo").c_str(), "r");
  if (!file) return;
  std::set<std::pair<std::string, std::string>> cores;
  std::string package, core;
  int processors = 0;
  bool missing_core = false;
  auto end_block = [&] {
    if (core.empty()) missing_core = true;
    else cores.insert({package, core});
    package.clear();
    core.clear();
  };
  bool in_block = false;
  for (std::string line; next_line(file, &line);) {
    const size_t colon = line.find(':');
    if (colon == std::string::npos) {
      if (in_block) end_block();
      in_block = false;
      continue;
    }
    const std::string key = trimmed(line.substr(0, colon));
    const std::string value = trimmed(line.substr(colon + 1));
    if (key == "processor") {
      if (in_block) end_block();
      in_block = true;
      ++processors;
    } else if (key == "physical id") {
      package = value;
    } else if (key == "core id") {
      core = value;
    } else if (key == "model name" && !s->cpu_model[0]) {
      copy_text(s->cpu_model, sizeof s->cpu_model, value);
    } else if (key == "microcode" && !s->microcode[0]) {
      copy_text(s->microcode, sizeof s->microcode, value);
    }
  }
  if (in_block) end_block();
  fclose(file);
  if (processors > 0) s->logical_cpus = processors;
  if (processors > 0 && !missing_core) s->physical_cores = int(cores.size());
}

void read_memory(HostState* s) {
  FILE* file = fopen(under_root("/proc/meminfo").c_str(), "r");
  if (!file) return;
  for (std::string line; next_line(file, &line);) {
    long long kb = 0;
    if (sscanf(line.c_str(), "MemTotal: %lld kB", &kb) == 1) {
      s->memory_mb = kb / 1024;
      break;
    }
  }
  fclose(file);
}

// "always [madvise] never": the bracketed word is the mode in force.
void read_thp(HostState* s) {
  std::string text;
  if (!first_line("/sys/kernel/mm/transparent_hugepage/enabled", &text)) return;
  const size_t open = text.find('[');
  const size_t close = text.find(']', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || close == std::string::npos) return;
  copy_text(s->thp, sizeof s->thp, text.substr(open + 1, close - open - 1));
}

void read_clock_settings(HostState* s) {
  std::string text;
  if (first_line("/sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", &text) &&
      !trimmed(text).empty())
    copy_text(s->governor, sizeof s->governor, trimmed(text));
  // acpi-cpufreq and amd-pstate say whether boost is on; intel_pstate says whether it is off.
  s->boost = switch_value("/sys/devices/system/cpu/cpufreq/boost");
  if (s->boost < 0) {
    const int no_turbo = switch_value("/sys/devices/system/cpu/intel_pstate/no_turbo");
    if (no_turbo >= 0) s->boost = 1 - no_turbo;
  }
  s->smt = switch_value("/sys/devices/system/cpu/smt/active");
}

void read_numa_nodes(HostState* s) {
  DIR* folder = opendir(under_root("/sys/devices/system/node").c_str());
  if (!folder) return;
  int nodes = 0;
  while (const dirent* entry = readdir(folder)) {
    const char* name = entry->d_name;
    if (strncmp(name, "node", 4) != 0 || !name[4]) continue;
    bool digits = true;
    for (const char* c = name + 4; *c; ++c) digits = digits && *c >= '0' && *c <= '9';
    nodes += digits;
  }
  closedir(folder);
  if (nodes > 0) s->numa_nodes = nodes;
}

void read_load(HostState* s) {
  std::string text;
  if (!first_line("/proc/loadavg", &text)) return;
  double a[3];
  if (sscanf(text.c_str(), "%lf %lf %lf", &a[0], &a[1], &a[2]) != 3) return;
  for (int i = 0; i < 3; ++i) s->load_average[i] = a[i];
  s->load_known = true;
}

}  // namespace

void sys_host_state(HostState* s) {
  memset(s, 0, sizeof *s);
  s->logical_cpus = s->physical_cores = s->numa_nodes = s->boost = s->smt = -1;
  s->memory_mb = -1;
  read_names(s);
  read_cpuinfo(s);
  read_memory(s);
  read_thp(s);
  read_clock_settings(s);
  read_numa_nodes(s);
  read_load(s);
}

void sys_test_host_root(const char* folder) { root = folder ? folder : ""; }
