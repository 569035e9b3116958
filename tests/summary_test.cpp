// The summary a batch run ends with on the terminal, beside the text log whose figures it
// repeats; --json=- with nothing but JSON lines on standard output; a stop's STOPPED line;
// --quiet.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines after "Results appended to".
std::vector<std::string> summary_of(const std::string& out) {
  std::vector<std::string> lines = lines_of(out);
  auto at = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.rfind("Results appended to ", 0) == 0;
  });
  if (at == lines.end()) return {};
  return std::vector<std::string>(at + 1, lines.end());
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The first line starting with `prefix` (after its leading spaces), and its words after it.
std::vector<std::string> figures_after(const std::vector<std::string>& lines,
                                       const std::string& prefix) {
  for (const std::string& line : lines) {
    const size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0)
      return words(line.substr(start + prefix.size()));
  }
  return {};
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Each program's check of its summary against its log, in the folder of the run.
void lanex_agrees(const std::vector<std::string>& summary) {
  std::vector<std::vector<std::string>> log_rows, summary_rows;
  for (const std::string& line : file_lines("Lanex.txt"))
    if (std::regex_match(line, std::regex(" +\\d+  ( +\\d+){8}"))) log_rows.push_back(words(line));
  for (const std::string& line : summary) {
    if (!std::regex_match(line, std::regex(" *\\d+ KB( +(\\d+|-)){8}"))) continue;
    std::vector<std::string> row = words(line);
    row.erase(row.begin() + 1);  // "KB"
    for (std::string& w : row) w = w == "-" ? "0" : w;  // not measured: 0 in the log
    summary_rows.push_back(row);
  }
  ASSERT_FALSE(log_rows.empty());
  EXPECT_EQ(summary_rows, log_rows);
  std::vector<std::string> maximum = figures_after(summary, "Max MFLOPS");
  for (std::string& w : maximum) w = w == "-" ? "0" : w;
  EXPECT_EQ(maximum, figures_after(file_lines("Lanex.txt"), "MFLOPS"));
}

void spinplot_agrees(const std::vector<std::string>& summary) {
  // The result entry's tables: a heading, then "%5d" block size and one rate per file.
  const std::vector<std::string> log = file_lines("Spinplot.txt");
  const struct {
    const char* heading;
    const char* label;
  } tables[] = {{"        Write MB/Second", "Write MB/s F1"}, {"        Read  MB/Second", "Read  MB/s F1"}};
  for (const auto& t : tables) {
    auto heading = std::find(log.rbegin(), log.rend(), t.heading);
    ASSERT_NE(heading, log.rend()) << t.heading;
    const std::vector<std::string> figures = figures_after(summary, t.label);
    ASSERT_FALSE(figures.empty()) << joined(summary);
    auto row = heading.base();  // the line after the heading
    for (const std::string& figure : figures) {
      ASSERT_NE(row, log.end());
      const std::vector<std::string> cells = words(*row++);
      ASSERT_EQ(cells.size(), 2u);
      EXPECT_EQ(cells[1], figure) << t.label;
    }
  }
  EXPECT_FALSE(figures_after(summary, "Cache:").empty()) << joined(summary);
}

