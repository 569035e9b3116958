// --json=FILE on the built programs: one JSON line per log entry, every figure the text entry
// shows agreeing with it as the text log formats it, and the outcome of stopped and failed runs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

using nlohmann::json;

// Each line has to be a complete JSON value by itself. json::parse throws on one that is not,
// which gtest reports as a failure of the running test.
std::vector<json> json_lines(const std::string& path) {
  std::vector<json> records;
  for (const std::string& line : file_lines(path)) records.push_back(json::parse(line));
  return records;
}

// A figure as the log prints it: "%7.0f" and the like.
std::string shown(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

// With stop_when empty the program runs to its own end and delay is ignored. Otherwise both are
// handed to the launch, which stops the program after that file has appeared.
ProgramRun run(const char* exe, std::vector<std::string> args, const std::string& stop_when = "",
               double delay = 0) {
  ProgramLaunch launch;
  launch.program = exe;
  launch.args = std::move(args);
  if (!stop_when.empty()) {
    launch.watch_file = stop_when;
    launch.stop_delay = delay;
  }
  return run_program(launch);
}

void expect_common_fields(const json& r, const char* program) {
  EXPECT_EQ(r["program"], program);
  EXPECT_FALSE(r["version"].get<std::string>().empty());
  EXPECT_NE(r["build"].get<std::string>().find("edition"), std::string::npos);
  // The time needs whole seconds and a numeric offset such as +02:00; a trailing Z does not match.
  static const std::regex iso("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d[+-]\\d\\d:\\d\\d");
  EXPECT_TRUE(std::regex_match(r["start"].get<std::string>(), iso)) << r["start"];
  EXPECT_TRUE(std::regex_match(r["end"].get<std::string>(), iso)) << r["end"];
  // The values depend on the machine, so only the presence of the fields is checked and a null
  // passes. The processor count alone must be above zero.
  for (const char* field : {"processor", "features", "mhz", "cpus", "memory_mb", "os"})
    EXPECT_TRUE(r["system"].contains(field)) << field;
  EXPECT_GT(r["system"]["cpus"].get<int>(), 0);
}

TEST(JsonLines, LanexSizeLinesAgreeFigureForFigure) {
  FreshFolder folder("json_lanex");
  ProgramRun r = run(LANEX_EXE, {"Auto", "KB", "16", "--json=lanex.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> records = json_lines("lanex.jsonl");
  ASSERT_EQ(records.size(), 1u);
  const json& j = records[0];
  expect_common_fields(j, "lanex");
  EXPECT_EQ(j["outcome"], "complete");
  // In the order of the log's columns from left to right, because each expected row is built by
  // walking this list.
  static const char* const columns[] = {"sse2_dot", "sse_dot", "3dnow_dot", "single_dot",
                                        "sse2_add", "sse_add", "3dnow_add", "single_add"};
  std::vector<std::string> rows;
  // Only a size followed by exactly eight whole numbers counts as a row, which leaves out headings
  // and other text.
  for (const std::string& line : file_lines("Lanex.txt"))
    if (std::regex_match(line, std::regex(" +\\d+  ( +\\d+){8}"))) rows.push_back(line);
  // Has to stop the test on a mismatch, since the loop uses one index for both the log rows and
  // the JSON arrays.
  ASSERT_EQ(rows.size(), j["sizes"]["kb"].size());
  for (size_t i = 0; i < rows.size(); ++i) {
    // A size of 16 becomes five spaces, "16" and two more spaces, and then each speed takes at
    // least seven characters.
    std::string expected = shown("%7.0f", j["sizes"]["kb"][i].get<double>()) + "  ";
    for (const char* c : columns) {
      const json& cell = j["sizes"]["mb_per_s"][c][i];
      expected += shown("%7.0f", cell.is_null() ? 0.0 : cell.get<double>());  // N/A logs 0
    }
    EXPECT_EQ(rows[i], expected);
  }
  // The row comparison turns null into 0 and would accept a real 0 as well, so the null itself is
  // checked here.
  EXPECT_TRUE(j["sizes"]["mb_per_s"]["3dnow_dot"][0].is_null());
}

TEST(JsonLines, WordgrindTestsAgreeAndAnAllocationFailureIsAnError) {
  FreshFolder folder("json_wordgrind");
  ProgramRun r = run(WORDGRIND_EXE, {"Auto", "Kbytes", "64", "Seconds", "1", "--json=w.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> records = json_lines("w.jsonl");
  ASSERT_EQ(records.size(), 1u);
  const json& j = records[0];
  expect_common_fields(j, "wordgrind");
  EXPECT_EQ(j["outcome"], "complete");
  EXPECT_EQ(j["parameters"]["kb"], 64);
  std::vector<std::string> lines;
  for (const std::string& line : file_lines("BurnLog.txt"))
    if (line.find("MB/sec  Pattern") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12u);
  // The log holds the six write and read tests first and the six read tests after them. Line t = 7
  // is therefore index 1 of the read table and is numbered 2 in the log.
  for (int t = 0; t < 12; ++t) {
    const json& table = j[t < 6 ? "write_read" : "read"];
    const int i = t % 6;
    std::string expected = " " + shown("%2.0f", i + 1) + " " +
                           shown("%7.0f", table["mb_per_s"][i].get<double>()) + " MB/sec  Pattern " +
                           table["pattern"][i].get<std::string>() + " \t Result OK " +
                           shown("%9.0f", double(table["passes"][i].get<int64_t>())) + " passes";
    EXPECT_EQ(lines[size_t(t)], expected);
    // "%9.0f" prints 5 and 5.0 alike, so the line comparison cannot tell whether the count was
    // written as an integer.
    EXPECT_TRUE(table["passes"][i].is_number_integer()) << "a count: " << table["passes"][i];
    EXPECT_EQ(table["ok"][i], true);
  }

  // Twenty nines do not fit in 64 bits. The program is expected to take the size as 2147483647,
  // the largest signed 32-bit value, fail to allocate that much and exit with status 1.
  ProgramRun refused = run(WORDGRIND_EXE, {"Auto", "Kbytes", "99999999999999999999", "--json=w.jsonl"});
  EXPECT_EQ(refused.status, 1);
  records = json_lines("w.jsonl");
  // The second run adds its line to the same file and keeps the first run's.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1]["entry"], "error");
  EXPECT_EQ(records[1]["outcome"], "error");
  EXPECT_EQ(records[1]["error"], "Cannot allocate 2147483647 KB memory");
}

TEST(JsonLines, AStoppedReliabilityTestSaysStoppedWithItsFigures) {
  FreshFolder folder("json_flopgrind");
  // The test is set for one minute and is stopped soon after its log appears. A run that is
  // stopped this way still has to exit with status 0.
  ProgramRun r = run(FLOPGRIND_EXE, {"SSE2", "Cache", "KB", "8", "Mins", "1", "Auto", "--json=f.jsonl"},
                     "SoakLog.txt", 1.5);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> records = json_lines("f.jsonl");
  ASSERT_EQ(records.size(), 1u);
  const json& j = records[0];
  expect_common_fields(j, "flopgrind");
  EXPECT_EQ(j["outcome"], "stopped");
  EXPECT_EQ(j["parameters"]["kind"], "cache");
  EXPECT_EQ(j["parameters"]["kb"], 8);
  // The log line is compared whole, so the minutes must round to the same two decimals and the
  // rate must be an integer in the JSON, printed without padding.
  const std::string expected = "  Testing time" + shown("%8.2f", j["elapsed_minutes"].get<double>()) +
                               " minutes out of 1.0  at " + std::to_string(j["rate_mflops"].get<int>()) +
                               " MFLOPS";
  bool found = false;
  for (const std::string& line : file_lines("SoakLog.txt")) found = found || line == expected;
  EXPECT_TRUE(found) << expected << "\n" << file_text("SoakLog.txt");
  EXPECT_GT(j["passes"].get<int>(), 0);
}

TEST(JsonLines, MediarunFiguresAgreeFigureForFigure) {
  FreshFolder folder("json_mediarun");
  std::filesystem::create_directory("d");
  ProgramRun r = run(MEDIARUN_EXE, {"--path=d", "--mb=1", "--json=m.jsonl"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> records = json_lines("m.jsonl");
  ASSERT_EQ(records.size(), 1u);
  const json& j = records[0];
  expect_common_fields(j, "mediarun");
  const std::string log = file_text("SpeedLog.txt");
  const json& large = j["large_file"];
  // The program is given the relative folder "d", but the log is expected to show the test file's
  // full path.
  const std::string write_line = "  Write " + (std::filesystem::current_path() / "d" / "ZTestRW.zzz").string() +
                                 ", 1 MB, " + shown("%8.2f", large["write_seconds"].get<double>()) +
                                 " seconds, " + shown("%8.2f", large["write_mb_per_s"].get<double>()) + " MB/sec.";
  EXPECT_NE(log.find(write_line), std::string::npos) << write_line << "\n" << log;
  const json& small = j["small_files"];
  const std::string small_line = "  Writing " + shown("%8.2f", small["write_seconds"].get<double>()) +
                                 " seconds, Speed " + shown("%8.3f", small["write_mb_per_s"].get<double>()) +
                                 " MB/sec.";
  EXPECT_NE(log.find(small_line), std::string::npos) << small_line;
}

// The disk benchmark's rate format: whole MB/s from 1000, one decimal above 1, and so on.
std::string spinplot_rate(double value) {
  // The first test cuts off the fraction, so 999.96 still takes one decimal and prints as
  // "1000.0", which just fills the six characters. Exactly 1 falls to two decimals and exactly 0.1
  // to three.
  const char* format = std::trunc(value) >= 1000 ? "%6.0f" : value > 1 ? "%6.1f" : value > 0.1 ? "%6.2f" : "%6.3f";
  return shown(format, value);
}

TEST(JsonLines, SpinplotCalibrationAndResultEntriesAgreeWithTheLog) {
  FreshFolder folder("json_spinplot");
  ProgramLaunch launch;
  launch.program = SPINPLOT_EXE;
  launch.args = {"F", "1", "M", "1", "--json=s.jsonl"};
  launch.env = {"SPINPLOT_TEST_SHORT_RUN=1"};
  ProgramRun r = run_program(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<json> records = json_lines("s.jsonl");
  // One run writes two lines, the calibration first and then the result.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["entry"], "calibration");
  expect_common_fields(records[1], "spinplot");
  const json& blocks = records[1]["blocks"];
  // All eleven block sizes, or fewer from 1 KB up when the calibration found the disk slow
  // (a busy machine): the line has exactly the rows the log has.
  const size_t rows = blocks["kb"].size();
  ASSERT_GE(rows, 1u);
  ASSERT_LE(rows, 11u);
  const std::vector<std::string> lines = file_lines("Spinplot.txt");
  auto heading = std::find(lines.begin(), lines.end(), "        Write MB/Second");
  ASSERT_NE(heading, lines.end());
  // Makes sure that all the rows and one more line follow the heading, so that the reads below,
  // the last at heading + 1 + rows, stay inside the log.
  ASSERT_GT(size_t(lines.end() - heading), rows + 1);
  for (size_t k = 0; k < rows; ++k) {
    // With one file each row is the block size in five characters and a single rate in six, so the
    // first rate is enough to build the whole line.
    const std::string expected = shown("%5.0f", blocks["kb"][k].get<double>()) +
                                 spinplot_rate(blocks["write_mb_per_s"][k][0].get<double>());
    EXPECT_EQ(*(heading + 1 + long(k)), expected);
  }
  // A row's label ends in a digit in its fifth column.
  const std::string& after = *(heading + 1 + long(rows));
  EXPECT_FALSE(after.size() > 4 && after[4] >= '0' && after[4] <= '9')
      << "a row past the record's " << rows << ": " << after;
}

// The FFT programs' rows are milliseconds of each pass by size, as the log's cells show them,
// and a comparison's line carries its ratios.
TEST(JsonLines, SpectraRowsAndTheComparisonAgreeWithTheirFiles) {
  FreshFolder folder("json_spectra");
  // The three programs run in turn in one folder and add to the same JSON file and the same log.
  // The order here has to match the list of names below.
  for (const char* exe : {SPECTRA_EXE, SPECTRA_SSE_EXE, SPECTRA_V1_EXE}) {
    ProgramRun r = run(exe, {"--run", "--to=4", "--passes=2", "--json=s.jsonl"});
    ASSERT_EQ(r.status, 0) << exe << r.err;
  }
  std::vector<json> records = json_lines("s.jsonl");
  ASSERT_EQ(records.size(), 3u);
  const char* programs[] = {"spectra", "spectra-sse", "spectra-v1"};
  const std::vector<std::string> log = file_lines("Spectra.txt");
  // The position in the log is kept from one entry to the next. Each entry has two tables under
  // this heading, single precision and then double, so every round has to step past both or the
  // next would read the wrong table.
  size_t at = 0;
  for (int n = 0; n < 3; ++n) {
    const json& j = records[size_t(n)];
    expect_common_fields(j, programs[n]);
    // The entry's first row of single-precision cells: "    1" and two seven-character cells.
    while (at < log.size() && log[at].find("Millisecond each pass") == std::string::npos) ++at;
    ASSERT_LT(at + 1, log.size());
    std::string expected = "    1";
    for (int p = 0; p < 2; ++p) {
      const double ms = j["single"]["ms"][0][size_t(p)].get<double>();
      // Fewer decimals as the time grows: 0.5 prints as "  0.500", 12.34 as "   12.3" and 123.4 as
      // "    123", each seven characters wide.
      const char* format = ms < 1 ? "%7.3f" : ms < 10 ? "%7.2f" : ms < 100 ? "%7.1f" : "%7.0f";
      expected += shown(format, ms);
    }
    EXPECT_EQ(log[at + 1], expected) << programs[n];
    at += 2;
    while (at < log.size() && log[at].find("Millisecond each pass") == std::string::npos) ++at;
    ++at;  // past the double-precision table of this entry
  }
  // Compares two entries of the one log just written. Its JSON line goes to the same file and
  // becomes the fourth record.
  ProgramRun compared = run(SPECTRA_EXE, {"--compare=Spectra.txt,Spectra.txt", "--entry=1,2", "--json=s.jsonl"});
  ASSERT_EQ(compared.status, 0) << compared.err;
  records = json_lines("s.jsonl");
  ASSERT_EQ(records.size(), 4u);
  const json& c = records[3];
  EXPECT_EQ(c["entry"], "comparison");
  EXPECT_TRUE(c["ratios"]["single"][5].is_null());  // 32 K is in neither entry
  const std::string text = file_text("Compare2.txt");
  // The ratio in the JSON, rounded to four decimals, must be the maximum that the comparison's
  // text file states.
  EXPECT_NE(text.find(" Maximum Ratio = " + shown("%6.4f", c["ratios"]["maximum"].get<double>())),
            std::string::npos) << text;
}

// The folder in the path does not exist, so the file cannot be created. The program must exit with
// status 1 and name the option in its error output, and the absence of Lanex.txt shows that no
// benchmark entry was logged.
TEST(JsonLines, AJsonFileThatCannotBeOpenedIsRefusedBeforeTheRun) {
  FreshFolder folder("json_refused");
  ProgramRun r = run(LANEX_EXE, {"Auto", "KB", "8", "--json=no/such/folder/x.jsonl"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("--json"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists("Lanex.txt"));
}

}  // namespace
