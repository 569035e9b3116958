// The comparison of two entries: capture, ratios, the comparison file and the two ways in
// (the menu's two open dialogs, and --compare).
#include "spectra/compare.h"

#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/graph.h"
#include "spectra/reload.h"
#include "spectra/state.h"
#include "spectra/text_buffer.h"

namespace {

constexpr char compare_file_name[] = "Compare2.txt";
constexpr int histogram_width = 60;
constexpr double ten = 9.999999;  // a ratio above this prints as ">=10"

struct Ratios {
  double sp[size_count];
  double dp[size_count];
  double largest;   // from 0
  double smallest;  // the smallest positive one, from 1,000,000
};

double ratio(double b, double a) { return a > 0 ? b / a : 0.0; }

Ratios minimum_ratios() {
  Ratios r = {{}, {}, 0.0, 1000000.0};
  for (int i = 0; i < size_count; ++i) {
    r.sp[i] = ratio(b_min_ms_sp[i], a_min_ms_sp[i]);
    r.dp[i] = ratio(b_min_ms_dp[i], a_min_ms_dp[i]);
    const double both[2] = {r.sp[i], r.dp[i]};
    for (double v : both) {
      if (v > r.largest) r.largest = v;
      if (v > 0 && v < r.smallest) r.smallest = v;
    }
  }
  return r;
}

// One size's line: the ratio, then a bar of up to 60 characters with the digit k where a
// ratio of k would end (only "#" when some ratio is 10 or more).
void append_histogram_line(TextBuffer* out, double r, const Ratios& all, double scale,
                           const int marks[5]) {
  if (r > ten) append_text(out, " >=10  ");
  else if (r == 0) append_text(out, " N/A  ");
  else append_text(out, " %4.2f  ", r);
  const int length = int(r * scale + 0.5);
  char bar[histogram_width + 2];
  int n = 0;
  for (int j = 1; j <= length && n <= histogram_width; ++j) {
    char c = '#';
    if (all.largest <= ten) {
      for (int k = 0; k < 5; ++k) {
        if (j == marks[k]) {
          c = char('1' + k);
          break;
        }
      }
    }
    bar[n++] = c;
  }
  bar[n] = 0;
  append_text(out, "%s\n", bar);
}

void copy_os_text(char* out) {
  snprintf(out, compare_os_chars + 1, "%.*s", compare_os_chars, summary_os_line);
}

// Both captured entries cleared, so no entry of an earlier comparison stands in for one that
// was not chosen.
void forget_entries() {
  compare_mode = 0;
  memset(a_results_sp, 0, sizeof a_results_sp);
  memset(a_results_dp, 0, sizeof a_results_dp);
  for (int i = 0; i < size_count; ++i)
    a_min_ms_sp[i] = a_min_ms_dp[i] = b_min_ms_sp[i] = b_min_ms_dp[i] = 0.0;
  a_version = 0;
  a_os_text[0] = b_os_text[0] = 0;
  a_cpu_text[0] = b_cpu_text[0] = 0;
}

// One open dialog and the reload of the file chosen; true when an entry was left on screen.
bool choose_entry() {
  char name[folder_size] = "";
  if (!ui_open_file_dialog(main_window, "File (*.txt)", "*.txt", program_directory, name,
                           sizeof name))
    return false;
  reload_graph(name);
  return shown_entry > 0;
}

}  // namespace

void capture_entry_a() {
  compute_min_times();
  for (int i = 0; i < size_count; ++i) {
    for (int j = 0; j < max_passes; ++j) {
      a_results_sp[i][j] = results_sp[i][j];
      a_results_dp[i][j] = results_dp[i][j];
    }
    a_min_ms_sp[i] = min_ms_sp[i];
    a_min_ms_dp[i] = min_ms_dp[i];
  }
  copy_os_text(a_os_text);
  snprintf(a_cpu_text, sizeof a_cpu_text, "%s", summary_cpu_line);
  a_version = log_version_number;
}

void compare_with_entry_b() {
  compute_min_times();
  for (int i = 0; i < size_count; ++i) {
    b_min_ms_sp[i] = min_ms_sp[i];
    b_min_ms_dp[i] = min_ms_dp[i];
    for (int j = 0; j < max_passes; ++j) {
      const double sp_a = a_results_sp[i][j], dp_a = a_results_dp[i][j];
      results_sp[i][j] = sp_a * results_sp[i][j] > 0 ? results_sp[i][j] / sp_a : 0.0;
      results_dp[i][j] = dp_a * results_dp[i][j] > 0 ? results_dp[i][j] / dp_a : 0.0;
    }
  }
  copy_os_text(b_os_text);
  snprintf(b_cpu_text, sizeof b_cpu_text, "%s", summary_cpu_line);
  compare_mode = 1;
  redraw_graph();
}

