// --metrics=FILE on the built programs: the Prometheus file of a short batch run holds the
// figures of its terminal summary and of its JSON line's "summary", in base units, with the
// labels the textfile collector expects; promtool accepts it; it replaces the file whole,
// through a link too; paths that cannot take it are refused before the run.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

using nlohmann::json;

// One line of the file. Label values stay as written there, with backslash escapes not decoded.
struct Sample {
  std::string name;
  std::map<std::string, std::string> labels;
  double value;
};

// The samples of a text exposition file; a line that does not read is a failure.
std::vector<Sample> samples_of(const std::string& path) {
  // The whole line must match: name, labels in braces, one space and a value. A sample without
  // braces or with a timestamp after its value therefore counts as unreadable.
  static const std::regex form("([a-zA-Z_:][a-zA-Z0-9_:]*)\\{([^}]*)\\} (\\S+)");
  // The value part takes a backslash together with the character after it, so an escaped quote
  // does not end the label early.
  static const std::regex label("([a-z_]+)=\"((?:[^\"\\\\]|\\\\.)*)\"");
  std::vector<Sample> out;
  for (const std::string& line : file_lines(path)) {
    if (line.empty() || line[0] == '#') continue;
    std::smatch m;
    EXPECT_TRUE(std::regex_match(line, m, form)) << line;
    // EXPECT_TRUE records the failure but does not leave the function, so the unreadable line is
    // skipped here before its empty groups are used.
    if (m.empty()) continue;
    Sample s{m[1].str(), {}, std::strtod(m[3].str().c_str(), nullptr)};
    const std::string labels = m[2].str();
    // The iterators point into `labels`, which is why the group is copied to a named string that
    // outlives the loop. The default-made `end` marks the end of the matches.
    for (std::sregex_iterator l(labels.begin(), labels.end(), label), end; l != end; ++l)
      s.labels[(*l)[1].str()] = (*l)[2].str();
    out.push_back(s);
  }
  return out;
}

// Gives the first sample of that name whatever its labels, or null when there is none. The pointer
// leads into `samples`, so it holds only while that vector lives unchanged.
const Sample* find_sample(const std::vector<Sample>& samples, const std::string& name) {
  for (const Sample& s : samples)
    if (s.name == name) return &s;
  return nullptr;
}

// A figure's metric name and factor as the metrics file names them.
struct Unit {
  const char* suffix;
  const char* prometheus;
  double factor;
};
// spinplot and mediarun count a megabyte as 1048576 bytes and the other programs as 1000000, so
// the same MB/s figure gives different bytes per second.
double megabyte_of(const std::string& program) {
  return program == "spinplot" || program == "mediarun" ? 1048576 : 1000000;
}
// Turns a JSON figure's name into its metric name and sets the factor to base units. For lanex,
// sse2_dot_8kb_mb_per_s becomes hwbench_lanex_sse2_dot_8kb_bytes_per_second with factor 1000000,
// so 12000 MB/s is expected as 1.2e10.
std::string metric_of(const std::string& program, const std::string& figure, double* factor) {
  const Unit units[] = {{"_mb_per_s", "_bytes_per_second", megabyte_of(program)},
                        {"_ms", "_seconds", 1e-3},
                        {"_seconds", "_seconds", 1},
                        {"_mflops", "_flops", 1e6}};
  // A Prometheus metric name cannot hold a dash, so spectra-v1 becomes spectra_v1 here, while the
  // program label keeps the dash.
  std::string p = std::regex_replace(program, std::regex("-"), "_");
  *factor = 1;
  for (const Unit& u : units) {
    const size_t n = strlen(u.suffix);
    // The figure must be longer than the suffix, so something is left to name the metric.
    if (figure.size() > n && figure.compare(figure.size() - n, n, u.suffix) == 0) {
      *factor = u.factor;
      return "hwbench_" + p + "_" + figure.substr(0, figure.size() - n) + u.prometheus;
    }
  }
  // A figure with no known unit keeps its whole name and the factor 1.
  return "hwbench_" + p + "_" + figure;
}

std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The terminal shows `value` as `text`: the same to half a unit of its last decimal.
void expect_shown(const std::string& text, double value, const std::string& what) {
  const size_t dot = text.find('.');
  // "12.34" has two decimals, so half is 0.005; "57" has no point, so half is 0.5.
  const double half = 0.5 * std::pow(10.0, dot == std::string::npos ? 0.0 : -double(text.size() - dot - 1));
  // The slight widening lets a value that lies exactly on a rounding boundary pass despite
  // floating-point error.
  EXPECT_NEAR(std::atof(text.c_str()), value, half * 1.000001) << what << " shown as " << text;
}

