// Size ladder, seconds list and the batch command.
#include "wordgrind/batch.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "common/shell.h"
#include "platform/crt.h"
#include "wordgrind/driver.h"

int test_kb_list[max_test_kb_entries];
int test_kb_count = 0;
int test_kb_selection = 0;
int seconds_list[max_seconds_entries];
int seconds_count = 0;
int seconds_index = 0;
int settings_given = 0;
int window_x = 0, window_y = 0;

// How many ladder sizes a memory of more than `ram_kb_above` KB is offered; the largest offered
// is the default. A count of 15 is never chosen here: 65536 only comes in as an extension.
struct LadderStep {
  int ram_kb_above;
  int count;
};
static const LadderStep ladder_steps[] = {
    {4000000, 20}, {2000000, 19}, {1000000, 18}, {500000, 17}, {250000, 16},
    {120000, 14},  {60000, 13},   {30000, 12},   {14000, 11},
};
constexpr int smallest_ladder_count = 10;
constexpr int ladder_sizes = 21;  // 4 KB × 2^k for k = 0 to 20

void make_size_ladder(int ram_kb) {
  for (int k = 0; k < ladder_sizes; k++) test_kb_list[k] = 4 << k;
  test_kb_count = smallest_ladder_count;
  for (const LadderStep& step : ladder_steps) {
    if (ram_kb > step.ram_kb_above) {
      test_kb_count = step.count;
      break;
    }
  }
  test_kb_selection = test_kb_count;
}

static const int default_seconds[] = {1, 5, 10, 50, 100, 500, 1000};
constexpr int default_seconds_index = 1;

void make_seconds_list() {
  seconds_count = int(sizeof default_seconds / sizeof default_seconds[0]);
  memcpy(seconds_list, default_seconds, sizeof default_seconds);
  seconds_index = default_seconds_index;
  test_seconds = seconds_list[seconds_index];
}

int select_or_insert(int* list, int* count, int capacity, int value) {
  for (int i = *count - 1; i >= 0; i--)
    if (list[i] == value) return i;
  if (*count >= capacity) return -1;
  int at = 0;
  while (at < *count && list[at] < value) at++;
  memmove(list + at + 1, list + at, sizeof(int) * (*count - at));
  list[at] = value;
  *count += 1;
  return at;
}

static void append_size(int64_t kb) {
  if (test_kb_count >= max_test_kb_entries) return;
  test_kb_list[test_kb_count++] = kb > INT_MAX ? INT_MAX : int(kb);
}

// Without a size of the user's, larger memories get sizes between and beyond the ladder's.
static void extend_size_list(int ram_kb) {
  if (test_kb_count == 13) {
    append_size(int64_t(test_kb_list[12]) * 3 / 2);
  } else if (test_kb_count == 14) {
    append_size(int64_t(test_kb_list[13]) * 2);
  } else if (test_kb_count >= 16) {
    append_size(int64_t(test_kb_list[test_kb_count - 1]) * 3 / 2);
    // The memory size less 64 MB; the division by 128000 rounds it down a little further.
    if (test_kb_count > 17) append_size(int64_t(ram_kb / 128000) * 131072 - 65536);
  }
}

// A word the command reads: a keyword by its first character (PA and P1 to P4 by two), or the
// value after K, L or S.
static bool known_word(const Token* tokens, int i) {
  const char* t = tokens[i];
  if (t[0] && strchr("AKLS", t[0])) return true;
  if (i > 0 && tokens[i - 1][0] && strchr("KLS", tokens[i - 1][0])) return true;
  return crt_strnicmp(t, "PA", 2) == 0 || position_token(t) != 0;
}

// The word a token is also read as; null for none.
static const char* word_read_as(const char* t) {
  switch (t[0]) {
    case 'A': return "Auto";
    case 'K': return "Kbytes";
    case 'L': return "Log";
    case 'S': return "Seconds";
  }
  if (crt_strnicmp(t, "PA", 2) == 0) return "Paging";
  static const char* const positions[] = {nullptr, "P1", "P2", "P3", "P4"};
  return positions[position_token(t)];
}

