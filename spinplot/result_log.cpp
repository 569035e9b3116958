// The result and error entries of "Spinplot.txt", to the character: the graph reload counts
// their lines and reads their tables six characters at a time.
#include "spinplot/result_log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/ui.h"
#include "spinplot/engine.h"
#include "spinplot/resources.h"
#include "spinplot/result_json.h"
#include "spinplot/variables.h"

char run_start_stamp[32] = "";
bool log_appended = false;

const char entry_separator[] =
    "\n\n ###########################################################\n";

namespace {

// Appends formatted text; a text that does not fit marks the whole entry as not fitting.
struct TextOut {
  char* at;
  size_t left;
  size_t used;
  bool overflow;
};

__attribute__((format(printf, 2, 3))) void put(TextOut* out, const char* format, ...) {
  if (out->overflow) return;
  va_list args;
  va_start(args, format);
  const int n = vsnprintf(out->at + out->used, out->left, format, args);
  va_end(args);
  if (n < 0 || size_t(n) >= out->left) {
    out->overflow = true;
    return;
  }
  out->used += size_t(n);
  out->left -= size_t(n);
}

typedef void (*Formatter)(double value, char* out, size_t size);

void format_cpu(double value, char* out, size_t size) { snprintf(out, size, "%6.1f", value); }

// Six characters hold no more than 999999: a value that would round to more is written as that.
constexpr double largest_cell = 999999;
bool cell_capped(double value) { return value >= largest_cell + 0.5; }
double capped(double value) { return cell_capped(value) ? largest_cell : value; }

struct BlockSection {
  const char* heading;
  double (*table)[file_columns];
  Formatter format;
};
const BlockSection block_sections[] = {
    {"        Write MB/Second\n", results.write_mbs, format_rate},
    {"        Read  MB/Second\n", results.read_mbs, format_rate},
    {"        Write CPU Utilisation\n", results.write_cpu, format_cpu},
    {"        Read  CPU Utilisation\n", results.read_cpu, format_cpu},
};

struct ArraySection {
  const char* heading;  // the section's title line, between its empty lines
  const char* value_heading;
  const double* values;
  Formatter format;
  const double* cpu;
  const bool* present;
};
const ArraySection array_sections[] = {
    {"\n DMA  Reread block for one second at 1 to 1024 Kbytes\n\n", " Read  MB/Second\n",
     results.dma_mbs, format_dma, results.dma_cpu, &results.has_dma_results},
    {"\n Random Read 1KB out of 1, 2, 4, to file size Mbytes\n\n", " Read  Milliseconds\n",
     results.random_ms, format_msecs, results.random_cpu, &results.has_random_results},
};

void put_values(TextOut* out, const double* values, int count, Formatter format) {
  for (int i = 0; i < count; ++i) {
    char field[64];
    format(values[i], field, sizeof field);
    put(out, "%s", field);
  }
  put(out, "\n");
}

// Whether any rate or time of the entry is too large for its six characters (the CPU values
// are percentages).
bool entry_caps_a_value() {
  const RunVariables& v = run_variables;
  for (const BlockSection& section : block_sections)
    for (int k = v.min_block_index; k <= v.max_block_index; ++k)
      for (int f = 0; f < v.files; ++f)
        if (cell_capped(section.table[k][f])) return true;
  for (const ArraySection& section : array_sections)
    for (int k = 0; k < block_size_count && *section.present; ++k)
      if (cell_capped(section.values[k])) return true;
  return false;
}

// The notice line and the graph's short text for each way the transfers met the cache; the
// partly cached rows take the largest block size that went through the cache. Where the system
// kept pages that were to be dropped, the texts say only that the figures went through the
// cache, as for a cached run.
struct CacheNotice {
  int use;
  bool pages_kept;
  const char* log_text;
  const char* graph_text;
};
const CacheNotice cache_notices[] = {
    {cache_direct, false, "  Linux edition: every transfer bypassed the page cache (O_DIRECT)",
     "O_DIRECT, No Cache"},
    {cache_partly, false,
     "  Linux edition: O_DIRECT refused for blocks up to %d KB; those went through the page "
     "cache, synced and dropped",
     "Cached to %4d KB"},
    {cache_partly, true,
     "  Linux edition: O_DIRECT refused for blocks up to %d KB; those went through the page "
     "cache, which kept pages it was asked to drop",
     "Page Cache to %d KB"},
    {cache_buffered, false,
     "  Linux edition: O_DIRECT refused; every transfer went through the page cache, synced "
     "and dropped",
     "Cached and Dropped"},
    {cache_buffered, true,
     "  Linux edition: O_DIRECT refused; every transfer went through the page cache, which "
     "kept pages it was asked to drop",
     "Through Page Cache"},
    {cache_file_cache, false,
     "  Linux edition: Use File Cache; every transfer went through the page cache", ""},
};

const CacheNotice* notice_for(const CacheRecord& record) {
  // Kept pages matter only to the transfers that went through the cache.
  const bool kept = record.pages_kept && (record.use == cache_partly || record.use == cache_buffered);
  for (const CacheNotice& row : cache_notices)
    if (row.use == record.use && row.pages_kept == kept) return &row;
  return nullptr;
}

bool append_entry(const char* text, const char* open_failure) {
  char path[sizeof start_folder + 64];
  log_path(path, sizeof path);
  LogFile* log = log_open(path);
  if (!log) {
    ui_message_box(nullptr, open_failure, log_name, icon_warning, buttons_ok);
    exit_status = exit_program_error;  // the entry is lost: a batch run must not look good
    return false;
  }
  bool ok = log_printf(log, "%s", text);
  ok = log_close(&log) && ok;
  if (ok) log_appended = true;
  return ok;
}

}  // namespace

