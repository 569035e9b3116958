// Settings, start-up buffers, random numbers, the numbers file, the log entry and the batch
// command of the floating-point reliability test.
#include "flopgrind/records.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/json_record.h"
#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "flopgrind/passes.h"
#include "platform/crt.h"
#include "platform/ui.h"

// Holds the run's settings and the routines that set up, describe and record a run, mostly through
// globals shared with the pass code. Defaults come first, because the batch parser adds to
// test_code and overrides only what the command names. The start-up buffers must exist before the
// random numbers are generated into them. The log header and end frame the entry, and the end
// routine closes the log.
const int minutes_list[minutes_count] = {1, 5, 10, 30, 60, 120, 240, 480, 960, 1440};
const int cache_kb_list[cache_kb_count] = {4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096};
const int ram_kb_list[ram_kb_count] = {
    4,      8,      16,     32,      64,      128,     256,     512,     1024,    2048,   4096,
    8192,   16384,  32768,  65536,   131072,  262144,  524288,  1048576, 2097152, 4194304,
    8388608};

int sse2_selected;
int run_minutes, minutes_index;
int cache_kb, cache_kb_index;
int ram_test_kb, ram_kb_index;
char log_file_name[log_name_size];
char batch_text[batch_text_size];
int save_random, save_data;
int position_given, window_x, window_y;
int ram_kb;

const char version_text[] = "Version 1.0 for 64 bit OS";
const char numbers_file_name[] = "numbers.txt";

namespace {

constexpr unsigned random_seed = 456;
constexpr int batch_text_logged = 200;  // the log and panel show at most this much
const char command_error_caption[] = "COMMAND ERROR WILL EXIT";
// The notice line of every log entry; its place (after the title) is fixed.
const char log_notice[] = "  Linux x86-64 build: packed SSE/SSE2 results checked bit for bit";

}  // namespace

// Needs an ascending list with at least one entry. A value between entries rounds up, so 7 minutes
// picks 10; a value past the end gets the last entry, so 2000 minutes becomes 1440.
int list_index_at_least(const int* list, int count, int value) {
  for (int i = 0; i < count; ++i)
    if (list[i] >= value) return i;
  return count - 1;
}

void default_settings() {
  // This must be code 0: the parser builds the final code by adding 1 for SSE2 and 3 or 6 for the
  // test kind.
  test_code = sse_cpu_test;
  sse2_selected = 0;
  area_units = 1.0;
  minutes_index = list_index_at_least(minutes_list, minutes_count, 5);
  run_minutes = minutes_list[minutes_index];
  cache_kb_index = 0;
  cache_kb = cache_kb_list[cache_kb_index];
  ram_kb_index = list_index_at_least(ram_kb_list, ram_kb_count, 4096);
  ram_test_kb = ram_kb_list[ram_kb_index];
  std::snprintf(log_file_name, sizeof log_file_name, "%s", "SoakLog.txt");
  std::snprintf(batch_text, sizeof batch_text, "%s", "None");
  auto_mode = 0;
  save_random = save_data = 0;
  position_given = window_x = window_y = 0;
}

// ---- start-up buffers ------------------------------------------------------------------------

bool make_start_buffers() {
  struct Buffer {
    void** block;
    size_t bytes;
  };
  // Holds the addresses of the global pointers, so one loop can allocate, check and clear all the
  // buffers.
  const Buffer buffers[] = {
      {reinterpret_cast<void**>(&random_floats), random_count * sizeof(float)},
      {reinterpret_cast<void**>(&random_doubles), random_count * sizeof(double)},
      {reinterpret_cast<void**>(&result_doubles), random_count * sizeof(double)},
      {reinterpret_cast<void**>(&result_floats), random_count * sizeof(float)},
      {&register_save_block, 64},
  };
  for (const Buffer& b : buffers) {
    *b.block = crt_aligned_malloc(b.bytes, 16);
    if (!*b.block) {
      if (b.block == &register_save_block)
        report_error("Cannot Allocate Memory", "ERROR");
      else
        report_error("Cannot allocate memory", "ERROR WILL EXIT");
      // Pointers not reached yet are still null from their definitions, so this releases just the
      // buffers already obtained.
      free_start_buffers();
      return false;
    }
    // Cleared, so a small cache area never carries leftovers into the expected values.
    std::memset(*b.block, 0, b.bytes);
  }
  return true;
}

// Null pointers are skipped and freed ones are nulled, so it works on a partly built set and can
// be called again.
void free_start_buffers() {
  void** blocks[] = {reinterpret_cast<void**>(&random_floats),
                     reinterpret_cast<void**>(&random_doubles),
                     reinterpret_cast<void**>(&result_doubles),
                     reinterpret_cast<void**>(&result_floats), &register_save_block};
  for (void** block : blocks) {
    if (*block) crt_aligned_free(*block);
    *block = nullptr;
  }
}

// ---- random numbers and the numbers file -----------------------------------------------------

