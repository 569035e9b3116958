// The report's speed on a large load: a generated file of 10,000 runs (about 50 MB) turned into
// the page and the CSV files, timed with its peak memory (/usr/bin/time -v), then the page
// opened in headless Chromium, timed beside Chromium opening an empty page.
//   ninja -C build report_bench && build/bin/report_bench [folder] [runs] [rounds]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "bench/report/generate_runs.h"
#include "bench/support/bench_support.h"

namespace {

// Covers the shell and the program's start as well as its work, which is why main times an empty
// page for comparison. A failed command is reported, but its time is still returned and enters the
// median.
double seconds_of(const std::string& command) {
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (status != 0) fprintf(stderr, "report_bench: failed (%d): %s\n", status, command.c_str());
  return s;
}

// The figure after `label` in /usr/bin/time -v's report.
double time_field(const std::string& text, const std::string& label) {
  const size_t at = text.find(label);
  // atof stops at the first character that is not part of a number, so the label must reach right
  // up to the figure. A missing label gives -1.
  return at == std::string::npos ? -1 : atof(text.c_str() + at + label.size());
}

double file_mb(const std::string& path) {
  struct stat s;
  // Millions of bytes, whereas the memory figure in main divides kilobytes by 1024.
  return stat(path.c_str(), &s) == 0 ? double(s.st_size) / 1e6 : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : "/tmp/report_bench";
  const int runs = argc > 2 ? atoi(argv[2]) : 10000;
  const int rounds = argc > 3 ? atoi(argv[3]) : 3;
  // The status is not needed: without the folder, generate_runs cannot open its file and main ends
  // with 1.
  std::system(("mkdir -p " + shell_quoted(folder)).c_str());
  const std::string input = folder + "/runs.jsonl", page = folder + "/report.html";
  if (!generate_runs(input.c_str(), runs)) {
    fprintf(stderr, "report_bench: cannot write %s\n", input.c_str());
    return 1;
  }
  printf("input: %d runs, %.1f MB\n", runs, file_mb(input));

  std::vector<double> wall, rss;
  for (int r = 0; r < rounds; ++r) {
    // The redirections work in this order: stderr, where time writes its report, goes to the pipe
    // first, and then stdout alone is discarded. Swapped, both would be lost. The baseline is the
    // run_id that generate_runs gives run 0, so the input needs at least one run.
    const std::string command = "/usr/bin/time -v " + shell_quoted(REPORT_EXE) + " " + shell_quoted(input) +
                                " -o " + shell_quoted(page) + " --csv=" + shell_quoted(folder + "/csv") +
                                " --baseline=node-00-000000 2>&1 >/dev/null";
    const std::string out = command_output(command);
    // The label takes in the zero minutes, leaving the seconds: 0:03.42 gives 3.42. A run of a
    // minute or more does not match and counts as -1.
    wall.push_back(time_field(out, "Elapsed (wall clock) time (h:mm:ss or m:ss): 0:"));
    rss.push_back(time_field(out, "Maximum resident set size (kbytes): ") / 1024);
  }
  printf("hwbench-report: median %.2f s wall, max RSS median %.0f MB (page %.1f MB)  [goal < 5 s, < 500 MB]\n",
         median(wall), median(rss), file_mb(page));

  // A missing browser is no failure: the report's own figures are already printed.
  if (std::system("command -v chromium > /dev/null 2>&1") != 0) {
    printf("chromium: not installed, page load not timed\n");
    return 0;
  }
  const std::string blank = folder + "/blank.html";
  std::system(("echo '<!DOCTYPE html><title>blank</title>' > " + shell_quoted(blank)).c_str());
  const auto chromium = [&](const std::string& file) {
    return "chromium --headless --no-sandbox --disable-gpu --dump-dom " + shell_quoted("file://" + file) +
           " > /dev/null 2>&1";
  };
  // The first screen drawn, as a person opening the page sees it.
  const auto screenshot = [&](const std::string& file) {
    // Both pages write the same picture, and the report's page is shot last, so its first screen
    // is the one left in the folder.
    return "chromium --headless --no-sandbox --disable-gpu --window-size=1280,1000 --screenshot=" +
           shell_quoted(folder + "/first_screen.png") + " " + shell_quoted("file://" + file) + " > /dev/null 2>&1";
  };
  std::vector<double> load, empty, shot, shot_empty;
  for (int r = 0; r < rounds; ++r) {
    // The four kinds take turns within a round, so a slow spell of the machine touches them all
    // instead of one list.
    empty.push_back(seconds_of(chromium(blank)));
    load.push_back(seconds_of(chromium(page)));
    shot_empty.push_back(seconds_of(screenshot(blank)));
    shot.push_back(seconds_of(screenshot(page)));
  }
  // Subtracting the medians takes out the browser's own start and exit: 1.90 s against 0.70 s
  // leaves 1.20 s of load. The goals are printed for the reader and do not affect the exit status.
  printf("chromium --dump-dom: median %.2f s for the page, %.2f s for an empty page: %.2f s of load  "
         "[goal < 3 s]\n", median(load), median(empty), median(load) - median(empty));
  printf("chromium --screenshot: median %.2f s for the page, %.2f s for an empty page: %.2f s to the first "
         "screen  [goal < 3 s]\n", median(shot), median(shot_empty), median(shot) - median(shot_empty));
  return 0;
}
