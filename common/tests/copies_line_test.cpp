// The pieces of what a person sees of a --cpus run: the status line at any width, the verdict,
// the copies' progress reports and the machine-wide speed timed over one interval.
#include "common/copies.h"
#include "common/copies_line.h"
#include "common/copy_progress.h"
#include "platform/testing/batch_run.h"
#include "platform/sysquery.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string errors_text(int64_t errors) { return "errors " + std::to_string(errors); }

TEST(CopiesStatusText, FifteenCopiesFitFortyEightyAndTwoHundredColumns) {
  CopiesLine running;
  running.seconds = 12;
  running.marks = std::string(15, mark_running);
  running.running = 15;
  running.passes = 1234;
  running.speed = 18500;
  running.unit = "MB/sec";
  CopiesLine trouble = running;  // long counts, every mark
  trouble.seconds = 86400;
  trouble.marks = "rrrrEEdddXs-wrr";
  trouble.running = 5;
  trouble.passes = 123456789012;
  trouble.errors = 987654321;
  trouble.speed = 123456789;
  CopiesLine no_speed = running;  // not every copy has reported twice yet
  no_speed.speed = -1;
  struct Case {
    const CopiesLine* line;
    int width;
    const char* text;  // empty: only that it fits
  };
  const Case cases[] = {
      {&running, 200, "12 s  rrrrrrrrrrrrrrr  passes 1234  errors 0  all 18500 MB/sec  r running"},
      {&running, 80, "12 s  rrrrrrrrrrrrrrr  passes 1234  errors 0  all 18500 MB/sec  r running"},
      {&running, 62, "12 s  rrrrrrrrrrrrrrr  passes 1234  errors 0  all 18500 MB/sec"},
      {&running, 61, "12 s  rrrrrrrrrrrrrrr  passes 1234  errors 0"},
      {&running, 40, "rrrrrrrrrrrrrrr  passes 1234  errors 0"},
      {&running, 37, "passes 1234  errors 0"},
      {&no_speed, 80, "12 s  rrrrrrrrrrrrrrr  passes 1234  errors 0  r running"},
      {&trouble, 200, ""},
      {&trouble, 80, ""},
      {&trouble, 40, ""},
      {&trouble, 20, ""},
      {&trouble, 5, ""},
  };
  for (const Case& c : cases) {
    const std::string text = copies_status_text(*c.line, c.width);
    EXPECT_LE(int(text.size()), c.width) << text;
    if (*c.text) {
      EXPECT_EQ(text, c.text) << c.width;
    }
    if (c.width >= 20) {
      EXPECT_NE(text.find(errors_text(c.line->errors)), std::string::npos)
          << c.width << ": " << text;
    }
  }
  // Every mark of a wide line is explained.
  const std::string wide = copies_status_text(trouble, 400);
  EXPECT_NE(wide.find("r running, d done, E errors, X failed, s stopped, w waiting, - not started"),
            std::string::npos)
      << wide;
}

// More copies than columns: their count instead of their marks.
TEST(CopiesStatusText, ManyCopiesGiveTheirCount) {
  CopiesLine line;
  line.seconds = 3;
  line.marks = std::string(1024, mark_running);
  line.running = 1000;
  line.passes = 7;
  for (int width : {80, 200})
    EXPECT_EQ(copies_status_text(line, width), "3 s  1000 of 1024 running  passes 7  errors 0");
  EXPECT_EQ(copies_status_text(line, 40), "1000 of 1024 running  passes 7  errors 0");
}

TEST(CopiesVerdict, PassFailAndStop) {
  struct Case {
    std::vector<CopyVerdict> copies;
    const char* text;
  };
  auto clean = [](int cpu) { return CopyVerdict{cpu, 0, false, false}; };
  std::vector<CopyVerdict> fifteen;
  for (int cpu = 0; cpu < 15; ++cpu) fifteen.push_back(clean(cpu));
  std::vector<CopyVerdict> two_failing = fifteen;
  two_failing[3].errors = 4;
  two_failing[7].errors = 8;
  const Case cases[] = {
      {fifteen, "PASS on 15 processors"},
      {{clean(5)}, "PASS on 1 processor"},
      {two_failing, "FAIL on processors 3, 7: 12 errors"},
      {{clean(0), {9, 1, false, false}}, "FAIL on processor 9: 1 error"},
      {{{2, 0, true, false}, clean(4)}, "FAIL on processor 2: 0 errors, 1 copy failed"},
      {{{2, 3, false, false}, {4, 0, true, false}, {6, 0, true, false}},
       "FAIL on processors 2, 4, 6: 3 errors, 2 copies failed"},
      {{{0, 0, false, true}, {1, 0, false, true}}, "STOPPED on 2 processors: no errors"},
      {{{0, 2, false, true}, {1, 0, false, true}}, "FAIL on processor 0: 2 errors"},
  };
  for (const Case& c : cases) EXPECT_EQ(copies_verdict(c.copies), c.text);
}

// ---- progress and the machine-wide speed -------------------------------------------------------

int64_t ticks(double seconds) { return int64_t(seconds * double(sys_perf_frequency())); }

