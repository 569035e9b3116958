// What the parent of a --cpus run shows a person: the terminal status line, which fits the
// terminal however many copies run, and the verdict line that ends the summary.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One mark per copy on the status line.
constexpr char mark_waiting = 'w', mark_running = 'r', mark_done = 'd', mark_errors = 'E',
               mark_failed = 'X', mark_stopped = 's', mark_not_started = '-';

struct CopiesLine {
  double seconds = 0;    // since the copies were started
  std::string marks;     // one per copy, in the order of the list
  int running = 0;
  int64_t passes = 0;    // of all copies together, as they reported them
  int64_t errors = 0;
  double speed = -1;     // machine-wide; below 0: none to show
  std::string unit;
};

// The line at most `width` characters long: the elapsed time, the marks, the passes, the
// errors, the machine-wide speed and the legend of the marks shown, the least needed left out
// first, the marks given as a count of the copies running when they do not fit. "errors" and
// the count are always there.
std::string copies_status_text(const CopiesLine& line, int width);

struct CopyVerdict {
  int cpu;
  int64_t errors;    // the errors it found
  bool failed;       // did not start, failed or died
  bool stopped;      // stopped by the user, or not started because of the stop
};
// "PASS on 15 processors", "FAIL on processors 3, 7: 12 errors", "STOPPED on 2 processors:
// no errors".
std::string copies_verdict(const std::vector<CopyVerdict>& copies);
