// The caches of a processor, from the kernel's sysfs folders
// (/sys/devices/system/cpu/cpuN/cache/indexK: level, type, size, shared_cpu_list).
#include "platform/sysquery.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string cpu_folder = "/sys/devices/system/cpu";

// The first line of a small sysfs file, without its newline; empty when it cannot be read.
std::string first_line(const std::string& path) {
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return "";
  char line[512];
  std::string text = fgets(line, sizeof line, file) ? line : "";
  fclose(file);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// "32768K", "1M", "512": sysfs gives sizes with a binary unit letter.
bool size_bytes(const std::string& text, uint64_t* bytes) {
  char* end = nullptr;
  const unsigned long long n = strtoull(text.c_str(), &end, 10);
  if (end == text.c_str()) return false;
  uint64_t unit = 1;
  if (*end == 'K') unit = 1024;
  else if (*end == 'M') unit = 1024 * 1024;
  else if (*end == 'G') unit = 1024ull * 1024 * 1024;
  else if (*end != 0) return false;
  *bytes = uint64_t(n) * unit;
  return *bytes > 0;
}

// "0-7,16-23" into the sharing map; processors beyond the map are left out, and the list ends
// at the first item that is no processor or forward range.
void read_cpu_list(const std::string& text, uint64_t* map) {
  const char* at = text.c_str();
  while (*at >= '0' && *at <= '9') {
    char* end = nullptr;
    const long first = strtol(at, &end, 10);
    long last = first;
    if (*end == '-') {
      if (end[1] < '0' || end[1] > '9') return;
      last = strtol(end + 1, &end, 10);
      if (last < first) return;
    }
    for (long cpu = first; cpu <= last && cpu < cache_cpu_limit; ++cpu)
      map[cpu / 64] |= uint64_t(1) << (cpu % 64);
    if (*end != ',') return;
    at = end + 1;
  }
}

}  // namespace

bool sys_last_level_cache(int cpu, CacheLevel* cache) {
  memset(cache, 0, sizeof *cache);
  const std::string base = cpu_folder + "/cpu" + std::to_string(cpu) + "/cache/index";
  bool found = false;
  // The kernel numbers a processor's caches from index0 without gaps.
  for (int index = 0; index < 16; ++index) {
    const std::string folder = base + std::to_string(index) + "/";
    const std::string level_text = first_line(folder + "level");
    if (level_text.empty()) break;
    const std::string type = first_line(folder + "type");
    if (type == "Instruction") continue;
    const int level = atoi(level_text.c_str());
    uint64_t bytes = 0;
    if (level <= cache->level || !size_bytes(first_line(folder + "size"), &bytes)) continue;
    cache->level = level;
    cache->bytes = bytes;
    memset(cache->shared, 0, sizeof cache->shared);
    read_cpu_list(first_line(folder + "shared_cpu_list"), cache->shared);
    found = true;
  }
  return found;
}

bool sys_cache_shared_by(const CacheLevel& cache, int cpu) {
  if (cpu < 0 || cpu >= cache_cpu_limit) return false;
  return (cache.shared[cpu / 64] >> (cpu % 64)) & 1;
}

int sys_current_cpu() {
  const int cpu = sched_getcpu();
  return cpu < 0 ? 0 : cpu;
}

void sys_test_cpu_folder(const char* folder) {
  cpu_folder = folder ? folder : "/sys/devices/system/cpu";
}
