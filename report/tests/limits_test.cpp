// The command's statuses and messages, and the bounds it keeps: at most 12 runs a chart (the
// newest and the baseline), texts from the files cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "report/tests/page_support.h"

namespace {

ProgramRun report(const std::vector<std::string>& args) {
  ProgramLaunch launch;
  launch.program = REPORT_EXE;
  launch.args = args;
  return run_program(launch);
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string lanex_line(int n, const std::string& start, const std::string& extra = "") {
  return "{\"schema_version\":1,\"program\":\"lanex\",\"entry\":\"result\",\"outcome\":\"complete\","
         "\"run_id\":\"run-" + std::to_string(n) + "\",\"repeat_index\":0,\"start\":\"" + start + "\"," + extra +
         "\"host\":{\"hostname\":\"alpha\"},\"parameters\":{\"sizes\":2},"
         "\"sizes\":{\"kb\":[4,8],\"mb_per_s\":{\"sse_add\":[" + std::to_string(1000 + n) + ",900]}},"
         "\"summary\":{\"outcome\":\"complete\",\"figures\":{\"sse_add_4kb_mb_per_s\":" +
         std::to_string(1000 + n) + "}}}\n";
}

TEST(Command, ExitStatusesAndTheirMessages) {
  FreshFolder folder("statuses");
  write_file("good.jsonl", lanex_line(1, "2026-12-01T10:00:00+00:00"));
  write_file("bad.jsonl", "not json\n{\"schema_version\":3}\n");
  write_file("a_file", "x");
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;  // on standard error
  } cases[] = {
      {{}, 2, "no JSON Lines file named"},
      {{"good.jsonl", "--colour"}, 2, "unknown option --colour"},
      {{"good.jsonl", "-o"}, 2, "-o needs a file name"},
      {{"good.jsonl", "--baseline="}, 2, "--baseline needs RUN_ID[:INDEX]"},
      {{"good.jsonl", "--csv="}, 2, "--csv needs a folder"},
      {{"bad.jsonl"}, 1, "no result or error line could be read"},
      {{"missing.jsonl"}, 1, "cannot read missing.jsonl"},
      {{"good.jsonl", "-o", "no/such/folder/page.html"}, 1, "cannot write no/such/folder/page.html"},
      {{"good.jsonl", "--csv=a_file/tables"}, 1, "cannot make the folder a_file/tables"},
      {{"good.jsonl", "missing.jsonl", "-opage.html"}, 0, "cannot read missing.jsonl"},
      {{"--output=page.html", "bad.jsonl", "good.jsonl"}, 0, "bad.jsonl:2: line skipped: schema_version 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
    std::remove("report.html");
    const ProgramRun run = report(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    if (c.status == 0) {
      EXPECT_NE(file_text("page.html").find("sse_add"), std::string::npos);
    } else {
      EXPECT_FALSE(std::filesystem::exists("report.html")) << "nothing written on a failure";
    }
  }
}

// The man page is made from --help: every option and every status is in it.
TEST(Command, HelpNamesEveryOptionAndStatus) {
  const ProgramRun run = report({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text : {"-o FILE", "--output=FILE", "--baseline=RUN_ID[:INDEX]", "--csv=FOLDER", "--help",
                           "--version", "schema_version", "class=\"series\"", "data-run=\"RUN_ID:INDEX\"",
                           "Exit status: 0", "1 when", "2 for a usage error", "thp, governor, boost, smt, numa_nodes"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

// Fifteen runs of one program and parameters: each chart overlays twelve, the newest eleven
// and the baseline (the oldest here); the table of runs holds all fifteen.
TEST(Command, AChartOverlaysAtMostTwelveRunsKeepingTheBaseline) {
  FreshFolder folder("twelve");
  std::string lines;
  for (int n = 0; n < 15; ++n) lines += lanex_line(n, "2026-12-01T10:00:" + std::to_string(10 + n) + "+00:00");
  write_file("runs.jsonl", lines);
  ASSERT_EQ(report({"runs.jsonl", "--baseline=run-0"}).status, 0);
  const std::string html = file_text("report.html");
  EXPECT_EQ(count_of(html, "class=\"series\""), 12u);
  EXPECT_EQ(count_of(html, "<g class=\"series\" data-run=\"run-0:0\""), 1u);
  for (int n = 4; n < 15; ++n)
    EXPECT_EQ(count_of(html, "data-run=\"run-" + std::to_string(n) + ":0\" stroke"), 1u) << n;
  for (int n = 1; n < 4; ++n)
    EXPECT_EQ(count_of(html, "data-run=\"run-" + std::to_string(n) + ":0\" stroke"), 0u) << n;
  EXPECT_EQ(count_of(html, "<tr data-run=\"run-"), 15u);
  EXPECT_NE(html.find("The charts show the newest 12 of 15 runs"), std::string::npos);
  // Fifteen complete runs of one group: one band per chart.
  EXPECT_EQ(count_of(html, "<polygon class=\"band\""), 1u);
}

// A run id, a host name and a parameter of a hundred thousand characters, and a line that is
// one long token: cut, not copied whole onto the page.
TEST(Command, OverlongTextsAreCut) {
  FreshFolder folder("long");
  const std::string huge(100000, 'x');
  std::string line = lanex_line(1, "2026-12-01T10:00:00+00:00", "\"error\":\"" + huge + "\",");
  line.replace(line.find("run-1"), 5, "run-" + huge);
  line.replace(line.find("\"alpha\""), 7, "\"" + huge + "\"");
  write_file("long.jsonl", line + "\"" + huge + huge + "\n");
  const ProgramRun run = report({"long.jsonl"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find("long.jsonl:2: line skipped"), std::string::npos);
  EXPECT_LT(file_text("report.html").size(), 60000u);
}

// Markup in every text a line can carry (program, run id, host, parameters, figure and kernel
// names) stays text on the page.
TEST(Command, MarkupInAnyFieldStaysText) {
  FreshFolder folder("markup");
  const std::string m = "<i>x</i>";
  std::string line = lanex_line(1, m);
  for (const char* field : {"\"run-1\"", "\"alpha\"", "\"sizes\":2", "\"sse_add\"", "\"sse_add_4kb_mb_per_s\""}) {
    const size_t at = line.find(field);
    ASSERT_NE(at, std::string::npos) << field;
    const std::string name(field);
    line.replace(at, name.size(), name[name.size() - 1] == '"' ? "\"" + m + "\"" : "\"" + m + "\":2");
  }
  std::string other = line;
  other.replace(other.find("\"lanex\""), 7, "\"" + m + "\"");
  write_file("markup.jsonl", line + other);
  ASSERT_EQ(report({"markup.jsonl", "--baseline=" + m, "--csv=tables"}).status, 0);
  const std::string html = file_text("report.html");
  EXPECT_EQ(html.find("<i>"), std::string::npos);
  EXPECT_GE(count_of(html, "&lt;i&gt;x&lt;/i&gt;"), 10u);
  EXPECT_TRUE(std::filesystem::exists("tables/_i_x__i_.csv"));
}

}  // namespace
