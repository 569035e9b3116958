// See bench_support.h.
#include "bench/support/bench_support.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string read_all(FILE* in) {
  std::string out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) out.append(buffer, got);
  return out;
}

}  // namespace

// A command that cannot be started gives the same empty string as one that prints nothing, and the
// exit status is dropped, so callers must judge by the text.
std::string command_output(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::string();
  std::string out = read_all(pipe);
  pclose(pipe);
  return out;
}

std::string bench_file_text(const std::string& path) {
  FILE* in = fopen(path.c_str(), "r");
  if (!in) return std::string();
  std::string out = read_all(in);
  fclose(in);
  return out;
}

// Each quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string shell_quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// An even count averages the two middle values: {4, 1, 3, 2} gives 2.5.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
