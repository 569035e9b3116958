// Pattern tables, the 64-bit kernels and the memory check.
//
// The kernels are inline assembly because their form is the point of the test: one 64-bit
// integer instruction per word with a memory operand or a store, accumulators in registers,
// a counted loop with the test at the bottom. A compiler is free to vectorise or reorder plain
// loops, which would change both what the bus sees and the instruction counts the MIPS
// figures are computed from.
#include "wordgrind/kernels.h"

#include <cstdlib>

const uint64_t first_patterns[test_count] = {
    0x0000000000000000, 0xFFFFFFFFFFFFFFFF, 0xA5A5A5A5A5A5A5A5, 0x5555555555555555,
    0x3333333333333333, 0xF0F0F0F0F0F0F0F0, 0x0000000000000000, 0xFFFFFFFFFFFFFFFF,
    0xA5A5A5A5A5A5A5A5, 0x5555555555555555, 0x3333333333333333, 0xF0F0F0F0F0F0F0F0,
};
const uint64_t second_patterns[test_count] = {
    0x0000000000000000, 0xFFFFFFFFFFFFFFFF, 0x5A5A5A5A5A5A5A5A, 0xAAAAAAAAAAAAAAAA,
    0xCCCCCCCCCCCCCCCC, 0x0F0F0F0F0F0F0F0F, 0xFFFFFFFFFFFFFFFF, 0x0000000000000000,
    0x5A5A5A5A5A5A5A5A, 0xAAAAAAAAAAAAAAAA, 0xCCCCCCCCCCCCCCCC, 0x0F0F0F0F0F0F0F0F,
};

uint64_t* test_area = nullptr;
int64_t unit_count = 0;
uint64_t pattern_a = 0, pattern_b = 0;
uint64_t or_a = 0, and_a = 0, or_b = 0, and_b = 0;
int64_t error_count = 0;
ErrorRecord error_records[max_error_records];
int logged_errors = 0;
int skip_words = 0;
int force_scan = 0;
int64_t read_multiplier = 1;
uint64_t read_result = 0;

// A bottom-tested loop would run 2^64 times on a count of 0, so every kernel refuses it here.

void fill_pattern(uint64_t* area, int64_t units) {
  if (units <= 0) return;
  uint64_t* p = area + 8;
  uint64_t a = area[0], b = area[4];
  asm volatile(
      "1:\n\t"
      "movq %[a], 0(%[p])\n\t"
      "movq %[a], 8(%[p])\n\t"
      "movq %[a], 16(%[p])\n\t"
      "movq %[a], 24(%[p])\n\t"
      "movq %[b], 32(%[p])\n\t"
      "movq %[b], 40(%[p])\n\t"
      "movq %[b], 48(%[p])\n\t"
      "movq %[b], 56(%[p])\n\t"
      "movq %[a], 64(%[p])\n\t"
      "movq %[a], 72(%[p])\n\t"
      "movq %[a], 80(%[p])\n\t"
      "movq %[a], 88(%[p])\n\t"
      "movq %[b], 96(%[p])\n\t"
      "movq %[b], 104(%[p])\n\t"
      "movq %[b], 112(%[p])\n\t"
      "movq %[b], 120(%[p])\n\t"
      "addq $128, %[p]\n\t"
      "decq %[n]\n\t"
      "jnz 1b\n\t"
      : [p] "+r"(p), [n] "+r"(units)
      : [a] "r"(a), [b] "r"(b)
      : "cc", "memory");
}

