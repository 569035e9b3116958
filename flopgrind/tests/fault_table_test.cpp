// Whole runs of the driver with one fault placed through the seam: a place (both halves of a
// RAM read unit, two values 128 bytes apart across units, a whole unit inverted, one value, a
// cache data element, a random number the operands come from, an operand block, a reference
// copy) at a moment (after the fill or refill, inside a pass, before the compares), stored or
// one-off (put back at the next moment). Every case ends with status 3, the right error record
// and the count of distinct wrong values; healthy runs of every test find nothing.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

#include "common/json_record.h"
#include "common/shell.h"
#include "flopgrind/checks.h"
#include "flopgrind/driver.h"
#include "flopgrind/records.h"
#include "flopgrind/shell.h"
#include "flopgrind/tests/test_support.h"

namespace {

enum Place {
  unit_halves,     // one bit in `element` and in the value 128 bytes on
  unit_inverted,   // every bit of the 256-byte unit at `element`
  one_value,       // one bit of `element`
  data_ulp,        // the area's `element` one ulp up
  data_times_4,    // the area's `element` times four
  number_ulp,      // random number `element` one ulp up
  block_times_2,   // value `element` of the operand block times two
  reference_data,  // the reference copy of the cache data, one ulp up
  reference_number,
};
enum Moment { after_fill, inside_pass, before_compare };
enum Lasting { stored, one_off };

struct FaultCase {
  const char* name;
  int code;
  double units;
  Place place;
  int64_t element;
  Moment moment;
  int pass;  // the pass it happens in (fills and preparation: ignored for the CPU and cache)
  Lasting lasting;
  const char* kind;  // the error record that names it
  int64_t offset;
  int64_t distinct;  // wrong values the run counts
};

const FaultCase fault_cases[] = {
    // The RAM read kernel adds the first half of a unit and subtracts the second.
    {"halves of a unit", sse_ram_test, 2, unit_halves, 100, after_fill, 8, stored, "word", 100, 2},
    {"across two units", sse2_ram_test, 2, unit_halves, 53, inside_pass, 3, stored, "word", 69, 2},
    {"halves, SSE2", sse2_ram_test, 1, unit_halves, 3, before_compare, 5, stored, "word", 3, 2},
    {"before compare, one-off", sse_ram_test, 1, unit_halves, 7, before_compare, 4, one_off, "word", 39, 2},
    {"unit inverted", sse_ram_test, 2, unit_inverted, 64, before_compare, 4, stored, "word", 64, 8},
    {"unit inverted, SSE2", sse2_ram_test, 2, unit_inverted, 32, after_fill, 1, stored, "word", 32, 8},
    {"one value", sse2_ram_test, 1, one_value, 200, inside_pass, 3, stored, "word", 200, 1},
    {"one value, one-off", sse_ram_test, 1, one_value, 202, inside_pass, 3, one_off, "sumcheck", 2, 1},
    {"number of a refill", sse_ram_test, 1, number_ulp, 40, inside_pass, 4, stored, "number", 40, 1},
    // The recurrences converge to their operands: a one-ulp change can round away.
    {"cache data, prepared", sse_cache_test, 1, data_ulp, 940, after_fill, 0, stored, "data", 940, 1},
    {"cache data, in a pass", sse2_cache_test, 0.5, data_ulp, 300, inside_pass, 3, stored, "data", 300, 1},
    {"cache data, before compare", sse_cache_test, 4, data_ulp, 3000, before_compare, 2, stored, "data", 3000, 1},
    {"cache data, one-off", sse_cache_test, 1, data_times_4, 168, inside_pass, 2, one_off, "word", 136, 1},
    {"cache set number", sse_cache_test, 4, number_ulp, 940, before_compare, 2, stored, "number", 940, 1},
    {"CPU number, prepared", sse2_cpu_test, 1, number_ulp, 77, after_fill, 0, stored, "number", 77, 1},
    {"CPU number, in a pass", sse_cpu_test, 1, number_ulp, 940, inside_pass, 2, stored, "number", 940, 1},
    // The block is built afresh for every group: a change there lasts one group by itself.
    {"CPU operand block", sse2_cpu_test, 1, block_times_2, 5, inside_pass, 3, stored, "word", 41, 1},
    // A reference that went wrong is memory that went wrong.
    {"reference data", sse_cache_test, 1, reference_data, 500, before_compare, 2, stored, "data", 500, 1},
    {"reference number", sse2_ram_test, 1, reference_number, 5, after_fill, 8, stored, "number", 5, 1},
    {"reference number, CPU", sse_cpu_test, 1, reference_number, 1000, inside_pass, 2, stored, "number", 1000, 1},
};

// The change in flight: where, the bytes before, the first value before and after.
struct Change {
  unsigned char* at = nullptr;
  size_t bytes = 0;
  unsigned char saved[256];
  double before = 0, after = 0;
  bool done = false, restored = false;
};

const FaultCase* active;
Change change;

template <typename T>
void flip_bit(T* value, int bit) {
  unsigned char* b = reinterpret_cast<unsigned char*>(value);
  b[bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
}

template <typename T>
void apply(T* values, int64_t k, Place place) {
  constexpr int set = 128 / int(sizeof(T));
  const int bit = sizeof(T) == 4 ? 3 : 40;  // a mantissa bit
  T* first = values + k;
  change.at = reinterpret_cast<unsigned char*>(first);
  change.bytes = place == unit_halves ? 128 + sizeof(T) : place == unit_inverted ? 256 : sizeof(T);
  std::memcpy(change.saved, change.at, change.bytes);
  change.before = double(*first);
  switch (place) {
    case unit_halves:
      flip_bit(first, bit);
      flip_bit(first + set, bit);
      break;
    case unit_inverted:
      for (size_t i = 0; i < 256; ++i) change.at[i] = static_cast<unsigned char>(~change.at[i]);
      break;
    case one_value:
      flip_bit(first, bit);
      break;
    case data_times_4:
      *first *= 4;
      break;
    case block_times_2:
      *first *= 2;
      break;
    default:  // the one-ulp changes
      *first = std::nextafter(*first, T(1e30));
      break;
  }
  change.after = double(*first);
  change.done = true;
}

// Where the place's values are at this moment (the operand block is the hook's data).
void* place_values(const FaultCase& c, void* data) {
  const bool sse2 = is_sse2_test(c.code);
  switch (c.place) {
    case number_ulp:
      return sse2 ? static_cast<void*>(random_doubles) : random_floats;
    case reference_number:
      return sse2 ? static_cast<void*>(reference_doubles) : reference_floats;
    case reference_data:
      return reference_area;
    case block_times_2:
      return data;
    default:
      return work_area;
  }
}

bool at_moment(const FaultCase& c, int point, int64_t index) {
  const bool ram = is_ram_test(c.code);
  switch (c.moment) {
    case after_fill:
      return ram ? point == fault_after_fill && pass_number == c.pass
                 : point == fault_after_prepare;
    case inside_pass:
      if (pass_number != c.pass) return false;
      if (ram) return point == fault_ram_area;
      if (is_cpu_test(c.code)) return point == fault_cpu_operands && (index == 40 || c.place != block_times_2);
      // The cache block that holds the element.
      return point == fault_cache_block && c.element / (512 / (is_sse2_test(c.code) ? 8 : 4)) ==
                                               index / (512 / (is_sse2_test(c.code) ? 8 : 4));
    case before_compare:
      return point == fault_before_compare && pass_number == c.pass;
  }
  return false;
}

void place_fault(int point, void* data, int64_t index) {
  const FaultCase& c = *active;
  if (change.done) {
    if (c.lasting == one_off && !change.restored) {
      std::memcpy(change.at, change.saved, change.bytes);  // the next moment puts it back
      change.restored = true;
    }
    return;
  }
  if (!at_moment(c, point, index)) return;
  void* values = place_values(c, data);
  if (is_sse2_test(c.code))
    apply(static_cast<double*>(values), c.element, c.place);
  else
    apply(static_cast<float*>(values), c.element, c.place);
}

class FaultTable : public DriverFixture {
 protected:
  void SetUp() override {
    DriverFixture::SetUp();
    json_set_file(json_name);
    exit_status = 0;
  }
  void TearDown() override {
    json_set_file(nullptr);
    exit_status = 0;
    DriverFixture::TearDown();
  }
  // The run to its end, its log entry closed; the JSON line it wrote.
  nlohmann::json run(int code, double units) {
    std::remove(json_name);
    begin(code, units);
    run_to_end();
    end_run();
    std::ifstream in(json_name);
    std::string line;
    std::getline(in, line);
    return line.empty() ? nlohmann::json() : nlohmann::json::parse(line);
  }
  // One case of the table; a failed assertion ends only this case.
  void run_case(const FaultCase& c);
  static constexpr const char* json_name = "run.json";
};

TEST_F(FaultTable, EveryPlacedFaultFailsTheRunWithItsRecord) {
  for (const FaultCase& c : fault_cases) {
    SCOPED_TRACE(c.name);
    run_case(c);
    free_work_area();
  }
}

void FaultTable::run_case(const FaultCase& c) {
  {
    active = &c;
    change = Change();
    make_random_numbers();  // the numbers live for the program: undo the last case's change
    inject = place_fault;
    exit_status = 0;
    const nlohmann::json j = run(c.code, c.units);
    ASSERT_TRUE(change.done) << "the moment never came";
    EXPECT_EQ(exit_status, exit_test_errors);
    ASSERT_EQ(j["outcome"], "test_errors");
    EXPECT_EQ(j["test_errors"], c.distinct);
    EXPECT_GE(j["error_lines"].get<int64_t>(), c.distinct);
    if (c.place == block_times_2) {
      EXPECT_EQ(j["error_lines"], 1) << "the word alone: its accumulators agree";
    }
    const nlohmann::json* record = nullptr;
    for (const nlohmann::json& e : j["errors"])
      if (e["kind"] == c.kind && e["offset"] == c.offset) record = &e;
    ASSERT_NE(record, nullptr) << j["errors"].dump();
    const std::string kind = c.kind;
    if (c.place == reference_data || c.place == reference_number) {
      EXPECT_EQ((*record)["found"].get<double>(), change.before);  // the value in use is right
      EXPECT_EQ((*record)["expected"].get<double>(), change.after);
    } else if (c.offset == c.element && kind != "sumcheck") {
      EXPECT_EQ((*record)["found"].get<double>(), change.after);
      EXPECT_EQ((*record)["expected"].get<double>(), change.before);
    }
  }
}

// Every test at sizes inside and above the caches: the compares find nothing in a sound run.
TEST_F(FaultTable, HealthyRunsOfEveryTestFindNothing) {
  const struct {
    int code;
    double units;
  } cases[] = {
      {sse_cpu_test, 1},      {sse2_cpu_test, 1},   {sse_cache_test, 1},
      {sse2_cache_test, 0.5}, {sse_cache_test, 16}, {sse2_cache_test, 8},
      {sse_ram_test, 1},      {sse2_ram_test, 0.5}, {sse_ram_test, 16},
      {sse2_ram_test, 8},     {sse_ram_test, 16384},  // 64 MB, above the last-level cache
      {sse2_ram_test, 8192},
  };
  inject = nullptr;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.units);
    SCOPED_TRACE(test_names[c.code]);
    // Large areas: one step of ten passes, with the refills of passes 1 and 8.
    const bool large = c.units > 100;
    run_minutes = large ? 0 : 1;
    pass_seconds = large ? [] { return 0.1; } : [] { return 0.3; };
    const nlohmann::json j = run(c.code, c.units);
    EXPECT_EQ(exit_status, 0);
    EXPECT_EQ(j["outcome"], "complete");
    EXPECT_EQ(j["error_lines"], 0);
    EXPECT_FALSE(j.contains("errors"));
    free_work_area();
  }
}

}  // namespace