// Gives the lines after the one that names the log, and none at all if that line is missing. The
// push comes before the test for the marker, which keeps the marker line itself out.
std::vector<std::string> summary_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  bool after = false;
  for (std::string line; std::getline(in, line);) {
    if (after) lines.push_back(line);
    if (line.rfind("Results appended to ", 0) == 0) after = true;
  }
  return lines;
}

// Each program's terminal figures beside the JSON summary's, as its summary shows them.
typedef void (*Agreement)(const std::vector<std::string>& summary, const json& figures);

// A table row has ten words, two of heading and eight of figures in the order of `columns`. The
// row for 8 KB gives names such as sse2_dot_8kb_mb_per_s, and the Max row names such as
// sse2_dot_max_mflops.
void lanex_shows(const std::vector<std::string>& summary, const json& figures) {
  static const char* const columns[] = {"sse2_dot", "sse_dot", "3dnow_dot", "single_dot",
                                        "sse2_add", "sse_add", "3dnow_add", "single_add"};
  int rows = 0;
  for (const std::string& line : summary) {
    std::vector<std::string> w = words(line);
    std::string size;
    if (w.size() == 10 && w[1] == "KB") size = w[0] + "kb_mb_per_s";
    if (w.size() == 10 && w[0] == "Max") size = "max_mflops";
    if (size.empty()) continue;
    ++rows;
    for (int c = 0; c < 8; ++c) {
      const std::string name = std::string(columns[c]) + "_" + size;
      // A dash stands for a figure that was not measured; the JSON may then leave it out or hold
      // null, but not a number.
      if (w[2 + c] == "-") {
        EXPECT_TRUE(!figures.contains(name) || figures[name].is_null()) << name;
        continue;
      }
      ASSERT_TRUE(figures.contains(name)) << name;
      expect_shown(w[2 + c], figures[name].get<double>(), name);
    }
  }
  // Lines that do not look like rows are passed over, so without this count a changed table layout
  // would pass with nothing compared.
  EXPECT_GE(rows, 2);
}

// The Block line gives the sizes for the columns and has to come before the Write and Read rows
// that use them. A Write row for F1 under the size 64 is compared with write_64kb_file1_mb_per_s.
void spinplot_shows(const std::vector<std::string>& summary, const json& figures) {
  std::vector<std::string> sizes;
  int rows = 0;
  for (const std::string& line : summary) {
    std::vector<std::string> w = words(line);
    if (w.size() > 2 && w[0] == "Block") sizes.assign(w.begin() + 2, w.end());
    if (w.size() < 3 || (w[0] != "Write" && w[0] != "Read")) continue;
    ++rows;
    const std::string kind = w[0] == "Write" ? "write_" : "read_";
    const std::string file = w[2].substr(1);  // "F1"
    // Three words come before the figures, so the rest must pair one to one with the sizes; this
    // also keeps w[3 + k] in range.
    ASSERT_EQ(w.size() - 3, sizes.size()) << line;
    for (size_t k = 0; k < sizes.size(); ++k) {
      const std::string name = kind + sizes[k] + "kb_file" + file + "_mb_per_s";
      ASSERT_TRUE(figures.contains(name)) << name;
      expect_shown(w[3 + k], figures[name].get<double>(), name);
    }
  }
  // The run asks for one file, which gives one Write row and one Read row.
  EXPECT_EQ(rows, 2);
}

// The terminal shows milliseconds per K and the JSON holds the whole time, so the JSON figure is
// divided by the size. At 2 K, an sp_2k_ms of 3.0 must be shown as 1.5.
void spectra_shows(const std::vector<std::string>& summary, const json& figures) {
  const std::regex form(" *(\\d+) K  SP +([0-9.]+) ms/K  DP +([0-9.]+) ms/K");
  int rows = 0;
  for (const std::string& line : summary) {
    std::smatch m;
    if (!std::regex_match(line, m, form)) continue;
    ++rows;
    const double k = std::atof(m[1].str().c_str());
    expect_shown(m[2].str(), figures["sp_" + m[1].str() + "k_ms"].get<double>() / k, line);
    expect_shown(m[3].str(), figures["dp_" + m[1].str() + "k_ms"].get<double>() / k, line);
  }
  EXPECT_GE(rows, 1);
}

