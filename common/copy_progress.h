// The progress a copy of a --cpus run reports to its parent between passes: one short line per
// report, appended to a file in the parent's folder and stamped with the system-wide monotonic
// clock, so the parent shows the passes and errors so far and can time the work of all copies
// over one interval. The copy's side is copy_report_progress (common/copies.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The progress file of the copy whose summary file is `summary_path`: beside it.
std::string copy_progress_path(const char* summary_path);
// In a copy: its reports go to `path` from now on (null: nowhere).
void copy_progress_to(const char* path);

// One report as the parent reads it: the copy's totals of the run so far.
struct ProgressSample {
  int64_t ticks;  // sys_perf_counter() in the copy when it reported
  double work;    // in the unit of the program's speed times seconds: MB, MFLOP
};

struct CopyProgress {
  int64_t passes = 0, errors = 0;
  std::string unit;  // of the speed: "MB/sec", "MFLOPS"; empty before any report
  std::vector<ProgressSample> samples;
  uint64_t read_to = 0;  // how far the file has been read
  std::string part_line;  // the start of a line still being written
};

// Takes in the reports appended to `path` since the last call; a line that is not a report
// is passed over.
void copy_progress_read(const std::string& path, CopyProgress* progress);

// The work of all copies in the interval in which every one of them was reporting, from the
// last of their first reports to the first of their last, over that interval: one interval
// for all, so copies that ran out of step are not added up at speeds each had at another time.
// A copy's work at the ends of the interval is taken between the two reports around it. False
// when some copy has not reported twice or the interval is shorter than `least_seconds`.
bool machine_wide_speed(const std::vector<const CopyProgress*>& copies, double least_seconds,
                        double* per_second, double* seconds);
