// Fuzz target of the graph reload: one log file in, every entry in it shown in turn by the
// version 3 reader and the first two by the version 1 reader, each drawn, and the last one
// written again by the log writer.
#include <cstddef>
#include <cstdint>

#include "fuzz/spectra/fuzz_support.h"
#include "spectra/build.h"
#include "spectra/graph.h"
#include "spectra/log_entry.h"
#include "spectra/reload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start();
  const char* text = reinterpret_cast<const char*>(data);
  fuzz_reset(portable_build);
  reload_text(text, size, "fuzz.txt", 1 << 30);
  draw_graph(fuzz_canvas());
  char entry[log_entry_size];
  format_log_entry(entry, sizeof entry);
  fuzz_reset(v1_build);
  reload_text(text, size, "fuzz.txt", 2);
  draw_graph(fuzz_canvas());
  fuzz_drop_messages();
  return 0;
}
