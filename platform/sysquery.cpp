// System queries on Linux: uname and /etc/os-release for the version record, CPUID and RDTSC
// through compiler intrinsics, sysconf for processors, /proc/meminfo and /proc/stat for memory
// and system times. A recorded machine can stand in for this one, for the probe's tests.
#include "platform/sysquery.h"

#include <cpuid.h>
#include <x86intrin.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <ctime>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

const SysRecording* recording = nullptr;

// Reads "Key: value kB" from /proc/meminfo; -1 when the key is missing.
int64_t meminfo_kb(const char* key) {
  FILE* file = fopen("/proc/meminfo", "r");
  if (!file) return -1;
  char line[256];
  int64_t value = -1;
  size_t key_length = strlen(key);
  while (fgets(line, sizeof line, file)) {
    if (strncmp(line, key, key_length) == 0 && line[key_length] == ':') {
      long long kb = 0;
      if (sscanf(line + key_length + 1, "%lld", &kb) == 1) value = kb;
      break;
    }
  }
  fclose(file);
  return value;
}

int64_t process_vm_size_kb() {
  FILE* file = fopen("/proc/self/status", "r");
  if (!file) return 0;
  char line[256];
  long long kb = 0;
  while (fgets(line, sizeof line, file)) {
    if (strncmp(line, "VmSize:", 7) == 0) {
      sscanf(line + 7, "%lld", &kb);
      break;
    }
  }
  fclose(file);
  return kb;
}

void os_release_pretty_name(char* out, size_t size) {
  out[0] = 0;
  FILE* file = fopen("/etc/os-release", "r");
  if (!file) return;
  char line[512];
  while (fgets(line, sizeof line, file)) {
    if (strncmp(line, "PRETTY_NAME=", 12) != 0) continue;
    char* value = line + 12;
    value[strcspn(value, "\r\n")] = 0;
    size_t length = strlen(value);
    if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
      value[length - 1] = 0;
      ++value;
    }
    // Cut to the record's field, as the version record's fixed text is.
    size_t kept = strlen(value) < size - 1 ? strlen(value) : size - 1;
    memcpy(out, value, kept);
    out[kept] = 0;
    break;
  }
  fclose(file);
}

}  // namespace

void sys_os_version(OsVersion* version) {
  uint32_t size = version->size;
  if (recording && recording->os) {
    *version = *recording->os;
    version->size = size;
    return;
  }
  memset(version, 0, sizeof *version);
  version->size = size;
  version->platform_id = platform_linux;
  struct utsname names;
  if (uname(&names) == 0) {
    unsigned major = 0, minor = 0, patch = 0;
    sscanf(names.release, "%u.%u.%u", &major, &minor, &patch);
    version->major = major;
    version->minor = minor;
    version->build = patch;
  }
  os_release_pretty_name(version->csd, sizeof version->csd);
}

void sys_processor_info(ProcessorInfo* info) {
  if (recording && recording->processor) {
    *info = *recording->processor;
    return;
  }
  info->architecture = 9;  // AMD64
  info->processor_type = 8664;
  long count = sysconf(_SC_NPROCESSORS_ONLN);
  info->count = count > 0 ? uint32_t(count) : 1;
}

void sys_memory_status(MemoryStatus* status) {
  uint32_t length = status->length;
  if (recording && recording->memory) {
    *status = *recording->memory;
    status->length = length;
    return;
  }
  status->length = length;
  int64_t total = meminfo_kb("MemTotal");
  int64_t available = meminfo_kb("MemAvailable");
  if (available < 0) available = meminfo_kb("MemFree");
  status->total_phys = total > 0 ? uint64_t(total) * 1024 : 0;
  status->avail_phys = available > 0 ? uint64_t(available) * 1024 : 0;
  // The user half of the x86-64 address space.
  status->total_virtual = uint64_t(1) << 47;
  status->avail_virtual = status->total_virtual - uint64_t(process_vm_size_kb()) * 1024;
}

void sys_cpuid(uint32_t leaf, uint32_t regs[4]) {
  if (recording && recording->cpuid) {
    regs[0] = regs[1] = regs[2] = regs[3] = 0;
    for (int i = 0; i < recording->cpuid_count; ++i) {
      if (recording->cpuid[i].leaf == leaf) {
        memcpy(regs, recording->cpuid[i].regs, 4 * sizeof(uint32_t));
        break;
      }
    }
    return;
  }
  unsigned a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
}

uint64_t sys_rdtsc() { return __rdtsc(); }

void sys_clear_vector_upper() {
  // AVX in the processor (CPUID 1 ECX bit 28) and its state enabled by the system (OSXSAVE,
  // bit 27, and XCR0 bits 1 and 2); read once, from the real processor.
  static const bool has_avx = [] {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c >> 27 & 1) || !(c >> 28 & 1)) return false;
    unsigned lo, hi;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & 6u) == 6u;
  }();
  if (has_avx) __asm__ volatile("vzeroupper" ::: "memory");
}

