// System queries: OS version, processor (CPUID, time-stamp counter), processor count, memory
// status, system times and the wall clock. Tests feed recorded values through the seam below,
// so the probe's tables are checked against machines other than this one.
#pragma once

#include <cstdint>

// Platform ids of the version record: the three of the original platform and one of our own.
enum PlatformId {
  platform_win32s = 0,
  platform_windows = 1,
  platform_nt = 2,
  platform_linux = 0x4C58,
};

struct OsVersion {
  uint32_t size;  // the record size the caller passes (148)
  uint32_t major, minor, build, platform_id;
  char csd[128];  // service-pack text; on Linux PRETTY_NAME of /etc/os-release
};

struct ProcessorInfo {
  uint32_t architecture;  // 9 for AMD64
  uint32_t processor_type;  // 8664 on x86-64
  uint32_t count;
};

struct MemoryStatus {
  uint32_t length;  // the record size the caller passes (56)
  uint64_t total_phys, avail_phys, total_virtual, avail_virtual;
};

void sys_os_version(OsVersion* version);
void sys_processor_info(ProcessorInfo* info);
void sys_memory_status(MemoryStatus* status);
void sys_cpuid(uint32_t leaf, uint32_t regs[4]);  // EAX, EBX, ECX, EDX
uint64_t sys_rdtsc();
// VZEROUPPER where the processor and system have AVX (nothing otherwise): code that used the
// wide registers (drawing, the C library) can leave their upper halves in use, and SSE code
// timed right after then runs slower on some processors. Call it just before a timed kernel.
void sys_clear_vector_upper();

// Monotonic counter and its tick rate.
int64_t sys_perf_counter();
int64_t sys_perf_frequency();

// Idle, kernel (including idle, as the original query counts it) and user time of all
// processors, in 100-ns units.
void sys_times(uint64_t* idle, uint64_t* kernel, uint64_t* user);
uint64_t sys_wall_clock_100ns();
void sys_sleep_ms(int ms);
int64_t sys_process_id();

// Bytes a test area may take without the system killing the program when it touches it:
// MemAvailable plus free swap, or less when a cgroup v2 memory.max (a container's limit)
// leaves less room.
uint64_t sys_backable_bytes();

// The last-level cache of a processor, from sysfs: the highest level among its data and
// unified caches, and the processors that share it.
constexpr int cache_cpu_limit = 1024;  // processors a cache's sharing map holds
struct CacheLevel {
  int level;       // 3 for an L3
  uint64_t bytes;
  uint64_t shared[cache_cpu_limit / 64];  // bit n: processor n shares the cache
};
// False when sysfs tells nothing about the processor's caches (some virtual machines).
bool sys_last_level_cache(int cpu, CacheLevel* cache);
bool sys_cache_shared_by(const CacheLevel& cache, int cpu);
// The processor this thread runs on now.
int sys_current_cpu();

// ---- test seam ---------------------------------------------------------------------------------

struct CpuidRecord {
  uint32_t leaf;
  uint32_t regs[4];
};

// A recorded machine. Null parts fall through to the real queries.
struct SysRecording {
  const OsVersion* os;
  const ProcessorInfo* processor;
  const MemoryStatus* memory;
  const CpuidRecord* cpuid;  // leaves not in the table read as zeros
  int cpuid_count;
};
void sys_test_feed(const SysRecording* recording);  // null returns to the real machine
// Where the process's cgroup list and the cgroup v2 mount are read (null: the real ones), so a
// test can give the process a container's memory limit.
void sys_test_cgroup_files(const char* list_file, const char* mount);
// Where the processors' cache folders are read: a folder laid out as /sys/devices/system/cpu
// ("cpu0/cache/index3/size" ...); null returns to the real one.
void sys_test_cpu_folder(const char* folder);
