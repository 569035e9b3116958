// Reading a result entry back, in the order and widths the log writer gives it: the fscanf
// fields cross line ends as the original's did, lines are read whole (so a long line can
// never shift the count), and every value is checked before it is kept.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/crt.h"
#include "spinplot/reload.h"
#include "spinplot/reload_fields.h"
#include "spinplot/result_log.h"

namespace {

const char search_key[] = "     Disk test Spinplot";           // 23 characters
const char older_key[] = "     Disk test Spinplot FAT16 V ";  // 32: entries of an older version
constexpr size_t key_length = sizeof search_key - 1;
constexpr size_t version_column = sizeof older_key - 1;
constexpr size_t stamp_column = 36, stamp_length = 25;

// The rows of one block table, each the block size it stands for in five columns and a value of
// six characters per file. The write table's first label was read already: it gave the range.
bool read_rows(LogCursor* c, const LoadedEntry& e, double (*table)[file_columns], double* sum,
               bool first_label_read) {
  for (int r = e.min_block_index; r <= e.max_block_index; ++r) {
    int label = 0;
    if (!(r == e.min_block_index && first_label_read) &&
        (!read_label(c, &label) || label != block_sizes_kb[r]))
      return false;
    for (int f = 0; f < e.files; ++f) {
      if (!read_value(c, &table[r][f])) return false;
      if (sum) *sum += table[r][f];
    }
    rest_of_line(c);
  }
  return true;
}

// One value of a line whose values ran together: blanks, digits, the point and one digit.
bool read_joined_value(const char* s, size_t n, double* value) {
  size_t i = 0;
  while (i < n && s[i] == ' ') ++i;
  const size_t digits = i;
  while (i < n && s[i] >= '0' && s[i] <= '9') ++i;
  if (i == digits || i - digits > 9 || n != i + 2 || s[i] != '.' || s[i + 1] < '0' || s[i + 1] > '9')
    return false;
  char text[16];
  copy_cut(text, sizeof text, s + digits, n - digits);
  *value = strtod(text, nullptr);
  return true;
}

// The DMA rates. Older entries wrote every one with "%6.1f", so from 10000 MB/s up a value took
// seven characters or more and ran into the next ("15351.712683.5"): such a line is longer than
// the eleven fields, and, each value ending one digit after its point, splits there into
// exactly eleven values or is no line of ours.
bool read_dma_rates(LogCursor* c, double* values) {
  const char* s;
  size_t n;
  if (!next_line(c, &s, &n)) return false;
  while (n > 0 && s[n - 1] == ' ') --n;
  LogCursor line = {s, n, 0};
  if (n <= size_t(block_size_count * value_width)) return read_values(&line, values);
  int count = 0;
  size_t at = 0;
  while (at < n) {
    const void* point = memchr(s + at, '.', n - at);
    if (!point || count == block_size_count) return false;
    const size_t end = size_t(static_cast<const char*>(point) - s) + 2;
    if (end > n || !read_joined_value(s + at, end - at, &values[count])) return false;
    ++count;
    at = end;
  }
  return count == block_size_count;
}

// A DMA or random section: two lines, the second its heading; then a line to skip, the value
// heading, the values, the CPU heading and the CPU values. False for a section that is there
// but cannot be read.
bool read_section(LogCursor* c, const char* heading, bool (*read_rates)(LogCursor*, double*),
                  double* values, double* cpu, bool* present) {
  const char* s;
  size_t n;
  const size_t wanted = strlen(heading);
  *present = next_line(c, &s, &n) && next_line(c, &s, &n) && n >= wanted &&
             memcmp(s, heading, wanted) == 0;
  if (!*present) return true;
  return skip_lines(c, 2) && read_rates(c, values) && skip_lines(c, 1) && read_values(c, cpu);
}

// The word that tells of values too large for their fields follows the cache's notice.
void drop_capped_values_word(char* notice) {
  const size_t length = strlen(notice), word = strlen(capped_values_word);
  if (length >= word && strcmp(notice + length - word, capped_values_word) == 0) notice[length - word] = 0;
}

void header_fields(const char* header, LoadedEntry* e) {
  const size_t length = strlen(header);
  char word[loaded_version_size] = "";
  if (length > version_column) {
    LogCursor c = {header + version_column, length - version_column, 0};
    read_word(&c, word, sizeof word);
  }
  const bool older = length >= version_column && crt_strnicmp(header, older_key, version_column) == 0;
  snprintf(e->version, sizeof e->version, older ? "FAT16 V %s" : "Version %s", word);
  const size_t taken = length > stamp_column ? std::min(length - stamp_column, stamp_length) : 0;
  char stamp[stamp_length + 1];
  copy_cut(stamp, sizeof stamp, header + (taken ? stamp_column : 0), taken);
  snprintf(e->stamp, sizeof e->stamp, "%s\n", stamp);
}

}  // namespace

bool is_result_header(const char* line, size_t length) {
  return length >= key_length && crt_strnicmp(line, search_key, key_length) == 0;
}

int count_result_entries(const char* text, size_t size) {
  LogCursor c = {text, size, 0};
  const char* s;
  size_t n;
  int count = 0;
  while (next_line(&c, &s, &n))
    if (is_result_header(s, n)) ++count;
  return count;
}

