// The page and the CSV files of the fixture set: two machines, two spinplot runs, a --repeat
// group of three lanex runs, an FFT run, a burn-in on two processors with two error records,
// a stopped run, a malformed line and a line of a later schema version.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "report/tests/page_support.h"

namespace {

const char write_mb[] = "Write MB/s (mean of files)";

TEST(FixturePage, SkippedLinesAreNamedOneWarningEachAndThePageIsStillWritten) {
  FreshFolder folder("skipped");
  const ProgramRun run = report_of_fixtures();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_of(run.err, "line skipped"), 2u) << run.err;
  EXPECT_NE(run.err.find("runs_beta.jsonl:2: line skipped: not JSON"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("runs_beta.jsonl:4: line skipped: schema_version 2"), std::string::npos) << run.err;
  const std::string html = file_text("report.html");
  EXPECT_NE(html.find("2 lines skipped"), std::string::npos);
  EXPECT_EQ(html.find("beta-fft-2"), std::string::npos) << "the later schema's run is not shown";
}

// Every run in its program's table of runs with exactly the fixture's headline figures.
TEST(FixturePage, TablesOfRunsHoldTheFixturesFigures) {
  FreshFolder folder("runs");
  ASSERT_EQ(report_of_fixtures().status, 0);
  const std::string html = file_text("report.html");
  const struct {
    const char* program;
    const char* run;
    std::vector<std::string> tail;  // the last cells: outcome and headline figures
  } rows[] = {
      {"spinplot", "alpha-spin-1:0", {"complete", "105", "150"}},
      {"spinplot", "beta-spin-1:0", {"complete", "90", "150"}},
      {"lanex", "alpha-lanex-1:0", {"complete", "1000", "125"}},
      {"lanex", "alpha-lanex-1:1", {"complete", "1200", "150"}},
      {"lanex", "alpha-lanex-1:2", {"complete", "1100", "137.5"}},
      {"spectra", "beta-fft-1:0", {"complete", "0.009", "0.012"}},
      {"wordgrind", "alpha-burn-1:0\" ", {}},
      {"mediarun", "beta-media-1:0", {"stopped"}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.run);
    const std::string part = program_part(html, r.program);
    const std::string row = row_with(part, std::string("data-run=\"") + r.run);
    ASSERT_FALSE(row.empty());
    const std::vector<std::string> cells = cell_texts(row);
    ASSERT_GE(cells.size(), r.tail.size());
    const std::vector<std::string> tail(cells.end() - long(r.tail.size()), cells.end());
    EXPECT_EQ(tail, r.tail);
  }
  // The burn-in: a verdict per processor and both error records, each field of them.
  const std::string burn = program_part(html, "wordgrind");
  EXPECT_NE(burn.find("<td>alpha-burn-1:0</td><td>1</td><td>alpha</td><td>test_errors</td>"
                      "<td class=\"worse\">no</td><td class=\"num\">2</td>"), std::string::npos);
  EXPECT_NE(burn.find("<td>alpha-burn-1:0</td><td>0</td><td>alpha</td><td>complete</td><td>yes</td>"),
            std::string::npos);
  EXPECT_EQ(count_of(burn, "<tr class=\"error-record\">"), 2u);
  EXPECT_NE(burn.find("offset 4096  expected A5A5A5A5A5A5A5A5  found A5A5A5A5A5A5A5A4"), std::string::npos);
  EXPECT_NE(burn.find("physical_address 305419896  edac {&quot;controller&quot;:&quot;mc0&quot;"), std::string::npos);
  // One header per machine from its host fields, and the contents by program.
  EXPECT_NE(html.find("<h3>alpha</h3>"), std::string::npos);
  EXPECT_NE(html.find("<h3>beta</h3>"), std::string::npos);
  EXPECT_NE(html.find("<tr><th>governor</th><td>powersave</td></tr>"), std::string::npos);
  for (const char* p : {"spinplot", "lanex", "wordgrind", "spectra", "mediarun"})
    EXPECT_NE(html.find(std::string("\">") + p + "</a>"), std::string::npos) << p;
}

// Text from the files is outside input: none of it becomes markup, and nothing is fetched.
TEST(FixturePage, TextsFromTheFilesAreEscapedAndThePageFetchesNothing) {
  FreshFolder folder("escaped");
  ASSERT_EQ(report_of_fixtures().status, 0);
  const std::string html = file_text("report.html");
  EXPECT_EQ(html.find("<script"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; co"), std::string::npos);
  EXPECT_EQ(html.find(" src="), std::string::npos);
  EXPECT_EQ(html.find("url("), std::string::npos);
  EXPECT_EQ(html.find("@import"), std::string::npos);
  for (size_t at = html.find("href=\""); at != std::string::npos; at = html.find("href=\"", at + 1))
    EXPECT_EQ(html[at + 6], '#') << html.substr(at, 40);
  EXPECT_NE(html.find("@media print"), std::string::npos);
}

// Ratios to the baseline, cell by cell, coloured beyond 5 %; without an index the first run of
// the group is the baseline.
TEST(FixturePage, RatiosToTheBaseline) {
  FreshFolder folder("baseline");
  const struct {
    const char* baseline;
    const char* program;
    const char* row;        // attribute of the row
    size_t from_end;        // the cell, counted from the row's end (1: the last)
    const char* expected;   // its text
    const char* colour;     // the cell's class
  } cases[] = {
      {"alpha-spin-1", "spinplot", "data-run=\"beta-spin-1:0\"", 2, "90×0.857", "num worse"},
      {"alpha-spin-1", "spinplot", "data-run=\"beta-spin-1:0\"", 1, "150×1.000", "num "},
      {"alpha-spin-1", "spinplot", "data-cell=\"Write MB/s (mean of files)|4 KB\"", 1, "420×1.333", "num better"},
      {"alpha-spin-1", "spinplot", "data-cell=\"Write MB/s (mean of files)|2 KB\"", 1, "180×0.857", "num worse"},
      {"alpha-lanex-1", "lanex", "data-run=\"alpha-lanex-1:1\"", 2, "1200×1.200", "num better"},
      {"alpha-lanex-1", "lanex", "data-run=\"alpha-lanex-1:2\"", 2, "1100×1.100", "num better"},
      {"alpha-lanex-1", "lanex", "data-run=\"alpha-lanex-1:0\"", 2, "1000", "num "},
      {"alpha-lanex-1:2", "lanex", "data-run=\"alpha-lanex-1:0\"", 2, "1000×0.909", "num worse"},
      {"alpha-lanex-1:2", "lanex", "data-run=\"alpha-lanex-1:1\"", 1, "150×1.091", "num better"},
      {"alpha-lanex-1:2", "lanex", "data-cell=\"sse_add MB/s|8 KB\"", 3, "800×1.143", "num better"},
      {"alpha-lanex-1:2", "lanex", "data-cell=\"sse_add MB/s|4 KB\"", 1, "1100", "num "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.baseline) + " " + c.row);
    ASSERT_EQ(report_of_fixtures({std::string("--baseline=") + c.baseline}).status, 0);
    std::string html = file_text("report.html");
    const std::string row = row_with(program_part(html, c.program), c.row);
    const std::vector<std::string> cells = cell_texts(row);
    ASSERT_GE(cells.size(), c.from_end);
    std::string text = cells[cells.size() - c.from_end];
    const size_t times = text.find("&#215;");
    if (times != std::string::npos) text.replace(times, 6, "×");
    EXPECT_EQ(text, c.expected);
    // The cell's class: the from_end-th "<td class=" from the row's end.
    size_t at = row.size();
    for (size_t i = 0; i < c.from_end; ++i) at = row.rfind("<td class=\"", at - 1);
    EXPECT_EQ(row.substr(at + 11, row.find('"', at + 11) - at - 11), c.colour);
  }
  // A baseline that is not in the files: said, and the page has no ratios.
  const ProgramRun run = report_of_fixtures({"--baseline=nobody:3"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find("no run nobody:3"), std::string::npos) << run.err;
  EXPECT_EQ(file_text("report.html").find("&#215;"), std::string::npos);
}

// The three lanex runs make one group; each cell its best, median and spread.
TEST(FixturePage, BestMedianAndSpreadOfTheLanexGroup) {
  FreshFolder folder("stats");
  ASSERT_EQ(report_of_fixtures().status, 0);
  const std::string lanex = program_part(file_text("report.html"), "lanex");
  const struct {
    const char* cell;
    std::vector<std::string> figures;  // runs, best, median, spread
  } cases[] = {
      {"sse_add MB/s|4 KB", {"3", "1200", "1100", "1000 &#8211; 1200"}},
      {"sse_add MB/s|8 KB", {"3", "900", "800", "700 &#8211; 900"}},
      {"sse2_add MB/s|4 KB", {"3", "600", "550", "500 &#8211; 600"}},
      {"sse2_add MB/s|8 KB", {"3", "450", "400", "350 &#8211; 450"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cell);
    const std::vector<std::string> cells =
        cell_texts(row_with(lanex, std::string("data-group=\"1\" data-cell=\"") + c.cell + "\""));
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(cells.begin() + 3, cells.end()), c.figures);
  }
  EXPECT_EQ(lanex.find("3dnow"), std::string::npos) << "a kernel with only nulls has no chart";
  // Two spinplot runs on two machines that differ in governor: two groups, the fields named.
  const std::string spinplot = program_part(file_text("report.html"), "spinplot");
  EXPECT_NE(spinplot.find("These runs differ in machine, governor:"), std::string::npos);
  EXPECT_EQ(spinplot.find("class=\"stats\""), std::string::npos) << "no group of two runs";
}

// Every CSV row is a figure of the page's tables, with the same text and the same ratio.
TEST(FixturePage, CsvFilesAgreeWithTheTables) {
  FreshFolder folder("csv");
  ASSERT_EQ(report_of_fixtures({"--csv=tables/new", "--baseline=alpha-lanex-1"}).status, 0);
  const std::string html = file_text("report.html");
  int checked = 0;
  for (const char* program : {"spinplot", "lanex", "spectra", "wordgrind", "mediarun"}) {
    SCOPED_TRACE(program);
    const auto rows = csv_rows(std::string("tables/new/") + program + ".csv");
    ASSERT_GE(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "run_id");
    const std::string part = program_part(html, program);
    // The columns of the charted runs' table of cells.
    const size_t cells_at = part.find("<table class=\"cells\">");
    const std::vector<std::string> header = cell_texts(part.substr(cells_at, part.find("</tr>", cells_at) - cells_at));
    for (size_t r = 1; r < rows.size(); ++r) {
      const std::vector<std::string>& f = rows[r];
      ASSERT_EQ(f.size(), 11u);
      const std::string run = f[0] + ":" + f[1];
      const std::string expected = f[10].empty() ? f[9] : f[9] + "&#215;" + f[10];
      if (f[7] == "figures") {
        // Headline figures: the runs table's column of that figure.
        const std::string head = part.substr(part.find("<table class=\"runs\">"));
        const std::vector<std::string> names = cell_texts(head.substr(0, head.find("</tr>")));
        const std::vector<std::string> cells = cell_texts(row_with(part, "data-run=\"" + run + "\"" + (f[2].empty() ? "" : " data-cpu=\"" + f[2] + "\"")));
        const auto column = std::find(names.begin(), names.end(), f[8]) - names.begin();
        ASSERT_LT(size_t(column), cells.size());
        EXPECT_EQ(cells[size_t(column)], expected) << run << " " << f[8];
      } else if (!f[7].empty()) {
        std::string column_name = run + (f[2].empty() ? "" : " cpu " + f[2]);
        const auto column = std::find(header.begin(), header.end(), column_name) - header.begin();
        ASSERT_LT(size_t(column), header.size()) << column_name;
        const std::vector<std::string> cells = cell_texts(row_with(part, "data-cell=\"" + f[7] + "|" + f[8] + "\""));
        ASSERT_LT(size_t(column), cells.size());
        EXPECT_EQ(cells[size_t(column)], expected) << run << " " << f[7] << " " << f[8];
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 40);
  // The stopped run with nothing measured still has its row.
  const auto media = csv_rows("tables/new/mediarun.csv");
  ASSERT_EQ(media.size(), 3u);  // the header and the large file's two rates
  EXPECT_EQ(media[1][6], "stopped");
}

}  // namespace
