// The page in a real browser: headless Chromium draws the fixture set's page to a PNG and prints
// it to a PDF; the page loads without a console message, and its DOM holds the expected number
// of series.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "report/tests/page_support.h"

namespace {

bool have_chromium() { return std::system("command -v chromium > /dev/null 2>&1") == 0; }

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

}  // namespace