void make_random_numbers_into(float* floats, double* doubles) {
  constexpr double two_m15 = 1.0 / 32768.0, two_m14 = 1.0 / 16384.0;
  // Reseeding restarts the sequence, so repeated calls give the same numbers. Each round draws
  // four values in a fixed order: float exponent, float mantissa, double exponent, double
  // mantissa. Reordering or adding a draw changes the numbers that follow.
  crt_srand(random_seed);
  for (int k = 0; k < random_count; ++k) {
    // A mantissa in [0, 2) scaled by a power of two spread over most of the exponent range.
    double e = crt_rand() * two_m15 * 240.0 - 120.0;
    // A draw of 16384 gives 0.5 × 240 - 120 = 0, so g is 1; a mantissa draw of 16384 then yields
    // exactly 1.0.
    double g = std::pow(2.0, e);
    // The product is formed in double and rounded to float once at the end. Before the final
    // scaling it can approach 2^135, which a float could not hold.
    floats[k] = float((crt_rand() * g) * two_m14);
    e = crt_rand() * two_m15 * 2020.0 - 1010.0;
    g = std::pow(2.0, e);
    doubles[k] = (crt_rand() * g) * two_m14;
  }
}

void make_random_numbers() { make_random_numbers_into(random_floats, random_doubles); }

namespace {

template <typename T>
void write_number_lines(LogFile* file, const T* values, const char* format) {
  // Reading up to i + 3 stays in bounds because random_count is a multiple of four. The 1024
  // values make 256 lines, followed by a blank one.
  for (int i = 0; i < random_count; i += 4)
    log_printf(file, format, double(values[i]), double(values[i + 1]), double(values[i + 2]),
               double(values[i + 3]));
  log_printf(file, "\n");
}

const char float_line[] = " %17.7e %17.7e %17.7e %17.7e\n";
const char double_line[] = " %25.15e %25.15e %25.15e %25.15e\n";

}  // namespace

// Returns 1 only if the file was opened and log_close reported success.
int write_numbers_file() {
  LogFile* file = log_open(numbers_file_name);
  if (!file) {
    ui_message_box(nullptr, "Cannot open numbers file", "ERROR", icon_warning, buttons_ok);
    return 0;
  }
  if (save_random) {
    write_number_lines(file, random_floats, float_line);
    write_number_lines(file, random_doubles, double_line);
  }
  if (save_data) {
    // Only the expected values of the selected precision are written, as a run tests just one of
    // the two.
    if (sse2_selected)
      write_number_lines(file, expected_doubles, double_line);
    else
      write_number_lines(file, expected_floats, float_line);
  }
  // A write that failed has been said already; the numbers are not in the file.
  return log_close(&file) ? 1 : 0;
}

// ---- the log entry ---------------------------------------------------------------------------

void write_log_header(const char* title, const char* start_stamp) {
  log_printf(log_file, "\n #########################################################################\n");
  log_printf(log_file, "            SSE and SSE2 Reliability Test %s\n\n", version_text);
  log_printf(log_file, "%s\n\n", log_notice);
  log_printf(log_file, "  Batch Command %.*s\n\n", batch_text_logged, batch_text);
  log_printf(log_file, " %s, Start at %s\n", title, start_stamp);
}

void write_log_end() {
  char stamp[32];
  crt_ctime_now(stamp);
  log_printf(log_file, "\n");
  log_printf(log_file, "  Reliability Test Ended %s", stamp);
  log_printf(log_file, "\n");
  log_system_details(log_file);
  log_printf(log_file, "\n");
  // The JSON record and the closing lines must come before log_close, which ends the use of
  // log_file.
  json_write(&run_record);  // with the end of the text entry
  log_close(&log_file);
}

// ---- the batch command -----------------------------------------------------------------------

void warn_if_paging() {
  // Keeps 128000 KB of memory in reserve: with 8000000 KB installed, a 4194304 KB test passes
  // quietly and 8388608 KB warns. It is only a warning; the chosen size stands.
  if (ram_test_kb <= ram_kb - 128000) return;
  char text[128];
  std::snprintf(text, sizeof text, " %d KB memory selected with memory size %d KB", ram_test_kb,
                ram_kb);
  ui_message_box(nullptr, text, "WARNING OF PAGING TO DISK", icon_warning, buttons_ok);
}

namespace {

// The token may be longer than the keyword but not shorter: SSE2 matches SSE, while SS does not.
bool has_prefix(const char* token, const char* keyword) {
  return crt_strnicmp(token, keyword, std::strlen(keyword)) == 0;
}

void command_error(const char* text) {
  ui_message_box(nullptr, text, command_error_caption, icon_warning, buttons_ok);
}

}  // namespace

