// The statistics of a --repeat group, and the group's summary written from the runs' lines.
#include "common/repeat_stats.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "common/summary.h"
#include "common/summary_cells.h"

namespace {

// NaN compares equal to NaN here: a figure nobody measured has no statistic.
void expect_same(double found, double expected, const std::string& what) {
  if (std::isnan(expected))
    EXPECT_TRUE(std::isnan(found)) << what << ": " << found;
  else
    EXPECT_DOUBLE_EQ(found, expected) << what;
}

TEST(CellStats, BestMedianAndSpreadOverTheMeasuredRuns) {
  struct Case {
    const char* label;
    std::vector<double> values;
    bool lower_is_better;
    int measured;
    double best, median, low, high;
  };
  const double none = NAN;
  const Case cases[] = {
      {"odd count", {300, 100, 200}, false, 3, 300, 200, 100, 300},
      {"odd count, a time", {300, 100, 200}, true, 3, 100, 200, 100, 300},
      {"even count: the mean of the middle two", {40, 10, 30, 20}, false, 4, 40, 25, 10, 40},
      {"even count, a time", {4, 1, 3, 2}, true, 4, 1, 2.5, 1, 4},
      {"ties at the top", {5, 5, 1}, false, 3, 5, 5, 1, 5},
      {"ties at the bottom, a time", {1, 1, 9}, true, 3, 1, 1, 1, 9},
      {"all the same", {7, 7, 7, 7}, false, 4, 7, 7, 7, 7},
      {"one run", {42}, false, 1, 42, 42, 42, 42},
      // A run that did not measure a figure (its line missing, or 0 in the tables) is left
      // out: never a best time of 0, never a median pulled down.
      {"nulls and zeros left out", {none, 20, 0, 40}, false, 2, 40, 30, 20, 40},
      {"a zero is no best time", {0, 3, 2}, true, 2, 2, 2.5, 2, 3},
      {"an infinity is not measured", {INFINITY, 5}, false, 1, 5, 5, 5, 5},
      {"nothing measured", {0, none, 0}, false, 0, none, none, none, none},
      {"no runs", {}, true, 0, none, none, none, none},
  };
  for (const Case& c : cases) {
    const CellStats s = cell_stats(c.values.data(), int(c.values.size()), c.lower_is_better);
    EXPECT_EQ(s.measured, c.measured) << c.label;
    expect_same(s.best, c.best, std::string(c.label) + " best");
    expect_same(s.median, c.median, std::string(c.label) + " median");
    expect_same(s.low, c.low, std::string(c.label) + " low");
    expect_same(s.high, c.high, std::string(c.label) + " high");
  }
}

constexpr CellFormat rate = {"%7.0f", nullptr, false, true};
constexpr CellFormat time_ms = {"%7.2f", nullptr, true, false};

TEST(CellFormats, AFigureNobodyMeasuredIsADashAsWideAsAFigure) {
  char out[64];
  format_cell(rate, 1234.4, out, sizeof out);
  EXPECT_STREQ(out, "   1234");
  format_cell(rate, 0, out, sizeof out);
  EXPECT_STREQ(out, "      -");
  format_cell(time_ms, 0, out, sizeof out);  // a 0 is written where the format says so
  EXPECT_STREQ(out, "   0.00");
  format_cell(time_ms, NAN, out, sizeof out);
  EXPECT_STREQ(out, "      -");
  format_spread(time_ms, 1.5, 2.25, out, sizeof out);
  EXPECT_STREQ(out, "1.50-2.25");  // wider than the column: kept whole
  format_spread(rate, 9, 12, out, sizeof out);
  EXPECT_STREQ(out, "   9-12");
  format_spread(rate, NAN, NAN, out, sizeof out);
  EXPECT_STREQ(out, "      -");
}

// The figures a fake program's summary gives, by run: a rate table and a time, and a line only
// the complete runs give.
struct FakeRun {
  double rates[2];
  double ms;
  bool complete;
};
const FakeRun* fake = nullptr;

void fake_summary() {
  summary_line("%-8s%8s%8s", "MB/s", "read", "write");
  summary_figures("  4 KB", fake->rates, 2);
  // Two figures of one call, whose arguments the compiler may evaluate in any order.
  summary_line("Fastest %s ms %s ms", summary_cell(fake->ms, time_ms),
               summary_cell(fake->ms * 2, time_ms));
  if (fake->complete) summary_line("Max     %s", summary_cell(fake->rates[0] * 2, rate));
}

std::string group_summary(const std::vector<FakeRun>& runs) {
  summary_set_quiet(true);  // the text is kept all the same
  repeat_forget();
  for (const FakeRun& run : runs) {
    fake = &run;
    summary_record(fake_summary);
  }
  summary_print(fake_summary);
  repeat_forget();
  summary_set_quiet(false);
  return summary_text();
}

TEST(GroupSummary, EachFigureItsBestMedianAndSpreadUnderTheRunsLines) {
  const std::string text = group_summary({{{100, 0}, 2.5, true},
                                          {{300, 0}, 1.25, true},
                                          {{200, 0}, 5.0, true}});
  EXPECT_EQ(text,
            "Best of 3 runs (the highest rate, the lowest time):\n"
            "MB/s        read   write\n"
            "  4 KB     300       -\n"
            "Fastest    1.25 ms    2.50 ms\n"
            "Max         600\n"
            "Median of 3 runs:\n"
            "MB/s        read   write\n"
            "  4 KB     200       -\n"
            "Fastest    2.50 ms    5.00 ms\n"
            "Max         400\n"
            "Spread of 3 runs (min-max):\n"
            "MB/s        read   write\n"
            "  4 KB 100-300       -\n"
            "Fastest 1.25-5.00 ms 2.50-10.00 ms\n"
            "Max     200-600\n");
}

TEST(GroupSummary, ALineAStoppedRunLacksCountsOnlyTheRunsThatGaveIt) {
  const std::string text = group_summary({{{100, 0}, 2.0, true}, {{300, 0}, 4.0, false}});
  // Two runs: the median is the mean of both; the last line only the first run gave.
  EXPECT_NE(text.find("Median of 2 runs:\nMB/s        read   write\n  4 KB     200       -\n"
                      "Fastest    3.00 ms    6.00 ms\nMax         200\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Max     200-200\n"), std::string::npos) << text;
}

TEST(GroupSummary, OneRecordedRunIsSummedUpAsASingleRun) {
  const FakeRun run = {{123, 0}, 0.5, true};
  fake = &run;
  summary_set_quiet(true);
  summary_print(fake_summary);
  summary_set_quiet(false);
  const std::string single = summary_text();
  EXPECT_EQ(single, "MB/s        read   write\n  4 KB     123       -\nFastest    0.50 ms    1.00 ms\n"
            "Max         246\n");
  EXPECT_EQ(group_summary({run}), single);
}

}  // namespace
