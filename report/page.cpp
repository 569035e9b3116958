// The page: its style, the machines, the contents and a part per program.
#include "report/page.h"

#include <unordered_map>

#include "report/text.h"

namespace {

// Builds the whole page in one string, from top to bottom: style, summary, contents, machines,
// then a part per program. Every helper appends to that same string, so the order of calls is the
// order on the page. Text that comes from the runs passes through put_escaped, while fixed markup
// and numbers are appended directly. Links in the contents and the ids of the program parts are
// both made from the program's index plus one and must change together.
const char style[] = R"(
body{font-family:sans-serif;font-size:14px;color:#111;margin:1.5em;max-width:1200px}
h1{font-size:1.6em}h2{font-size:1.35em;border-bottom:2px solid #444;margin-top:2em}
h3{font-size:1.1em;margin-top:1.5em}
table{border-collapse:collapse;margin:.5em 0 1em;font-size:12px}
th,td{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
td.num{text-align:right;white-space:nowrap}th{background:#eee}
td.better{background:#cdebd0}td.worse{background:#f6cccc}
.ratio{color:#444;font-size:11px}.differs{font-weight:bold;color:#8a3b00}
.legend{list-style:none;padding:0;margin:.3em 0;font-size:12px;columns:2}
.swatch{display:inline-block;width:1.6em;height:.7em;margin-right:.4em;vertical-align:middle}
figure.chart{display:inline-block;margin:.5em 1em .5em 0}figcaption{font-weight:bold;font-size:13px}
.note{color:#555;font-size:12px}
section.machine{display:inline-block;vertical-align:top;margin-right:1.5em}
section.program{content-visibility:auto;contain-intrinsic-size:auto 3000px}
@page{size:A4;margin:12mm}
@media print{
body{margin:0;font-size:9pt;max-width:none}section{content-visibility:visible}nav{break-after:page}
section.program{break-before:page}figure.chart,tr{break-inside:avoid}
a{color:inherit;text-decoration:none}td.better,td.worse,th{-webkit-print-color-adjust:exact;print-color-adjust:exact}
svg{max-width:100%;height:auto}.legend{columns:1}}
)";

// One part per machine, from its newest line's host fields.
void put_machines(std::string* out, const Report& report) {
  // Keeps the host names in order of first appearance, which the unordered map cannot give.
  std::vector<std::string> names;
  std::unordered_map<std::string, int> newest;
  for (size_t l = 0; l < report.runs.size(); ++l) {
    const Run& r = report.runs[l];
    // emplace leaves an existing entry as it is and returns it, so one lookup serves both cases. A
    // known host moves to this line if its start is not earlier. The starts are compared as text,
    // which follows time for ISO 8601 stamps of one form and time zone; on a tie the line read
    // later wins.
    auto [it, added] = newest.emplace(r.hostname, int(l));
    if (added) names.push_back(r.hostname);
    else if (r.start >= report.runs[size_t(it->second)].start) it->second = int(l);
  }
  out->append("<section id=\"machines\"><h2>Machines</h2>\n");
  for (const std::string& name : names) {
    // Only a lookup: each name was entered in the map when it was added to the list, so operator[]
    // creates nothing here.
    const Run& r = report.runs[size_t(newest[name])];
    out->append("<section class=\"machine\"><h3>");
    put_escaped(out, name.empty() ? "(no host name)" : name);
    out->append("</h3>\n<table class=\"host\">");
    for (const auto& [field, value] : r.host) {
      out->append("<tr><th>");
      put_escaped(out, field);
      out->append("</th><td>");
      put_escaped(out, value);
      out->append("</td></tr>");
    }
    if (r.host.empty()) out->append("<tr><td>no host fields in its lines</td></tr>");
    out->append("</table>\n<p class=\"note\">As of its newest run, ");
    put_escaped(out, r.start);
    out->append(".</p></section>\n");
  }
  out->append("</section>\n");
}

// runs_of holds one count per program, at the program's index. It counts lines, so a run with a
// line for each of 4 processors adds 4.
void put_contents(std::string* out, const Report& report, const std::vector<int>& runs_of) {
  out->append("<nav id=\"contents\"><h2>Contents</h2><ul>\n<li><a href=\"#machines\">Machines</a></li>\n");
  for (size_t p = 0; p < report.programs.size(); ++p) {
    out->append("<li><a href=\"#program-" + std::to_string(p + 1) + "\">");
    put_escaped(out, report.programs[p].name);
    out->append("</a> (" + std::to_string(runs_of[p]) + (runs_of[p] == 1 ? " line)" : " lines)") + "</li>\n");
  }
  out->append("</ul></nav>\n");
}

}  // namespace

// The sections must come from this same report, as they hold indexes into it. The file count
// serves the summary alone; main passes the number of files named, including those that could not
// be opened.
std::string page_html(const Report& report, const std::vector<Section>& sections, int files) {
  std::string out;
  // A rough size to save repeated growing and copying: 100 runs reserve 120000 + 65536 = 185536
  // bytes. The string still grows if the page needs more.
  out.reserve(report.runs.size() * 1200 + 65536);
  out.append("<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
             "<meta name=\"viewport\" content=\"width=device-width\">\n"
             "<title>Benchmark results</title>\n<style>");
  out.append(style);
  out.append("</style></head>\n<body>\n<h1>Benchmark results</h1>\n<p>");
  out.append(std::to_string(report.runs.size()) + " result and error lines from " +
             std::to_string(files) + (files == 1 ? " file" : " files"));
  if (report.skipped_lines) out.append("; " + std::to_string(report.skipped_lines) + " lines skipped");
  if (report.other_entries)
    out.append("; " + std::to_string(report.other_entries) + " calibration and comparison lines not shown");
  out.append(".");
  // Index 0 is a valid baseline and -1 means none, hence the comparison instead of a plain truth
  // test.
  if (report.baseline >= 0) {
    const Run& b = report.runs[size_t(report.baseline)];
    out.append(" Ratios are to the baseline <b>");
    put_escaped(&out, run_key(b));
    out.append("</b> (");
    put_escaped(&out, report.programs[size_t(b.program)].name);
    out.append("); a cell more than 5 % better is green, more than 5 % worse red.");
  }
  out.append("</p>\n");
  // Counted ahead of the program parts because the contents, which show the counts, come first on
  // the page.
  std::vector<int> runs_of(report.programs.size(), 0);
  for (const Run& r : report.runs) ++runs_of[size_t(r.program)];
  put_contents(&out, report, runs_of);
  put_machines(&out, report);
  for (size_t p = 0; p < report.programs.size(); ++p) {
    out.append("<section class=\"program\" id=\"program-" + std::to_string(p + 1) + "\"><h2>");
    put_escaped(&out, report.programs[p].name);
    out.append("</h2>\n");
    put_runs_table(&out, report, int(p));
    if (report.programs[p].burn_in) put_verdicts(&out, report, int(p));
    // Numbering starts again for each program, and only its own sections advance it: sections of
    // programs 0, 1, 0 are numbered 1, 1, 2.
    int number = 0;
    for (const Section& s : sections)
      if (s.program == int(p)) put_section(&out, report, s, ++number);
    out.append("</section>\n");
  }
  out.append("</body></html>\n");
  return out;
}
