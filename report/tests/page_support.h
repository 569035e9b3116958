// Reading the page and CSV files back in the tests: rows found by their data attributes, the
// texts of their cells with the markup taken out.
#pragma once

#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

// Runs the built command on the fixture set (both files) with `extra` arguments, in the
// current folder; the page is report.html.
ProgramRun report_of_fixtures(const std::vector<std::string>& extra = {});
std::string fixture(const std::string& name);

// The first <tr ...> holding `attribute` (e.g. data-run="x:0") after `from`, up to its </tr>;
// empty when there is none.
std::string row_with(const std::string& html, const std::string& attribute, size_t from = 0);
// The cells of a row (td and th), their markup removed and entities left as they are.
std::vector<std::string> cell_texts(const std::string& row);
// The part of the page of one program (its section), empty when it has none.
std::string program_part(const std::string& html, const std::string& program);
size_t count_of(const std::string& text, const std::string& what);
// CSV rows split into fields (quotes undone).
std::vector<std::vector<std::string>> csv_rows(const std::string& path);
