// The end-of-run summary: the log's figures, in the log's own formats, by block size.
#include "spinplot/summary.h"

#include <cstdio>
#include <cstring>

#include "common/headline.h"
#include "common/device_record.h"
#include "common/summary.h"
#include "common/summary_cells.h"
#include "spinplot/engine.h"
#include "spinplot/result_log.h"
#include "spinplot/variables.h"

namespace {

// The figures in the log's formats; over a --repeat group the highest rate and the lowest
// time are the best.
constexpr CellFormat rate_cell = {nullptr, format_rate, false, false};
constexpr CellFormat dma_cell = {nullptr, format_dma, false, false};
constexpr CellFormat msecs_cell = {nullptr, format_msecs, true, false};

// "label" then the values, one field each: figures of `cell`, or with none the block sizes.
// With `name` (a format taking the size of the value's column and then `file`), each value is
// a headline figure too.
void add_row(const char* label, const double* values, int count, const CellFormat* cell,
             const char* name = nullptr, const int* sizes = nullptr, int file = 0) {
  char line[256];
  size_t used = size_t(snprintf(line, sizeof line, "%s", label));
  for (int i = 0; i < count && used < sizeof line; ++i) {
    char field[64], figure[96];
    double value = values[i];
    if (name) {
      snprintf(figure, sizeof figure, name, sizes[i], file);
      value = headline_measured(figure, value);
    }
    if (cell)
      snprintf(field, sizeof field, "%s", summary_cell(value, *cell));
    else
      snprintf(field, sizeof field, "%6.0f", value);
    used += size_t(snprintf(line + used, sizeof line - used, " %s", field));
  }
  summary_line("%s", line);
}

}  // namespace

void spinplot_summary() {
  const RunVariables& v = run_variables;
  const int first = v.min_block_index, count = v.max_block_index - v.min_block_index + 1;
  double sizes[block_size_count];
  for (int k = 0; k < count; ++k) sizes[k] = block_sizes_kb[first + k];
  add_row("Block KB      ", sizes, count, nullptr);
  const int* kb = block_sizes_kb + first;
  for (int f = 0; f < v.files; ++f) {
    double write[block_size_count], read[block_size_count];
    for (int k = 0; k < count; ++k) {
      write[k] = results.write_mbs[first + k][f];
      read[k] = results.read_mbs[first + k][f];
    }
    char label[32];
    snprintf(label, sizeof label, "Write MB/s F%-2d", f + 1);
    add_row(label, write, count, &rate_cell, "write_%dkb_file%d_mb_per_s", kb, f + 1);
    snprintf(label, sizeof label, "Read  MB/s F%-2d", f + 1);
    add_row(label, read, count, &rate_cell, "read_%dkb_file%d_mb_per_s", kb, f + 1);
  }
  // The DMA test rereads at every block size, whatever the run's range.
  if (results.has_dma_results && count == block_size_count) {
    add_row("DMA   MB/s    ", results.dma_mbs, block_size_count, &dma_cell, "dma_%dkb_mb_per_s",
            block_sizes_kb);
  } else if (results.has_dma_results) {
    summary_line("DMA rereads, MB/s, at 1 to 1024 KB:");
    add_row("              ", results.dma_mbs, block_size_count, &dma_cell, "dma_%dkb_mb_per_s",
            block_sizes_kb);
  }
  if (results.has_random_results) {
    summary_line("Random 1 KB reads, ms, in regions of 1 to %d MB:",
                 random_regions_mb[random_region_count - 1]);
    add_row("              ", results.random_ms, random_region_count, &msecs_cell,
            "random_1kb_in_%dmb_ms", random_regions_mb);
  }
  char notice[256];
  cache_notice_line(notice, sizeof notice);
  const char* text = notice;
  while (*text == ' ') ++text;
  summary_line("Cache: %s", text);
  summary_device(disk_device);
}