bool next_result_header(LogCursor* cursor, char* header, size_t size) {
  const char* s;
  size_t n;
  while (next_line(cursor, &s, &n))
    if (is_result_header(s, n)) {
      copy_cut(header, size, s, n);
      return true;
    }
  return false;
}

void split_notes(const char* text, char* note_1, char* note_2, char* note_3) {
  const size_t length = strlen(text);
  size_t first = 0, second = 0, count = 0, below_19 = 0, below_38 = 0;
  bool have_19 = false, have_38 = false;
  for (size_t i = 0; i + 1 < length; ++i) {
    if (text[i] != ',' || text[i + 1] != ' ') continue;
    if (count == 0) first = i;
    if (count == 1) second = i;
    ++count;
    if (i < 19) below_19 = i, have_19 = true;
    if (i < 38) below_38 = i, have_38 = true;
  }
  // More than two separators: a note held ", " itself; the split falls where the notes of
  // the usual lengths end.
  if (count > 2) {
    if (have_19) first = below_19;
    if (have_38) second = below_38;
  }
  note_1[0] = note_2[0] = note_3[0] = 0;
  if (first < size_t(note_1_size)) copy_cut(note_1, note_1_size, text, first);
  if (first + 2 < second && second - first - 2 < size_t(note_2_size))
    copy_cut(note_2, note_2_size, text + first + 2, second - first - 2);
  const size_t third = second + 2 < length ? second + 2 : length;
  if (length - third < size_t(note_3_size)) copy_cut(note_3, note_3_size, text + third, length - third);
}

bool read_result_entry(LogCursor* c, const char* header, LoadedEntry* e) {
  memset(e, 0, sizeof *e);
  header_fields(header, e);
  char notice[512];
  if (!skip_lines(c, 1) || !copy_line(c, notice, sizeof notice) || !skip_lines(c, 1)) return false;
  drop_capped_values_word(notice);
  e->cache = cache_record_of_notice(notice);
  if (!copy_line(c, e->os_line, sizeof e->os_line) ||
      !copy_line(c, e->cpu_id_line, sizeof e->cpu_id_line) ||
      !copy_line(c, e->memory_line, sizeof e->memory_line))
    return false;
  char word[64];
  if (!read_word(c, e->disk_label, sizeof e->disk_label) || !read_int(c, &e->total_mb) ||
      !read_word(c, word, sizeof word) || !read_word(c, word, sizeof word) ||
      !read_int(c, &e->free_mb) || !read_word(c, word, sizeof word))
    return false;
  int block_count = 0;
  char sizes[16];
  if (!read_word(c, word, sizeof word) || !read_int(c, &e->files) ||
      !read_word(c, word, sizeof word) || !read_int(c, &e->file_mb))
    return false;
  skip_space(c);
  if (line_piece(c, 15, sizes) != 15 || !read_int(c, &block_count)) return false;
  if (e->files < 1 || e->files > max_files || e->file_mb < 1 || e->file_mb > max_file_mb ||
      block_count < 1 || block_count > block_size_count)
    return false;

  char piece[16];
  size_t got = line_piece(c, 15, piece);
  e->use_file_cache = crt_strnicmp(piece, " Use", 4) == 0;
  if (e->use_file_cache) got = line_piece(c, 15, piece);
  e->memory_option = crt_strnicmp(piece, " Min", 4) != 0;
  if (got == 0 || piece[got - 1] != '\n') rest_of_line(c);

  got = line_piece(c, 9, piece);
  if (got > 7) {
    const char* s;
    size_t n;
    if (piece[got - 1] == '\n') {
      s = "";
      n = 0;
    } else if (!next_line(c, &s, &n)) {
      return false;
    }
    char notes[1024];
    copy_cut(notes, sizeof notes, s, n);
    split_notes(notes, e->note_1, e->note_2, e->note_3);
    skip_lines(c, 1);
  }
  if (!line_begins(c, " Block") || !skip_lines(c, 1) || !line_begins(c, "        Write")) return false;
  int first_label = 0;
  if (!read_label(c, &first_label)) return false;
  e->min_block_index = -1;
  for (int k = 0; k < block_size_count; ++k)
    if (block_sizes_kb[k] == first_label) e->min_block_index = k;
  e->max_block_index = e->min_block_index + block_count - 1;
  if (e->min_block_index < 0 || e->max_block_index >= block_size_count) return false;

  ResultTables& t = e->tables;
  double cpu_sum = 0;
  if (!read_rows(c, *e, t.write_mbs, nullptr, true) || !line_begins(c, "        Read") ||
      !read_rows(c, *e, t.read_mbs, nullptr, false) || !line_begins(c, "        Write CPU Ut") ||
      !read_rows(c, *e, t.write_cpu, &cpu_sum, false) || !line_begins(c, "        Read  CPU Ut") ||
      !read_rows(c, *e, t.read_cpu, &cpu_sum, false))
    return false;
  e->measure_cpu = cpu_sum != 0;
  return read_section(c, " DMA", read_dma_rates, t.dma_mbs, t.dma_cpu, &t.has_dma_results) &&
         read_section(c, " Rand", read_values, t.random_ms, t.random_cpu, &t.has_random_results);
}
