// --repeat=N on the built programs: N entries in the text log and N JSON lines of one run_id
// with their indexes, and a summary whose best, median and spread are what the log's entries
// give; spinplot's calibration done once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"
#include "tests/repeat_support.h"

namespace {

// What the runs' figures of one cell give, as numbers; 0 is a cell no run measured.
struct Expected {
  double best = 0, median = 0, low = 0, high = 0;
};
Expected expected_of(std::vector<double> values, bool lower_is_better) {
  std::vector<double> measured;
  for (double v : values)
    if (v != 0) measured.push_back(v);
  if (measured.empty()) return {};
  std::sort(measured.begin(), measured.end());
  const size_t n = measured.size();
  const double median = n % 2 ? measured[n / 2] : (measured[n / 2 - 1] + measured[n / 2]) / 2;
  return {lower_is_better ? measured.front() : measured.back(), median, measured.front(),
          measured.back()};
}

// ---- lanex -------------------------------------------------------------------------------------

std::string whole(double v) {
  char text[64];
  snprintf(text, sizeof text, "%.0f", v);
  return text;
}

// A summary cell of whole MB/s (a median of an odd count is one of the runs' own figures).
void expect_whole_cells(const Words& best, const Words& median, const Words& spread,
                        const std::vector<Words>& runs, const std::string& what) {
  ASSERT_EQ(best.size(), 8u) << what;
  ASSERT_EQ(median.size(), 8u) << what;
  ASSERT_EQ(spread.size(), 8u) << what;
  for (size_t c = 0; c < 8; ++c) {
    std::vector<double> values;
    for (const Words& run : runs) values.push_back(std::atof(run[c].c_str()));
    const Expected e = expected_of(values, false);
    const bool none = e.best == 0;
    EXPECT_EQ(best[c], none ? "-" : whole(e.best)) << what << " column " << c;
    EXPECT_EQ(median[c], none ? "-" : whole(e.median)) << what << " column " << c;
    EXPECT_EQ(spread[c], none ? "-" : whole(e.low) + "-" + whole(e.high)) << what << " column " << c;
  }
}

// The rows of a block: "N KB" and its cells, and "Max MFLOPS" and its cells.
std::map<std::string, Words> lanex_rows(const std::vector<std::string>& lines) {
  std::map<std::string, Words> rows;
  for (const std::string& line : lines) {
    Words w = words(line);
    if (w.size() == 10 && w[1] == "KB") rows[w[0]] = Words(w.begin() + 2, w.end());
    if (w.size() == 10 && w[0] == "Max" && w[1] == "MFLOPS") rows["max"] = Words(w.begin() + 2, w.end());
  }
  return rows;
}

TEST(Repeat, ThreeLanexRunsGiveThreeEntriesAndTheirBestMedianAndSpread) {
  FreshFolder folder("repeat_lanex");
  ProgramLaunch launch;
  launch.program = LANEX_EXE;
  launch.args = {"Auto", "KB", "16", "--repeat=3", "--json=runs.jsonl"};
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<LanexEntry> entries = lanex_entries("Lanex.txt");
  ASSERT_EQ(entries.size(), 3u);
  expect_group_lines(json_lines("runs.jsonl"), "result", {"complete", "complete", "complete"});

  const Blocks b = blocks_of(r.out, 3);
  const std::map<std::string, Words> best = lanex_rows(b.best), median = lanex_rows(b.median),
                                     spread = lanex_rows(b.spread);
  ASSERT_EQ(best.size(), entries[0].sizes.size() + 1) << r.out;
  for (const auto& [kb, row] : entries[0].sizes) {
    std::vector<Words> runs;
    for (const LanexEntry& e : entries) runs.push_back(e.sizes.at(kb));
    ASSERT_TRUE(best.count(kb) && median.count(kb) && spread.count(kb)) << kb << "\n" << r.out;
    expect_whole_cells(best.at(kb), median.at(kb), spread.at(kb), runs, kb + " KB");
  }
  std::vector<Words> maxima;
  for (const LanexEntry& e : entries) maxima.push_back(e.mflops);
  expect_whole_cells(best.at("max"), median.at("max"), spread.at("max"), maxima, "Max MFLOPS");
}

// ---- an FFT program ------------------------------------------------------------------------

// Each entry's pass times: [precision][size] the row "K ms ms ...", and half a unit of each
// cell's last decimal (the log rounds a cell to fewer decimals the larger it is).
struct FftEntry {
  std::vector<std::vector<double>> rows[2], halves[2];
};
std::vector<FftEntry> fft_entries(const std::string& log) {
  std::vector<FftEntry> entries(1);
  std::vector<std::vector<double>> rows, halves;
  for (const std::string& line : file_lines(log)) {
    if (line.find("End FFT Test") != std::string::npos) {
      const size_t half = rows.size() / 2;  // the single-precision rows, then the double
      for (size_t i = 0; i < rows.size(); ++i) {
        entries.back().rows[i >= half].push_back(rows[i]);
        entries.back().halves[i >= half].push_back(halves[i]);
      }
      rows.clear();
      halves.clear();
      entries.emplace_back();
      continue;
    }
    if (!std::regex_match(line, std::regex(" *\\d+( +[0-9.]+)+"))) continue;
    std::vector<double> row, half;
    for (const std::string& w : words(line)) {
      row.push_back(std::atof(w.c_str()));
      const size_t dot = w.find('.');
      half.push_back(0.5 * std::pow(10.0, dot == std::string::npos ? 0 : -double(w.size() - dot - 1)));
    }
    rows.push_back(row);
    halves.push_back(half);
  }
  entries.pop_back();
  return entries;
}

// "K  SP a ms/K  DP b ms/K" of a block, by size: the two cells as given.
std::map<int, Words> fft_rows(const std::vector<std::string>& lines) {
  std::map<int, Words> rows;
  const std::regex form(" *(\\d+) K  SP +(\\S+) ms/K  DP +(\\S+) ms/K");
  for (const std::string& line : lines) {
    std::smatch m;
    if (std::regex_match(line, m, form)) rows[std::atoi(m[1].str().c_str())] = {m[2], m[3]};
  }
  return rows;
}

TEST(Repeat, ThreeFftRunsGiveThreeEntriesAndTheirFastestBestMedianAndSpread) {
  FreshFolder folder("repeat_fft");
  ProgramLaunch launch;
  launch.program = SPECTRA_EXE;
  launch.args = {"--run", "--to=4", "--passes=2", "--repeat=3", "--json=runs.jsonl"};
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<FftEntry> entries = fft_entries("Spectra.txt");
  ASSERT_EQ(entries.size(), 3u);
  expect_group_lines(json_lines("runs.jsonl"), "result", {"complete", "complete", "complete"});

  const Blocks b = blocks_of(r.out, 3);
  const std::map<int, Words> best = fft_rows(b.best), median = fft_rows(b.median),
                             spread = fft_rows(b.spread);
  ASSERT_EQ(best.size(), entries[0].rows[0].size()) << r.out;
  for (int precision = 0; precision < 2; ++precision) {
    for (size_t s = 0; s < entries[0].rows[precision].size(); ++s) {
      const double k = entries[0].rows[precision][s][0];
      // Each run's fastest pass in ms/K, the lowest time the best; the log's rounding allowed.
      std::vector<double> fastest;
      double tolerance = 0.00005;
      for (const FftEntry& e : entries) {
        const std::vector<double>& row = e.rows[precision][s];
        ASSERT_EQ(row[0], k);
        const auto at = std::min_element(row.begin() + 1, row.end());
        fastest.push_back(*at / k);
        tolerance = std::max(tolerance, e.halves[precision][s][size_t(at - row.begin())] / k + 0.00005);
      }
      const Expected e = expected_of(fastest, true);
      const std::string what = std::to_string(int(k)) + " K " + (precision ? "DP" : "SP");
      ASSERT_TRUE(best.count(int(k)) && median.count(int(k)) && spread.count(int(k))) << what;
      EXPECT_NEAR(std::atof(best.at(int(k))[size_t(precision)].c_str()), e.best, tolerance) << what;
      EXPECT_NEAR(std::atof(median.at(int(k))[size_t(precision)].c_str()), e.median, tolerance) << what;
      const std::string range = spread.at(int(k))[size_t(precision)];
      const size_t dash = range.find('-');
      ASSERT_NE(dash, std::string::npos) << what << ": " << range;
      EXPECT_NEAR(std::atof(range.substr(0, dash).c_str()), e.low, tolerance) << what;
      EXPECT_NEAR(std::atof(range.substr(dash + 1).c_str()), e.high, tolerance) << what;
    }
  }
}

// ---- spinplot --------------------------------------------------------------------------------

// The rates of each result entry under a table heading, as the log writes them, by block size.
std::vector<Words> spinplot_rates(const std::vector<std::string>& log, const std::string& heading) {
  std::vector<Words> entries;
  for (auto at = log.begin(); at != log.end(); ++at) {
    if (*at != heading) continue;
    entries.emplace_back();
    for (auto row = at + 1; row != log.end(); ++row) {
      const Words w = words(*row);
      if (w.size() != 2 || !std::regex_match(w[0], std::regex("\\d+"))) break;
      entries.back().push_back(w[1]);
    }
  }
  return entries;
}

// The cells of a block's row after `label`.
Words cells_after(const std::vector<std::string>& lines, const std::string& label) {
  for (const std::string& line : lines)
    if (line.rfind(label, 0) == 0) return words(line.substr(label.size()));
  return {};
}

TEST(Repeat, ThreeSpinplotRunsFollowOneCalibrationAndGiveTheirBestMedianAndSpread) {
  FreshFolder folder("repeat_spinplot");
  ProgramLaunch launch;
  launch.program = SPINPLOT_EXE;
  launch.args = {"F", "1", "M", "1", "--repeat=3", "--json=runs.jsonl"};
  launch.env = {"SPINPLOT_TEST_SHORT_RUN=1"};
  const ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> log = file_lines("Spinplot.txt");
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& line) {
              return line.find("Calibrate Test Spinplot") != std::string::npos;
            }),
            1);
  const std::vector<nlohmann::json> lines = json_lines("runs.jsonl");
  expect_group_lines(lines, "result", {"complete", "complete", "complete"});
  expect_group_lines(lines, "calibration", {"complete"});

  const Blocks b = blocks_of(r.out, 3);
  const struct {
    const char* heading;
    const char* label;
  } tables[] = {{"        Write MB/Second", "Write MB/s F1"}, {"        Read  MB/Second", "Read  MB/s F1"}};
  for (const auto& t : tables) {
    const std::vector<Words> runs = spinplot_rates(log, t.heading);
    ASSERT_EQ(runs.size(), 3u) << t.heading;
    const Words best = cells_after(b.best, t.label), median = cells_after(b.median, t.label),
                spread = cells_after(b.spread, t.label);
    ASSERT_EQ(best.size(), runs[0].size()) << joined(b.best);
    ASSERT_EQ(median.size(), runs[0].size()) << joined(b.median);
    ASSERT_EQ(spread.size(), runs[0].size()) << joined(b.spread);
    for (size_t k = 0; k < runs[0].size(); ++k) {
      // The log's own texts of the three runs, by their figures: highest, middle, lowest.
      std::vector<std::string> texts = {runs[0][k], runs[1][k], runs[2][k]};
      std::sort(texts.begin(), texts.end(), [](const std::string& a, const std::string& b) {
        return std::atof(a.c_str()) < std::atof(b.c_str());
      });
      EXPECT_EQ(best[k], texts[2]) << t.label << " block " << k;
      EXPECT_EQ(median[k], texts[1]) << t.label << " block " << k;
      EXPECT_EQ(spread[k], texts[0] + "-" + texts[2]) << t.label << " block " << k;
    }
  }
}

}  // namespace
