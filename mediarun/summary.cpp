// The end-of-run summary: the large file's and the small files' rates from the run record.
#include "mediarun/summary.h"

#include <cinttypes>

#include "common/headline.h"
#include "common/device_record.h"
#include "common/summary.h"
#include "mediarun/run.h"

void mediarun_summary() {
  const RunRecord& r = run;
  if (!r.read_only)
    summary_line("Large file write  %" PRId64 " MB  %8.2f s  %8.2f MB/s", r.file_mb,
                 headline_figure("large_file_write_seconds", r.large_write_secs),
                 headline_figure("large_file_write_mb_per_s", r.large_write_mbps));
  summary_line("Large file read   %" PRId64 " MB  %8.2f s  %8.2f MB/s", r.file_mb,
               headline_figure("large_file_read_seconds", r.large_read_secs),
               headline_figure("large_file_read_mb_per_s", r.large_read_mbps));
  if (!r.read_only) {
    summary_line("Small files write %d x %d KB  %8.2f s  %8.3f MB/s", r.files_written, r.small_kb,
                 headline_figure("small_files_write_seconds", r.small_write_secs),
                 headline_figure("small_files_write_mb_per_s", r.small_write_mbps));
    summary_line("Small files read  %d x %d KB  %8.2f s  %8.3f MB/s", r.files_written, r.small_kb,
                 headline_figure("small_files_read_seconds", r.small_read_secs),
                 headline_figure("small_files_read_mb_per_s", r.small_read_mbps));
  }
  summary_device(test_device);
}
