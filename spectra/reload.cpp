// The log reader. It works on whole lines (a CR before each LF dropped, so a log copied from
// another system reads the same), parses one entry into a record of its own and takes it over
// only when every part of it was read, so a damaged entry never leaves half its figures behind.
#include "spectra/reload.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/graph.h"
#include "spectra/log_fields.h"
#include "spectra/state.h"

int shown_entry = 0;

namespace {

constexpr char title_prefix[] = "     Spectra Test";
constexpr size_t title_prefix_length = 17;
constexpr size_t title_skip = 27;  // the prefix, two spaces, "Version" and a space
constexpr size_t date_length = 25;
constexpr uint64_t largest_log = 256u << 20;

bool is_title(const Line& line) {
  return line.length >= title_prefix_length &&
         crt_strnicmp(line.text, title_prefix, title_prefix_length) == 0 &&
         memchr(line.text, 0, title_prefix_length) == nullptr;
}

// Reads the entry's next line; false at the end of the file or at a title line, which then
// stays unread for the search to find.
bool entry_line(LineReader* in, Line* line) {
  LineReader before = *in;
  if (!next_line(in, line)) return false;
  if (is_title(*line)) {
    *in = before;
    return false;
  }
  return true;
}

struct ParsedEntry {
  char version_word[23];  // " Version " and the word fit graph_version
  char date[date_length + 1];
  int version_number;
  char os_line[summary_text_size];
  char cpu_line[summary_text_size];
  long long ram_kb;
  int passes, first, last, seconds;
  double ms_per_k[precision_count][size_count][max_passes];
};

bool parse_title(const Line& line, ParsedEntry* e) {
  char copy[line_copy_size];
  copy_line(line, copy, sizeof copy);
  if (strlen(copy) <= title_skip) return false;
  const char* at = copy + title_skip;
  while (*at == ' ' || *at == '\t') ++at;
  size_t word = strcspn(at, " \t");
  if (word == 0) return false;
  char raw[line_copy_size];
  snprintf(raw, sizeof e->version_word, "%.*s", int(word), at);
  printable_copy(e->version_word, sizeof e->version_word, raw);
  snprintf(raw, sizeof e->date, "%s", at + word);
  printable_copy(e->date, sizeof e->date, raw);
  double v = strtod(e->version_word, nullptr);
  if (std::isnan(v)) v = 0;
  e->version_number = int(v > 1e9 ? 1e9 : v < -1e9 ? -1e9 : v);
  return true;
}

// "Skip one character, read the rest of the line": the writer's extra leading space.
bool summary_line(LineReader* in, char* out) {
  Line line;
  if (!entry_line(in, &line)) return false;
  char copy[line_copy_size];
  copy_line(line, copy, sizeof copy);
  printable_copy(out, summary_text_size, copy[0] ? copy + 1 : copy);
  return true;
}

bool parse_parameters(const Line& line, ParsedEntry* e) {
  char copy[line_copy_size];
  copy_line(line, copy, sizeof copy);
  Token words[12];
  int count = split_tokens(copy, words, 12);
  long long passes, min_k, max_k, seconds;
  if (count < 11 || !whole_int(words[0], &passes) || !whole_int(words[3], &min_k) ||
      !whole_int(words[6], &max_k) || !whole_int(words[10], &seconds))
    return false;
  if (passes < 1 || passes > max_passes || seconds < 1 || seconds > INT_MAX ||
      min_k > INT_MAX || max_k > INT_MAX)
    return false;
  e->passes = int(passes);
  e->seconds = int(seconds);
  e->first = size_index_of_k(int(min_k));
  e->last = size_index_of_k(int(max_k));
  return e->first >= 0 && e->last >= e->first;
}

// The empty line, the precision's " Size" header and the K line, then its rows.
bool parse_table(LineReader* in, ParsedEntry* e, int precision) {
  Line line;
  if (!entry_line(in, &line) || !entry_line(in, &line)) return false;
  if (line.length < 5 || crt_strnicmp(line.text, " Size", 5) != 0) return false;
  if (!entry_line(in, &line)) return false;
  for (int i = e->first; i <= e->last; ++i) {
    if (!entry_line(in, &line)) return false;
    double ms[max_passes];
    if (!read_row(line, size_k[i], e->passes, ms)) return false;
    for (int j = 0; j < e->passes; ++j) e->ms_per_k[precision][i][j] = ms[j] / size_k[i];
  }
  return true;
}

// Everything after the title line; the reader stops at the first part that is not there.
bool parse_body(LineReader* in, ParsedEntry* e) {
  Line line;
  for (int skip = 0; skip < 3; ++skip)  // the single-space line, the notice, the empty line
    if (!entry_line(in, &line)) return false;
  if (!summary_line(in, e->os_line) || !summary_line(in, e->cpu_line)) return false;
  if (!entry_line(in, &line) || !parse_memory(line, &e->ram_kb)) return false;
  if (!entry_line(in, &line) || !parse_parameters(line, e)) return false;
  return parse_table(in, e, precision_sp) && parse_table(in, e, precision_dp);
}

void take_over(const ParsedEntry& e) {
  clear_results();
  for (int p = 0; p < precision_count; ++p)
    for (int i = e.first; i <= e.last; ++i)
      for (int j = 0; j < e.passes; ++j) results_of(p)[i][j] = e.ms_per_k[p][i][j];
  passes_per_size = e.passes;
  first_size = e.first;
  last_size = e.last;
  max_seconds = e.seconds;
  if (this_build->tracks_log_version)
    snprintf(graph_version, sizeof graph_version, " Version %s", e.version_word);
  log_version_number = e.version_number;
  snprintf(time_stamp, sizeof time_stamp, "%s ", e.date);
  total_ram_kb = e.ram_kb;
  snprintf(summary_os_line, sizeof summary_os_line, "%s", e.os_line);
  snprintf(summary_cpu_line, sizeof summary_cpu_line, "%s", e.cpu_line);
  reloaded_flag = 1;
}

int count_titles(const char* text, size_t length) {
  LineReader in = {text, text + length};
  Line line;
  int count = 0;
  while (next_line(&in, &line))
    if (is_title(line)) ++count;
  return count;
}

bool another_wanted(int met, int total, const char* name, int wanted_entry) {
  if (wanted_entry > 0) return met < wanted_entry;
  char caption[384];
  snprintf(caption, sizeof caption, " Loaded graph %d of %d from file %s", met, total, name);
  return ui_message_box(main_window, "Search for another graph?", caption, icon_question,
                        buttons_yes_no) == answer_yes;
}

}  // namespace

