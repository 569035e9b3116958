// Fuzz target of the comparison's loading: the input holds log A, a NUL byte and log B (the
// whole input is both when there is no NUL); entry 1 of each is compared, the comparison drawn
// and its file's text formatted, by the version 3 and the version 1 build.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/spectra/fuzz_support.h"
#include "spectra/build.h"
#include "spectra/compare.h"
#include "spectra/graph.h"
#include "spectra/reload.h"

namespace {

void compare(const BuildDescription& build, const char* a, size_t a_size, const char* b,
             size_t b_size) {
  fuzz_reset(build);
  reload_text(a, a_size, "a.txt", 1);
  if (shown_entry == 1) capture_entry_a();
  reload_text(b, b_size, "b.txt", 1);
  if (shown_entry == 1) compare_with_entry_b();
  draw_graph(fuzz_canvas());
  char text[comparison_text_size];
  format_comparison(text, sizeof text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_start();
  const char* text = reinterpret_cast<const char*>(data);
  const char* nul = static_cast<const char*>(memchr(text, 0, size));
  const size_t a_size = nul ? size_t(nul - text) : size;
  const char* b = nul ? nul + 1 : text;
  const size_t b_size = nul ? size - a_size - 1 : size;
  compare(portable_build, text, a_size, b, b_size);
  compare(v1_build, text, a_size, b, b_size);
  fuzz_drop_messages();
  return 0;
}