// Expects default_settings to have run. Returns 1 when the run can go on, or 0 after a message
// box; settings changed before a failure are not put back.
int parse_batch_command(const char* command_line, int screen_width, int screen_height) {
  char line[command_line_size];
  std::snprintf(line, sizeof line, "%s", command_line);  // cut at 1023 characters
  // Upper-cases the whole line, values included, so the switch below needs only capital letters.
  crt_strupr(line);

  Token tokens[max_batch_tokens];
  const int count = split_tokens(line, tokens, max_batch_tokens);
  if (count == 0) {
    std::snprintf(batch_text, sizeof batch_text, "%s", "None");
  } else {
    batch_text[0] = 0;
    size_t used = 0;
    for (int i = 0; i < count && used < sizeof batch_text - 1; ++i) {
      int n = std::snprintf(batch_text + used, sizeof batch_text - used, "%s ", tokens[i]);
      // snprintf returns the length it wanted, not what fitted, so the sum is clamped to keep the
      // next write inside the buffer; a full buffer ends the loop.
      used = n < 0 ? used : std::min(sizeof batch_text - 1, used + size_t(n));
    }
    // The command is shown on the panel and in the log: a newline or an ESC byte in an
    // argument must not split the log line or reach the terminal.
    printable_copy(batch_text, sizeof batch_text, batch_text);
  }

  // First pass, by the first character only; value tokens are examined as well.
  int size_kb = 0, minutes = 0;
  for (int i = 0; i < count; ++i) {
    const bool value_follows = i + 1 < count;
    switch (tokens[i][0]) {
      case 'A':
        auto_mode = 1;
        run_state = 1;
        break;
      case 'K':
        if (value_follows) {
          token_int_value(tokens, count, i, &size_kb);  // no number: the value stays
          // Zero is kept to mean that no size was given, so a K with a following token always
          // leaves at least 4.
          if (size_kb < 4) size_kb = 4;
        }
        break;
      case 'L':
        if (value_follows) std::sscanf(tokens[i + 1], "%79s", log_file_name);
        break;
      case 'M':
        if (value_follows) {
          token_int_value(tokens, count, i, &minutes);
          if (minutes < 1) minutes = 1;
        }
        break;
      default:
        break;
    }
  }

  // Second pass: every keyword by prefix, so one token may match several (SSE2 is also SSE).
  int kind = 0;
  // kind adds 1 for an instruction set and 10 for a test. SSE2 RAM gives kind 11 and test_code 0 +
  // 1 + 6 = 7, which is sse2_ram_test.
  for (int i = 0; i < count; ++i) {
    const char* t = tokens[i];
    if (has_prefix(t, "SSE")) {
      if (!system_info.has_sse) {
        command_error("SSE N/A");
        return 0;
      }
      kind += 1;
      // An SSE2 token passes here first and is then set to 1 below, so this block must stay ahead
      // of the SSE2 one. That block leaves kind alone because the token was already counted here.
      sse2_selected = 0;
    }
    if (has_prefix(t, "SSE2")) {
      if (!system_info.has_sse2) {
        command_error("SSE2 N/A");
        return 0;
      }
      test_code += 1;
      sse2_selected = 1;
    }
    // CPU adds nothing to test_code, since the CPU tests have the base codes 0 and 1.
    if (has_prefix(t, "CPU")) kind += 10;
    if (has_prefix(t, "CACHE")) {
      test_code += 3;
      kind += 10;
    }
    if (has_prefix(t, "RAM")) {
      test_code += 6;
      kind += 10;
    }
    if (int position = position_token(t)) {
      window_position(position, screen_width, screen_height, &window_x, &window_y);
      position_given = 1;
    }
    if (has_prefix(t, "SAVERAND")) save_random = 1;
    if (has_prefix(t, "SAVEDATA")) save_data = 1;
  }
  // An empty command is accepted and keeps the defaults. SSE CPU CACHE gives 21 and is refused, as
  // is SSE alone with 1.
  if (count > 0 && kind != 11) {
    char text[32];
    std::snprintf(text, sizeof text, " %d Invalid", kind);
    command_error(text);
    return 0;
  }

  if (minutes > 0) {
    minutes_index = list_index_at_least(minutes_list, minutes_count, minutes);
    run_minutes = minutes_list[minutes_index];
  }
  // area_units counts 1024 elements, and a double takes twice the bytes of a float. So 4 KB is 1
  // unit for SSE but 0.5 for SSE2.
  const double halved = sse2_selected ? 0.5 : 1.0;
  if (is_cpu_test(test_code)) {
    area_units = 1.0;
  } else if (is_cache_test(test_code)) {
    if (size_kb > 0) {
      cache_kb_index = list_index_at_least(cache_kb_list, cache_kb_count, size_kb);
      cache_kb = cache_kb_list[cache_kb_index];
    }
    // The integer division is exact because every listed size is a multiple of 4. For 32 KB with
    // SSE2 it gives 8 × 0.5 = 4 units, or 4096 doubles.
    area_units = (cache_kb / 4) * halved;
  } else if (is_ram_test(test_code)) {
    if (size_kb > 0) {
      ram_kb_index = list_index_at_least(ram_kb_list, ram_kb_count, size_kb);
      ram_test_kb = ram_kb_list[ram_kb_index];
      // Called after rounding up to a listed size, so the check sees the size that will be used.
      warn_if_paging();
    }
    area_units = (ram_test_kb / 4) * halved;
  }
  return 1;
}