void or_and_scan(const uint64_t* area, int64_t units, uint64_t a, uint64_t b) {
  uint64_t oa = a, aa = a, ob = b, ab = b;
  if (units > 0) {
    const uint64_t* p = area;
    asm volatile(
        "1:\n\t"
        "orq 0(%[p]), %[oa]\n\t"
        "orq 8(%[p]), %[oa]\n\t"
        "orq 16(%[p]), %[oa]\n\t"
        "orq 24(%[p]), %[oa]\n\t"
        "orq 32(%[p]), %[ob]\n\t"
        "orq 40(%[p]), %[ob]\n\t"
        "orq 48(%[p]), %[ob]\n\t"
        "orq 56(%[p]), %[ob]\n\t"
        "orq 64(%[p]), %[oa]\n\t"
        "orq 72(%[p]), %[oa]\n\t"
        "orq 80(%[p]), %[oa]\n\t"
        "orq 88(%[p]), %[oa]\n\t"
        "orq 96(%[p]), %[ob]\n\t"
        "orq 104(%[p]), %[ob]\n\t"
        "orq 112(%[p]), %[ob]\n\t"
        "orq 120(%[p]), %[ob]\n\t"
        "andq 0(%[p]), %[aa]\n\t"
        "andq 8(%[p]), %[aa]\n\t"
        "andq 16(%[p]), %[aa]\n\t"
        "andq 24(%[p]), %[aa]\n\t"
        "andq 32(%[p]), %[ab]\n\t"
        "andq 40(%[p]), %[ab]\n\t"
        "andq 48(%[p]), %[ab]\n\t"
        "andq 56(%[p]), %[ab]\n\t"
        "andq 64(%[p]), %[aa]\n\t"
        "andq 72(%[p]), %[aa]\n\t"
        "andq 80(%[p]), %[aa]\n\t"
        "andq 88(%[p]), %[aa]\n\t"
        "andq 96(%[p]), %[ab]\n\t"
        "andq 104(%[p]), %[ab]\n\t"
        "andq 112(%[p]), %[ab]\n\t"
        "andq 120(%[p]), %[ab]\n\t"
        "addq $128, %[p]\n\t"
        "decq %[n]\n\t"
        "jnz 1b\n\t"
        : [p] "+r"(p), [n] "+r"(units), [oa] "+r"(oa), [aa] "+r"(aa), [ob] "+r"(ob),
          [ab] "+r"(ab)
        :
        : "cc", "memory");
  }
  or_a = oa;
  and_a = aa;
  or_b = ob;
  and_b = ab;
}

int word_0_holds_sum = 0;
int sum_word_mismatch = 0;

// One bit per word; calloc leaves the pages unbacked until a word is marked, so a large area
// pays for the map only where it fails.
static uint8_t* wrong_word_map = nullptr;
static int64_t wrong_word_limit = 0;
static int64_t wrong_word_total = 0;

bool wrong_words_begin(int64_t words) {
  wrong_words_end();
  wrong_word_map = static_cast<uint8_t*>(calloc(size_t(words / 8 + 1), 1));
  if (!wrong_word_map) return false;
  wrong_word_limit = words;
  return true;
}

void wrong_words_end() {
  free(wrong_word_map);
  wrong_word_map = nullptr;
  wrong_word_limit = 0;
  wrong_word_total = 0;
}

int64_t wrong_words_count() { return wrong_word_total; }

void wrong_word_mark(int64_t word) {
  if (!wrong_word_map || word < 0 || word >= wrong_word_limit) return;
  uint8_t bit = uint8_t(1u << (word & 7));
  if (wrong_word_map[word >> 3] & bit) return;
  wrong_word_map[word >> 3] |= bit;
  wrong_word_total += 1;
}

static void record_mismatch(int64_t word, uint64_t expected, uint64_t found) {
  if (word == 0 && word_0_holds_sum && found == read_result)
    sum_word_mismatch = 1;
  else
    wrong_word_mark(word);
  error_count += 1;
  if (error_count <= max_error_records) {
    error_records[logged_errors] = {word, expected, found};
    logged_errors += 1;
  }
}

void check_memory() {
  or_and_scan(test_area, unit_count, pattern_a, pattern_b);
  error_count = 0;
  logged_errors = 0;
  sum_word_mismatch = 0;
  bool a_wrong = or_a != pattern_a || and_a != pattern_a;
  bool b_wrong = or_b != pattern_b || and_b != pattern_b;
  if (force_scan) a_wrong = b_wrong = true;
  if (a_wrong || b_wrong) {
    // Word by word only to locate what the scan already found wrong, in address order.
    int64_t groups = unit_count * 2;
    for (int64_t g = 0; g < groups; g++) {
      const uint64_t* group = test_area + g * 8;
      if (a_wrong) {
        for (int k = g == 0 ? skip_words : 0; k < 4; k++)
          if (group[k] != pattern_a) record_mismatch(g * 8 + k, pattern_a, group[k]);
      }
      if (b_wrong) {
        for (int k = 4; k < 8; k++)
          if (group[k] != pattern_b) record_mismatch(g * 8 + k, pattern_b, group[k]);
      }
    }
  }
  skip_words = 0;
  word_0_holds_sum = 0;
}

