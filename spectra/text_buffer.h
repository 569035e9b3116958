// A fixed text buffer that whole log entries and comparison files are formatted into, so each
// is written with one call: formatting is cut at the end, never overflowed, and says so.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

struct TextBuffer {
  char* text;
  size_t size;
  size_t used = 0;
  bool overflow = false;  // something did not fit: the text is not to be written
};

inline void append_text(TextBuffer* out, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

inline void append_text(TextBuffer* out, const char* format, ...) {
  if (out->overflow || out->size == 0) return;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(out->text + out->used, out->size - out->used, format, args);
  va_end(args);
  if (n < 0 || size_t(n) >= out->size - out->used) {
    out->overflow = true;
    out->text[out->used] = 0;
    return;
  }
  out->used += size_t(n);
}