// The number after a K or S word, said when it means nothing: one that does not read leaves
// `before`, one of 0 or below replaces it and is left out, so `fallback` holds.
static bool read_value(const Token* tokens, int count, int i, int before, const char* fallback,
                       int* value) {
  char kept[2 * token_size + 64];
  if (before > 0)
    snprintf(kept, sizeof kept, "ignored, %s %d stands", tokens[i], before);
  else
    snprintf(kept, sizeof kept, "ignored, %s", fallback);
  if (i + 1 < count) append_read_as(kept, sizeof kept, tokens, count, i, word_read_as(tokens[i + 1]));
  if (!word_number(tokens, count, i, value, kept)) return false;
  if (*value <= 0)
    word_warning("%s %s means nothing; ignored, %s", tokens[i], tokens[i + 1], fallback);
  return true;
}

void read_batch_command(const char* command_line, int ram_kb, int screen_width,
                        int screen_height) {
  static Token tokens[max_batch_tokens];
  int count = split_tokens(command_line, tokens, max_batch_tokens);
  if (count > 0) {
    batch_text[0] = 0;
    size_t used = 0;
    for (int i = 0; i < count; i++) {
      size_t length = strlen(tokens[i]);
      if (used + length + 2 > sizeof batch_text) break;
      memcpy(batch_text + used, tokens[i], length);
      used += length;
      batch_text[used++] = ' ';
      batch_text[used] = 0;
    }
    settings_given = 1;
    // Shown on the panel and logged: control bytes from an argument are shown as '?'.
    printable_copy(batch_text, sizeof batch_text, batch_text);
  } else {
    strcpy(batch_text, "None");
  }

  warn_words_beyond(command_line, max_batch_tokens);
  auto_mode = 0;
  bool auto_given = false;
  int kb_value = 0, seconds_value = 0;
  int log_word = -1;  // the last L word that named a log
  for (int i = 0; i < count; i++) {
    const char* token = tokens[i];
    int value = 0;
    if (!known_word(tokens, i)) word_warning("%s means nothing to wordgrind; ignored", token);
    // Every word is read by its first character, a keyword's value too: "L SLOG.TXT 2" also
    // sets 2 seconds, and a log named PAGES.TXT also selects the paging test.
    switch (token[0]) {
      case 'A':
        auto_mode = 1;
        auto_given = true;
        test_position = first_write_position;
        run_state = state_start;
        break;
      case 'K':
        if (read_value(tokens, count, i, kb_value, "the default size", &value)) kb_value = value;
        break;
      case 'L':
        if (i + 1 < count) {
          // Tokens are already cut below the size of the name.
          strncpy(log_file_name, tokens[i + 1], log_name_size - 1);
          log_file_name[log_name_size - 1] = 0;
          log_word = i;
          if (const char* also = word_read_as(tokens[i + 1]))
            word_warning("%s %s names the log; %s also counts as the word %s", token, tokens[i + 1],
                         tokens[i + 1], also);
        } else {
          word_warning("%s has no value; ignored", token);
        }
        break;
      case 'S':
        if (read_value(tokens, count, i, seconds_value, "5 seconds per test", &value))
          seconds_value = value;
        break;
    }
    if (crt_strnicmp(token, "PA", 2) == 0) paging_mode = 1;
    int position = position_token(token);
    if (position) {
      window_position(position, screen_width, screen_height, &window_x, &window_y);
      position_given = 1;
    }
  }

  // --log, when given, holds over an L word.
  shell_take_log_option(log_file_name, log_name_size, log_word >= 0 ? tokens[log_word] : nullptr,
                        log_word >= 0 ? tokens[log_word + 1] : nullptr);

  // Sizes and seconds of 0 or below mean nothing and are left out: a negative size would
  // otherwise enter the list and fail its allocation.
  bool kb_given = kb_value > 0;
  if (kb_given) {
    int index = select_or_insert(test_kb_list, &test_kb_count, max_test_kb_entries, kb_value);
    if (index >= 0) test_kb_selection = index + 1;
  }
  test_kb = test_kb_list[test_kb_selection - 1];
  if (!auto_given && !kb_given) extend_size_list(ram_kb);

  if (seconds_value > 0) test_seconds = seconds_value;
  int index = select_or_insert(seconds_list, &seconds_count, max_seconds_entries, test_seconds);
  if (index >= 0) seconds_index = index;
}
