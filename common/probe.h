// The system information probe: the SystemInfo record and the nine system details lines that
// every program writes into its log, plus the FFT programs' three-line summary.
#pragma once

#include <cstdint>

struct SystemInfo {
  char vendor[13];
  char brand[49];
  int vendor_code;  // 1 Intel, 2 AMD
  uint32_t model_code, features_code, features_ecx, amd_features;
  int has_mmx, has_sse, has_sse2, has_sse3, has_3dnow;
  int cpu_count;
  int ram_mb, free_ram_mb, virtual_mb, free_virtual_mb;
  uint32_t tsc_cycles;
  int cpu_mhz;  // measured by the probe, 0 where it could not be
};

extern SystemInfo system_info;

constexpr int detail_line_size = 200;
constexpr int detail_line_count = 9;
// In their fixed order: method, cpu id, cpu speed, features, api, arch, os, memory, virtual.
extern char system_details[detail_line_count][detail_line_size];
enum DetailLine {
  method_line, cpu_id_line, cpu_speed_line, features_line, api_line, arch_line, os_line,
  memory_line, virtual_line
};

void probe_system();
void measure_cpu_mhz();

// FFT programs.
extern char summary_os_line[200];
extern char summary_cpu_line[200];
extern char summary_memory_line[200];
extern uint64_t total_phys_bytes;
void short_system_summary();