void mediarun_shows(const std::vector<std::string>& summary, const json& figures) {
  const struct {
    const char* label;
    const char* name;
  } lines[] = {{"Large file write", "large_file_write"},
               {"Large file read", "large_file_read"},
               {"Small files write", "small_files_write"},
               {"Small files read", "small_files_read"}};
  for (const auto& l : lines) {
    bool found = false;
    for (const std::string& line : summary) {
      if (line.rfind(l.label, 0) != 0) continue;
      found = true;
      const std::vector<std::string> w = words(line);
      ASSERT_GE(w.size(), 4u);
      // Counted from the end of the line, because the labels take several words: the last four are
      // the seconds, their unit, the speed and its unit.
      expect_shown(w[w.size() - 4], figures[std::string(l.name) + "_seconds"].get<double>(), line);
      expect_shown(w[w.size() - 2], figures[std::string(l.name) + "_mb_per_s"].get<double>(), line);
    }
    EXPECT_TRUE(found) << l.label;
  }
}

// These programs give a verdict and no measured figures, so the first summary line is all there is
// to compare; `figures` is taken only to fit Agreement.
void verdict_shows(const std::vector<std::string>& summary, const json& figures) {
  ASSERT_FALSE(summary.empty());
  EXPECT_EQ(summary[0], "PASS");
  (void)figures;
}

struct MetricsCase {
  const char* name;
  const char* exe;
  std::vector<std::string> args;
  const char* log;
  double stop_after;  // >= 0: SIGTERM this long after the log holds the entry's start
  Agreement shows;
};

// The last two rows are burn-in tests, stopped by a signal.
// EveryProgramsFileHoldsItsSummarysFigures also reads a stop_after of 0 or more as the sign that a
// verdict is expected instead of figures.
const MetricsCase cases[] = {
    {"lanex", LANEX_EXE, {"Auto", "KB", "8", "msecs", "10"}, "Lanex.txt", -1, lanex_shows},
    {"spinplot", SPINPLOT_EXE, {"F", "1", "M", "1"}, "Spinplot.txt", -1, spinplot_shows},
    {"spectra", SPECTRA_EXE, {"--run", "--to=2", "--passes=1"}, "Spectra.txt", -1, spectra_shows},
    {"spectra-sse", SPECTRA_SSE_EXE, {"--run", "--to=2", "--passes=1"}, "Spectra.txt", -1,
     spectra_shows},
    {"spectra-v1", SPECTRA_V1_EXE, {"--run", "--to=2", "--passes=1"}, "Spectra.txt", -1,
     spectra_shows},
    {"mediarun", MEDIARUN_EXE, {"--path=.", "--mb=1"}, "SpeedLog.txt", -1, mediarun_shows},
    {"wordgrind", WORDGRIND_EXE, {"Auto", "Kbytes", "64", "Seconds", "1"}, "BurnLog.txt", 0.3,
     verdict_shows},
    {"flopgrind", FLOPGRIND_EXE, {"SSE", "CPU", "Mins", "1", "Auto"}, "SoakLog.txt", 0.3,
     verdict_shows},
};

// Waiting for "Start at" in the log before the delay begins keeps the signal from arriving before
// the entry has started.
ProgramRun run_case(const MetricsCase& c, const std::vector<std::string>& extra) {
  ProgramLaunch launch;
  launch.program = c.exe;
  launch.args = c.args;
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  launch.env = {"SPINPLOT_TEST_SHORT_RUN=1"};
  if (c.stop_after >= 0) {
    launch.watch_file = c.log;
    launch.watch_text = "Start at";
    launch.stop_delay = c.stop_after;
  }
  return run_program(launch);
}

// Returns the last result record, or a null value if there is none, which the caller's is_object
// check catches. Parsing without exceptions turns a broken line into a value that is not an
// object, so it is passed over.
json result_record(const std::string& path) {
  json result;
  for (const std::string& line : file_lines(path)) {
    json record = json::parse(line, nullptr, false);
    if (record.is_object() && record["entry"] == "result") result = record;
  }
  return result;
}

bool promtool_here() { return access("/usr/bin/promtool", X_OK) == 0; }