int64_t sys_perf_counter() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC_RAW, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

int64_t sys_perf_frequency() { return 1000000000; }

void sys_times(uint64_t* idle, uint64_t* kernel, uint64_t* user) {
  *idle = *kernel = *user = 0;
  FILE* file = fopen("/proc/stat", "r");
  if (!file) return;
  unsigned long long u = 0, n = 0, s = 0, i = 0, w = 0, irq = 0, sirq = 0;
  int got = fscanf(file, "cpu %llu %llu %llu %llu %llu %llu %llu", &u, &n, &s, &i, &w, &irq,
                   &sirq);
  fclose(file);
  if (got < 4) return;
  // Clock ticks to 100-ns units. Kernel time includes idle time, as the original query has it.
  uint64_t scale = 10000000ull / uint64_t(sysconf(_SC_CLK_TCK));
  *idle = (i + w) * scale;
  *kernel = (s + irq + sirq + i + w) * scale;
  *user = (u + n) * scale;
}

uint64_t sys_wall_clock_100ns() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return uint64_t(now.tv_sec) * 10000000ull + uint64_t(now.tv_nsec) / 100;
}

int64_t sys_process_id() { return int64_t(getpid()); }

void sys_sleep_ms(int ms) {
  struct timespec wait = {ms / 1000, long(ms % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

namespace {

std::string cgroup_list_file = "/proc/self/cgroup";
std::string cgroup_mount = "/sys/fs/cgroup";

// One number from a cgroup file; false for "max" (no limit) or a file that is not there.
bool cgroup_value(const std::string& folder, const char* name, uint64_t* value) {
  FILE* file = fopen((folder + "/" + name).c_str(), "r");
  if (!file) return false;
  char text[64] = "";
  bool ok = fgets(text, sizeof text, file) != nullptr;
  fclose(file);
  unsigned long long number = 0;
  if (!ok || sscanf(text, "%llu", &number) != 1) return false;
  *value = number;
  return true;
}

// The least that a chain of cgroups (the group at `path` under `mount` and every one above
// it) still lets the process take, from their limit and usage files.
uint64_t chain_headroom(const std::string& mount, std::string path, const char* limit_name,
                        const char* usage_name) {
  uint64_t headroom = UINT64_MAX;
  for (;;) {
    const std::string folder = mount + path;
    uint64_t limit = 0, usage = 0;
    if (cgroup_value(folder, limit_name, &limit)) {
      cgroup_value(folder, usage_name, &usage);
      const uint64_t left = limit > usage ? limit - usage : 0;
      if (left < headroom) headroom = left;
    }
    if (path.empty()) break;
    const size_t slash = path.rfind('/');
    path = slash == std::string::npos ? "" : path.substr(0, slash);
  }
  return headroom;
}

// What the memory cgroups of this process still let it take; UINT64_MAX when none limits it.
// A container's limit lies below what the machine has free, and a test area above it would be
// killed, not refused. cgroup v2 (memory.max) and the v1 memory controller both count.
uint64_t cgroup_headroom() {
  FILE* file = fopen(cgroup_list_file.c_str(), "r");
  if (!file) return UINT64_MAX;
  char line[4096];
  uint64_t headroom = UINT64_MAX;
  while (fgets(line, sizeof line, file)) {
    char* controllers = strchr(line, ':');
    char* path_start = controllers ? strchr(controllers + 1, ':') : nullptr;
    if (!path_start) continue;
    std::string path = path_start + 1;
    while (!path.empty() && (path.back() == '\n' || path.back() == '/')) path.pop_back();
    const std::string names(controllers + 1, size_t(path_start - controllers - 1));
    uint64_t left = UINT64_MAX;
    if (strncmp(line, "0::", 3) == 0)
      left = chain_headroom(cgroup_mount, path, "memory.max", "memory.current");
    else if (("," + names + ",").find(",memory,") != std::string::npos)
      left = chain_headroom(cgroup_mount + "/memory", path, "memory.limit_in_bytes",
                            "memory.usage_in_bytes");
    if (left < headroom) headroom = left;
  }
  fclose(file);
  return headroom;
}

}  // namespace

uint64_t sys_backable_bytes() {
  int64_t available = meminfo_kb("MemAvailable");
  if (available < 0) available = meminfo_kb("MemFree");
  int64_t swap = meminfo_kb("SwapFree");
  uint64_t kb = uint64_t(available > 0 ? available : 0) + uint64_t(swap > 0 ? swap : 0);
  const uint64_t machine = kb * 1024;
  const uint64_t group = cgroup_headroom();
  return group < machine ? group : machine;
}

void sys_test_cgroup_files(const char* list_file, const char* mount) {
  cgroup_list_file = list_file ? list_file : "/proc/self/cgroup";
  cgroup_mount = mount ? mount : "/sys/fs/cgroup";
}

void sys_test_feed(const SysRecording* feed) { recording = feed; }
