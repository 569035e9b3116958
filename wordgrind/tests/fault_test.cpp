// Faults placed through the driver's hook, as a failing memory or bus would place them: one
// bit of word 0, word 1 or an inner word changed after a fill, between two sums, before the
// end compare or in the middle of a sum call, left in place (stored) or put back at the next
// moment (one-off). Every case must fail the run with the record that names the fault.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <string>

#include "common/json_record.h"
#include "common/shell.h"
#include "platform/keyboard.h"
#include "wordgrind/driver.h"
#include "wordgrind/tests/batch_setup.h"

namespace {

enum Place { word_0, word_1, inner_word };
enum Persistence { stored, one_off };

struct FaultCase {
  const char* name;
  Place place;
  FaultMoment moment;
  Persistence persistence;
  int position;        // the test it strikes: 6 to 11 write/read, 0 to 5 read
  int bit;
  int64_t multiplier;  // sweeps per sum call forced after the calibration (read tests)
};

// Odd multipliers make (1 - m) even, so an error carried in word 0 shifts out within a few
// calls; an even one makes a change of bit 63 vanish from every whole call's sum.
const FaultCase cases[] = {
    {"Word0AfterFillStored", word_0, fault_after_fill, stored, 8, 5, 0},
    {"Word0AfterFillOneOff", word_0, fault_after_fill, one_off, 8, 5, 0},
    {"Word1AfterFillStored", word_1, fault_after_fill, stored, 8, 63, 0},
    {"Word1AfterFillOneOff", word_1, fault_after_fill, one_off, 8, 63, 0},
    {"InnerAfterFillStored", inner_word, fault_after_fill, stored, 8, 7, 0},
    {"InnerAfterFillOneOff", inner_word, fault_after_fill, one_off, 8, 7, 0},
    {"Word0BetweenSumsStored", word_0, fault_between_sums, stored, 2, 5, 17},
    {"Word0BetweenSumsOneOff", word_0, fault_between_sums, one_off, 2, 5, 17},
    {"Word1BetweenSumsStored", word_1, fault_between_sums, stored, 2, 63, 16},
    {"Word1BetweenSumsOneOff", word_1, fault_between_sums, one_off, 2, 3, 17},
    {"InnerBetweenSumsStored", inner_word, fault_between_sums, stored, 2, 7, 17},
    {"InnerBetweenSumsOneOff", inner_word, fault_between_sums, one_off, 2, 7, 17},
    {"Word0BeforeEndCompareStored", word_0, fault_before_end_compare, stored, 3, 9, 0},
    {"Word0BeforeEndCompareOneOff", word_0, fault_before_end_compare, one_off, 3, 9, 0},
    {"Word1BeforeEndCompareStored", word_1, fault_before_end_compare, stored, 3, 63, 0},
    {"Word1BeforeEndCompareOneOff", word_1, fault_before_end_compare, one_off, 3, 0, 0},
    {"InnerBeforeEndCompareStored", inner_word, fault_before_end_compare, stored, 3, 7, 0},
    {"InnerBeforeEndCompareOneOff", inner_word, fault_before_end_compare, one_off, 3, 7, 0},
    {"Word0InsidePassStored", word_0, fault_inside_pass, stored, 4, 2, 17},
    {"Word0InsidePassOneOff", word_0, fault_inside_pass, one_off, 4, 2, 17},
    {"Word1InsidePassStored", word_1, fault_inside_pass, stored, 4, 63, 16},
    {"Word1InsidePassOneOff", word_1, fault_inside_pass, one_off, 4, 3, 17},
    {"InnerInsidePassStored", inner_word, fault_inside_pass, stored, 4, 7, 17},
    {"InnerInsidePassOneOff", inner_word, fault_inside_pass, one_off, 4, 7, 17},
};

void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

// What the hook did, for the expectations.
struct Strike {
  bool armed = false, done = false, restored = false;
  FaultCase c{};
  int64_t word = 0;
  uint64_t original = 0, faulty = 0;
};
Strike strike;

int64_t word_of(Place place) {
  // In the second half of the area, beyond the unit where a sum call is interrupted: a B word
  // of the added half of its unit.
  const int64_t units = int64_t(test_kb) * 8;
  return place == word_0 ? 0 : place == word_1 ? 1 : fault_split_unit(units) * 16 + 13;
}

void fault_at(FaultMoment moment) {
  if (!strike.armed) return;
  const bool timed = test_phase == phase_timed;
  // The calibration's call is over: force the multiplier the case is about.
  if (moment == fault_between_sums && !timed && strike.c.multiplier > 0)
    read_multiplier = strike.c.multiplier;
  if (strike.done) {
    // A one-off is put back at the next moment between the kernels (a change made between two
    // sums lasts one whole call), unless the area no longer holds it (a sum written back over
    // word 0, a new fill).
    if (strike.c.persistence == one_off && !strike.restored && moment != fault_inside_pass) {
      if (test_area[strike.word] == strike.faulty) test_area[strike.word] = strike.original;
      strike.restored = true;
    }
    return;
  }
  if (moment != strike.c.moment) return;
  // Sums are struck in the timed part, after the calibration's call.
  if ((moment == fault_between_sums || moment == fault_inside_pass) && !timed) return;
  strike.word = word_of(strike.c.place);
  strike.original = test_area[strike.word];
  strike.faulty = strike.original ^ (uint64_t(1) << strike.c.bit);
  test_area[strike.word] = strike.faulty;
  strike.done = true;
}

// The first sum a struck call returns: every accumulator's share of the changed word, as the
// kernel computes it, from a clean area (all calls before it returned A).
uint64_t first_wrong_sum(uint64_t a, int64_t m) {
  const uint64_t d = strike.faulty - strike.original;
  const int64_t w = strike.word;
  const bool inside = strike.c.moment == fault_inside_pass;
  if (w == 0) return inside ? a - uint64_t(m - 1) * d : a + d - uint64_t(m) * d;
  static const int64_t share[8] = {1, -1, 2, -1, 1, -1, 1, -1};  // V0 - V1 + 2 V2 - ...
  const int64_t sign = w % 16 < 8 ? -1 : 1;                       // subtracted or added
  const int64_t units = int64_t(test_kb) * 8;
  const int64_t sweeps = inside && w / 16 < fault_split_unit(units) ? m - 1 : m;
  return a + uint64_t(sign * share[w % 8] * sweeps) * d;
}

std::string hex(uint64_t value) {
  char text[20];
  snprintf(text, sizeof text, "%016" PRIX64, value);
  return text;
}

std::string read_all(const std::string& name) {
  std::ifstream in(name);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct WordgrindFault : ::testing::TestWithParam<FaultCase> {
  std::string log_name, json_name;

  void SetUp() override {
    log_name = std::string("fault_") + GetParam().name + ".txt";
    json_name = log_name + ".jsonl";
    std::remove(log_name.c_str());
    std::remove(json_name.c_str());
    set_up_batch_run(log_name.c_str());
    json_set_file(json_name.c_str());
    strike = Strike();
    strike.c = GetParam();
    strike.armed = true;
    fault_hook = fault_at;
  }
  void TearDown() override {
    fault_hook = nullptr;
    json_set_file(nullptr);
    abandon_run();
    auto_mode = 0;
    quit_flag = 0;
    exit_status = 0;
  }
};

TEST_P(WordgrindFault, FailsTheRunWithTheRecordThatNamesIt) {
  const FaultCase& c = GetParam();
  const bool read_test = c.position < first_write_position;
  ASSERT_TRUE(start_run());
  test_position = c.position;
  run_state = read_test ? state_read : state_write;
  test_phase = phase_setup;
  for (int i = 0; i < 20 && test_position == c.position; i++)
    ASSERT_EQ(read_test ? read_test_step() : write_test_step(), 1);
  ASSERT_NE(test_position, c.position);
  const int64_t m = read_multiplier;
  end_run_log();
  ASSERT_TRUE(strike.done) << "the hook never struck";
  EXPECT_EQ(exit_status, exit_test_errors) << "exit status of the run";

  const std::string log = read_all(log_name);
  const uint64_t a = read_test ? first_patterns[c.position] : strike.original;
  // A word still wrong when a check reads it is listed with what it should hold and held.
  const bool word_seen = !read_test || c.moment == fault_before_end_compare ||
                         (c.persistence == stored && c.place != word_0);
  const std::string record = " Pattern " + hex(strike.original) + " Was " + hex(strike.faulty) +
                             " Word " + std::to_string(strike.word) + "\n";
  if (word_seen) {
    EXPECT_NE(log.find(record), std::string::npos) << record << log;
  }
  // A struck sum is reported with the first wrong value the test's calls returned, unless the
  // change vanishes from the sum (bit 63 at an even number of sweeps).
  const bool sum_struck = c.moment == fault_between_sums || c.moment == fault_inside_pass;
  const uint64_t wrong = sum_struck ? first_wrong_sum(a, m) : a;
  if (sum_struck && wrong != a) {
    const std::string result = "Pattern " + hex(a) + " \t ERROR Was " + hex(wrong) + "\n";
    EXPECT_NE(log.find(result), std::string::npos) << result << log;
  }
  EXPECT_TRUE(word_seen || wrong != a) << "no record can show this case";

  std::ifstream in(json_name);
  std::string line;
  ASSERT_TRUE(std::getline(in, line)) << "no JSON line";
  const nlohmann::json j = nlohmann::json::parse(line);
  EXPECT_EQ(j["outcome"], "test_errors");
  EXPECT_EQ(j.value("test_errors", -1), 1) << "one wrong word, counted once";
  const nlohmann::json& table = j[read_test ? "read" : "write_read"];
  ASSERT_EQ(table["ok"].size(), 1u);
  EXPECT_EQ(table["ok"][0], false);
  std::remove(json_name.c_str());
}

INSTANTIATE_TEST_SUITE_P(Table, WordgrindFault, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<FaultCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