// The sweeps of alternating_sum: %[m] times over %[n0] units from %[area], the accumulators in
// registers. One text for the kernel and for the test seam's interrupted call, so both run the
// same instructions.
#define SUM_SWEEPS_ASM                  \
  "1:\n\t"                              \
  "movq %[area], %[p]\n\t"              \
  "movq %[units], %[n]\n\t"             \
  "2:\n\t"                              \
  "subq 0(%[p]), %[v0]\n\t"             \
  "subq 8(%[p]), %[v1]\n\t"             \
  "subq 16(%[p]), %[v2]\n\t"            \
  "subq 24(%[p]), %[v3]\n\t"            \
  "subq 32(%[p]), %[v4]\n\t"            \
  "subq 40(%[p]), %[v5]\n\t"            \
  "subq 48(%[p]), %[v6]\n\t"            \
  "subq 56(%[p]), %[v7]\n\t"            \
  "addq 64(%[p]), %[v0]\n\t"            \
  "addq 72(%[p]), %[v1]\n\t"            \
  "addq 80(%[p]), %[v2]\n\t"            \
  "addq 88(%[p]), %[v3]\n\t"            \
  "addq 96(%[p]), %[v4]\n\t"            \
  "addq 104(%[p]), %[v5]\n\t"           \
  "addq 112(%[p]), %[v6]\n\t"           \
  "addq 120(%[p]), %[v7]\n\t"           \
  "addq $128, %[p]\n\t"                 \
  "decq %[n]\n\t"                       \
  "jnz 2b\n\t"                          \
  "decq %[m]\n\t"                       \
  "jnz 1b\n\t"

#define SUM_SWEEPS_OPERANDS                                                                   \
  : [v0] "+r"(v0), [v1] "+r"(v1), [v2] "+r"(v2), [v3] "+r"(v3), [v4] "+r"(v4), [v5] "+r"(v5), \
    [v6] "+r"(v6), [v7] "+r"(v7), [p] "=&r"(p), [n] "=&r"(n), [m] "+r"(multiplier)          \
  : [area] "r"(area), [units] "r"(units)                                                      \
  : "cc", "memory"

static uint64_t combine_and_store(uint64_t* area, const uint64_t v[8]) {
  uint64_t r = v[0] - v[1] + v[2] - v[3] + v[4] - v[5] + v[6] - v[7] + v[2];
  area[0] = r;
  read_result = r;
  return r;
}

uint64_t alternating_sum(uint64_t* area, int64_t units, int64_t multiplier) {
  uint64_t v0 = area[0], v1 = v0, v2 = v0, v3 = v0, v4 = v0, v5 = v0, v6 = v0, v7 = v0;
  if (units > 0 && multiplier > 0) {
    uint64_t* p;
    int64_t n;
    asm volatile(SUM_SWEEPS_ASM SUM_SWEEPS_OPERANDS);
  }
  const uint64_t v[8] = {v0, v1, v2, v3, v4, v5, v6, v7};
  return combine_and_store(area, v);
}

// `multiplier` sweeps over `units` units from `area`, continuing from the accumulators in v.
static void sum_sweeps(uint64_t v[8], const uint64_t* area, int64_t units, int64_t multiplier) {
  if (units <= 0 || multiplier <= 0) return;
  uint64_t v0 = v[0], v1 = v[1], v2 = v[2], v3 = v[3], v4 = v[4], v5 = v[5], v6 = v[6], v7 = v[7];
  const uint64_t* p;
  int64_t n;
  asm volatile(SUM_SWEEPS_ASM SUM_SWEEPS_OPERANDS);
  v[0] = v0, v[1] = v1, v[2] = v2, v[3] = v3, v[4] = v4, v[5] = v5, v[6] = v6, v[7] = v7;
}

uint64_t alternating_sum_interrupted(uint64_t* area, int64_t units, int64_t multiplier,
                                     int64_t split_unit, void (*inside)()) {
  uint64_t v[8];
  for (uint64_t& x : v) x = area[0];
  if (units > 0 && multiplier > 0) {
    if (split_unit < 0 || split_unit > units) split_unit = units;
    sum_sweeps(v, area, split_unit, 1);
    inside();
    sum_sweeps(v, area + split_unit * unit_words, units - split_unit, 1);
    sum_sweeps(v, area, units, multiplier - 1);
  }
  return combine_and_store(area, v);
}
