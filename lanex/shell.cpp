// The main program of the memory reading test, in the shape every program of the suite
// shares: commands only set run_state or post commands, and the idle loop runs the steps.
#include "lanex/shell.h"

#include <cstdio>
#include <cstring>

#include "common/headline.h"
#include "common/probe.h"
#include "common/log.h"
#include "common/repeat.h"
#include "common/shell.h"
#include "lanex/measure.h"
#include "lanex/resources.h"
#include "lanex/results.h"
#include "platform/ui.h"

namespace {

struct RamStep {
  int ram_kb_above;
  int steps;
};
// Each row whose RAM size is exceeded raises the default; the last such row wins.
constexpr RamStep ram_steps[] = {
    {14000, 11},    {30000, 12},     {60000, 13},     {120000, 14},
    {250000, 15},   {500000, 16},    {1000000, 17},   {2000000, 18},
    {4000000, 19},  {8000000, 20},   {16000000, 21},
};
constexpr int default_size_steps = 10;

constexpr int max_batch_tokens = 5;
constexpr int rebuilt_text_size = 256;  // the rebuilt command is cut at 255 characters

// Appends as much of piece as fits, keeping the NUL: the text is cut, never overflowed.
void append_cut(char* text, size_t size, const char* piece) {
  size_t used = strlen(text);
  size_t room = size - 1 - used;
  size_t length = strlen(piece);
  if (length > room) length = room;
  memcpy(text + used, piece, length);
  text[used + length] = 0;
}

// The word a token is read as, by its first character; null for none.
const char* word_read_as(const char* token) {
  switch (token[0]) {
    case 'A': return "Auto";
    case 'K': return "KB";
    case 'M': return "msecs";
  }
  return nullptr;
}

void show_about() {
  close_test_panel();
  ui_dialog_modal(main_window, about_template, about_proc);
  show_panel();
}

void quit() { quit_flag = 1; }

// A second run over an open one would leave the first run's log open and its memory held.
void run_tests() {
  if (run_state != 0) return;
  tests_running = 1;
  show_panel();
  run_state = 1;
}

struct CommandRow {
  int id;
  void (*action)();
};
constexpr CommandRow commands[] = {
    {command_about, show_about},
    {command_exit, quit},
    {command_display, show_panel},
    {command_run, run_tests},
};

}  // namespace

int size_steps_for_ram(int ram_kb) {
  int steps = default_size_steps;
  for (const RamStep& row : ram_steps)
    if (ram_kb > row.ram_kb_above) steps = row.steps;
  return steps;
}

void read_batch_command(const char* command_line) {
  Token tokens[max_batch_tokens];
  const int count = split_tokens(command_line, tokens, max_batch_tokens);
  char rebuilt[rebuilt_text_size] = "";
  for (int i = 0; i < count; i++) {
    append_cut(rebuilt, sizeof rebuilt, tokens[i]);
    append_cut(rebuilt, sizeof rebuilt, " ");
  }
  // Shown on the panel: control bytes from an argument are shown as '?'.
  printable_copy(batch_text, sizeof batch_text, count > 0 ? rebuilt : "None");

  warn_words_beyond(command_line, max_batch_tokens);
  int kb = 0, msecs = 0;
  for (int i = 0; i < count; i++) {
    const char first = tokens[i][0];
    const bool value_token = i > 0 && (tokens[i - 1][0] == 'K' || tokens[i - 1][0] == 'M');
    if (first != 'A' && first != 'K' && first != 'M' && !value_token)
      word_warning("%s means nothing to lanex; ignored", tokens[i]);
    if (first != 'K' && first != 'M') {
      if (first == 'A') auto_mode = 1;
      continue;
    }
    // A value that does not read leaves the one before it; one of 0 or below replaces it and
    // is then ignored, so the default stands.
    int& setting = first == 'K' ? kb : msecs;
    const char* fallback = first == 'K' ? "the sizes follow the memory" : "100 msecs per test";
    char kept[token_size + 96];
    if (setting > 0)
      snprintf(kept, sizeof kept, "ignored, %s %d stands", first == 'K' ? "KB" : "msecs", setting);
    else
      snprintf(kept, sizeof kept, "ignored, %s", fallback);
    if (i + 1 < count) append_read_as(kept, sizeof kept, tokens, count, i, word_read_as(tokens[i + 1]));
    int value = 0;
    if (!word_number(tokens, count, i, &value, kept)) continue;
    if (value <= 0) word_warning("%s %s means nothing; ignored, %s", tokens[i], tokens[i + 1], fallback);
    setting = value;
  }
  if (kb > 0) size_steps = size_steps_for_kb(kb);
  if (msecs > 0) min_test_seconds = msecs / 1000.0;
}

bool start_up(const char* command_line) {
  const WindowSpec window = {main_title, 0, 0, 640, 480, main_menu, main_menu_rows, true,
                             window_proc};
  main_window = ui_create_window(window);
  if (!main_window) return false;
  screen_width = ui_screen_width();
  screen_height = ui_screen_height();
  probe_system();
  ram_kb = system_info.ram_mb * 1024;
  size_steps = size_steps_for_ram(ram_kb);
  read_batch_command(command_line);
  max_test_kb = max_test_kb_for(size_steps);
  take_escape_baseline();
  ui_show_window(main_window);
  ui_update(main_window);
  if (!auto_mode) show_panel();
  return true;
}

void window_proc(Window*, const WindowEvent& event) {
  if (event.kind == window_destroy) quit_flag = 1;
  if (event.kind != window_command) return;
  for (const CommandRow& row : commands)
    if (row.id == event.id) row.action();
}

void idle_step() {
  if (run_state == 0) {
    ui_wait_event();
    return;
  }
  if (run_state == 1) {
    step_index = 0;
    run_state = start_run() ? 2 : 0;
    return;
  }
  if (!run_test_step()) {
    run_state = 0;
    if (auto_mode) repeat_after_run(lanex_summary);  // the stopped run's entry is the last
    return;
  }
  if (run_state < 9) {
    run_state++;
    return;
  }
  if (++step_index < size_steps) {
    run_state = 2;
    return;
  }
  end_run();
  run_state = 0;
  if (auto_mode && repeat_after_run(lanex_summary)) run_state = 1;
  else if (auto_mode) quit_flag = 1;
}

int lanex_main(int argc, char** argv) {
  static char command_line[batch_text_size];
  shell_set_identity("lanex", version_text);
  headline_set_source({lanex_summary, false, 1000000});
  shell_offer_repeat();
  if (!shell_start(argc, argv, command_line, sizeof command_line, usage_text)) return exit_status;
  if (!start_up(command_line)) return 0;
  if (!shell_check_unattended()) return exit_status;
  ui_set_batch_mode(auto_mode);
  if (auto_mode) run_state = 1;
  shell_message_loop(idle_step);
  // An Exit in mid-run leaves the log open and the arrays held.
  release_run();
  close_progress();
  close_test_panel();
  if (auto_mode) {
    if (log_appended)
      shell_report_log(shell_log_name(log_name), lanex_summary);
    else
      shell_report_nothing_logged();
  }
  return exit_status;
}
