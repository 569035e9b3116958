// The system information probe: what machine produced a set of results, as SystemInfo and the
// nine system details lines in their fixed order.
#include "common/probe.h"

#include "common/timer.h"
#include "platform/crt.h"
#include "platform/sysquery.h"

#include <cstdio>
#include <cstring>

// Gathers the operating system, processor and memory facts of the machine into global buffers that
// callers read directly. probe_system fills system_info and the detail lines in turn: the OS line,
// then CPUID data and a timed clock measurement, then memory. short_system_summary writes the
// three summary lines with queries of its own, but runs the whole probe to get the measured
// processor line. The results are shared globals rewritten in place without a lock, so calls must
// not overlap.
SystemInfo system_info = {" ", " ", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
char system_details[detail_line_count][detail_line_size];
char summary_os_line[200];
char summary_cpu_line[200];
char summary_memory_line[200];
uint64_t total_phys_bytes = 0;

namespace {

constexpr int version_record_size = 148;
constexpr int memory_record_size = 56;

char* line(int which) { return system_details[which]; }

// Extends a detail line in place. The room left is worked out from detail_line_size, so `text`
// must be a terminated buffer of exactly that size; what does not fit is cut.
void append(char* text, const char* more) {
  size_t used = strlen(text);
  snprintf(text + used, detail_line_size - used, "%s", more);
}

// Any part of a megabyte of at least 0.1 MB counts as a whole one.
int megabytes(uint64_t bytes) { return int(double(bytes) * (1.0 / 1048576.0) + 0.9); }

// The build number of the 4.x platforms is kept in the low 16 bits only: 0x040A08AE & 0xFFFF is
// 0x08AE, shown as 2222. A 4.x minor version other than 0, 10 or 90 leaves both name and build
// empty.
void build_os_line(const OsVersion& version) {
  char name[32] = "";
  char build[32] = "";
  switch (version.platform_id) {
    case platform_win32s:
      strcpy(name, " Windows 32s ");
      break;
    case platform_windows:
      if (version.major == 4 && version.minor == 0) {
        strcpy(name, " Windows 95 ");
        // The release letter is looked for in the second character, so " B" matches and "B" does
        // not.
        if (version.csd[1] == 'C' || version.csd[1] == 'B') strcat(name, "OSR2 ");
        snprintf(build, sizeof build, "build %d,", int(version.build & 0xFFFF));
      } else if (version.major == 4 && version.minor == 10) {
        strcpy(name, " Windows 98 ");
        if (version.csd[1] == 'A') strcat(name, "SE ");
        snprintf(build, sizeof build, "build %d,", int(version.build & 0xFFFF));
      } else if (version.major == 4 && version.minor == 90) {
        strcpy(name, " Windows ME ");
        strcpy(build, " ");
      }
      break;
    case platform_nt:
      strcpy(name, " Windows NT ");
      snprintf(build, sizeof build, "build %d,", int(version.build));
      break;
    case platform_linux:
      strcpy(name, " Linux ");
      snprintf(build, sizeof build, "build %d,", int(version.build));
      break;
    default:
      strcpy(name, " OS? ");
      break;
  }
  snprintf(line(os_line), detail_line_size, " %s Version %d.%d, %s %s", name, int(version.major),
           int(version.minor), build, version.csd);
}

// Vendor, feature and model codes, the AMD extended features and the brand.
void read_cpuid() {
  uint32_t regs[4];
  sys_cpuid(0, regs);
  // CPUID leaf 0 spells the vendor in EBX, EDX, ECX order, hence the indexes 1, 3, 2: "Genu",
  // "ineI", "ntel".
  memcpy(system_info.vendor, &regs[1], 4);
  memcpy(system_info.vendor + 4, &regs[3], 4);
  memcpy(system_info.vendor + 8, &regs[2], 4);
  system_info.vendor[12] = 0;
  if (crt_strnicmp(system_info.vendor, "GenuineIntel", 12) == 0) system_info.vendor_code = 1;
  if (crt_strnicmp(system_info.vendor, "AuthenticAMD", 12) == 0) system_info.vendor_code = 2;

  sys_cpuid(1, regs);
  system_info.model_code = regs[0];
  system_info.features_code = regs[3];
  system_info.features_ecx = regs[2];

  sys_cpuid(0x80000000u, regs);
  // The extended leaves may be missing altogether; the highest one supported is checked before any
  // of them is read.
  if (regs[0] < 0x80000000u) return;
  if (system_info.vendor_code == 2) {
    sys_cpuid(0x80000001u, regs);
    system_info.amd_features = regs[3];
  }
  // For other vendors the brand keeps its previous contents.
  if (system_info.vendor_code != 1 && system_info.vendor_code != 2) return;
  sys_cpuid(0x80000000u, regs);
  if (regs[0] < 0x80000004u) return;
  // Three leaves of 16 bytes fill brand[0] to brand[47]; the text may use all 48, so the
  // terminator goes in brand[48].
  for (uint32_t leaf = 0; leaf < 3; ++leaf) {
    sys_cpuid(0x80000002u + leaf, regs);
    memcpy(system_info.brand + 16 * leaf, regs, 16);
  }
  system_info.brand[48] = 0;
}

// Takes the highest of ten samples. In measure_cpu_mhz the timer starts before the first cycle
// reading and stops after the last, so a sample tends to come out low and the highest is the
// closest. For example, 30,000,000 cycles in 0.01 s give 3000 MHz. A sample without a positive
// time counts as 0, which also avoids the division.
int measured_mhz() {
  int best = 0;
  for (int i = 0; i < 10; ++i) {
    measure_cpu_mhz();
    int mhz = timer_seconds > 0.0
                  ? int(double(system_info.tsc_cycles) / 1000000.0 / timer_seconds + 0.5)
                  : 0;
    if (mhz > best) best = mhz;
  }
  return best;
}

// Each table row ties a CPUID bit to its flag and its two texts through member pointers. Flags are
// only ever set to 1 here, not cleared. read_cpuid must have run first.
void build_feature_words() {
  struct FeatureWord {
    uint32_t SystemInfo::*code;
    int bit;
    int SystemInfo::*flag;
    const char* has;
    const char* lacks;
  };
  static const FeatureWord words[] = {
      {&SystemInfo::features_code, 23, &SystemInfo::has_mmx, "Has MMX, ", "No MMX, "},
      {&SystemInfo::features_code, 25, &SystemInfo::has_sse, "Has SSE, ", "No SSE, "},
      {&SystemInfo::features_code, 26, &SystemInfo::has_sse2, "Has SSE2, ", "No SSE2, "},
      {&SystemInfo::features_ecx, 0, &SystemInfo::has_sse3, "Has SSE3, ", "No SSE3, "},
  };
  for (const FeatureWord& word : words) {
    bool has = (system_info.*word.code >> word.bit) & 1;
    if (has) system_info.*word.flag = 1;
    append(line(features_line), has ? word.has : word.lacks);
  }
  if (system_info.vendor_code == 2 && (system_info.amd_features >> 31 & 1)) {
    system_info.has_3dnow = 1;
    append(line(features_line), "Has 3DNow, ");
  } else {
    append(line(features_line), "No 3DNow,");
  }
}

const char* architecture_text(uint32_t architecture) {
  switch (architecture) {
    case 0xFFFF: return "  Unknown processor architecture, ";
    case 0: return "  Intel processor architecture, ";
    case 6: return "  IA64 processor architecture, ";
    case 9: return "  AMD64 processor architecture, ";
    default: return "  ";
  }
}

}  // namespace

// Leaves the cycle count in system_info.tsc_cycles and the elapsed time in the timer's globals;
// measured_mhz must read both before another timing starts.
void measure_cpu_mhz() {
  uint32_t start_reading = 0;
  uint32_t end_reading = 0;
  start_timer();
  start_reading = uint32_t(sys_rdtsc());
  for (;;) {
    end_timer();
    if (timer_msecs >= 10) break;
    volatile int spin = 1000;  // a busy wait the compiler may not remove
    while (spin > 0) spin = spin - 1;
    end_reading = uint32_t(sys_rdtsc());
  }
  // Unsigned 32-bit subtraction stays right when the counter's low half wraps once: from
  // 0xFFFFFF00 to 0x00000100 is 0x200, or 512 cycles. The interval must therefore stay under 2^32
  // cycles, which some 10 ms does easily.
  system_info.tsc_cycles = end_reading - start_reading;
}

void probe_system() {
  OsVersion version;
  version.size = version_record_size;
  sys_os_version(&version);
  build_os_line(version);

  // These two lines are built up with append, so they are restarted here; otherwise a second probe
  // would add its features after those of the first.
  strcpy(line(arch_line), "  ");
  strcpy(line(features_line), "  ");

  ProcessorInfo processor;
  sys_processor_info(&processor);
  // This branch skips CPUID and the clock measurement, so cpu_speed_line, cpu_mhz and the feature
  // flags keep what they held.
  if (processor.processor_type == 386 || processor.processor_type == 486) {
    snprintf(line(cpu_id_line), detail_line_size, "  CPU Type %s",
             processor.processor_type == 386 ? "80386" : "80486");
  } else {
    // Must come before the brand, feature and id lines below, which all read what it stores.
    read_cpuid();
    system_info.cpu_count = int(processor.count);
    char mhz[32];
    system_info.cpu_mhz = measured_mhz();
    snprintf(mhz, sizeof mhz, " %d MHz", system_info.cpu_mhz);
    strcpy(line(arch_line), architecture_text(processor.architecture));
    // Some processors pad the brand with leading blanks. The loop ends at the terminator at the
    // latest, so an all-blank brand gives an empty text.
    const char* brand = system_info.brand;
    while (*brand == ' ') ++brand;
    snprintf(line(cpu_speed_line), detail_line_size, "  %.48s Measured%s", brand, mhz);
    // A count of 0 or less adds nothing to the line.
    if (system_info.cpu_count == 1) {
      append(line(arch_line), "1 CPU ");
    } else if (system_info.cpu_count > 1) {
      char count[32];
      snprintf(count, sizeof count, "%d CPUs ", system_info.cpu_count);
      append(line(arch_line), count);
    }
    build_feature_words();
    snprintf(line(cpu_id_line), detail_line_size, "  CPU %s, Features Code %8.8X, Model Code %8.8X",
             system_info.vendor, system_info.features_code, system_info.model_code);
  }

  MemoryStatus memory;
  memory.length = memory_record_size;
  sys_memory_status(&memory);
  // The rounding is upward for all but small fractions: 1000.5 MB becomes int(1001.4), which is
  // 1001.
  system_info.ram_mb = megabytes(memory.total_phys);
  system_info.free_ram_mb = megabytes(memory.avail_phys);
  system_info.virtual_mb = megabytes(memory.total_virtual);
  system_info.free_virtual_mb = megabytes(memory.avail_virtual);
  snprintf(line(memory_line), detail_line_size, "  Memory %d MB, Free %d MB", system_info.ram_mb,
           system_info.free_ram_mb);
  snprintf(line(virtual_line), detail_line_size, "  User Virtual Space %d MB, Free %d MB",
           system_info.virtual_mb, system_info.free_virtual_mb);

  strcpy(line(method_line), "  CPUID and RDTSC Assembly Code");
  strcpy(line(api_line), "  Linux uname, sysconf, /proc/meminfo");
}

void short_system_summary() {
  OsVersion version;
  version.size = version_record_size;
  sys_os_version(&version);
  // Stays in place for a platform the switch does not list, as there is no default case.
  const char* name = "OS?";
  char build[32] = "";
  switch (version.platform_id) {
    case platform_win32s:
      name = " Windows 3.1";
      break;
    case platform_windows:
      name = version.minor == 0 ? " Windows 95" : " Windows 98";
      snprintf(build, sizeof build, "build %d,", int(version.build & 0xFFFF));
      break;
    case platform_nt:
      name = " Windows NT";
      snprintf(build, sizeof build, "build %d,", int(version.build));
      break;
    case platform_linux:
      name = " Linux";
      snprintf(build, sizeof build, "build %d,", int(version.build));
      break;
  }
  snprintf(summary_os_line, sizeof summary_os_line, "%s Version %d.%d, %s %s", name,
           int(version.major), int(version.minor), build, version.csd);

  ProcessorInfo processor;
  sys_processor_info(&processor);
  if (processor.processor_type == 386) {
    strcpy(summary_cpu_line, " CPU Type 80386");
  } else if (processor.processor_type == 486) {
    strcpy(summary_cpu_line, " CPU Type 80486");
  } else {
    // Costs ten clock samples of at least 10 ms each, about a tenth of a second, and refreshes
    // system_info and the detail lines as a side effect.
    probe_system();
    snprintf(summary_cpu_line, sizeof summary_cpu_line, "%s", system_details[cpu_speed_line]);
  }

  MemoryStatus memory;
  memory.length = memory_record_size;
  sys_memory_status(&memory);
  // Set here and not by probe_system, so it stays 0 until this summary has been made.
  total_phys_bytes = memory.total_phys;
  // Kilobytes in a 64-bit field: machines with terabytes of memory overflow an int.
  snprintf(summary_memory_line, sizeof summary_memory_line, " Memory %lld KB, Free %lld KB",
           (long long)(memory.total_phys / 1024), (long long)(memory.avail_phys / 1024));
}