bool format_comparison(char* text, size_t size) {
  TextBuffer out = {text, size};
  append_text(&out, "\n\n ###########################################################\n");
  append_text(&out, "                 Spectra Test Speed Comparison\n\n");
  append_text(&out, " A %s\n B %s\n A %s\n B %s\n\n", a_os_text, b_os_text, a_cpu_text,
              b_cpu_text);
  if (this_build->tracks_log_version) {
    const int b_version = log_version_number;
    if (a_version != b_version)
      append_text(&out, " Comparison WARNING A = Version %d B = Version %d\n\n ", a_version,
                  b_version);
    else if (a_version == 1)
      append_text(&out, " Comparison of Original Version %d Results\n\n", a_version);
    else
      append_text(&out, " Comparison of RAM Burst Speed Tuned Version %d Results\n\n", a_version);
  }
  append_text(&out, " Minimum Millisecs Ratio B/A. If > 1.0 A is faster\n\n");
  const Ratios r = minimum_ratios();
  append_text(&out, " Minimum Ratio =  %6.4f. Maximum Ratio = %6.4f\n\n", r.smallest, r.largest);
  const double scale = r.largest > 0 ? histogram_width / r.largest : 0.0;
  int marks[5];
  // A mark past the longest bar is never drawn: kept just past it, since the scale of a maximum
  // ratio near zero (9,999,999 ms against 0.001 ms) is beyond any int.
  for (int k = 0; k < 5; ++k) {
    const double at = (k + 1) * scale + 0.5;
    marks[k] = at < histogram_width + 1 ? int(at) : histogram_width + 1;
  }
  append_text(&out, " Single Precision FFTs\n%s", this_build->compare_sp_memory);
  for (int i = 0; i < size_count; ++i) append_histogram_line(&out, r.sp[i], r, scale, marks);
  append_text(&out, "\n\n Double Precision FFTs\n%s", this_build->compare_dp_memory);
  for (int i = 0; i < size_count; ++i) append_histogram_line(&out, r.dp[i], r, scale, marks);
  append_text(&out, "\n");
  return !out.overflow;
}

// The comparison's JSON line: the minimum-time ratios B/A by size, null where a size is not in
// both entries.
void write_json_comparison() {
  JsonRecord* record = json_begin("comparison");
  if (!record) return;
  const Ratios r = minimum_ratios();
  json_text(record, "a.os", a_os_text);
  json_text(record, "b.os", b_os_text);
  json_text(record, "a.cpu", a_cpu_text);
  json_text(record, "b.cpu", b_cpu_text);
  if (this_build->tracks_log_version) {
    json_integer(record, "a.version", a_version);
    json_integer(record, "b.version", log_version_number);
  }
  for (int i = 0; i < size_count; ++i) {
    json_push_integer(record, "ratios.k", size_k[i]);
    if (r.sp[i] > 0) json_push_number(record, "ratios.single", r.sp[i]); else json_push_null(record, "ratios.single");
    if (r.dp[i] > 0) json_push_number(record, "ratios.double", r.dp[i]); else json_push_null(record, "ratios.double");
  }
  if (r.largest > 0) {
    json_number(record, "ratios.minimum", r.smallest);
    json_number(record, "ratios.maximum", r.largest);
  } else {
    json_null(record, "ratios.minimum");
    json_null(record, "ratios.maximum");
  }
  json_outcome(record, "complete");
  json_write(&record);
}

int save_comparison() {
  char text[comparison_text_size];
  if (!format_comparison(text, sizeof text)) return 0;
  set_current_folder(program_directory);
  LogFile* file = log_open(compare_file_name);
  if (!file) {
    report_error("Cannot open compare file", compare_file_name);
    exit_status = exit_program_error;
    return 0;
  }
  bool written = log_printf(file, "%s", text);
  if (!log_close(&file)) written = false;
  if (written) write_json_comparison();
  return written ? 1 : 0;
}

void load_comparison() {
  forget_entries();
  // Without an entry A (cancelled, or nothing readable in the file) there is nothing for B
  // to be compared with, so B is not asked for; without a B, A is forgotten too.
  if (choose_entry()) {
    capture_entry_a();
    if (choose_entry()) compare_with_entry_b();
    else forget_entries();
  }
  set_current_folder(program_directory);
}

bool compare_logs(const char* a, int entry_a, const char* b, int entry_b) {
  forget_entries();
  if (!reload_graph(a, entry_a) || shown_entry != entry_a) return false;
  capture_entry_a();
  if (!reload_graph(b, entry_b) || shown_entry != entry_b) {
    forget_entries();
    return false;
  }
  compare_with_entry_b();
  return true;
}
