// The probe against recorded machines (its tables) and against this one (well-formed lines).
#include "common/probe.h"

#include "platform/sysquery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t intel_features = 1u << 23 | 1u << 25 | 1u << 26;  // MMX, SSE, SSE2

// A recorded machine: vendor and brand become CPUID leaves as the processor returns them.
struct Machine {
  // The fields after the size are major, minor, build, platform and service pack text, so this is
  // Linux 6.1, build 55. Tests replace the members they care about and call feed() again.
  OsVersion os = {148, 6, 1, 55, platform_linux, "Debian GNU/Linux 12 (bookworm)"};
  ProcessorInfo processor = {9, 8664, 4};
  // 4096 MB of memory with 2048 MB free, and 2^47 bytes of user address space, which is 134217728
  // MB, with 64 MB of it taken.
  MemoryStatus memory = {56, 4096ull << 20, 2048ull << 20, 1ull << 47, (1ull << 47) - (64ull << 20)};
  std::vector<CpuidRecord> leaves;
  // Holds pointers to the members above, so the machine must stay alive and in place while a probe
  // reads it. The fixture withdraws it in TearDown.
  SysRecording recording = {};

  Machine(const char* vendor, const char* brand, uint32_t features, uint32_t ecx,
          uint32_t amd_edx = 0) {
    CpuidRecord leaf0 = {0, {1, 0, 0, 0}};
    // CPUID leaf 0 gives the vendor in the order EBX, EDX, ECX, while regs runs EAX, EBX, ECX,
    // EDX. "GenuineIntel" is therefore split as "Genu" in regs[1], "ineI" in regs[3] and "ntel" in
    // regs[2].
    memcpy(&leaf0.regs[1], vendor, 4);
    memcpy(&leaf0.regs[3], vendor + 4, 4);
    memcpy(&leaf0.regs[2], vendor + 8, 4);
    leaves.push_back(leaf0);
    leaves.push_back({1, {0x000306C3, 0, ecx, features}});
    // EAX of this leaf is the highest extended leaf on offer. Without a brand it stops at
    // 0x80000001, so the three brand leaves are not announced.
    leaves.push_back({0x80000000u, {brand ? 0x80000004u : 0x80000001u, 0, 0, 0}});
    leaves.push_back({0x80000001u, {0, 0, 0, amd_edx}});
    if (brand) {
      // The brand fills three leaves of 16 bytes each. Shorter text is padded with zeros; text of
      // 48 bytes or more fills the array and leaves no terminating null.
      char padded[48] = {};
      memcpy(padded, brand, strnlen(brand, sizeof padded));
      for (uint32_t i = 0; i < 3; ++i) {
        CpuidRecord record = {0x80000002u + i, {}};
        memcpy(record.regs, padded + 16 * i, 16);
        leaves.push_back(record);
      }
    }
  }

  // The address of the leaves is taken here and not in the constructor, because a growing vector
  // may move its storage.
  void feed() {
    recording = {&os, &processor, &memory, leaves.data(), int(leaves.size())};
    sys_test_feed(&recording);
  }
};

struct ProbeFixture : ::testing::Test {
  // The probe only ever raises the vendor code and flags; each recorded machine starts clean.
  void SetUp() override {
    system_info.vendor_code = 0;
    system_info.has_mmx = system_info.has_sse = system_info.has_sse2 = 0;
    system_info.has_sse3 = system_info.has_3dnow = 0;
  }
  void TearDown() override { sys_test_feed(nullptr); }
};

// Returns a copy, so a line kept from one probe can be compared with the line the next probe
// writes into the same buffer.
std::string detail(int which) { return system_details[which]; }

