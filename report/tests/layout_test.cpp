// The page of many figures (fixture wide_runs.jsonl): seven alike lanex runs of eight headline
// figures each, a burn-in run alone and one on two processors, a stopped run with nothing
// measured, an FFT run whose times span four powers of ten. The figures stand in tables of their own, figure by run, in the programs' order.
#include <gtest/gtest.h>

#include <cstdlib>

#include "report/model.h"
#include "report/tests/page_support.h"

namespace {

const std::vector<std::string> lanex_figures = {
    "sse2_add_4kb_mb_per_s", "sse2_add_8kb_mb_per_s", "sse2_add_16kb_mb_per_s", "sse2_add_max_mflops",
    "sse_add_4kb_mb_per_s",  "sse_add_8kb_mb_per_s",  "sse_add_16kb_mb_per_s",  "sse_add_max_mflops"};

// The names of the data-figure rows of `html`, in page order.
std::vector<std::string> figure_rows(const std::string& html) {
  std::vector<std::string> names;
  const std::string mark = "data-figure=\"";
  for (size_t at = html.find(mark); at != std::string::npos; at = html.find(mark, at + 1)) {
    const size_t from = at + mark.size();
    names.push_back(html.substr(from, html.find('"', from) - from));
  }
  return names;
}

TEST(FigureOrder, NamesCompareByKernelThenSizeAsANumber) {
  const struct {
    const char* before;
    const char* after;
  } pairs[] = {
      {"sse2_add_4kb_mb_per_s", "sse2_add_16kb_mb_per_s"},
      {"sse2_add_64kb_mb_per_s", "sse2_add_max_mflops"},   // a kernel's sizes before its maximum
      {"sse2_add_max_mflops", "sse2_dot_4kb_mb_per_s"},    // kernel by kernel
      {"dp_2k_ms", "dp_1024k_ms"},
      {"read_8kb_file1_mb_per_s", "read_8kb_file2_mb_per_s"},
      {"read_1kb_file9_mb_per_s", "read_2kb_file1_mb_per_s"},
      {"sp_9k_ms", "sp_010k_ms"},                          // leading zeros count for nothing
      {"write", "write_1kb"},                              // the shorter name first
  };
  for (const auto& p : pairs) {
    EXPECT_TRUE(figure_name_before(p.before, p.after)) << p.before << " before " << p.after;
    EXPECT_FALSE(figure_name_before(p.after, p.before)) << p.after << " after " << p.before;
  }
  EXPECT_FALSE(figure_name_before("sse_add_4kb_mb_per_s", "sse_add_4kb_mb_per_s"));
}

// The JSON lines list the figures sorted as text (16kb before 4kb): the tables and the CSV
// put them back in order.
TEST(FigureOrder, TablesAndCsvListFiguresBySizeAsANumber) {
  FreshFolder folder("figure_order");
  ASSERT_EQ(report_of({fixture("wide_runs.jsonl"), "--csv=csv"}).status, 0);
  const std::string part = program_part(file_text("report.html"), "lanex");
  std::vector<std::string> twice = lanex_figures;
  twice.insert(twice.end(), lanex_figures.begin(), lanex_figures.end());  // two tables of runs
  EXPECT_EQ(figure_rows(part), twice);
  std::vector<std::string> csv;
  for (const auto& row : csv_rows("csv/lanex.csv"))
    if (row.size() == 11 && row[0] == "wide-lanex-3" && row[7] == "figures") csv.push_back(row[8]);
  EXPECT_EQ(csv, lanex_figures);
}

// Eight figures would be eight more columns in the table of runs: they go to tables of figure by
// run, six runs to a table, each wrapped to scroll on screen rather than run off the page.
TEST(WideTables, ManyFiguresStandFigureByRunInTablesThatFit) {
  FreshFolder folder("wide_tables");
  ASSERT_EQ(report_of({fixture("wide_runs.jsonl")}).status, 0);
  const std::string html = file_text("report.html");
  const std::string part = program_part(html, "lanex");
  const std::vector<std::string> run_row = cell_texts(row_with(part, "data-run=\"wide-lanex-1:0\""));
  EXPECT_EQ(run_row.back(), "complete") << "no figure columns in the table of runs";
  ASSERT_EQ(count_of(part, "<table class=\"figures\">"), 2u);
  EXPECT_EQ(count_of(part, "<div class=\"wide\"><table class=\"figures\">"), 2u);
  const size_t second = part.find("<table class=\"figures\">", part.find("<table class=\"figures\">") + 1);
  const std::string first_table = part.substr(0, second);
  for (int n = 1; n <= 7; ++n)
    EXPECT_EQ(count_of(first_table, "wide-lanex-" + std::to_string(n) + ":0</th>"), n <= 6 ? 1u : 0u) << n;
  // A row of the first table: the name, then the runs' values in the order read.
  EXPECT_EQ(cell_texts(row_with(part, "data-figure=\"sse_add_16kb_mb_per_s\"")),
            (std::vector<std::string>{"sse_add_16kb_mb_per_s", "1220.5", "2220.5", "3220.5", "4220.5",
                                      "5220.5", "6220.5"}));
  EXPECT_EQ(cell_texts(row_with(part, "data-figure=\"sse_add_16kb_mb_per_s\"", second)),
            (std::vector<std::string>{"sse_add_16kb_mb_per_s", "7220.5"}));
  // Every table of many columns scrolls on screen.
  EXPECT_EQ(count_of(html, "<div class=\"wide\"><table class=\"runs\">"), count_of(html, "<table class=\"runs\">"));
  EXPECT_EQ(count_of(html, "<div class=\"wide\"><table class=\"cells\">"), count_of(html, "<table class=\"cells\">"));
}

// Only a copy of a --cpus run has a processor; a run on its own shows none (not "all").
TEST(CpuColumn, OnlyCopiesOfARunOnSeveralProcessorsNameOne) {
  FreshFolder folder("cpu_column");
  ASSERT_EQ(report_of({fixture("wide_runs.jsonl"), "--csv=csv"}).status, 0);
  const std::string html = file_text("report.html");
  EXPECT_EQ(html.find("<td>all</td>"), std::string::npos);
  const std::string burn = program_part(html, "flopgrind");
  const struct {
    const char* row;
    const char* cpu;
  } rows[] = {{"data-run=\"wide-burn-1:0\">", "-"},
              {"data-run=\"wide-burn-2:0\" data-cpu=\"0\"", "0"},
              {"data-run=\"wide-burn-2:0\" data-cpu=\"1\"", "1"}};
  for (const auto& r : rows) {
    const std::vector<std::string> cells = cell_texts(row_with(burn, r.row));
    ASSERT_GE(cells.size(), 3u) << r.row;
    EXPECT_EQ(cells[2], r.cpu) << r.row;
  }
  EXPECT_NE(burn.find("<tr><td>wide-burn-1:0</td><td>-</td><td>wide</td>"), std::string::npos)
      << "the verdict of the run on its own";
  EXPECT_NE(burn.find("<tr><td>wide-burn-2:0</td><td>1</td><td>wide</td>"), std::string::npos);
  size_t alone = 0;
  for (const auto& row : csv_rows("csv/flopgrind.csv")) {
    if (row.size() != 11 || row[0] == "run_id") continue;
    if (row[0] == "wide-burn-1") {
      EXPECT_EQ(row[2], "");
      ++alone;
    } else {
      EXPECT_TRUE(row[2] == "0" || row[2] == "1") << row[2];
    }
  }
  EXPECT_GT(alone, 0u);
}

// The burn-in's rate is read by its unit's field; a section with nothing to chart has no legend.
TEST(Charts, BurnInRateIsChartedAndASectionWithoutFiguresHasNoLegend) {
  FreshFolder folder("charts");
  ASSERT_EQ(report_of({fixture("wide_runs.jsonl")}).status, 0);
  const std::string html = file_text("report.html");
  const std::string burn = program_part(html, "flopgrind");
  EXPECT_NE(burn.find("<figcaption>MFLOPS by pass</figcaption>"), std::string::npos);
  EXPECT_EQ(count_of(burn, "<g class=\"series\""), 3u);
  const std::string media = program_part(html, "mediarun");
  ASSERT_FALSE(media.empty());
  EXPECT_EQ(media.find("class=\"legend\""), std::string::npos);
  EXPECT_EQ(media.find("Bands:"), std::string::npos);
  EXPECT_NE(media.find("These runs have no figures to chart."), std::string::npos);
}

// The FFT's times from 0.0087 ms to 44.8 ms: a logarithmic axis with a line per power of ten,
// the small sizes apart from zero; lanex's rates, within one power of ten, keep a linear axis.
TEST(Charts, FiguresOverPowersOfTenHaveALogarithmicAxis) {
  FreshFolder folder("log_axis");
  ASSERT_EQ(report_of({fixture("wide_runs.jsonl")}).status, 0);
  const std::string html = file_text("report.html");
  const std::string fft = program_part(html, "spectra");
  EXPECT_EQ(count_of(fft, "(logarithmic scale)</span></figcaption>"), 2u);
  // Single precision from 0.001 (its 0.0087 ms), double from 0.01 (its 0.0103 ms), both to 100.
  EXPECT_EQ(count_of(fft, ">0.001</text>"), 1u);
  for (const char* label : {">0.01</text>", ">0.1</text>", ">1</text>", ">10</text>", ">100</text>"})
    EXPECT_EQ(count_of(fft, label), 2u) << label;
  EXPECT_EQ(fft.find(">0</text>"), std::string::npos) << "no zero on a logarithmic axis";
  // The smallest time drawn well above the foot of the plot (y 254), as 0.0087 is above 0.001.
  const size_t series = fft.find("<g class=\"series\"");
  ASSERT_NE(series, std::string::npos);
  const size_t cy = fft.find("cy=\"", series);
  const double y = std::atof(fft.c_str() + cy + 4);
  EXPECT_GT(y, 200);
  EXPECT_LT(y, 250);
  EXPECT_EQ(program_part(html, "lanex").find("logarithmic"), std::string::npos);
}

}  // namespace
