// The end-of-run summary: the large file's and the small files' rates from the run record.
#include "mediarun/summary.h"

#include <cinttypes>

#include "common/headline.h"
#include "common/device_record.h"
#include "common/summary.h"
#include "common/summary_cells.h"
#include "mediarun/run.h"

namespace {

// Over a --repeat group the lowest time and the highest rate are the best.
constexpr CellFormat seconds = {"%8.2f", nullptr, true, false};
// The third value is what separates rates from times: true where the lowest figure is the best,
// false where the highest is.
constexpr CellFormat large_rate = {"%8.2f", nullptr, false, false};
// Three decimals, as in the log, because small files can be very slow: 0.004 MB/s would show as
// 0.00 with two.
constexpr CellFormat small_rate = {"%8.3f", nullptr, false, false};

}  // namespace

// Reads the global record and test_device, so it has to come after write_log_entry, which fills
// the device.
void mediarun_summary() {
  const RunRecord& r = run;
  if (!r.read_only)
    summary_line("Large file write  %" PRId64 " MB  %s s  %s MB/s", r.file_mb,
                 summary_cell(headline_figure("large_file_write_seconds", r.large_write_secs), seconds),
                 summary_cell(headline_figure("large_file_write_mb_per_s", r.large_write_mbps), large_rate));
  summary_line("Large file read   %" PRId64 " MB  %s s  %s MB/s", r.file_mb,
               summary_cell(headline_figure("large_file_read_seconds", r.large_read_secs), seconds),
               summary_cell(headline_figure("large_file_read_mb_per_s", r.large_read_mbps), large_rate));
  // The same test a second time, so that the read line common to both kinds of run keeps its place
  // after the large-file write line.
  if (!r.read_only) {
    summary_line("Small files write %d x %d KB  %s s  %s MB/s", r.files_written, r.small_kb,
                 summary_cell(headline_figure("small_files_write_seconds", r.small_write_secs), seconds),
                 summary_cell(headline_figure("small_files_write_mb_per_s", r.small_write_mbps), small_rate));
    // files_written serves here too, as files_read equals it once the read phase has run to its
    // end.
    summary_line("Small files read  %d x %d KB  %s s  %s MB/s", r.files_written, r.small_kb,
                 summary_cell(headline_figure("small_files_read_seconds", r.small_read_secs), seconds),
                 summary_cell(headline_figure("small_files_read_mb_per_s", r.small_read_mbps), small_rate));
  }
  summary_device(test_device);
}
