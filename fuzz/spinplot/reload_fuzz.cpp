// Feeds a log to the graph reload: every result entry is read, the sound ones are taken into
// the program's state, and the graph's scales and bars of all three kinds are worked out from
// them, as a redraw would.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "spinplot/graph.h"
#include "spinplot/reload.h"
#include "spinplot/result_log.h"

namespace {

void work_out_graphs() {
  for (int kind : {graph_normal, graph_dma, graph_random}) {
    static PlotArrays plot;
    build_plot_arrays(kind, &plot);
    const GraphScales s = graph_scales(plot, run_variables.files);
    volatile int sum = 0;
    for (int k = 0; k < block_size_count; ++k)
      for (int f = 0; f < max_files; ++f)
        sum = sum + bar_height(plot.write_mb[k][f], s.upper_top, 210) +
              bar_height(plot.read_cpu[k][f], s.lower_top, 130);
  }
  char text[256];
  cache_graph_text(text, sizeof text);
  cache_notice_line(text, sizeof text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* text = static_cast<char*>(malloc(size + 1));
  if (!text) return 0;
  memcpy(text, data, size);
  size = normalise_line_ends(text, size);
  count_result_entries(text, size);
  LogCursor cursor = {text, size, 0};
  static LoadedEntry entry;
  char header[1024];
  while (next_result_header(&cursor, header, sizeof header)) {
    const size_t after_header = cursor.at;
    if (!read_result_entry(&cursor, header, &entry)) {
      cursor.at = after_header;
      continue;
    }
    apply_loaded_entry(entry);
    work_out_graphs();
  }
  free(text);
  return 0;
}
