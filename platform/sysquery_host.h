// The machine's state a figure depends on, as the JSON lines record it: names (host, kernel,
// distribution, processor and its microcode), sizes (processors, cores, memory, NUMA nodes) and
// the settings that move memory and FFT figures (clock governor, boost, SMT, transparent huge
// pages) with the load average when read. All from /proc, /sys and /etc under one root folder,
// which a test points at a fake tree.
#pragma once

#include <cstdint>

constexpr int host_text_size = 256;

struct HostState {
  // Empty when unknown.
  char hostname[host_text_size];
  char kernel_release[host_text_size];
  char distribution[host_text_size];  // PRETTY_NAME of /etc/os-release
  char cpu_model[host_text_size];     // "model name" of /proc/cpuinfo
  char microcode[64];                 // "microcode" of /proc/cpuinfo ("0xde")
  char governor[64];                  // cpufreq scaling_governor of processor 0
  char thp[32];                       // the selected mode of transparent huge pages ("madvise")
  // -1 when unknown.
  int logical_cpus;
  int physical_cores;  // distinct cores over all packages
  int64_t memory_mb;   // MemTotal
  int numa_nodes;
  int boost;  // 1 on, 0 off
  int smt;    // 1 active, 0 not
  bool load_known;
  double load_average[3];  // 1, 5 and 15 minutes
};

void sys_host_state(HostState* state);

// ---- test seam ---------------------------------------------------------------------------------
// Where /proc, /sys and /etc are read: a folder holding a tree laid out as they are
// ("proc/cpuinfo", "sys/kernel/mm/transparent_hugepage/enabled" ...), whose
// proc/sys/kernel/hostname and proc/sys/kernel/osrelease stand in for uname. Null returns to
// the real machine.
void sys_test_host_root(const char* folder);
