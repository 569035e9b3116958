// The bit patterns, the three 64-bit kernels that write, OR/AND-scan and alternately sum the
// test area, and the memory check that turns the scan into a verdict and locates bad words.
// No UI, log or keyboard code lives here: the driver calls these between its own steps.
#pragma once

#include <cstdint>

// Every 64 bytes of the area hold A in words 0 to 3 and B in words 4 to 7; a unit is two of
// those, 128 bytes, which is what one kernel loop iteration covers.
constexpr int unit_bytes = 128;
constexpr int unit_words = unit_bytes / 8;
// The fill writes one half unit beyond the tested part; the area carries this much spare.
constexpr int area_spare_bytes = 256;

constexpr int test_count = 12;  // positions 0 to 5 read tests, 6 to 11 write/read tests
extern const uint64_t first_patterns[test_count];
extern const uint64_t second_patterns[test_count];

// Instructions per unit, loop overhead included; the MIPS figures rest on them.
constexpr int fill_instructions = 19;
constexpr int scan_instructions = 35;
constexpr int sum_instructions = 19;

struct ErrorRecord {
  int64_t word;       // index from the start of the area
  uint64_t expected;  // the pattern the word should hold
  uint64_t found;
};
constexpr int max_error_records = 12;

// The area under test and the pair it is expected to hold.
extern uint64_t* test_area;
extern int64_t unit_count;
extern uint64_t pattern_a, pattern_b;

// Results of or_and_scan.
extern uint64_t or_a, and_a, or_b, and_b;

// Results of check_memory.
extern int64_t error_count;
extern ErrorRecord error_records[max_error_records];
extern int logged_errors;
extern int skip_words;  // words at the area start the next check leaves out; reset by it
extern int force_scan;  // compare every word even when the OR/AND results agree
// Word 0 holds read_result, the last sum written back: a mismatch there with that value is the
// sum's own error, counted with the sum, not a wrong word of its own. Reset by every check.
extern int word_0_holds_sum;
extern int sum_word_mismatch;  // the last check found word 0 holding the sum's own error

extern int64_t read_multiplier;  // sweeps per alternating_sum call in the read tests
extern uint64_t read_result;

// Writes the layout over `units` units, taking A from word 0 and B from word 4; the caller has
// stored words 0 to 7, and the stores start at word 8, so they reach 64 bytes past the units.
void fill_pattern(uint64_t* area, int64_t units);

// ORs and ANDs every word into or_a/and_a (A positions) and or_b/and_b (B positions),
// starting from A and B: a correct area leaves all four at their start values.
void or_and_scan(const uint64_t* area, int64_t units, uint64_t a, uint64_t b);

// Scans test_area for pattern_a/pattern_b and records the first failing words.
void check_memory();

// The words a run found wrong, each counted once however many checks find it.
bool wrong_words_begin(int64_t words);  // false when the map of the area cannot be had
void wrong_words_end();
int64_t wrong_words_count();
void wrong_word_mark(int64_t word);

// Starts eight accumulators at word 0, subtracts words 0 to 7 and adds words 8 to 15 of every
// unit, `multiplier` times over, and combines them so that a correct area gives word 0 back.
// The result goes into word 0 and read_result, so the next call starts from it.
uint64_t alternating_sum(uint64_t* area, int64_t units, int64_t multiplier);

// The same call with `inside` called in the middle of it, after the first `split_unit` units of
// the first sweep: the test seam's way of changing a word while a call is running.
uint64_t alternating_sum_interrupted(uint64_t* area, int64_t units, int64_t multiplier,
                                     int64_t split_unit, void (*inside)());