TEST_F(ProbeFixture, OsLineForEachPlatformRow) {
  struct Case {
    uint32_t platform, major, minor, build;
    const char* csd;
    const char* line;
  };
  // On the Windows 95 and 98 rows only the low 16 bits of the build are shown: 0x040A08AE gives
  // 0x08AE, which is 2222, and 0x04000457 gives 1111. Windows ME, Win32s and rows without a known
  // name show no build, but keep the comma and the service pack text.
  const Case cases[] = {
      {platform_windows, 4, 10, 0x040A08AE, " A ", "  Windows 98 SE  Version 4.10, build 2222,  A "},
      {platform_windows, 4, 10, 1998, " ", "  Windows 98  Version 4.10, build 1998,  "},
      {platform_windows, 4, 0, 0x04000457, " B", "  Windows 95 OSR2  Version 4.0, build 1111,  B"},
      {platform_windows, 4, 0, 950, " C", "  Windows 95 OSR2  Version 4.0, build 950,  C"},
      {platform_windows, 4, 90, 3000, "", "  Windows ME  Version 4.90,   "},
      {platform_windows, 5, 0, 1, "x", "  Version 5.0,  x"},
      {platform_nt, 5, 1, 2600, "Service Pack 2", "  Windows NT  Version 5.1, build 2600, Service Pack 2"},
      {platform_win32s, 3, 10, 7, "", "  Windows 32s  Version 3.10,  "},
      {7, 1, 2, 3, "x", "  OS?  Version 1.2,  x"},
      {platform_linux, 6, 1, 55, "Debian GNU/Linux 12 (bookworm)",
       "  Linux  Version 6.1, build 55, Debian GNU/Linux 12 (bookworm)"},
  };
  Machine machine("GenuineIntel", "Intel(R) Core(TM)", intel_features, 1);
  for (const Case& c : cases) {
    machine.os = {148, c.major, c.minor, c.build, c.platform, ""};
    // The text is copied in separately because csd is a character array, which a pointer cannot
    // initialise.
    strcpy(machine.os.csd, c.csd);
    machine.feed();
    probe_system();
    EXPECT_EQ(detail(os_line), c.line);
  }
}

TEST_F(ProbeFixture, IntelMachineLines) {
  // The brand is padded with spaces in front, and the speed line below must show it without them.
  // The last argument sets bit 0 of ECX in leaf 1, which is SSE3.
  Machine machine("GenuineIntel", "      Intel(R) Pentium(R) 4 CPU 3.00GHz", intel_features, 1);
  machine.feed();
  probe_system();
  EXPECT_EQ(detail(method_line), "  CPUID and RDTSC Assembly Code");
  // The features code is EDX of leaf 1 in hexadecimal: bits 23, 25 and 26 add up to 06800000.
  EXPECT_EQ(detail(cpu_id_line), "  CPU GenuineIntel, Features Code 06800000, Model Code 000306C3");
  // The speed is measured on the machine running the test, even with a recording fed, so only its
  // form can be checked.
  EXPECT_TRUE(std::regex_match(detail(cpu_speed_line),
                               std::regex("  Intel\\(R\\) Pentium\\(R\\) 4 CPU 3\\.00GHz Measured [0-9]+ MHz")))
      << detail(cpu_speed_line);
  EXPECT_EQ(detail(features_line), "  Has MMX, Has SSE, Has SSE2, Has SSE3, No 3DNow,");
  EXPECT_EQ(detail(api_line), "  Linux uname, sysconf, /proc/meminfo");
  EXPECT_EQ(detail(arch_line), "  AMD64 processor architecture, 4 CPUs ");
  EXPECT_EQ(detail(memory_line), "  Memory 4096 MB, Free 2048 MB");
  EXPECT_EQ(detail(virtual_line), "  User Virtual Space 134217728 MB, Free 134217664 MB");
  EXPECT_EQ(system_info.vendor_code, 1);
  EXPECT_EQ(system_info.has_sse2, 1);
  EXPECT_EQ(system_info.cpu_count, 4);
}

TEST_F(ProbeFixture, AmdWithThreeDNowEndsWithASpace) {
  // Bit 31 of EDX in leaf 0x80000001 reports 3DNow. Bit 26 is left out of the features, so SSE2
  // must read as missing.
  Machine machine("AuthenticAMD", "AMD Athlon(tm) 64", 1u << 23 | 1u << 25, 0, 1u << 31);
  machine.feed();
  probe_system();
  EXPECT_EQ(detail(features_line), "  Has MMX, Has SSE, No SSE2, No SSE3, Has 3DNow, ");
  EXPECT_EQ(system_info.has_3dnow, 1);
  EXPECT_EQ(system_info.has_sse2, 0);
}