const char capped_values_word[] = "; figures of 1000000 and more logged as 999999";

void format_rate(double value, char* out, size_t size) {
  value = capped(value);
  const double whole = std::trunc(value);
  const char* format = whole >= 1000 ? "%6.0f" : value > 1 ? "%6.1f" : value > 0.1 ? "%6.2f" : "%6.3f";
  snprintf(out, size, format, value);
}

// DMA rereads served from a RAM disk or the page cache pass 10000 MB/s, where "%6.1f" takes
// seven characters and would run into the next value: those are written without a decimal.
void format_dma(double value, char* out, size_t size) {
  value = capped(value);
  snprintf(out, size, "%6.1f", value);
  if (strlen(out) > 6) snprintf(out, size, "%6.0f", value);
}

void format_msecs(double value, char* out, size_t size) {
  value = capped(value);
  const char* format = value > 999 ? "%6.0f" : value < 1 ? "%6.3f" : value < 10 ? "%6.2f" : "%6.1f";
  snprintf(out, size, format, value);
}

void cache_notice_line(char* out, size_t size) {
  const CacheNotice* row = notice_for(cache_record);
  if (!row) {
    snprintf(out, size, "%s", edition_notice);
    return;
  }
  snprintf(out, size, row->log_text, cache_record.buffered_kb);
}

void cache_graph_text(char* out, size_t size) {
  const CacheNotice* row = notice_for(cache_record);
  snprintf(out, size, row ? row->graph_text : "", cache_record.buffered_kb);
}

CacheRecord cache_record_of_notice(const char* line) {
  for (const CacheNotice& row : cache_notices) {
    const char* number = strstr(row.log_text, "%d");
    if (!number) {
      if (strcmp(line, row.log_text) == 0) return {row.use, 0, row.pages_kept};
      continue;
    }
    const size_t prefix = size_t(number - row.log_text);
    if (strncmp(line, row.log_text, prefix) != 0) continue;
    int kb = 0;
    int digits = 0;
    const char* at = line + prefix;
    for (; *at >= '0' && *at <= '9' && digits < 5; ++at, ++digits) kb = kb * 10 + (*at - '0');
    if (digits > 0 && strcmp(at, number + 2) == 0) return {row.use, kb, row.pages_kept};
  }
  return {cache_unknown, 0, false};
}

