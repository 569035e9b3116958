// The copy's reports and the parent's reading of them: one line per report,
// "TICKS PASSES ERRORS WORK UNIT", each written with one append.
#include "common/copy_progress.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "common/copies.h"
#include "platform/files.h"
#include "platform/sysquery.h"

namespace {

// The copy's side: where its reports go, and the totals of the parts before the current one.
struct Reporter {
  std::string path;
  bool failed = false;
  int part = 0;
  int64_t banked_passes = 0, part_passes = 0;
  double banked_work = 0, part_work = 0;
};
Reporter reporter;

constexpr int unit_size = 16;

// The copy's work at `ticks`, between the two reports around it.
double work_at(const std::vector<ProgressSample>& samples, int64_t ticks) {
  size_t after = 1;
  while (after + 1 < samples.size() && samples[after].ticks < ticks) ++after;
  const ProgressSample& a = samples[after - 1];
  const ProgressSample& b = samples[after];
  if (b.ticks <= a.ticks) return b.work;
  return a.work + (b.work - a.work) * double(ticks - a.ticks) / double(b.ticks - a.ticks);
}

}  // namespace

std::string copy_progress_path(const char* summary_path) {
  std::string path = summary_path;
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return path + ".progress";
}

void copy_progress_to(const char* path) {
  reporter = Reporter();
  if (path) reporter.path = path;
}

void copy_report_progress(int part, int64_t passes, int64_t errors, double work,
                          const char* unit) {
  if (reporter.path.empty() || reporter.failed) return;
  if (part != reporter.part) {
    reporter.banked_passes += reporter.part_passes;
    reporter.banked_work += reporter.part_work;
    reporter.part = part;
  }
  reporter.part_passes = passes;
  reporter.part_work = work;
  char line[160];
  const int length = snprintf(line, sizeof line, "%" PRId64 " %" PRId64 " %" PRId64 " %.6f %.*s\n",
                              sys_perf_counter(), reporter.banked_passes + passes, errors,
                              reporter.banked_work + work, unit_size - 1, unit);
  // Opened for each report, so no descriptor of it stays open in the test's own code paths;
  // the file is in the parent's private folder.
  FileHandle file;
  const bool opened = file_open_append(&file, reporter.path.c_str());
  uint32_t done = 0;
  const bool written = opened && length > 0 && length < int(sizeof line) &&
                       file_write(&file, line, uint32_t(length), &done) && done == uint32_t(length);
  const bool closed = opened && file_close(&file);
  if (!written || !closed) {
    // The parent then shows this copy without progress; the test itself goes on.
    fprintf(stderr, "Cannot report progress to %s\n", reporter.path.c_str());
    reporter.failed = true;
  }
}

void copy_progress_read(const std::string& path, CopyProgress* progress) {
  FILE* file = fopen(path.c_str(), "r");
  if (!file) return;
  if (fseeko(file, off_t(progress->read_to), SEEK_SET) != 0) {
    fclose(file);
    return;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) {
    progress->read_to += got;
    progress->part_line.append(buffer, got);
  }
  fclose(file);
  size_t start = 0;
  for (size_t end; (end = progress->part_line.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = progress->part_line.substr(start, end - start);
    long long ticks = 0, passes = 0, errors = 0;
    double work = 0;
    char unit[unit_size] = "";
    int used = 0;
    if (sscanf(line.c_str(), "%lld %lld %lld %lf %15s%n", &ticks, &passes, &errors, &work, unit,
               &used) != 5 || size_t(used) != line.size())
      continue;
    if (!progress->samples.empty() && ticks < progress->samples.back().ticks) continue;
    progress->passes = passes;
    progress->errors = errors;
    progress->unit = unit;
    progress->samples.push_back({ticks, work});
  }
  // A line too long to be a report is no report either.
  progress->part_line.erase(0, start);
  if (progress->part_line.size() > 1024) progress->part_line.clear();
}

bool machine_wide_speed(const std::vector<const CopyProgress*>& copies, double least_seconds,
                        double* per_second, double* seconds) {
  if (copies.empty()) return false;
  int64_t from = INT64_MIN, to = INT64_MAX;
  for (const CopyProgress* c : copies) {
    if (c->samples.size() < 2) return false;
    from = std::max(from, c->samples.front().ticks);
    to = std::min(to, c->samples.back().ticks);
  }
  const double span = double(to - from) / double(sys_perf_frequency());
  if (to <= from || span < least_seconds) return false;
  double work = 0;
  for (const CopyProgress* c : copies) work += work_at(c->samples, to) - work_at(c->samples, from);
  *per_second = work / span;
  *seconds = span;
  return true;
}
