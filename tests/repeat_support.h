// What the tests of --repeat read from a run: the words of lines, the summary's blocks, the
// JSON lines of a group, lanex's log entries.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/batch_run.h"

namespace {

typedef std::vector<std::string> Words;

Words words(const std::string& line) {
  Words out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::vector<nlohmann::json> json_lines(const std::string& path) {
  std::vector<nlohmann::json> out;
  for (const std::string& line : file_lines(path)) out.push_back(nlohmann::json::parse(line));
  return out;
}

// The summary's block under the heading that starts with `heading`, up to the next heading.
std::vector<std::string> block(const std::string& out, const std::string& heading) {
  std::vector<std::string> lines = lines_of(out), found;
  bool in = false;
  for (const std::string& line : lines) {
    const bool is_heading = std::regex_match(line, std::regex("(Best|Median|Spread) of \\d+ runs.*:"));
    if (is_heading) in = line.rfind(heading, 0) == 0;
    else if (in && line.rfind("STOPPED", 0) != 0) found.push_back(line);
  }
  return found;
}

// The three blocks of a group of `runs`.
struct Blocks {
  std::vector<std::string> best, median, spread;
};
Blocks blocks_of(const std::string& out, int runs) {
  const std::string n = std::to_string(runs);
  return {block(out, "Best of " + n + " runs"), block(out, "Median of " + n + " runs"),
          block(out, "Spread of " + n + " runs")};
}

// The check every group makes of its JSON lines: `entry` lines with the indexes 0 to N - 1 in
// order and one run_id for the whole invocation.
void expect_group_lines(const std::vector<nlohmann::json>& lines, const std::string& entry,
                        const std::vector<std::string>& outcomes) {
  std::vector<nlohmann::json> of_entry;
  for (const nlohmann::json& j : lines)
    if (j["entry"] == entry) of_entry.push_back(j);
  ASSERT_EQ(of_entry.size(), outcomes.size());
  const std::string run_id = lines.front().value("run_id", "");
  for (size_t i = 0; i < of_entry.size(); ++i) {
    EXPECT_EQ(of_entry[i]["repeat_index"], int(i)) << of_entry[i].dump();
    EXPECT_EQ(of_entry[i]["outcome"], outcomes[i]) << of_entry[i].dump();
  }
  for (const nlohmann::json& j : lines) EXPECT_EQ(j.value("run_id", ""), run_id) << j.dump();
}
// ---- lanex's log -----------------------------------------------------------------------------


// The log's entries: the size lines ("KB" and eight MB/s) and the MFLOPS line of each.
struct LanexEntry {
  std::map<std::string, Words> sizes;
  Words mflops;
  bool ended = false;  // "End of test": not closed as a stop
};
std::vector<LanexEntry> lanex_entries(const std::string& log) {
  std::vector<LanexEntry> entries;
  for (const std::string& line : file_lines(log)) {
    if (line.find("SSE and SSE2 Memory Reading Speed Test") != std::string::npos) entries.emplace_back();
    if (entries.empty()) continue;
    Words w = words(line);
    if (std::regex_match(line, std::regex(" +\\d+  ( +\\d+){8}")))
      entries.back().sizes[w[0]] = Words(w.begin() + 1, w.end());
    else if (!w.empty() && w[0] == "MFLOPS")
      entries.back().mflops = Words(w.begin() + 1, w.end());
    else if (line.find("End of test") != std::string::npos)
      entries.back().ended = true;
  }
  return entries;
}

}  // namespace