TEST_F(ProbeFixture, IntelNeverHasThreeDNowEvenWithTheBitSet) {
  // The same extended bit that gives the AMD machine 3DNow is set here, so only the vendor can
  // account for the different answer.
  Machine machine("GenuineIntel", "Intel", intel_features, 0, 1u << 31);
  machine.feed();
  probe_system();
  EXPECT_EQ(detail(features_line), "  Has MMX, Has SSE, Has SSE2, No SSE3, No 3DNow,");
}

TEST_F(ProbeFixture, OtherVendorGetsNoBrand) {
  Machine machine("CentaurHauls", "VIA Nano", intel_features, 0);
  // SetUp does not touch the brand, so the test puts in a value of its own and does not depend on
  // an earlier machine's. The three spaces expected below are the indent of two and the one before
  // "Measured": neither this blank nor "VIA Nano" shows up.
  strcpy(system_info.brand, " ");
  machine.feed();
  probe_system();
  EXPECT_TRUE(std::regex_match(detail(cpu_speed_line), std::regex("   Measured [0-9]+ MHz")))
      << detail(cpu_speed_line);
}

TEST_F(ProbeFixture, ArchitectureAndProcessorCount) {
  struct Case {
    uint32_t architecture, count;
    const char* line;
  };
  // 0xFFFF is the code that is named "Unknown". A code without a name, such as 12, leaves out the
  // architecture and gives the processor count alone.
  const Case cases[] = {
      {9, 1, "  AMD64 processor architecture, 1 CPU "},
      {9, 4, "  AMD64 processor architecture, 4 CPUs "},
      {0, 2, "  Intel processor architecture, 2 CPUs "},
      {6, 1, "  IA64 processor architecture, 1 CPU "},
      {0xFFFF, 1, "  Unknown processor architecture, 1 CPU "},
      {12, 1, "  1 CPU "},
  };
  Machine machine("GenuineIntel", "Intel", intel_features, 0);
  for (const Case& c : cases) {
    machine.processor = {c.architecture, 8664, c.count};
    machine.feed();
    probe_system();
    EXPECT_EQ(detail(arch_line), c.line);
  }
}

TEST_F(ProbeFixture, OldProcessorsSkipCpuidAndKeepTheSpeedLine) {
  Machine machine("GenuineIntel", "Intel", intel_features, 1);
  machine.feed();
  probe_system();
  // Kept from a probe that did use CPUID: the old processor types below must leave this line as it
  // stands, while the architecture and features lines are blanked to their indent.
  std::string speed = detail(cpu_speed_line);
  for (uint32_t type : {386u, 486u}) {
    machine.processor = {0, type, 1};
    machine.feed();
    probe_system();
    EXPECT_EQ(detail(cpu_id_line), type == 386 ? "  CPU Type 80386" : "  CPU Type 80486");
    EXPECT_EQ(detail(arch_line), "  ");
    EXPECT_EQ(detail(features_line), "  ");
    EXPECT_EQ(detail(cpu_speed_line), speed);
    EXPECT_EQ(detail(memory_line), "  Memory 4096 MB, Free 2048 MB");
  }
}

TEST_F(ProbeFixture, MemoryCountsATenthOfAMegabyteAsAWholeOne) {
  struct Case {
    uint64_t bytes;
    int mb;
  };
  const uint64_t mb = 1ull << 20;
  // A twentieth of a megabyte over 2047 is dropped, a fifth counts as a whole one. The last row
  // sits just past the limit: mb / 10 is cut to 104857, and one more byte exceeds the exact tenth
  // of 104857.6.
  const Case cases[] = {{2048 * mb, 2048},
                        {2047 * mb + mb / 20, 2047},
                        {2047 * mb + mb / 5, 2048},
                        {1023 * mb + mb / 10 + 1, 1024}};
  Machine machine("GenuineIntel", "Intel", intel_features, 0);
  for (const Case& c : cases) {
    machine.memory.total_phys = c.bytes;
    machine.feed();
    probe_system();
    EXPECT_EQ(system_info.ram_mb, c.mb) << c.bytes;
  }
}