int result_entry_text(char* text, size_t size) {
  const RunVariables& v = run_variables;
  TextOut out = {text, size, 0, false};
  put(&out, "%s", entry_separator);
  // The stamp ends with its newline, so the line holding a single space follows.
  put(&out, "     Disk Test %s %s \n", version_text, run_start_stamp);
  char notice[256];
  cache_notice_line(notice, sizeof notice);
  put(&out, "%s%s\n\n", notice, entry_caps_a_value() ? capped_values_word : "");
  put(&out, "%s\n%s\n%s\n", system_details[os_line], system_details[cpu_id_line],
      system_details[memory_line]);
  put(&out, "  %s %d MB, Free %d MB\n", disk_label, int(total_disk_mb), int(free_disk_mb));
  put(&out, "  Files %d Size %d MB Block Sizes %d %s%s", v.files, int(v.file_mb),
      v.max_block_index - v.min_block_index + 1, v.use_file_cache ? "Use File Cache " : "",
      v.memory_option ? "RAM Data=File Size\n" : "Minimum RAM Data\n");
  if (v.note_1[0] || v.note_2[0] || v.note_3[0])
    put(&out, "  Notes: %s, %s, %s\n\n", v.note_1, v.note_2, v.note_3);
  else
    put(&out, "\n");
  put(&out, " Block   File ->\n   KB");
  for (int f = 0; f < v.files; ++f) put(&out, "%5d ", f + 1);
  put(&out, "\n");
  for (const BlockSection& section : block_sections) {
    put(&out, "%s", section.heading);
    for (int k = v.min_block_index; k <= v.max_block_index; ++k) {
      put(&out, "%5d", block_sizes_kb[k]);
      put_values(&out, section.table[k], v.files, section.format);
    }
  }
  for (const ArraySection& section : array_sections) {
    if (!*section.present) continue;
    put(&out, "%s%s", section.heading, section.value_heading);
    put_values(&out, section.values, block_size_count, section.format);
    put(&out, " Read  CPU Utilisation\n");
    put_values(&out, section.cpu, block_size_count, format_cpu);
  }
  put(&out, "\n  CPU Utilisation is average per CPU. Low timer resolution can\n");
  put(&out, "  result if false results on fast tests. Further system details:\n");
  put(&out, "%s\n%s\n%s\n", system_details[cpu_speed_line], system_details[arch_line],
      system_details[virtual_line]);
  make_time_stamp();  // the entry ends at the end time of the run
  put(&out, "\n               End Disk Test %s\n", time_stamp);
  return out.overflow ? -1 : int(out.used);
}

int error_entry_text(const char* error, char* text, size_t size) {
  TextOut out = {text, size, 0, false};
  make_time_stamp();
  put(&out, "%s", entry_separator);
  // One leading space, where the result entry has five: the reload never takes it for one.
  put(&out, " Disk Test %s %s \n", version_text, time_stamp);
  put(&out, "%s\n\n", edition_notice);
  put(&out, "\n\n ERROR %s\n\n", error);
  return out.overflow ? -1 : int(out.used);
}

bool write_result_log() {
  static char text[32768];
  if (result_entry_text(text, sizeof text) < 0) return false;
  if (!append_entry(text, "Cannot open log file 1")) return false;
  json_result_entry();
  return true;
}

bool write_error_log(const char* error) {
  char text[2048];
  if (error_entry_text(error, text, sizeof text) < 0) return false;
  if (!append_entry(text, "Cannot open log file 2")) return false;
  json_error_entry(error, error_was_stop);
  return true;
}

LogFile* open_log_or_say(const char* failure_text) {
  char path[sizeof start_folder + 64];
  log_path(path, sizeof path);
  LogFile* log = log_open(path);
  if (!log) {
    ui_message_box(nullptr, failure_text, log_name, icon_warning, buttons_ok);
    exit_status = exit_program_error;
  }
  return log;
}