int reload_text(const char* text, size_t length, const char* file_name, int wanted_entry) {
  // The captions name the file without its folder, as the open dialog's choice is named.
  const char* slash = strrchr(file_name, '/');
  char name[log_name_size];
  printable_copy(name, sizeof name, slash ? slash + 1 : file_name);
  const int total = count_titles(text, length);
  LineReader in = {text, text + length};
  int met = 0;
  bool stopped_on_entry = false;  // the search ended on an entry shown, not at the file's end
  shown_entry = 0;
  ParsedEntry parsed;
  ParsedEntry* entry = &parsed;
  Line line;
  while (next_line(&in, &line)) {
    if (!is_title(line)) continue;
    ++met;
    if (wanted_entry > 0 && met > wanted_entry) break;  // the wanted one could not be read
    *entry = ParsedEntry{};
    if (!parse_title(line, entry)) continue;
    if (this_build->newest_readable_version > 0 &&
        entry->version_number > this_build->newest_readable_version) {
      report_error("Use later program version to view or compare", "Not Version 1 Results");
      return 0;
    }
    if (!parse_body(&in, entry)) continue;
    take_over(*entry);
    shown_entry = met;
    redraw_graph();
    if (met >= total || !another_wanted(met, total, name, wanted_entry)) {
      stopped_on_entry = true;
      break;
    }
  }
  char caption[384];
  snprintf(caption, sizeof caption, " Loading graph from file %s", name);
  if (wanted_entry > 0) {
    if (shown_entry != wanted_entry) {
      char text[64];
      snprintf(text, sizeof text, "No graph %d found", wanted_entry);
      report_error(total == 0 ? "No graph found" : text, caption);
    }
  } else if (shown_entry == 0) {
    report_error("No graph found", caption);
  } else if (!stopped_on_entry) {
    report_error("No more graphs found", caption);  // the user asked for one more
  }
  return 1;
}

int reload_graph(const char* file_name, int wanted_entry) {
  FileHandle file;
  uint64_t size = 0;
  char* text = nullptr;
  bool ok = file_find(file_name, &size) && size <= largest_log &&
            file_open_existing(&file, file_name, file_sequential);
  if (ok) {
    text = static_cast<char*>(malloc(size ? size_t(size) : 1));
    uint64_t got = 0;
    while (text && got < size) {
      uint32_t done = 0;
      uint64_t want = size - got < (1u << 24) ? size - got : (1u << 24);
      if (!file_read(&file, text + got, uint32_t(want), &done) || done == 0) break;
      got += done;
    }
    file_close(&file);
    ok = text && got == size;
  }
  if (!ok) {
    free(text);
    char caption[log_name_size];
    printable_copy(caption, sizeof caption, file_name);
    report_error("Cannot open graph log file", caption);
    return 0;
  }
  int result = reload_text(text, size_t(size), file_name, wanted_entry);
  free(text);
  return result;
}