void spectra_agrees(const std::vector<std::string>& summary) {
  // Rows of both tables: size in K, then milliseconds of each pass, and half a unit of the
  // last decimal of each cell (the log rounds a cell to fewer decimals the larger it is).
  std::vector<std::vector<double>> rows, halves;
  for (const std::string& line : file_lines("Spectra.txt")) {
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
  ASSERT_FALSE(rows.empty());
  const std::regex form(" *(\\d+) K  SP +([0-9.]+) ms/K  DP +([0-9.]+) ms/K");
  size_t sizes = 0;
  for (const std::string& line : summary) {
    std::smatch m;
    if (!std::regex_match(line, m, form)) continue;
    ASSERT_LT(sizes, rows.size() / 2);
    const double k = std::atof(m[1].str().c_str());
    for (int precision = 0; precision < 2; ++precision) {
      const size_t r = sizes + size_t(precision) * (rows.size() / 2);
      const std::vector<double>& row = rows[r];
      ASSERT_EQ(row[0], k);
      const auto fastest = std::min_element(row.begin() + 1, row.end());
      const double half = halves[r][size_t(fastest - row.begin())];
      // The log's cell is rounded to its decimals, the summary to four decimals of ms/K.
      EXPECT_NEAR(std::atof(m[2 + precision].str().c_str()), *fastest / k, half / k + 0.00005)
          << line;
    }
    ++sizes;
  }
  EXPECT_EQ(sizes * 2, rows.size()) << joined(summary);
}

void mediarun_agrees(const std::vector<std::string>& summary) {
  const std::string log = file_text("SpeedLog.txt");
  std::smatch m;
  const struct {
    const char* log_form;
    const char* summary_label;
  } rates[] = {{"  Write .*, 1 MB, +([0-9.]+) seconds, +([0-9.]+) MB/sec\\.", "Large file write"},
               {"  Read  .*, 1 MB, +([0-9.]+) seconds, +([0-9.]+) MB/sec\\.", "Large file read"},
               {"  Writing +([0-9.]+) seconds, Speed +([0-9.]+) MB/sec\\.", "Small files write"},
               {"  Reading +([0-9.]+) seconds, Speed +([0-9.]+) MB/sec\\.", "Small files read"}};
  for (const auto& rate : rates) {
    ASSERT_TRUE(std::regex_search(log, m, std::regex(rate.log_form))) << rate.log_form;
    const std::vector<std::string> figures = figures_after(summary, rate.summary_label);
    ASSERT_GE(figures.size(), 4u) << joined(summary);
    // "... N s  R MB/s": the time and the rate are the last four words.
    EXPECT_EQ(figures[figures.size() - 4], m[1].str()) << rate.summary_label;
    EXPECT_EQ(figures[figures.size() - 2], m[2].str()) << rate.summary_label;
    EXPECT_EQ(figures.back(), "MB/s");
  }
}

void verdict_pass(const std::vector<std::string>& summary) {
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary[0], "PASS") << joined(summary);
}

struct ProgramCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  std::vector<std::string> env;
  std::function<void(const std::vector<std::string>&)> agrees;
  const char* folder_arg;  // a folder the run needs made first, or null
  double stop_after = 0;   // a run without a short form is stopped (SIGTERM) this long after start
};

std::vector<ProgramCase> program_cases() {
  return {
      {"lanex", LANEX_EXE, {"Auto", "KB", "16"}, {}, lanex_agrees, nullptr},
      {"spinplot", SPINPLOT_EXE, {"F", "1", "M", "1"}, {"SPINPLOT_TEST_SHORT_RUN=1"},
       spinplot_agrees, nullptr},
      {"spectra", SPECTRA_EXE, {"--run", "--to=4", "--passes=2"}, {}, spectra_agrees, nullptr},
      {"spectra-sse", SPECTRA_SSE_EXE, {"--run", "--to=4", "--passes=2"}, {}, spectra_agrees,
       nullptr},
      {"spectra-v1", SPECTRA_V1_EXE, {"--run", "--to=4", "--passes=2"}, {}, spectra_agrees,
       nullptr},
      {"mediarun", MEDIARUN_EXE, {"--path=d", "--mb=1"}, {}, mediarun_agrees, "d"},
      {"wordgrind", WORDGRIND_EXE, {"Auto", "Kbytes", "64", "Seconds", "1"}, {}, verdict_pass,
       nullptr},
      // A minute at the least: stopped once its log holds the entry's start.
      {"flopgrind", FLOPGRIND_EXE, {"SSE2", "Cache", "KB", "8", "Mins", "1", "Auto"}, {},
       verdict_pass, nullptr, 2},
  };
}

ProgramRun run_case(const ProgramCase& c, const std::vector<std::string>& extra) {
  if (c.folder_arg) std::system((std::string("mkdir -p ") + c.folder_arg).c_str());
  ProgramLaunch launch;
  launch.program = c.exe;
  launch.args = c.args;
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  launch.env = c.env;
  launch.signal_after = c.stop_after;
  return run_program(launch);
}

TEST(Summary, EveryProgramsFiguresAreItsLogs) {
  for (const ProgramCase& c : program_cases()) {
    SCOPED_TRACE(c.name);
    FreshFolder folder(std::string("summary_") + c.name);
    ProgramRun r = run_case(c, {});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> summary = summary_of(r.out);
    ASSERT_FALSE(summary.empty()) << r.out;
    c.agrees(summary);
    EXPECT_EQ(summary.back() == "STOPPED by SIGTERM", c.stop_after > 0) << joined(summary);
  }
}

