// The tables as CSV, one file per program in a folder: one row per line and cell (headline
// figures and chart cells), with the ratio to the baseline, written as the page writes them.
#pragma once

#include <string>

#include "report/model.h"

// False (said on standard error) when the folder cannot be made.
bool make_csv_folder(const std::string& folder);
// False (said on standard error) when the folder cannot be made or a file cannot be written.
bool write_csv_files(const Report& report, const std::string& folder);
// The CSV text of one program.
std::string csv_of_program(const Report& report, int program);
// The file name of a program's CSV: its name with anything but letters, digits, - and _ as _.
std::string csv_file_name(const std::string& program);
