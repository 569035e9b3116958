// C-runtime behaviours: the rand sequence, the ctime text, aligned and backed memory.
#include "platform/crt.h"

#include "platform/sysquery.h"

#include <gtest/gtest.h>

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

TEST(Text, UpperCaseAndCaselessCompare) {
  char text[] = "auto, Kb 8 p2";
  crt_strupr(text);
  EXPECT_STREQ(text, "AUTO, KB 8 P2");
  EXPECT_EQ(crt_strnicmp("genuineintel", "GenuineIntel", 12), 0);
  EXPECT_NE(crt_strnicmp("AuthenticAMD", "GenuineIntel", 12), 0);
}

}  // namespace