TEST(Summary, JsonOnStandardOutputLeavesItNothingElse) {
  for (const ProgramCase& c : program_cases()) {
    SCOPED_TRACE(c.name);
    FreshFolder folder(std::string("summary_json_") + c.name);
    ProgramRun r = run_case(c, {"--json=-"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_FALSE(lines.empty());
    int results = 0;
    for (const std::string& line : lines) {
      nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
      ASSERT_FALSE(record.is_discarded()) << "not JSON on standard output: " << line;
      EXPECT_EQ(record["program"], c.name);
      if (record["entry"] == "result") ++results;
    }
    EXPECT_EQ(results, 1);
    // The rest went to standard error, the summary with it; no file named "-".
    const std::vector<std::string> summary = summary_of(r.err);
    EXPECT_FALSE(summary.empty()) << r.err;
    c.agrees(summary);
    EXPECT_FALSE(std::filesystem::exists("-"));
  }
}

TEST(Summary, QuietPrintsNothingAndKeepsTheStatus) {
  for (const ProgramCase& c : program_cases()) {
    SCOPED_TRACE(c.name);
    FreshFolder folder(std::string("summary_quiet_") + c.name);
    ProgramRun r = run_case(c, {"--quiet"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find("Results appended"), std::string::npos) << r.err;
  }
  // Errors still show, with their status.
  FreshFolder folder("summary_quiet_error");
  ProgramLaunch launch;
  launch.program = LANEX_EXE;
  launch.args = {"Auto", "KB", "8", "--quiet", "--json=no/such/folder/x.jsonl"};
  ProgramRun r = run_program(launch);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("--json"), std::string::npos) << r.err;
}

TEST(Summary, AStoppedRunSaysStoppedAndByWhat) {
  const struct {
    int signal;
    const char* cause;
  } stops[] = {{SIGTERM, "STOPPED by SIGTERM"}, {SIGINT, "STOPPED by Ctrl-C"}};
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.cause);
    FreshFolder folder("summary_stopped");
    ProgramLaunch launch;
    launch.program = FLOPGRIND_EXE;
    launch.args = {"SSE2", "Cache", "KB", "8", "Mins", "1", "Auto"};
    launch.watch_file = "SoakLog.txt";
    launch.stop_delay = 1.5;
    launch.stop_signal = stop.signal;
    ProgramRun r = run_program(launch);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> summary = summary_of(r.out);
    ASSERT_FALSE(summary.empty()) << r.out;
    EXPECT_EQ(summary.front(), "PASS");  // no error before the stop
    EXPECT_EQ(summary.back(), stop.cause) << joined(summary);
  }
  // A stopped FFT run appends nothing, and still says it stopped.
  FreshFolder folder("summary_stopped_fft");
  ProgramLaunch launch;
  launch.program = SPECTRA_EXE;
  launch.args = {"--run", "--passes=12"};
  launch.signal_after = 1;
  launch.stop_signal = SIGTERM;
  ProgramRun r = run_program(launch);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Results appended"), std::string::npos);
  EXPECT_NE(r.out.find("STOPPED by SIGTERM\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A --cpus run: the parent passes every copy's lines on, and only those, to standard output.
TEST(Summary, JsonOnStandardOutputCarriesEveryCopysLines) {
  FreshFolder folder("summary_json_cpus");
  ProgramLaunch launch;
  launch.program = WORDGRIND_EXE;
  launch.args = {"Auto", "Kbytes", "64", "Seconds", "1", "--cpus=0,1", "--json=-"};
  ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<int> cpus;
  for (const std::string& line : lines_of(r.out)) {
    nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
    ASSERT_FALSE(record.is_discarded()) << "not JSON on standard output: " << line;
    if (record["entry"] == "result") cpus.push_back(record["cpu"].get<int>());
  }
  std::sort(cpus.begin(), cpus.end());
  EXPECT_EQ(cpus, (std::vector<int>{0, 1})) << r.out;
  EXPECT_NE(r.err.find("PASS on 2 processors"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("-"));
}

}  // namespace
