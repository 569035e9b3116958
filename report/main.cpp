// hwbench-report: turns the JSON lines of the suite's programs into one HTML page that shows,
// overlays and compares runs, and optionally into CSV files.
#include <cstdio>
#include <cstring>
#include <string>

#include "report/analysis.h"
#include "report/csv.h"
#include "report/load.h"
#include "report/page.h"
#include "report/text.h"

namespace {

// Carries the command from its arguments to its exit status. parse_arguments fills an Options,
// each named file is loaded into one Report, and the sections built from that report go to the
// page and then, if asked for, to the CSV files. Sections refer to runs by their index in the
// report, so no run may be added or moved once they are built. A usage error ends with status 2,
// and a step of main that fails ends the command with status 1 at once.
const char usage_text[] =
    "Usage: hwbench-report FILE.jsonl... [-o report.html] [--baseline=RUN_ID[:INDEX]] [--csv=FOLDER]\n"
    "Writes one self-contained HTML page (no script, nothing fetched from a network, the charts as\n"
    "inline SVG; it opens from a file in any browser and prints on paper) from the JSON lines that\n"
    "the suite's programs write with --json=FILE.\n"
    "\n"
    "  -o FILE, --output=FILE      the page (default report.html in the current folder)\n"
    "  --baseline=RUN_ID[:INDEX]   show every other run's figures of that program as ratios to this\n"
    "                              run, cell by cell; a cell more than 5 % better is green, more than\n"
    "                              5 % worse red. Without INDEX, the first run of a --repeat group.\n"
    "  --csv=FOLDER                also write the tables as CSV, one file per program (PROGRAM.csv,\n"
    "                              one row per run and cell); the folder is made if missing\n"
    "  --help                      show this text and end\n"
    "  --version                   show the version and end\n"
    "\n"
    "The page has a header per machine (from the host fields), a table of contents by program and\n"
    "per program a table of runs (time, machine, parameters, outcome, headline figures). Runs of\n"
    "one program and one set of parameters are drawn on one set of axes, each in its own colour: at\n"
    "most 12 runs per chart (the newest and the baseline), every series an SVG element with\n"
    "class=\"series\" and data-run=\"RUN_ID:INDEX\"; the rest stay in the tables. Runs alike in\n"
    "machine and host state (thp, governor, boost, smt, numa_nodes) form a group, whose best, median\n"
    "and spread (min to max) are given for every cell and drawn as a band; where the groups of a\n"
    "chart differ, its header names the fields. Only complete runs count for these figures.\n"
    "Charts: spinplot write and read MB/s by block size (mean of the files), lanex MB/s by size per\n"
    "kernel, the FFT programs ms/K by size in single and double precision (fastest pass), mediarun\n"
    "its four rates, flopgrind and wordgrind their speeds per pass; the burn-in tests also get\n"
    "their verdict per processor and every error record.\n"
    "\n"
    "Lines of another schema_version than 1, malformed lines and lines without a program or run_id\n"
    "are skipped, each with one warning on standard error naming its file and line. Calibration and\n"
    "comparison lines are counted, not shown.\n"
    "\n"
    "Exit status: 0 when the page was written (even with skipped lines), 1 when no line could be read\n"
    "or a file could not be written, 2 for a usage error.\n";

// Returns the status instead of ending the process, so a caller can pass it on with return. The
// two texts are joined without a space, which is why "unknown option " brings its own.
int usage_error(const char* what, const char* arg) {
  fprintf(stderr, "hwbench-report: %s%s\nTry hwbench-report --help.\n", what, arg);
  return 2;
}

// Splits at the last colon, and only when digits alone follow it: "abc:3" gives id "abc" and index
// 3, while "a:b" and "abc:" stay whole as ids and leave baseline_index alone. False means that the
// id is empty, as with ":3".
bool parse_baseline(const char* text, Options* o) {
  std::string id = text;
  const size_t colon = id.rfind(':');
  // The size counts the colon too, so at most 8 digits pass. The largest index is then 99999999,
  // which fits an int, and std::stoi cannot throw for range.
  if (colon != std::string::npos && colon + 1 < id.size() &&
      id.find_first_not_of("0123456789", colon + 1) == std::string::npos && id.size() - colon <= 9) {
    o->baseline_index = std::stoi(id.substr(colon + 1));
    id.resize(colon);
  }
  o->baseline_id = id;
  return !id.empty();
}

// 0 with the options read, else the status to end with (usage or --help, --version).
int parse_arguments(int argc, char** argv, Options* o, bool* done) {
  // Set by "--": whatever follows is a file name, even if it starts with a dash.
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // A lone "-" counts as a file and becomes /dev/stdin in main.
    if (options_end || a[0] != '-' || strcmp(a, "-") == 0) {
      o->files.push_back(a);
    } else if (strcmp(a, "--") == 0) {
      options_end = true;
    } else if (strcmp(a, "--help") == 0) {
      // Takes effect at once: arguments after it are not looked at, but a mistake before it has
      // already ended the loop with status 2.
      fputs(usage_text, stdout);
      *done = true;
      return 0;
    } else if (strcmp(a, "--version") == 0) {
      // Its own version, then the package it came in.
      printf("hwbench-report 1.0.0\n%s\n", SUITE_PACKAGE);
      *done = true;
      return 0;
    } else if (strcmp(a, "-o") == 0 || strcmp(a, "--output") == 0) {
      // Without this test a final "-o" would build the string from argv[argc], which is a null
      // pointer. The next argument is taken as the name even if it starts with a dash.
      if (i + 1 >= argc) return usage_error("-o needs a file name", "");
      o->output = argv[++i];
    } else if (strncmp(a, "-o", 2) == 0) {
      // The joined form, where "-oout.html" gives "out.html". It has to come after the exact match
      // of "-o", which would otherwise end here with an empty name.
      o->output = a + 2;
    } else if (strncmp(a, "--output=", 9) == 0) {
      o->output = a + 9;
    } else if (strncmp(a, "--baseline=", 11) == 0) {
      // The offsets added to the argument are the lengths of the prefixes compared: 11 here, 9 for
      // "--output=", 6 for "--csv=". They change together with the text.
      if (!parse_baseline(a + 11, o)) return usage_error("--baseline needs RUN_ID[:INDEX]", "");
    } else if (strncmp(a, "--csv=", 6) == 0) {
      o->csv_folder = a + 6;
      if (o->csv_folder.empty()) return usage_error("--csv needs a folder", "");
    } else {
      return usage_error("unknown option ", a);
    }
  }
  // Tested after the loop because several forms can set the name and the last one counts. The test
  // for files also waits until here, so that --help and --version work without any.
  if (o->output.empty()) return usage_error("-o needs a file name", "");
  if (o->files.empty()) return usage_error("no JSON Lines file named", "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool done = false;
  const int status = parse_arguments(argc, argv, &options, &done);
  // A status of 0 alone does not mean go on, since --help and --version return it too; done tells
  // them apart.
  if (status || done) return status;
  Report report;
  // The result is left unused on purpose of going on: one unreadable file does not stop the others
  // from being reported.
  for (const std::string& f : options.files) load_file(&report, f == "-" ? "/dev/stdin" : f);
  // Lines that were skipped or only counted add no run, so input made up of those alone ends here
  // too.
  if (report.runs.empty()) {
    fprintf(stderr, "hwbench-report: no result or error line could be read: no page written\n");
    return 1;
  }
  order_figures(&report);
  // The CSV folder first: a folder that cannot be made fails the command before any file is written.
  if (!options.csv_folder.empty() && !make_csv_folder(options.csv_folder)) return 1;
  // build_sections gets the report but not the options, so the baseline must be in the report
  // before it can play a part there.
  find_baseline(&report, options);
  const std::vector<Section> sections = build_sections(report);
  // The page comes before the CSV files: if those fail, the status is 1 but the page is already
  // written.
  if (!write_text_file(options.output, page_html(report, sections, int(options.files.size())))) return 1;
  if (!options.csv_folder.empty() && !write_csv_files(report, options.csv_folder)) return 1;
  return 0;
}
