// The pattern layout, the three kernels against plain reference loops, and the memory check.
#include "wordgrind/kernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint64_t sentinel = 0x0123456789ABCDEFull;

// A small test area with spare words past the tested part, all set to a sentinel.
struct WordgrindKernels : ::testing::Test {
  static constexpr int64_t units = 32;  // 4 KB
  std::vector<uint64_t> words;

  void SetUp() override {
    words.assign(units * unit_words + area_spare_bytes / 8, sentinel);
    test_area = words.data();
    unit_count = units;
    skip_words = 0;
    force_scan = 0;
  }
  void TearDown() override { test_area = nullptr; }

  void fill(uint64_t a, uint64_t b) {
    for (int k = 0; k < 4; k++) words[k] = a;
    for (int k = 4; k < 8; k++) words[k] = b;
    fill_pattern(words.data(), units);
    pattern_a = a;
    pattern_b = b;
  }
};

bool a_position(int64_t word) { return word % 8 < 4; }

uint64_t reference_sum(std::vector<uint64_t> area, int64_t units, int64_t multiplier) {
  uint64_t v[8];
  for (uint64_t& x : v) x = area[0];
  for (int64_t m = 0; m < multiplier; m++)
    for (int64_t u = 0; u < units; u++) {
      for (int k = 0; k < 8; k++) v[k] -= area[u * 16 + k];
      for (int k = 0; k < 8; k++) v[k] += area[u * 16 + 8 + k];
    }
  return v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7] + v[2];
}

TEST_F(WordgrindKernels, EveryPatternPairFillsTheLayoutAndChecksClean) {
  for (int p = 0; p < test_count; p++) {
    SCOPED_TRACE(p);
    SetUp();
    fill(first_patterns[p], second_patterns[p]);
    // The layout covers the tested part and the first 64 spare bytes, nothing beyond.
    int64_t filled = units * unit_words + 8;
    for (int64_t w = 0; w < int64_t(words.size()); w++) {
      uint64_t expected = w >= filled ? sentinel : a_position(w) ? pattern_a : pattern_b;
      ASSERT_EQ(words[w], expected) << "word " << w;
    }
    or_and_scan(test_area, units, pattern_a, pattern_b);
    EXPECT_EQ(or_a, pattern_a);
    EXPECT_EQ(and_a, pattern_a);
    EXPECT_EQ(or_b, pattern_b);
    EXPECT_EQ(and_b, pattern_b);
    check_memory();
    EXPECT_EQ(error_count, 0);
    EXPECT_EQ(logged_errors, 0);
    EXPECT_EQ(alternating_sum(test_area, units, 3), pattern_a);
    EXPECT_EQ(words[0], pattern_a);
    EXPECT_EQ(read_result, pattern_a);
  }
}

// Random words, so that a kernel reading a wrong offset, the wrong sign or the wrong
// accumulator disagrees with the plain loops.
TEST_F(WordgrindKernels, KernelsAgreeWithPlainLoopsOnArbitraryData) {
  std::mt19937_64 random(12345);
  for (int64_t w = 0; w < units * unit_words; w++) words[w] = random();
  std::vector<uint64_t> copy = words;

  uint64_t oa = 0x1111, aa = 0x1111, ob = ~0ull, ab = ~0ull;
  for (int64_t w = 0; w < units * unit_words; w++) {
    if (a_position(w)) {
      oa |= words[w];
      aa &= words[w];
    } else {
      ob |= words[w];
      ab &= words[w];
    }
  }
  or_and_scan(test_area, units, 0x1111, ~0ull);
  EXPECT_EQ(or_a, oa);
  EXPECT_EQ(and_a, aa);
  EXPECT_EQ(or_b, ob);
  EXPECT_EQ(and_b, ab);
  EXPECT_EQ(words, copy);  // the scan only reads

  for (int64_t multiplier : {1, 2, 7}) {
    SCOPED_TRACE(multiplier);
    uint64_t expected = reference_sum(words, units, multiplier);
    EXPECT_EQ(alternating_sum(test_area, units, multiplier), expected);
    EXPECT_EQ(words[0], expected);  // the next call starts from the result
  }
}

TEST_F(WordgrindKernels, ZeroUnitsTouchNothing) {
  fill(0x5555555555555555, 0xAAAAAAAAAAAAAAAA);
  std::vector<uint64_t> before = words;
  fill_pattern(words.data(), 0);
  EXPECT_EQ(words, before);
  or_and_scan(test_area, 0, 7, 9);
  EXPECT_EQ(or_a, 7u);
  EXPECT_EQ(and_b, 9u);
  EXPECT_EQ(alternating_sum(test_area, 0, 100), words[0]);
}

TEST_F(WordgrindKernels, OneSetBitInABWordOfTheZeroPairIsFoundAndReported) {
  fill(0, 0);
  const int64_t word = 3 * 16 + 13;  // a B position in unit 3
  words[word] = 1ull << 40;
  check_memory();
  EXPECT_EQ(or_a, 0u);
  EXPECT_EQ(or_b, 1ull << 40);
  EXPECT_EQ(and_b, 0u);
  ASSERT_EQ(error_count, 1);
  ASSERT_EQ(logged_errors, 1);
  EXPECT_EQ(error_records[0].word, word);
  EXPECT_EQ(error_records[0].expected, 0u);
  EXPECT_EQ(error_records[0].found, 1ull << 40);
}

