// Escapes, number formats and the checked file write.
#include "report/text.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

// Turns strings and numbers into page and CSV text and writes the result to disk. The two put
// functions append to the caller's string, the two format functions return a new one, and the file
// writer takes the finished content whole.
void put_escaped(std::string* out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '&': out->append("&amp;"); break;
      case '<': out->append("&lt;"); break;
      case '>': out->append("&gt;"); break;
      case '"': out->append("&quot;"); break;
      case '\'': out->append("&#39;"); break;
      // The cast matters where char is signed: without it, UTF-8 bytes from 0x80 up would compare
      // below 0x20 and become spaces.
      default:
        // Control characters have no place on the page (and some are not allowed in HTML).
        if (uint8_t(c) < 0x20 && c != '\n' && c != '\t') out->push_back(' ');
        else out->push_back(c);
    }
  }
}

std::string format_value(double value) {
  if (!std::isfinite(value)) return "";
  char text[32];
  snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string format_ratio(double ratio) {
  if (!std::isfinite(ratio)) return "";
  char text[32];
  snprintf(text, sizeof text, "%.3f", ratio);
  return text;
}

// Quotes inside are doubled, so a"b becomes "a""b". With is_text false, -5 stays a plain number.
void put_csv_field(std::string* out, std::string_view text, bool is_text) {
  const bool formula = is_text && !text.empty() && strchr("=+-@", text[0]) != nullptr;
  const bool quote = formula || text.find_first_of(",\"\r\n") != std::string_view::npos;
  if (quote) out->push_back('"');
  if (formula) out->push_back('\'');
  for (char c : text) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  if (quote) out->push_back('"');
}

bool write_text_file(const std::string& path, const std::string& content) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) {
    fprintf(stderr, "hwbench-report: cannot write %s: %s\n", path.c_str(), strerror(errno));
    return false;
  }
  const bool written = fwrite(content.data(), 1, content.size(), f) == content.size();
  // Saved at once, since fclose below may change errno.
  const int error = errno;
  const bool flushed = written && fflush(f) == 0;
  // Closed even after a failed write, to release the handle; buffered data may fail only here.
  const bool closed = fclose(f) == 0;
  if (written && flushed && closed) return true;
  fprintf(stderr, "hwbench-report: cannot write %s: %s\n", path.c_str(), strerror(written ? errno : error));
  remove(path.c_str());
  return false;
}
