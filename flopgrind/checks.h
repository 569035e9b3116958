// The compares made after every pass, outside the timed spans, and the count of distinct wrong
// values of a run.
//
// The kernels' own checks can pass with memory wrong: the RAM read kernel adds the first half of
// every 256-byte unit and subtracts the second, so the same change in both halves cancels; and
// the CPU and cache recurrences converge to their operands, so a one-ulp change of an operand
// can round to the same results. So after every pass every word of a RAM area is compared with
// what its last refill stored, and the cache data and the random numbers every test builds its
// operands from are compared with reference copies kept in allocations of their own.
//
// One wrong value shows in several error lines (a sum and a word compare, and again in every
// later pass until the next refill), so the run also counts the distinct places found wrong.
#pragma once

#include <cstdint>

// Reference copies, made when a run starts and released with its work area.
extern float* reference_floats;    // random_count numbers made afresh from the seed
extern double* reference_doubles;
extern void* reference_area;       // cache tests: the data as prepared, work_area_bytes long
extern double check_seconds;       // seconds the compares took since the driver cleared it

// The copies test_code needs; false when they cannot be allocated.
bool make_reference_copies();
void free_reference_copies();

// The compares of test_code after its pass: the RAM area word by word (the log's "Word ...
// Compare ERROR" lines, with their cap), the cache data, the random numbers. Their errors count
// in pass_errors; their time in check_seconds, never in the pass's.
void after_pass_compares();

// Where a wrong value was seen. A value found in place (a word of the area, a data element, a
// random number) explains the results and sums that went wrong in the same pass: those count
// only in a pass that found nothing in place. A sum names no element, so it counts once for
// every pass that shows it.
enum WrongPlace {
  place_area_word,
  place_data,
  place_number,
  place_result,     // a result word of a CPU or cache pass
  place_registers,  // a CPU group whose accumulators differ while its words match
  place_sum,        // index: the lane, + 8 for the initial check of a refill
};
void tally_reset();
void tally_pass_begin();
void tally_wrong(int place, int64_t index);
int64_t distinct_wrong_values();

// The lines of the passes: formatted into one buffer and written with one call (error lines
// with their newline), flushed as they are written.
void write_log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void error_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
