// The tests' readers of the page and the CSV.
#include "report/tests/page_support.h"

#include <sstream>

// Runs the report command on the fixture files and picks its HTML and CSV output apart with plain
// text searches, not a parser. Tests usually narrow the page to one program's section, then to one
// row, then to that row's cell texts. The functions share no state, and the searches for a section
// or row give an empty string when nothing matches.
std::string fixture(const std::string& name) { return std::string(REPORT_FIXTURES) + "/" + name; }

ProgramRun report_of_fixtures(const std::vector<std::string>& extra) {
  ProgramLaunch launch;
  launch.program = REPORT_EXE;
  launch.args = {fixture("runs_alpha.jsonl"), fixture("runs_beta.jsonl")};
  launch.args.insert(launch.args.end(), extra.begin(), extra.end());
  return run_program(launch);
}

std::string row_with(const std::string& html, const std::string& attribute, size_t from) {
  const size_t at = html.find(attribute, from);
  if (at == std::string::npos) return "";
  // Searching backwards lets the attribute sit on the row tag itself or on a cell inside it.
  const size_t start = html.rfind("<tr", at);
  const size_t end = html.find("</tr>", at);
  if (start == std::string::npos || end == std::string::npos) return "";
  return html.substr(start, end - start);
}

std::vector<std::string> cell_texts(const std::string& row) {
  std::vector<std::string> cells;
  size_t at = 0;
  while ((at = row.find("<t", at)) != std::string::npos) {
    // "<t" also begins "<tr", so such a tag is stepped over by one character and the search goes
    // on.
    if (row.compare(at, 3, "<td") != 0 && row.compare(at, 3, "<th") != 0) {
      ++at;
      continue;
    }
    const size_t open = row.find('>', at);
    const size_t close = row.find(row.compare(at, 3, "<td") == 0 ? "</td>" : "</th>", open);
    std::string text;
    bool in_tag = false;
    // Only characters outside tags are kept: "<td>90<b>x</b></td>" gives "90x".
    for (size_t i = open + 1; i < close; ++i) {
      if (row[i] == '<') in_tag = true;
      else if (row[i] == '>') in_tag = false;
      else if (!in_tag) text += row[i];
    }
    cells.push_back(text);
    at = close;
  }
  return cells;
}

std::string program_part(const std::string& html, const std::string& program) {
  size_t at = 0;
  while ((at = html.find("<section class=\"program\"", at)) != std::string::npos) {
    const size_t end = html.find("<section class=\"program\"", at + 1);
    const std::string part = html.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (part.find("<h2>" + program + "</h2>") != std::string::npos) return part;
    // After the last section this is npos, from which the next find fails and ends the loop.
    at = end;
  }
  return "";
}

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  // Resumes after the whole match, so "aa" counts once in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

std::vector<std::vector<std::string>> csv_rows(const std::string& path) {
  const std::string text = file_text(path);
  std::vector<std::vector<std::string>> rows(1);
  std::string field;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // A doubled quote inside quotes is one literal quote: "a""b" reads as a"b.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
      else if (c == '"') quoted = false;
      else field += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().push_back(field), field.clear();
    } else if (c == '\n') {
      rows.back().push_back(field), field.clear();
      rows.emplace_back();
    } else {
      field += c;
    }
  }
  // The final newline opened a row that holds no fields; an empty file leaves no rows.
  if (rows.back().empty()) rows.pop_back();
  return rows;
}
