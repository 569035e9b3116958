// The copies' JSON records as the parent of a --cpus run reads them for its summary lines:
// the last record of a copy's summary file and the figures of it the summary shows.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

// The last whole record of a summary file; null when there is none.
nlohmann::json last_record(const std::string& path);
// The value at a dotted path ("write_read.passes"); null when the record has none.
const nlohmann::json* field(const nlohmann::json& record, const char* path);
// A whole number or a text at a path as the summary shows it; "-" when there is none.
std::string figure(const nlohmann::json& record, const char* path);

// The program's passes, speed and the speed's unit in a record; "-" for a missing figure.
std::string record_passes(const nlohmann::json& record);
std::string record_speed(const nlohmann::json& record);
std::string record_unit(const nlohmann::json& record);
