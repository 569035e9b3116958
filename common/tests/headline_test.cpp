// The headline: figures named as the summary shows them go into a result line's "summary" and,
// in base units, into the metrics file; a metrics write that fails at any step leaves the old
// file as it was, no temporary file, and is said with the exit status.
#include "common/headline.h"

#include "common/json_record.h"
#include "common/shell.h"
#include "common/summary.h"
#include "platform/files.h"
#include "platform/testing/batch_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// A program's summary function: one line with a rate and a time, one figure not measured.
void add_lines() {
  summary_line("rate %.1f MB/s in %.3f ms", headline_figure("copy_mb_per_s", 2.5),
               headline_figure("copy_ms", 40));
  headline_measured("other_mb_per_s", 0);
}

void write_file(const char* path, const char* text) {
  FILE* file = fopen(path, "w");
  ASSERT_NE(file, nullptr);
  fputs(text, file);
  fclose(file);
}

struct HeadlineTest : ::testing::Test {
  FreshFolder folder{"headline_test"};
  void SetUp() override {
    shell_set_identity("tester", "Version 9");
    headline_set_source({add_lines, false, 1048576});
    auto_mode = 1;  // failures said on standard error
    exit_status = 0;
  }
  void TearDown() override {
    files_test_reset();
    json_set_file(nullptr);
    headline_test_forget_metrics_file();
    headline_set_source({nullptr, false, 1000000});
    auto_mode = 0;
    exit_status = 0;
  }
};

TEST_F(HeadlineTest, AResultLinesSummaryAndTheMetricsCarryTheSummarysFigures) {
  json_set_file("h.jsonl");
  ASSERT_TRUE(headline_set_metrics_file("h.prom"));
  JsonRecord* record = json_begin("result");
  json_outcome(record, "complete");
  ASSERT_TRUE(json_write(&record));
  const nlohmann::json summary = nlohmann::json::parse(file_text("h.jsonl"))["summary"];
  EXPECT_EQ(summary["outcome"], "complete");
  EXPECT_TRUE(summary["passed"].is_null());
  EXPECT_TRUE(summary["errors"].is_null());
  EXPECT_TRUE(summary["first_error"].is_null());
  EXPECT_EQ(summary["figures"],
            nlohmann::json({{"copy_mb_per_s", 2.5}, {"copy_ms", 40}, {"other_mb_per_s", nullptr}}));

  summary_print(add_lines);
  EXPECT_EQ(std::string(summary_text()), "rate 2.5 MB/s in 40.000 ms\n");
  const std::string text = file_text("h.prom");
  // MB of 1048576 bytes for this program; milliseconds as seconds; the unmeasured one left out.
  EXPECT_NE(text.find("\nhwbench_tester_copy_bytes_per_second{program=\"tester\"} 2621440\n"),
            std::string::npos) << text;
  EXPECT_NE(text.find("\nhwbench_tester_copy_seconds{program=\"tester\"} 0.04\n"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("other"), std::string::npos) << text;
  EXPECT_EQ(exit_status, 0);
}

TEST_F(HeadlineTest, AFailedWriteLeavesTheOldFileAndIsSaid) {
  const struct {
    const char* name;
    int op;              // op_count: the write stops after a few bytes
    int error;
  } cases[] = {
      {"create", op_open, EACCES},   {"write", op_write, ENOSPC},
      {"half written", op_count, ENOSPC}, {"fsync", op_flush, EIO},
      {"rename", op_rename, EXDEV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int kept : {0, exit_test_errors}) {
      write_file("old.prom", "old\n");
      ASSERT_TRUE(headline_set_metrics_file("old.prom"));
      exit_status = kept;
      if (c.op == op_count)
        files_test_fail_after_bytes(10, c.error);
      else
        files_test_fail(c.op, c.error);
      testing::internal::CaptureStderr();
      EXPECT_FALSE(headline_write_metrics());
      const std::string said = testing::internal::GetCapturedStderr();
      files_test_reset();
      EXPECT_NE(said.find("Cannot write metrics file"), std::string::npos) << said;
      EXPECT_NE(said.find(strerror(c.error)), std::string::npos) << said;
      EXPECT_EQ(exit_status, kept == exit_test_errors ? exit_test_errors : exit_program_error);
      EXPECT_EQ(file_text("old.prom"), "old\n");
      EXPECT_EQ(names_left(), std::vector<std::string>{"old.prom"});
    }
  }
  // Without a failure the same call replaces it.
  exit_status = 0;
  EXPECT_TRUE(headline_write_metrics());
  EXPECT_EQ(file_text("old.prom").rfind("# HELP hwbench_run_info ", 0), 0u);
  EXPECT_EQ(exit_status, 0);
}

}  // namespace

#include "common/tests/parent_run.h"

namespace {

// The parent of a --cpus run writes one file: each copy's verdict and figures under its cpu.
TEST_F(ParentRun, TheMetricsHoldEveryCopysVerdictUnderItsProcessor) {
  headline_set_source({nullptr, true, 1000000});
  ASSERT_TRUE(headline_set_metrics_file("cpus.prom"));
  plan(cpus.cpus[1], "errors");
  EXPECT_EQ(run(), exit_test_errors) << err;
  headline_test_forget_metrics_file();
  headline_set_source({nullptr, false, 1000000});
  const std::string text = file_text("cpus.prom");
  const std::string good = "{program=\"wordgrind\",cpu=\"" + cpu_text(0) + "\"} ";
  const std::string bad = "{program=\"wordgrind\",cpu=\"" + cpu_text(1) + "\"} ";
  for (const std::string& sample :
       {"hwbench_wordgrind_errors" + good + "0", "hwbench_wordgrind_passed" + good + "1",
        "hwbench_wordgrind_max_temp_celsius" + good + "61.5",
        "hwbench_wordgrind_errors" + bad + "4", "hwbench_wordgrind_passed" + bad + "0"})
    EXPECT_NE(text.find("\n" + sample + "\n"), std::string::npos) << sample << "\n" << text;
}

}  // namespace
