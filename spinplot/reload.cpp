// The Load Graph command and the graph of one logged entry: the log read whole, its result
// entries shown one after another, a question after each.
#include "spinplot/reload.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/shell.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spinplot/resources.h"
#include "spinplot/result_log.h"
#include "spinplot/screen.h"

namespace {

// Reads a whole log into one heap buffer, walks it with a LogCursor from header line to header
// line, and makes a chosen entry the program's current results. reload_graph steps through the
// entries with a question between them, while load_entry_number picks one by its number. Both
// parse into a static LoadedEntry and call apply_loaded_entry only after read_result_entry has
// succeeded, so the globals it overwrites never receive a half-read entry.
constexpr uint64_t largest_log = 1ull << 30;  // a log larger than this is no log of ours
constexpr uint32_t read_chunk = 1u << 24;

// outcome_more means an entry was shown and the user asked for another; outcome_found ends the
// command without a closing message.
enum Outcome { outcome_nothing, outcome_found, outcome_more };

void loading_caption(char* caption, size_t size, const char* file_name) {
  char shown[300];
  printable_copy(shown, sizeof shown, file_name);
  snprintf(caption, size, " Loading graph from file %s", shown);
}

}  // namespace

// Compacts in place: kept never passes i, so no unread character is overwritten. "a\r\nb" of size
// 4 becomes "a\nb" and 3 is returned; a lone CR stays.
size_t normalise_line_ends(char* text, size_t size) {
  size_t kept = 0;
  for (size_t i = 0; i < size; ++i) {
    if (text[i] == '\r' && i + 1 < size && text[i + 1] == '\n') continue;
    text[kept++] = text[i];
  }
  text[kept] = 0;
  return kept;
}

bool read_log_file(const char* path, char** text, size_t* size) {
  *text = nullptr;
  *size = 0;
  uint64_t bytes = 0;
  if (!file_find(path, &bytes) || bytes > largest_log) return false;
  FileHandle file;
  if (!file_open_existing(&file, path, 0)) return false;
  // The extra byte holds the final NUL and makes an empty file a valid one-byte request, so an
  // empty log loads successfully with size 0.
  char* buffer = static_cast<char*>(malloc(size_t(bytes) + 1));
  bool ok = buffer != nullptr;
  uint64_t got = 0;
  while (ok && got < bytes) {
    const uint64_t left = bytes - got;
    uint32_t done = 0;
    ok = file_read(&file, buffer + got, uint32_t(left < read_chunk ? left : read_chunk), &done);
    if (done == 0) break;  // the file became shorter: what was read is the log
    got += done;
  }
  file_close(&file);
  if (!ok) {
    free(buffer);
    return false;
  }
  *size = normalise_line_ends(buffer, size_t(got));
  *text = buffer;
  return true;
}

void free_log_text(char* text) { free(text); }

// Expects an entry that read_result_entry accepted: the range checks made there, such as file_mb
// being at least 1, are not repeated before the values reach the globals.
void apply_loaded_entry(const LoadedEntry& e) {
  RunVariables& v = run_variables;
  snprintf(loaded_version, sizeof loaded_version, "%s", e.version);
  snprintf(loaded_stamp, sizeof loaded_stamp, "%s", e.stamp);
  snprintf(loaded_os_line, sizeof loaded_os_line, "%s", e.os_line);
  snprintf(loaded_cpu_id_line, sizeof loaded_cpu_id_line, "%s", e.cpu_id_line);
  snprintf(loaded_memory_line, sizeof loaded_memory_line, "%s", e.memory_line);
  snprintf(disk_label, sizeof disk_label, "%s", e.disk_label);
  total_disk_mb = e.total_mb;
  free_disk_mb = e.free_mb;
  loaded_date = true;
  cache_record = e.cache;
  v.files = e.files;
  v.file_mb = uint32_t(e.file_mb);
  v.min_block_index = e.min_block_index;
  v.max_block_index = e.max_block_index;
  v.use_file_cache = e.use_file_cache;
  v.memory_option = e.memory_option;
  v.measure_cpu = e.measure_cpu;
  set_note(v.note_1, note_1_size, e.note_1);
  set_note(v.note_2, note_2_size, e.note_2);
  set_note(v.note_3, note_3_size, e.note_3);
  // Block rows outside the logged range and absent sections arrive as zeros, because
  // read_result_entry clears the entry before filling it.
  results = e.tables;
  graph_loaded = true;
}

void reload_graph(const char* path, const char* file_name) {
  graph_loaded = false;
  graph_kind = graph_normal;
  char* text = nullptr;
  size_t size = 0;
  char shown[300];
  printable_copy(shown, sizeof shown, file_name);
  if (!read_log_file(path, &text, &size)) {
    ui_message_box(nullptr, "Cannot open graph log file 4", shown, icon_warning, buttons_ok);
    return;
  }
  const int count = count_result_entries(text, size);
  LogCursor cursor = {text, size, 0};
  static LoadedEntry entry;
  char header[1024];
  int outcome = outcome_nothing;
  int number = 0;
  while (next_result_header(&cursor, header, sizeof header)) {
    // Damaged entries are numbered too, matching count_result_entries. With three headers and the
    // second unreadable, the first caption says 1 of 3 and the next graph shown is number 3, which
    // ends the loop without a question.
    ++number;
    const size_t after_header = cursor.at;
    if (!read_result_entry(&cursor, header, &entry)) {
      cursor.at = after_header;  // the next header may lie inside what was read
      continue;
    }
    apply_loaded_entry(entry);
    redraw_graph(block_size_count, block_size_count);
    if (number >= count) {
      outcome = outcome_found;
      break;
    }
    char caption[400];
    snprintf(caption, sizeof caption, " Loaded graph %d of %d from file %s", number, count, shown);
    if (ui_message_box(main_window, "Search for another graph?", caption, icon_question,
                       buttons_yes_no) == answer_no) {
      outcome = outcome_found;
      break;
    }
    // Stays in force only if no later entry can be read; the closing message then says "No more
    // graphs found" instead of "No graph found".
    outcome = outcome_more;
  }
  free_log_text(text);
  if (outcome == outcome_found) return;
  char caption[400];
  loading_caption(caption, sizeof caption, file_name);
  ui_message_box(nullptr, outcome == outcome_more ? "No more graphs found" : "No graph found",
                 caption, icon_warning, buttons_ok);
}

// Fills the globals but draws nothing, unlike reload_graph.
bool load_entry_number(const char* path, int number) {
  graph_loaded = false;
  graph_kind = graph_normal;
  char* text = nullptr;
  size_t size = 0;
  char caption[400];
  if (!read_log_file(path, &text, &size)) {
    printable_copy(caption, sizeof caption, path);
    report_error("Cannot open graph log file 4", caption);
    return false;
  }
  LogCursor cursor = {text, size, 0};
  static LoadedEntry entry;
  char header[1024];
  bool found = false;
  for (int n = 1; next_result_header(&cursor, header, sizeof header); ++n) {
    // Headers are counted whether or not their entries are sound, so a damaged entry 2 is reported
    // as not found and entry 3 is not taken in its place.
    if (n < number) continue;
    found = read_result_entry(&cursor, header, &entry);
    break;
  }
  free_log_text(text);
  if (!found) {
    loading_caption(caption, sizeof caption, path);
    report_error("No graph found", caption);
    return false;
  }
  apply_loaded_entry(entry);
  return true;
}