TEST_F(ProbeFixture, ASecondCallRebuildsEveryLine) {
  Machine machine("AuthenticAMD", "AMD", 1u << 23, 0, 1u << 31);
  machine.feed();
  probe_system();
  std::string features = detail(features_line);
  std::string arch = detail(arch_line);
  // Nothing is reset or fed again in between, so a line that was added to instead of rebuilt would
  // come out longer than the first time.
  probe_system();
  EXPECT_EQ(detail(features_line), features);
  EXPECT_EQ(detail(arch_line), arch);
}

TEST_F(ProbeFixture, ShortSummaryRows) {
  struct Case {
    uint32_t platform, major, minor, build;
    const char* line;
  };
  // These names are coarser than in the detail lines: the build that reads "Windows 95 OSR2" there
  // is plain "Windows 95" here. The indent is one space, and an unknown platform has none.
  const Case cases[] = {
      {platform_win32s, 3, 1, 5, " Windows 3.1 Version 3.1,  x"},
      {platform_windows, 4, 0, 0x04000457, " Windows 95 Version 4.0, build 1111, x"},
      {platform_windows, 4, 10, 2222, " Windows 98 Version 4.10, build 2222, x"},
      {platform_nt, 6, 1, 7601, " Windows NT Version 6.1, build 7601, x"},
      {9, 1, 0, 0, "OS? Version 1.0,  x"},
      {platform_linux, 6, 18, 44, " Linux Version 6.18, build 44, x"},
  };
  Machine machine("GenuineIntel", "Intel(R) Xeon(R)", intel_features, 1);
  machine.memory.total_phys = 24ull << 30;  // more than 4 GB shows in full
  machine.memory.avail_phys = 5ull << 30;
  for (const Case& c : cases) {
    machine.os = {148, c.major, c.minor, c.build, c.platform, "x"};
    machine.feed();
    short_system_summary();
    EXPECT_EQ(std::string(summary_os_line), c.line);
  }
  // 24 times 1048576 is 25165824 KB and 5 times 1048576 is 5242880 KB. Either size in bytes would
  // overflow 32 bits.
  EXPECT_EQ(std::string(summary_memory_line), " Memory 25165824 KB, Free 5242880 KB");
  EXPECT_EQ(total_phys_bytes, 24ull << 30);
  EXPECT_EQ(std::string(summary_cpu_line), detail(cpu_speed_line));
  machine.processor = {0, 486, 1};
  machine.feed();
  short_system_summary();
  // With a processor type that predates CPUID, the type takes the place of the speed line,
  // indented by one space where the detail line has two.
  EXPECT_EQ(std::string(summary_cpu_line), " CPU Type 80486");
}

TEST(ProbeReal, ThisMachineGivesNineWellFormedLines) {
  probe_system();
  // The forms are matched by index, so they must stand in the order of the detail lines.
  // regex_match compares the whole line, which makes the leading and trailing spaces part of the
  // check.
  const char* const forms[detail_line_count] = {
      "  CPUID and RDTSC Assembly Code",
      "  CPU .{12}, Features Code [0-9A-F]{8}, Model Code [0-9A-F]{8}",
      "  \\S.* Measured [1-9][0-9]* MHz",
      "  (Has|No) MMX, (Has|No) SSE, (Has|No) SSE2, (Has|No) SSE3, (Has 3DNow, |No 3DNow,)",
      "  Linux uname, sysconf, /proc/meminfo",
      "  AMD64 processor architecture, ([0-9]+ CPUs|1 CPU) ",
      "  Linux  Version [0-9]+\\.[0-9]+, build [0-9]+, .*",
      "  Memory [1-9][0-9]* MB, Free [0-9]+ MB",
      "  User Virtual Space 134217728 MB, Free [0-9]+ MB",
  };
  for (int i = 0; i < detail_line_count; ++i) {
    EXPECT_TRUE(std::regex_match(system_details[i], std::regex(forms[i]))) << system_details[i];
  }
  // SSE2 belongs to the base instruction set of AMD64, the architecture the forms above require.
  EXPECT_EQ(system_info.has_sse2, 1);
  EXPECT_LE(system_info.free_ram_mb, system_info.ram_mb);
}

}  // namespace