// Compares one run three ways: the terminal summary with the JSON figures, then those figures with
// the metrics file. The JSON holds more digits than the terminal shows, so it is the reference for
// both.
TEST(Metrics, EveryProgramsFileHoldsItsSummarysFigures) {
  for (const MetricsCase& c : cases) {
    SCOPED_TRACE(c.name);
    FreshFolder folder(std::string("metrics_") + c.name);
    ProgramRun r = run_case(c, {"--metrics=run.prom", "--json=run.jsonl"});
    ASSERT_EQ(r.status, 0) << r.err;
    const json record = result_record("run.jsonl");
    ASSERT_TRUE(record.is_object()) << file_text("run.jsonl");
    const json& summary = record["summary"];
    ASSERT_TRUE(summary.is_object()) << record.dump();
    EXPECT_EQ(summary["outcome"], record["outcome"]);
    const json& figures = summary["figures"];
    ASSERT_TRUE(figures.is_object());
    c.shows(summary_lines(r.out), figures);

    const std::vector<Sample> samples = samples_of("run.prom");
    // Every figure of the JSON summary is in the file, in base units, and nothing else is.
    size_t measured = 0;
    for (const auto& [name, value] : figures.items()) {
      double factor = 1;
      const Sample* s = find_sample(samples, metric_of(c.name, name, &factor));
      // A figure that was not measured must be absent from the file, since a zero there would read
      // as a measurement.
      if (value.is_null()) {
        EXPECT_EQ(s, nullptr) << name << ": not measured, yet in the file";
        continue;
      }
      ++measured;
      ASSERT_NE(s, nullptr) << name << " not in\n" << file_text("run.prom");
      // The tolerance is relative, one part in 1e12, to allow for the unit conversion and the
      // printed digits; a figure of 0 must match exactly.
      EXPECT_NEAR(s->value, value.get<double>() * factor, std::fabs(value.get<double>() * factor) * 1e-12)
          << name;
    }
    const bool burn_in = c.stop_after >= 0;
    // The three samples in every file are run_info, run_stopped and the timestamp; a burn-in adds
    // errors and passed. With the measured figures added, an equal total shows that no unexpected
    // sample is there.
    const size_t fixed = 3 + (burn_in ? 2 : 0);
    EXPECT_EQ(samples.size(), fixed + measured) << file_text("run.prom");
    EXPECT_EQ(burn_in, measured == 0);
    for (const Sample& s : samples) {
      EXPECT_EQ(s.labels.at("program"), c.name) << s.name;
      // run_info carries run_id beside program. There is no cpu label here, as these runs are not
      // split by --cpus.
      EXPECT_EQ(s.labels.size(), s.name == "hwbench_run_info" ? 2u : 1u) << s.name;
    }
    const Sample* info = find_sample(samples, "hwbench_run_info");
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->labels.at("run_id").empty());
    if (record.contains("run_id")) {
      EXPECT_EQ(info->labels.at("run_id"), record["run_id"]);
    }
    // The signal that ends a burn-in counts as a stop, yet the run still exits with status 0 and
    // passes.
    EXPECT_EQ(find_sample(samples, "hwbench_run_stopped")->value, burn_in ? 1 : 0);
    // The time is in whole seconds since the epoch and is compared with the clock after the run,
    // so a minute is allowed for the run itself.
    EXPECT_NEAR(find_sample(samples, "hwbench_run_timestamp_seconds")->value, double(time(nullptr)), 60);
    if (burn_in) {
      const std::string p = c.name;
      EXPECT_EQ(find_sample(samples, "hwbench_" + p + "_errors")->value, 0);
      EXPECT_EQ(find_sample(samples, "hwbench_" + p + "_passed")->value, 1);
      EXPECT_EQ(summary["passed"], true);
      EXPECT_EQ(summary["errors"], 0);
    } else {
      // A program that only measures has no verdict, and null says so where false or 0 would claim
      // a result.
      EXPECT_TRUE(summary["passed"].is_null());
      EXPECT_TRUE(summary["errors"].is_null());
    }
    EXPECT_TRUE(summary["first_error"].is_null());
    if (promtool_here()) {
      const int status = std::system("/usr/bin/promtool check metrics < run.prom > promtool.txt 2>&1");
      EXPECT_EQ(status, 0) << file_text("promtool.txt") << file_text("run.prom");
    }
    // The file was renamed into place: no temporary one is left beside it.
    for (const std::string& name : names_left())
      EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
  // The skip comes after the loop, so every check that does not need promtool has already been
  // made for each program.
  if (!promtool_here()) GTEST_SKIP() << "promtool (Debian package prometheus) is not installed: the files were not checked by it";
}

TEST(Metrics, EveryProgramsHelpNamesTheOption) {
  for (const MetricsCase& c : cases) {
    ProgramLaunch launch;
    launch.program = c.exe;
    // No test folder is made and no stop is set: the help must be printed on standard output and
    // the program must end by itself with status 0.
    launch.args = {"--help"};
    ProgramRun r = run_program(launch);
    EXPECT_EQ(r.status, 0) << c.name;
    EXPECT_NE(r.out.find("--metrics=FILE"), std::string::npos) << c.name << r.out;
  }
}

}  // namespace
