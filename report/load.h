// Reading JSON Lines files into the report's runs. A line that cannot be used (not JSON, another
// schema version, no program or run id) is skipped with one warning on standard error that names
// its file and line.
#pragma once

#include <cstddef>
#include <string>

#include "report/json_reader.h"
#include "report/model.h"

// False when the file cannot be opened or read (said on standard error).
bool load_file(Report* report, const std::string& path);
// One line's bytes (without its newline), as read from `file` at `line`.
void load_line(Report* report, const std::string& file, int line, const char* text, size_t size);
// Text from outside, cut to `limit` bytes at a character boundary: a name or token never
// overruns the page.
std::string cut_text(std::string_view text, size_t limit);

// The figures of each program's result (charts and error records), in extract.cpp.
void extract_cells(Program* program, const JsonDocument& d, Run* run);
