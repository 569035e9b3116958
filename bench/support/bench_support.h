// What the side-by-side benchmarks share: running a command and taking its output, reading a
// file, quoting for the shell, and the median of repeated rounds.
#pragma once

#include <string>
#include <vector>

// Everything the command writes on standard output.
std::string command_output(const std::string& command);
std::string bench_file_text(const std::string& path);
// The text in single quotes for sh, so names with spaces or quotes pass unchanged.
std::string shell_quoted(const std::string& text);
double median(std::vector<double> values);