TEST_F(WordgrindKernels, TwentyBadWordsAreCountedAndTheFirstTwelveRecordedInAddressOrder) {
  fill(0x3333333333333333, 0xCCCCCCCCCCCCCCCC);
  // Corrupted from the top down, so an order of discovery other than the address would show.
  std::vector<int64_t> bad;
  for (int i = 19; i >= 0; i--) {
    int64_t w = 5 + i * 23;
    bad.insert(bad.begin(), w);
    words[w] ^= 0x10;
  }
  check_memory();
  EXPECT_EQ(error_count, 20);
  ASSERT_EQ(logged_errors, max_error_records);
  for (int i = 0; i < max_error_records; i++) {
    EXPECT_EQ(error_records[i].word, bad[i]);
    uint64_t expected = a_position(bad[i]) ? pattern_a : pattern_b;
    EXPECT_EQ(error_records[i].expected, expected);
    EXPECT_EQ(error_records[i].found, expected ^ 0x10);
  }
}

TEST_F(WordgrindKernels, SkipWordsLeavesTheFirstWordsOutOfOneCallOnly) {
  fill(0xF0F0F0F0F0F0F0F0, 0x0F0F0F0F0F0F0F0F);
  words[0] = words[1] = 0;
  words[2] = 0;
  skip_words = 2;
  check_memory();
  ASSERT_EQ(error_count, 1);
  EXPECT_EQ(error_records[0].word, 2);
  EXPECT_EQ(skip_words, 0);
  check_memory();
  EXPECT_EQ(error_count, 3);
  EXPECT_EQ(error_records[0].word, 0);
}

TEST_F(WordgrindKernels, ForceScanComparesACleanAreaAndFindsNothing) {
  fill(0xA5A5A5A5A5A5A5A5, 0x5A5A5A5A5A5A5A5A);
  force_scan = 1;
  check_memory();
  EXPECT_EQ(error_count, 0);
  EXPECT_EQ(logged_errors, 0);
  // Skipping still applies to a forced scan: the sum written back into word 0 is not an error.
  words[0] = 42;
  skip_words = 2;
  check_memory();
  EXPECT_EQ(error_count, 0);
}

TEST_F(WordgrindKernels, OneBadWordChangesTheSumAndTheResultStaysInWordZero) {
  fill(0x5555555555555555, 0xAAAAAAAAAAAAAAAA);
  words[9 * 16 + 12] ^= 1ull << 63;  // an added B word
  uint64_t first = alternating_sum(test_area, units, 3);
  EXPECT_NE(first, pattern_a);
  EXPECT_EQ(words[0], first);
  EXPECT_EQ(read_result, first);
  std::vector<uint64_t> now = words;
  uint64_t second = alternating_sum(test_area, units, 3);
  EXPECT_EQ(second, reference_sum(now, units, 3));
  EXPECT_NE(second, pattern_a);
}

// The seam's interrupted call runs the same sweeps: with nothing done in the middle it returns
// what one kernel call returns, for every split and multiplier.
int interruptions = 0;
void count_interruption() { interruptions += 1; }

TEST_F(WordgrindKernels, AnInterruptedSumAgreesWithTheKernel) {
  std::mt19937_64 random(777);
  for (int64_t w = 0; w < units * unit_words; w++) words[w] = random();
  const std::vector<uint64_t> start = words;
  for (int64_t multiplier : {1, 2, 17}) {
    for (int64_t split : {int64_t(0), units / 2, units}) {
      SCOPED_TRACE(testing::Message() << multiplier << " " << split);
      words = start;
      test_area = words.data();
      const uint64_t expected = alternating_sum(test_area, units, multiplier);
      words = start;
      test_area = words.data();
      interruptions = 0;
      EXPECT_EQ(alternating_sum_interrupted(test_area, units, multiplier, split,
                                            count_interruption),
                expected);
      EXPECT_EQ(interruptions, 1);
      EXPECT_EQ(words[0], expected);
    }
  }
}

// A word wrong in several checks is one wrong word of the run; word 0 holding the sum just
// written back is the sum's error, not a word of its own, unless it was changed after it.
TEST_F(WordgrindKernels, WrongWordsAreCountedOnceAndTheSumInWordZeroIsTheSums) {
  ASSERT_TRUE(wrong_words_begin(units * unit_words));
  fill(0, 0xFFFFFFFFFFFFFFFF);
  words[37] ^= 4;
  check_memory();
  check_memory();
  EXPECT_EQ(error_count, 1);
  EXPECT_EQ(wrong_words_count(), 1);

  words[0] = read_result = 0x99;  // as a wrong sum leaves it
  word_0_holds_sum = 1;
  check_memory();
  EXPECT_EQ(error_count, 2);
  EXPECT_EQ(sum_word_mismatch, 1);
  EXPECT_EQ(wrong_words_count(), 1);
  EXPECT_EQ(word_0_holds_sum, 0);  // for that one check only

  words[0] = 0x98;  // changed after the sum
  word_0_holds_sum = 1;
  check_memory();
  EXPECT_EQ(sum_word_mismatch, 0);
  EXPECT_EQ(wrong_words_count(), 2);
  wrong_words_end();
  EXPECT_EQ(wrong_words_count(), 0);
}

}  // namespace
