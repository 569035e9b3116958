// The report as one self-contained HTML page: no script, no font or file fetched, the charts
// drawn inline as SVG; a print style sheet lays it out on paper.
#pragma once

#include <string>
#include <vector>

#include "report/analysis.h"

std::string page_html(const Report& report, const std::vector<Section>& sections, int files);

// The tables of a program (page_tables.cpp).
void put_runs_table(std::string* out, const Report& report, int program);
void put_verdicts(std::string* out, const Report& report, int program);
void put_section(std::string* out, const Report& report, const Section& section, int number);
// A run's parameters as one line of text.
std::string parameters_text(const Run& run);
// The cells of a section's charted runs (with ratios to the baseline) and each group's best,
// median and spread (page_cells.cpp).
void put_section_cells(std::string* out, const Report& report, const Section& section,
                       const std::vector<std::vector<CellStats>>& group_stats);
