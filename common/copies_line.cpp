// The status line of a --cpus run, built to the width it is given, and the verdict line.
#include "common/copies_line.h"

#include <cstdio>

namespace {

// Builds two texts for the parent of a --cpus run from figures handed to it, and keeps no state
// between calls. copies_status_text makes the pieces of the status line once, then tries ever
// shorter selections of them until one fits the width. copies_verdict adds up the copies' results
// and picks one of three outcomes, with failure ahead of a stop and a stop ahead of a pass.
struct MarkWord {
  char mark;
  const char* word;
};
// The legend follows this order, not the order of the marks in the line.
const MarkWord mark_words[] = {
    {mark_running, "running"}, {mark_done, "done"},       {mark_errors, "errors"},
    {mark_failed, "failed"},   {mark_stopped, "stopped"}, {mark_waiting, "waiting"},
    {mark_not_started, "not started"},
};

// Text beyond 127 characters is cut. The marks, one per copy, do not pass through here and keep
// their full length.
std::string printed(const char* format, auto... values) {
  char text[128];
  snprintf(text, sizeof text, format, values...);
  return text;
}

// Marks "drr" give "r running, d done": each mark present is explained once.
std::string legend(const std::string& marks) {
  std::string text;
  for (const MarkWord& m : mark_words) {
    if (marks.find(m.mark) == std::string::npos) continue;
    if (!text.empty()) text += ", ";
    text += std::string(1, m.mark) + " " + m.word;
  }
  return text;
}

std::string joined(const std::vector<std::string>& pieces) {
  std::string line;
  for (const std::string& p : pieces) line += (line.empty() ? "" : "  ") + p;
  return line;
}

std::string plural(int64_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string copies_status_text(const CopiesLine& line, int width) {
  const std::string time = printed("%.0f s", line.seconds);
  const std::string& marks = line.marks;
  const std::string counts = printed("%d of %d running", line.running, int(marks.size()));
  const std::string passes = printed("passes %lld", (long long)line.passes);
  const std::string errors = printed("errors %lld", (long long)line.errors);
  const std::string speed =
      line.speed >= 0 ? printed("all %.0f %s", line.speed, line.unit.c_str()) : "";
  const std::string key = legend(marks);
  // Richest first; what matters least goes first.
  std::vector<std::vector<std::string>> forms = {
      {time, marks, passes, errors, speed, key},
      {time, marks, passes, errors, speed},
      {time, marks, passes, errors},
      {marks, passes, errors},
      {time, counts, passes, errors},
      {counts, passes, errors},
      {passes, errors},
  };
  for (std::vector<std::string>& form : forms) {
    // A missing speed is an empty piece; removing it keeps joined from leaving a double gap.
    std::erase(form, std::string());
    const std::string text = joined(form);
    // At 75 s, marks "rrd", 12 passes, no errors and no speed, the full form takes 49 characters.
    // A width of 40 drops the legend and shows the remaining 30.
    if (int(text.size()) <= width) return text;
  }
  // When even passes and errors are too long, the error count alone is shown, cut to the width.
  return errors.substr(0, width > 0 ? size_t(width) : 0);
}

std::string copies_verdict(const std::vector<CopyVerdict>& copies) {
  std::string failing;
  int failing_count = 0, failed = 0, stopped = 0;
  int64_t errors = 0;
  for (const CopyVerdict& c : copies) {
    errors += c.errors;
    failed += c.failed;
    stopped += c.stopped;
    // A stopped copy that found errors counts as failing too.
    if (c.errors == 0 && !c.failed) continue;
    failing += (failing.empty() ? "" : ", ") + std::to_string(c.cpu);
    ++failing_count;
  }
  const int count = int(copies.size());
  // Copies on 3 and 7 with 5 and 7 errors, the second also failed, give "FAIL on processors 3, 7:
  // 12 errors, 1 copy failed".
  if (failing_count > 0) {
    std::string text = std::string("FAIL on processor") + (failing_count == 1 ? " " : "s ") +
                       failing + ": " + plural(errors, "error");
    if (failed > 0) text += ", " + std::to_string(failed) + (failed == 1 ? " copy" : " copies") +
                            " failed";
    return text;
  }
  if (stopped > 0) return "STOPPED on " + plural(count, "processor") + ": no errors";
  return "PASS on " + plural(count, "processor");
}
