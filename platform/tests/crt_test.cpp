// C-runtime behaviours: the rand sequence, the ctime text, aligned and backed memory.
#include "platform/crt.h"

#include "platform/sysquery.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>

#include <cstdint>
#include <cstring>

namespace {

TEST(Rand, ReproducesTheFifteenBitSequence) {
  // The first values the original runtime gives after srand(1).
  const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
  crt_srand(1);
  for (int value : expected) EXPECT_EQ(crt_rand(), value);
  crt_srand(1);
  EXPECT_EQ(crt_rand(), 41);  // reseeding restarts the sequence
}

TEST(Rand, StaysInFifteenBits) {
  crt_srand(456);
  int highest = 0;
  for (int i = 0; i < 100000; ++i) {
    int value = crt_rand();
    ASSERT_GE(value, 0);
    ASSERT_LE(value, crt_rand_max);
    if (value > highest) highest = value;
  }
  EXPECT_GT(highest, 32000);
}

TEST(Ctime, TwentyFourCharactersAndANewline) {
  char text[26];
  memset(text, 'x', sizeof text);
  crt_ctime_now(text);
  EXPECT_EQ(strlen(text), 25u);
  EXPECT_EQ(text[24], '\n');
  EXPECT_EQ(text[3], ' ');
  EXPECT_EQ(text[7], ' ');
  EXPECT_EQ(text[13], ':');
}

TEST(Memory, AlignedBlocksAreAligned) {
  for (size_t alignment : {16u, 64u, 4096u}) {
    void* block = crt_aligned_malloc(1000, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % alignment, 0u);
    crt_aligned_free(block);
  }
  void* pages = crt_page_alloc(10000);
  ASSERT_NE(pages, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pages) % 4096, 0u);
  crt_page_free(pages, 10000);
}

TEST(Memory, TestAreaIsRefusedWhenTheSystemCouldNotBackIt) {
  uint64_t backable = sys_backable_bytes();
  ASSERT_GT(backable, 0u);
  EXPECT_EQ(crt_test_area_alloc(backable + (1ull << 30)), nullptr);
  EXPECT_EQ(crt_test_area_alloc(0), nullptr);
  const uint64_t bytes = 1 << 20;
  unsigned char* area = static_cast<unsigned char*>(crt_test_area_alloc(bytes));
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(area) % 16, 0u);
  EXPECT_EQ(area[0], 0);
  EXPECT_EQ(area[bytes - 1], 0);
  crt_test_area_free(area, bytes);
}

// Resident pages of this process, from /proc/self/statm.
uint64_t resident_bytes() {
  FILE* file = fopen("/proc/self/statm", "r");
  unsigned long long size = 0, resident = 0;
  if (file) {
    if (fscanf(file, "%llu %llu", &size, &resident) != 2) resident = 0;
    fclose(file);
  }
  return resident * uint64_t(sysconf(_SC_PAGESIZE));
}

// Backed when handed out: the first timed pass over it then measures memory, not page faults.
TEST(Memory, TestAreaPagesAreBackedWhenItIsHandedOut) {
  for (uint64_t bytes : {uint64_t(8) << 20, uint64_t(256) << 20}) {  // one thread, and several
    const uint64_t before = resident_bytes();
    char* area = static_cast<char*>(crt_test_area_alloc(bytes));
    ASSERT_NE(area, nullptr);
    EXPECT_GE(resident_bytes(), before + bytes * 9 / 10) << bytes;
    EXPECT_EQ(area[bytes / 2], 0);
    crt_test_area_free(area, bytes);
  }
}

// A container's memory.max below what the machine has free is the limit that counts.
TEST(Memory, ACgroupLimitBelowTheFreeMemoryIsTheLimit) {
  namespace fs = std::filesystem;
  const fs::path root = fs::current_path() / "cgroup_test";
  fs::remove_all(root);
  fs::create_directories(root / "machine.slice" / "box");
  auto write = [](const fs::path& path, const char* text) {
    FILE* file = fopen(path.c_str(), "w");
    fputs(text, file);
    fclose(file);
  };
  write(root / "list", "0::/machine.slice/box\n");
  write(root / "machine.slice" / "memory.max", "max\n");
  write(root / "machine.slice" / "box" / "memory.max", "1073741824\n");   // 1 GB
  write(root / "machine.slice" / "box" / "memory.current", "104857600\n");  // 100 MB in use
  const uint64_t machine = sys_backable_bytes();
  sys_test_cgroup_files((root / "list").c_str(), root.c_str());
  const uint64_t limited = sys_backable_bytes();
  if (machine > (1u << 30)) {
    EXPECT_EQ(limited, uint64_t(1073741824 - 104857600));
    EXPECT_EQ(crt_test_area_alloc(uint64_t(1) << 30), nullptr);  // below MemAvailable, above the limit
  }
  // A limit higher up the tree counts as well; no limit anywhere leaves the machine's figure.
  write(root / "machine.slice" / "memory.max", "524288000\n");  // 500 MB, nothing counted in use
  EXPECT_EQ(sys_backable_bytes(), uint64_t(524288000));
  write(root / "machine.slice" / "memory.max", "max\n");
  write(root / "machine.slice" / "box" / "memory.max", "max\n");
  EXPECT_GE(sys_backable_bytes(), machine / 2);
  // The v1 memory controller of a hybrid host counts in the same way.
  fs::create_directories(root / "memory" / "jobs");
  write(root / "list", "4:memory:/jobs\n0::/\n");
  write(root / "memory" / "jobs" / "memory.limit_in_bytes", "734003200\n");  // 700 MB
  write(root / "memory" / "jobs" / "memory.usage_in_bytes", "209715200\n");  // 200 MB
  EXPECT_EQ(sys_backable_bytes(), uint64_t(734003200 - 209715200));
  sys_test_cgroup_files(nullptr, nullptr);
  fs::remove_all(root);
}

TEST(Text, UpperCaseAndCaselessCompare) {
  char text[] = "auto, Kb 8 p2";
  crt_strupr(text);
  EXPECT_STREQ(text, "AUTO, KB 8 P2");
  EXPECT_EQ(crt_strnicmp("genuineintel", "GenuineIntel", 12), 0);
  EXPECT_NE(crt_strnicmp("AuthenticAMD", "GenuineIntel", 12), 0);
}

}  // namespace
