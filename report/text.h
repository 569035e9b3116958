// Texts of the page and the CSV files: every text read from a file goes through an escape, and
// numbers are written the same way in both, so the CSV agrees with the tables cell for cell.
#pragma once

#include <string>
#include <string_view>

// Appends `text` escaped for HTML text and attribute values (& < > " ').
void put_escaped(std::string* out, std::string_view text);
// A figure as tables and CSV show it: 6 significant digits; empty for NaN.
std::string format_value(double value);
// A ratio to the baseline: three decimals; empty for NaN or infinite.
std::string format_ratio(double ratio);
// Appends one CSV field: quoted when it holds a comma, quote or line break; a text a
// spreadsheet would take for a formula (= + - @ first) gets a leading apostrophe.
void put_csv_field(std::string* out, std::string_view text, bool is_text);
// Writes `content` to `path`; false (said on standard error) when any step of the write fails,
// and then nothing is left at `path`.
bool write_text_file(const std::string& path, const std::string& content);
