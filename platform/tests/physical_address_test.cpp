// Physical addresses: entries of a fake pagemap (present, hidden frame, not present, swapped
// out), EDAC controllers and modules of a fake sysfs, and a page of this process on the real
// pagemap.
#include "platform/physical_address.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/testing/fake_machine.h"

namespace {

constexpr uint64_t present = uint64_t(1) << 63, swapped = uint64_t(1) << 62;
alignas(4096) char page_of_ours[3 * 4096];

uint64_t page_bytes() { return uint64_t(sysconf(_SC_PAGESIZE)); }

struct EntryCase {
  const char* name;
  uint64_t entry;
  bool known;
  const char* why;  // a part of the reason when not known
};

TEST(PhysicalAddress, TheFakePagemapsEntryGivesTheAddressOrWhyNot) {
  const EntryCase cases[] = {
      {"Present", present | 0x12345, true, ""},
      {"FrameHidden", present, false, "gives frame numbers only with CAP_SYS_ADMIN"},
      {"NotPresent", 0, false, "the page is not in memory"},
      {"SwappedOut", swapped | 0x77, false, "the page is swapped out"},
  };
  const void* word = page_of_ours + 4096 + 0x18;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m(c.name);
    ASSERT_TRUE(m.pagemap_entry(word, c.entry));
    PhysicalPlace place;
    physical_place(word, &place);
    EXPECT_EQ(place.known, c.known) << place.why;
    if (c.known)
      EXPECT_EQ(place.address, 0x12345 * page_bytes() + reinterpret_cast<uintptr_t>(word) % page_bytes());
    else
      EXPECT_NE(std::string(place.why).find(c.why), std::string::npos) << place.why;
    EXPECT_FALSE(place.edac_known);  // no EDAC folders
  }
  FakeMachine none("no_pagemap");
  PhysicalPlace place;
  physical_place(word, &place);
  EXPECT_FALSE(place.known);
  EXPECT_EQ(std::string(place.why).rfind("cannot read " + none.proc + "/self/pagemap: ", 0), 0u)
      << place.why;
}

struct EdacCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // under sys/devices/system/edac/mc
  bool known;
  const char* controller;
  const char* rank;
};

// A place is named only when it is certain: one controller, one unit, all the memory on it.
TEST(PhysicalAddress, EdacNamesTheControllerAndRankOnlyWhenCertain) {
  const EdacCase cases[] = {
      {"OneModule", {{"mc0/dimm0/size", "16384"}, {"mc0/dimm0/dimm_label", "DIMM_A1"}}, true,
       "mc0", "DIMM_A1"},
      {"OneRankUnlabelled", {{"mc0/rank0/size", "16384"}}, true, "mc0", "rank0"},
      {"OldCsrow", {{"mc0/csrow0/size_mb", "20000"}, {"mc0/csrow0/ch0_dimm_label", "Bank0"}},
       true, "mc0", "Bank0"},
      {"TwoModules", {{"mc0/dimm0/size", "8192"}, {"mc0/dimm1/size", "8192"}}, false, "", ""},
      {"TwoControllers", {{"mc0/dimm0/size", "16384"}, {"mc1/dimm0/size", "16384"}}, false, "", ""},
      {"TooSmallForAllMemory", {{"mc0/dimm0/size", "4096"}}, false, "", ""},
  };
  const void* word = page_of_ours + 8;
  for (const EdacCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMachine m(std::string("edac_") + c.name);
    ASSERT_TRUE(m.pagemap_entry(word, present | 0x100));
    ASSERT_TRUE(m.write("proc/meminfo", "MemTotal:       16000000 kB\nMemFree: 1 kB\n"));
    for (const auto& f : c.files)
      ASSERT_TRUE(m.write("sys/devices/system/edac/mc/" + f.first, f.second + "\n"));
    PhysicalPlace place;
    physical_place(word, &place);
    ASSERT_TRUE(place.known) << place.why;
    EXPECT_EQ(place.edac_known, c.known);
    if (!c.known) continue;
    EXPECT_STREQ(place.controller, c.controller);
    EXPECT_STREQ(place.rank, c.rank);
  }
}

// The frame of a page of this process, read here from the kernel's pagemap, is the one the
// address is made of; without CAP_SYS_ADMIN the kernel shows no frame and the reason is given.
TEST(PhysicalAddress, APageOfOursOnTheRealPagemap) {
  char* word = page_of_ours + 2 * 4096 + 0x128;
  *static_cast<volatile char*>(word) = 1;  // in memory
  PhysicalPlace place;
  physical_place(word, &place);
  if (geteuid() != 0) {
    EXPECT_FALSE(place.known);
    EXPECT_NE(std::string(place.why).find("CAP_SYS_ADMIN"), std::string::npos) << place.why;
    GTEST_SKIP() << "not root: the kernel shows frame numbers to CAP_SYS_ADMIN only";
  }
  ASSERT_TRUE(place.known) << place.why;
  const int fd = open("/proc/self/pagemap", O_RDONLY);
  ASSERT_GE(fd, 0);
  uint64_t entry = 0;
  const off_t at = off_t(reinterpret_cast<uintptr_t>(word) / page_bytes() * 8);
  ASSERT_EQ(pread(fd, &entry, 8, at), 8);
  close(fd);
  const uint64_t frame = entry & ((uint64_t(1) << 55) - 1);
  ASSERT_NE(frame, 0u);
  EXPECT_EQ(place.address, frame * page_bytes() + reinterpret_cast<uintptr_t>(word) % page_bytes());
}

}  // namespace
