// The page in a real browser: headless Chromium draws the fixture set's page to a PNG and prints
// it to a PDF; the page loads without a console message, and its DOM holds the expected number
// of series. A page of tables wider than the paper prints with every figure on it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "report/tests/page_support.h"

namespace {

bool have_chromium() { return std::system("command -v chromium > /dev/null 2>&1") == 0; }
bool have_pdftotext() { return std::system("command -v pdftotext > /dev/null 2>&1") == 0; }

// Chromium with a profile of its own in the test's folder (tests run side by side), no sandbox
// (the tests run as root), and no GPU.
ProgramRun chromium(const std::vector<std::string>& args) {
  ProgramLaunch launch;
  launch.program = "/usr/bin/chromium";
  launch.args = {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                 "--user-data-dir=" + std::filesystem::absolute("profile").string()};
  launch.args.insert(launch.args.end(), args.begin(), args.end());
  launch.timeout = 120;
  return run_program(launch);
}

// Series of the fixture set: spinplot 2 runs x 2 charts, lanex 3 x 2 kernels, the FFT run x 2
// precisions, the burn-in's 2 processors x 2 tables, the stopped mediarun run x 1.
constexpr size_t fixture_series = 4 + 6 + 2 + 4 + 1;

TEST(Browser, ThePageRendersToPngAndPdfWithoutConsoleErrors) {
  if (!have_chromium()) GTEST_SKIP() << "chromium is not installed (tools/setup.sh installs it)";
  FreshFolder folder("browser");
  ASSERT_EQ(report_of_fixtures({"--baseline=alpha-spin-1"}).status, 0);
  const std::string page = "file://" + std::filesystem::absolute("report.html").string();
  EXPECT_EQ(count_of(file_text("report.html"), "class=\"series\""), fixture_series);

  // The DOM after loading, with the browser's log on standard error: a console message (an
  // error, a refused resource) would be a ":CONSOLE" line there.
  const ProgramRun dom = chromium({"--enable-logging=stderr", "--v=0", "--dump-dom", page});
  ASSERT_EQ(dom.status, 0) << dom.err;
  EXPECT_EQ(dom.err.find(":CONSOLE"), std::string::npos) << dom.err;
  EXPECT_EQ(count_of(dom.out, "class=\"series\""), fixture_series);
  EXPECT_EQ(count_of(dom.out, "<g class=\"series\" data-run=\"alpha-lanex-1:"), 6u);
  // Spreads: of the lanex group's three runs, and of the burn-in's two processors, per chart.
  EXPECT_EQ(count_of(dom.out, "<polygon class=\"band\""), 4u);

  const ProgramRun png = chromium({"--window-size=1280,2400", "--screenshot=" +
                                   std::filesystem::absolute("report.png").string(), page});
  ASSERT_EQ(png.status, 0) << png.err;
  const std::string image = file_text("report.png");
  ASSERT_GT(image.size(), 20000u) << "a page of text and charts, not a blank image";
  EXPECT_EQ(image.substr(1, 3), "PNG");

  const ProgramRun pdf = chromium({"--no-pdf-header-footer", "--print-to-pdf=" +
                                   std::filesystem::absolute("report.pdf").string(), page});
  ASSERT_EQ(pdf.status, 0) << pdf.err;
  const std::string printed = file_text("report.pdf");
  EXPECT_EQ(printed.substr(0, 5), "%PDF-");
  // The print style sheet starts every program on a page of its own, after the contents.
  EXPECT_GE(count_of(printed, "/Type /Page\n") + count_of(printed, "/Type /Page "), 6u);
}

// The words of a PDF with their right edges (pdftotext -bbox), and the page's width, in points.
struct PdfWords {
  double page_width = 0;
  std::vector<std::pair<double, std::string>> words;  // right edge, text
};

PdfWords pdf_words(const std::string& pdf) {
  ProgramLaunch launch;
  launch.program = "/usr/bin/pdftotext";
  launch.args = {"-bbox", pdf, "-"};
  const ProgramRun run = run_program(launch);
  PdfWords out;
  const std::string& t = run.out;
  const size_t page = t.find("<page width=\"");
  if (page != std::string::npos) out.page_width = std::atof(t.c_str() + page + 13);
  for (size_t at = t.find("<word "); at != std::string::npos; at = t.find("<word ", at + 1)) {
    const size_t x = t.find("xMax=\"", at), open = t.find('>', at), close = t.find("</word>", at);
    if (x == std::string::npos || open == std::string::npos || close == std::string::npos) break;
    out.words.emplace_back(std::atof(t.c_str() + x + 6), t.substr(open + 1, close - open - 1));
  }
  return out;
}

// lanex's eight figures of seven runs would be a table of 14 columns, and twelve charted runs of
// long run ids another: on A4 every maximum (which no other table holds) is printed, and no
// word runs into the right margin.
TEST(Browser, WideTablesPrintWithEveryFigureInsideThePage) {
  if (!have_chromium() || !have_pdftotext())
    GTEST_SKIP() << "chromium or pdftotext is not installed (tools/setup.sh installs them)";
  FreshFolder folder("browser_wide");
  ASSERT_EQ(report_of({fixture("wide_runs.jsonl"), fixture("many_runs.jsonl")}).status, 0);
  const std::string page = "file://" + std::filesystem::absolute("report.html").string();
  const std::string pdf = std::filesystem::absolute("report.pdf").string();
  const ProgramRun printed = chromium({"--no-pdf-header-footer", "--print-to-pdf=" + pdf, page});
  ASSERT_EQ(printed.status, 0) << printed.err;
  const PdfWords words = pdf_words(pdf);
  ASSERT_GT(words.page_width, 500) << "A4 is 595 points wide";
  ASSERT_GT(words.words.size(), 100u);
  constexpr double margin = 12 / 25.4 * 72;  // the print style sheet's 12 mm
  for (const auto& [right, text] : words.words)
    EXPECT_LE(right, words.page_width - margin + 1) << text;
  for (int run = 1; run <= 7; ++run)
    for (int kernel : {1, 2}) {
      const std::string maximum = std::to_string(run * 1000 + kernel * 100 + 90) + ".5";
      bool found = false;
      for (const auto& w : words.words) found = found || w.second == maximum;
      EXPECT_TRUE(found) << maximum << " is not on paper";
    }
}

}  // namespace