// Work at a steady rate from one time to another, reported every half second.
CopyProgress steady(std::vector<std::pair<double, double>> stretches) {  // {until, rate}
  CopyProgress p;
  double t = stretches.front().first, work = 0;
  p.samples.push_back({ticks(t), 0});
  for (size_t i = 1; i < stretches.size(); ++i) {
    for (; t + 0.5 <= stretches[i].first + 1e-9; t += 0.5) {
      work += stretches[i].second * 0.5;
      p.samples.push_back({ticks(t + 0.5), work});
    }
  }
  return p;
}

TEST(MachineWideSpeed, OneIntervalForAllCopies) {
  // Out of step: each copy runs alone for 5 s at 200 MB/s and beside the other for 5 s at 100.
  // Each alone averages 150, 300 together; while both ran the machine did 200.
  const CopyProgress early = steady({{0, 0}, {5, 200}, {10, 100}});
  const CopyProgress late = steady({{5, 0}, {10, 100}, {15, 200}});
  double speed = 0, seconds = 0;
  ASSERT_TRUE(machine_wide_speed({&early, &late}, 2.0, &speed, &seconds));
  EXPECT_NEAR(speed, 200, 1e-6);
  EXPECT_NEAR(seconds, 5, 1e-6);
  // Interval ends between two reports: the work there is taken on the line between them.
  const CopyProgress offset = steady({{5.25, 0}, {9.75, 100}});
  ASSERT_TRUE(machine_wide_speed({&early, &offset}, 2.0, &speed, &seconds));
  EXPECT_NEAR(seconds, 4.5, 1e-6);
  EXPECT_NEAR(speed, 200, 1e-6);
  // Too short an interval, one that never was, a copy that has not reported twice.
  EXPECT_FALSE(machine_wide_speed({&early, &late}, 6.0, &speed, &seconds));
  const CopyProgress after = steady({{11, 0}, {14, 100}});
  EXPECT_FALSE(machine_wide_speed({&early, &after}, 0.0, &speed, &seconds));
  CopyProgress once;
  once.samples.push_back({ticks(6), 10});
  EXPECT_FALSE(machine_wide_speed({&early, &once}, 0.0, &speed, &seconds));
  EXPECT_FALSE(machine_wide_speed({}, 0.0, &speed, &seconds));
}

struct ProgressFile : ::testing::Test {
  FreshFolder folder{"progress"};
  std::string path = copy_progress_path((folder.path + "/cpu3.jsonl").c_str());
  void TearDown() override { copy_progress_to(nullptr); }
  void append(const char* text) {
    FILE* file = fopen(path.c_str(), "a");
    ASSERT_NE(file, nullptr);
    fputs(text, file);
    fclose(file);
  }
};

TEST_F(ProgressFile, TestsOfARunAddUpAndOnlyWholeReportsCount) {
  EXPECT_EQ(path, folder.path + "/cpu3.progress");
  copy_report_progress(0, 5, 0, 50, "MB/sec");  // no copy: nothing
  CopyProgress progress;
  copy_progress_read(path, &progress);
  EXPECT_TRUE(progress.samples.empty());

  copy_progress_to(path.c_str());
  copy_report_progress(6, 10, 0, 1000, "MB/sec");
  copy_report_progress(6, 20, 1, 2000, "MB/sec");
  copy_report_progress(7, 5, 1, 500, "MB/sec");  // the next test starts from 0
  append("not a report\n12 3\n");
  copy_progress_read(path, &progress);
  ASSERT_EQ(progress.samples.size(), 3u);
  EXPECT_EQ(progress.passes, 25);
  EXPECT_EQ(progress.errors, 1);
  EXPECT_EQ(progress.samples.back().work, 2500);
  EXPECT_EQ(progress.unit, "MB/sec");
  EXPECT_LE(progress.samples[0].ticks, progress.samples[1].ticks);

  // A report read while it is being written counts once it is whole.
  char line[128];
  snprintf(line, sizeof line, "%lld 40 2 4000.5 MB/sec", (long long)sys_perf_counter());
  append(line);
  copy_progress_read(path, &progress);
  EXPECT_EQ(progress.samples.size(), 3u);
  append("\n");
  copy_progress_read(path, &progress);
  ASSERT_EQ(progress.samples.size(), 4u);
  EXPECT_EQ(progress.passes, 40);
  EXPECT_EQ(progress.errors, 2);
  EXPECT_EQ(progress.samples.back().work, 4000.5);

  // A run of bytes without an end is dropped, and the reports after it still count; a report
  // stamped before the last one is no report.
  append(std::string(5000, 'x').c_str());
  copy_progress_read(path, &progress);
  append("\n1 50 2 5000 MB/sec\n");
  copy_report_progress(7, 10, 3, 1000, "MB/sec");
  copy_progress_read(path, &progress);
  ASSERT_EQ(progress.samples.size(), 5u);
  EXPECT_EQ(progress.passes, 30);
  EXPECT_EQ(progress.errors, 3);
}

TEST_F(ProgressFile, AReportThatCannotBeWrittenIsSaidOnce) {
  const std::string nowhere = folder.path + "/missing/cpu1.progress";
  copy_progress_to(nowhere.c_str());
  testing::internal::CaptureStderr();
  copy_report_progress(0, 1, 0, 10, "MFLOPS");
  copy_report_progress(0, 2, 0, 20, "MFLOPS");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Cannot report progress to " + nowhere + "\n");
}

}  // namespace
