// The host object of the JSON lines read from fake /proc, /sys and /etc trees: a two-socket
// machine with SMT, one whose settings the kernel words differently, and one that tells
// nothing (every field null, nothing guessed).
#include "common/host_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/sysquery_host.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A tree of files under a fresh folder, pointed at by the host seam while it lives.
struct FakeRoot {
  fs::path root;
  FakeRoot(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
      : root(fs::current_path() / name) {
    fs::remove_all(root);
    fs::create_directories(root);
    for (const auto& [path, text] : files) {
      const fs::path at = root / path;
      fs::create_directories(at.parent_path());
      std::ofstream(at) << text;
    }
    sys_test_host_root(root.c_str());
  }
  ~FakeRoot() {
    sys_test_host_root(nullptr);
    fs::remove_all(root);
  }
};

// /proc/cpuinfo blocks of `packages` x `cores` x `threads` processors.
std::string cpuinfo(int packages, int cores, int threads, bool core_ids = true) {
  std::string text;
  int n = 0;
  for (int p = 0; p < packages; ++p)
    for (int t = 0; t < threads; ++t)
      for (int c = 0; c < cores; ++c) {
        text += "processor\t: " + std::to_string(n++) + "\nvendor_id\t: GenuineIntel\n"
                "model name\t: Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz\nmicrocode\t: 0x2006e05\n"
                "physical id\t: " + std::to_string(p) + "\n";
        if (core_ids) text += "core id\t\t: " + std::to_string(c * 2) + "\n";
        text += "flags\t\t: fpu sse sse2\n\n";
      }
  return text;
}

TEST(HostRecord, ATwoSocketMachineWithSmt) {
  FakeRoot fake("host_two_sockets", {
      {"proc/sys/kernel/hostname", "rack7-node3\n"},
      {"proc/sys/kernel/osrelease", "6.1.0-18-amd64\n"},
      {"etc/os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"},
      {"proc/cpuinfo", cpuinfo(2, 4, 2)},
      {"proc/meminfo", "MemTotal:       65689012 kB\nMemFree:         1234 kB\n"},
      {"proc/loadavg", "0.50 1.25 12.00 2/345 6789\n"},
      {"sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "performance\n"},
      {"sys/devices/system/cpu/cpufreq/boost", "1\n"},
      {"sys/devices/system/cpu/smt/active", "1\n"},
      {"sys/kernel/mm/transparent_hugepage/enabled", "always [madvise] never\n"},
      {"sys/devices/system/node/node0/meminfo", ""},
      {"sys/devices/system/node/node1/meminfo", ""},
      {"sys/devices/system/node/possible", "0-1\n"},
      {"sys/devices/system/node/nodefoo/x", ""},
  });
  host_record_capture();
  const json expected = json::parse(R"J({
    "hostname": "rack7-node3", "kernel_release": "6.1.0-18-amd64",
    "distribution": "Debian GNU/Linux 12 (bookworm)",
    "cpu_model": "Intel(R) Xeon(R) Gold 6130 CPU @ 2.10GHz", "microcode": "0x2006e05",
    "logical_cpus": 16, "physical_cores": 8, "memory_mb": 64149,
    "governor": "performance", "thp": "madvise", "boost": true, "smt": true,
    "numa_nodes": 2, "load_average": [0.5, 1.25, 12.0]})J");
  EXPECT_EQ(host_record(), expected) << host_record().dump(2);
}

// intel_pstate says whether turbo is off; SMT off; no core ids (some hypervisors), so the
// cores are not counted; a THP file without a bracketed mode and an unquoted PRETTY_NAME.
TEST(HostRecord, SettingsWordedOtherwiseOrMissing) {
  FakeRoot fake("host_other_words", {
      {"etc/os-release", "PRETTY_NAME=Alpine Linux v3.19\n"},
      {"proc/cpuinfo", cpuinfo(1, 3, 1, false)},
      {"sys/devices/system/cpu/intel_pstate/no_turbo", "1\n"},
      {"sys/devices/system/cpu/smt/active", "0\n"},
      {"sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "\n"},
      {"sys/kernel/mm/transparent_hugepage/enabled", "madvise\n"},
      {"proc/loadavg", "garbage\n"},
  });
  host_record_capture();
  const json& h = host_record();
  EXPECT_EQ(h["distribution"], "Alpine Linux v3.19");
  EXPECT_EQ(h["logical_cpus"], 3);
  EXPECT_TRUE(h["physical_cores"].is_null());
  EXPECT_EQ(h["boost"], false);
  EXPECT_EQ(h["smt"], false);
  for (const char* unknown : {"hostname", "kernel_release", "memory_mb", "governor", "thp",
                              "numa_nodes", "load_average"})
    EXPECT_TRUE(h[unknown].is_null()) << unknown << ": " << h[unknown];
}

TEST(HostRecord, AMachineThatTellsNothingGivesNullsForEveryField) {
  FakeRoot fake("host_nothing", {});
  host_record_capture();
  const json& h = host_record();
  ASSERT_EQ(h.size(), 14u) << h.dump();
  for (const auto& [name, value] : h.items()) EXPECT_TRUE(value.is_null()) << name << ": " << value;
}

// Over-long texts are cut to their fields, never past them.
TEST(HostRecord, OverLongTextsAreCut) {
  const std::string long_name(5000, 'x');
  FakeRoot fake("host_long", {
      {"proc/cpuinfo", "processor\t: 0\nmodel name\t: " + long_name + "\nflags\t: " + long_name +
                           "\ncore id\t: 0\n\nprocessor\t: 1\ncore id\t: 1\n"},
      {"etc/os-release", "PRETTY_NAME=\"" + long_name + "\"\n"},
  });
  host_record_capture();
  const json& h = host_record();
  EXPECT_EQ(h["cpu_model"].get<std::string>().size(), size_t(host_text_size - 1));
  EXPECT_EQ(h["distribution"].get<std::string>(), std::string(host_text_size - 1, 'x'));
  // A long line is one line: its rest is not read as the next.
  EXPECT_EQ(h["logical_cpus"], 2);
  EXPECT_EQ(h["physical_cores"], 2);
}

// The real machine: what uname says, and a run id that stays the same within the process.
TEST(HostRecord, TheRealMachineAndTheRunId) {
  host_record_capture();
  const json& h = host_record();
  EXPECT_TRUE(h["hostname"].is_string());
  EXPECT_TRUE(h["kernel_release"].is_string());
  EXPECT_GE(h["logical_cpus"].get<int>(), 1);
  EXPECT_GE(h["memory_mb"].get<int64_t>(), 1);
  const std::string id = run_id();
  EXPECT_FALSE(id.empty());
  EXPECT_EQ(id, run_id());
}

}  // namespace
