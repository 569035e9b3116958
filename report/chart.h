// One chart of a section as inline SVG: every charted run a series in its own colour, every
// group of alike runs its spread (min to max) as a band, and a legend below.
#pragma once

#include <string>
#include <vector>

#include "report/analysis.h"

// Colours of the charted runs by their place in Section::charted.
const char* series_colour(int index);
// False (nothing written) when no charted run or group has a value in the chart.
bool put_chart(std::string* out, const Report& report, const Section& section, int chart,
               const std::vector<std::vector<CellStats>>& group_stats);
