// The shell pattern shared by every program: state flags, the stop test, start-up with the
// command line and long options, the rule without a display, batch tokens, window positions
// and the About box.
#include "common/shell.h"

#include "common/headline.h"
#include "common/json_record.h"
#include "common/log.h"
#include "common/summary.h"
#include "platform/canvas.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/resources.h"
#include "platform/ui.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

int run_state = 0;
int quit_flag = 0;
int auto_mode = 0;
uint16_t escape_baseline = 0;
int exit_status = 0;

#ifndef SUITE_BUILD_ID
#define SUITE_BUILD_ID "unknown"
#endif
const char edition_build[] = "Linux x86-64 edition, build " SUITE_BUILD_ID;
#ifndef SUITE_PACKAGE
#define SUITE_PACKAGE "hwbench-suite"
#endif

namespace {

const char* usage_text = nullptr;
const char* program_name = "program";
const char* program_version = "";
uint32_t stop_signal_baseline = 0;
int64_t run_started = 0;
// Taken by every program besides its own.
ShellOption common_option_table[] = {
    {"json", true, false, ""},
    {"log", true, false, ""},
    {"quiet", false, false, ""},
    {"metrics", true, false, ""},
    {"repeat", true, false, ""},  // only where the program offers it
};
ShellOption& json_option = common_option_table[0];
ShellOption& log_option = common_option_table[1];
ShellOption& quiet_option = common_option_table[2];
ShellOption& metrics_option = common_option_table[3];
ShellOption& repeat_option = common_option_table[4];
bool repeat_offered = false;
int repeat_count = 1;
constexpr int common_option_count = sizeof common_option_table / sizeof common_option_table[0];
// A FIFO's reader sees the end of its stream when the last writer closes: one writer stays
// open for the program's life, so records opened one by one reach the same reader.
LogFile* json_stream_writer = nullptr;

// Every program links the shell, so from its first line on a failed log write is said and
// fails the run.
[[maybe_unused]] const bool log_failures_handled = (log_set_failure_handler(shell_log_failed), true);

// What every program takes besides its own words and options.
const char common_options[] =
    "Options of every program:\n"
    "  --log=PATH    append the text log to PATH instead (its folder must exist); it wins\n"
    "                over a Log word, and a --cpus copy's log is PATH with -cpuN before the\n"
    "                extension\n"
    "  --json=FILE   also append each log entry to FILE as one JSON line (JSON Lines);\n"
    "                --json=- writes them to standard output, and the rest to standard error\n"
    "  --metrics=FILE  write the summary's figures and verdict to FILE, replacing it, in the\n"
    "                Prometheus text format of node_exporter's textfile collector\n"
    "  --quiet       print nothing but errors (the exit status still tells)\n"
    "  --version     print the program, its version and this edition's build, then the\n"
    "                package and its version (hwbench-suite X.Y.Z), and exit\n"
    "  -h, --help    print this help and exit\n"
    "Exit status: 0 a normal end, also after a stop (Esc, Ctrl-C, SIGTERM, SIGHUP, SIGQUIT);\n"
    "  1 an error: a log that cannot be opened or written, memory that cannot be had, a run\n"
    "  that failed, a bad option value (out of range, a missing folder), an invalid command\n"
    "  that ends the program, a resource limit too low to start, a standard output that\n"
    "  cannot be written;\n"
    "  2 a usage error: an unknown option, an option without the one it goes with, or no\n"
    "  display and nothing to run unattended;\n"
    "  3 a burn-in (flopgrind, wordgrind) logged errors.\n";
const char repeat_usage[] =  // with max_repeat
    "Option of the batch run:\n"
    "  --repeat=N    N whole runs one after another (1 to %d), each its own log entry\n"
    "                and JSON line; the summary gives each figure's best, median and\n"
    "                spread (min-max) over the runs; a stop ends the runs\n";

void print_usage(FILE* to) {
  if (usage_text) {
    size_t length = strlen(usage_text);
    fprintf(to, "%s%s", usage_text, length > 0 && usage_text[length - 1] == '\n' ? "" : "\n");
  } else {
    fprintf(to, "This program needs a display: start it on a desktop.\n");
  }
  if (repeat_offered) fprintf(to, repeat_usage, max_repeat);
  fprintf(to, "%s", common_options);
  fflush(to);
}

ShellOption* find_option(ShellOption* options, int count, const char* name, size_t length) {
  for (int i = 0; i < count; ++i) {
    if (strlen(options[i].name) == length && strncmp(options[i].name, name, length) == 0)
      return &options[i];
  }
  return nullptr;
}

// Takes one "--name[=value]" argument; `next` is the argument after it (or null) and *used
// tells whether it was taken as the value. False when the program must end.
bool take_option(const char* arg, const char* next, ShellOption* options, int count, bool* used) {
  *used = false;
  const char* name = arg + 2;
  const char* equals = strchr(name, '=');
  size_t length = equals ? size_t(equals - name) : strlen(name);
  if (length == 4 && strncmp(name, "help", 4) == 0 && !equals) {
    print_usage(stdout);
    exit_status = 0;
    return false;
  }
  if (length == 7 && strncmp(name, "version", 7) == 0 && !equals) {
    // The program's own version, then the package it came in.
    printf("%s %s (%s)\n%s\n", program_name, program_version, edition_build, SUITE_PACKAGE);
    fflush(stdout);
    exit_status = 0;
    return false;
  }
  ShellOption* option = find_option(options, count, name, length);
  if (!option) option = find_option(common_option_table, common_option_count, name, length);
  if (option == &repeat_option && !repeat_offered) option = nullptr;
  char shown[option_value_size];
  if (!option) {
    printable_copy(shown, sizeof shown, arg);
    fprintf(stderr, "Unknown option %s\n", shown);
    print_usage(stderr);
    exit_status = exit_usage;
    return false;
  }
  const char* value = nullptr;
  if (option->takes_value) {
    if (equals) {
      value = equals + 1;
    } else if (next) {
      value = next;
      *used = true;
    } else {
      option_refused(option->name, "", "a value is needed");
      return false;
    }
    if (strlen(value) >= sizeof option->value) {
      option_refused(option->name, value, "too long");
      return false;
    }
    snprintf(option->value, sizeof option->value, "%s", value);
  } else if (equals) {
    option_refused(option->name, equals + 1, "this option takes no value");
    return false;
  }
  option->given = true;
  return true;
}

}  // namespace

void shell_set_identity(const char* program, const char* version_text) {
  program_name = program;
  program_version = version_text;
  json_set_identity(program, version_text, edition_build);
}

const char* shell_program() { return program_name; }
const char* shell_version() { return program_version; }
int64_t shell_run_started() { return run_started; }

namespace {
bool batch_run_ended_unstopped = false;  // the baselines of that run still hold
}  // namespace

void shell_begin_run() {
  run_started = int64_t(time(nullptr));
  json_set_run_started(run_started);
  summary_begin_run();
  // A batch invocation is one run to the person or script that started it: a stop between
  // two of its runs (after spinplot's calibration, between repeats) still stops the next.
  if (!(auto_mode && batch_run_ended_unstopped)) {
    escape_baseline = escape_state();
    stop_signal_baseline = keyboard_stop_signals();
  }
  batch_run_ended_unstopped = false;
  // A run in batch mode shows its status texts on the terminal too.
  ui_set_batch_mode(auto_mode != 0);
  keyboard_set_run_active(true);
}

void shell_end_run() {
  batch_run_ended_unstopped = auto_mode && !shell_run_stopped();
  keyboard_set_run_active(false);
}

void take_escape_baseline() { escape_baseline = escape_state(); }

bool shell_run_stopped() {
  return escape_state() != escape_baseline || keyboard_stop_signals() != stop_signal_baseline ||
         ui_close_requested() || keyboard_signal_seen();
}

const char* shell_stop_cause() {
  if (keyboard_stop_signals() != stop_signal_baseline || keyboard_signal_seen())
    return keyboard_stop_cause(stop_signal_baseline);
  return ui_close_requested() ? "the window's close button" : "Esc";
}

bool escape_pressed() {
  // A stop signal that came before the run began (while it was starting up) stops it too.
  return escape_state() != escape_baseline || keyboard_stop_signals() != stop_signal_baseline ||
         ui_close_requested() || __atomic_load_n(&quit_flag, __ATOMIC_RELAXED) != 0;
}

bool shell_start(int argc, char** argv, char* command_line, int line_size, const char* usage,
                 ShellOption* options, int option_count) {
  usage_text = usage;
  char why[256];
  if (!resources_check(why, sizeof why)) {
    fprintf(stderr, "%s: cannot start: %s\n", program_name, why);
    exit_status = exit_program_error;
    return false;
  }
  ui_init(argc, argv);
  keyboard_set_quit_flag(&quit_flag);
  command_line[0] = 0;
  size_t used = 0;
  bool first_word = true;
  for (int i = 1; i < argc; ++i) {
    if (strcmp(argv[i], "-h") == 0) {
      print_usage(stdout);
      exit_status = 0;
      return false;
    }
    if (strncmp(argv[i], "--", 2) == 0 && argv[i][2] != 0) {
      bool took_next = false;
      if (!take_option(argv[i], i + 1 < argc ? argv[i + 1] : nullptr, options, option_count,
                       &took_next))
        return false;
      if (took_next) ++i;
      continue;
    }
    if (used + 1 >= size_t(line_size)) continue;  // cut, never overflowed
    int written = snprintf(command_line + used, size_t(line_size) - used,
                           first_word ? "%s" : " %s", argv[i]);
    first_word = false;
    if (written < 0) break;
    used += size_t(written);
    if (used >= size_t(line_size)) used = size_t(line_size) - 1;
  }
  command_line[used] = 0;
  crt_strupr(command_line);
  if (repeat_option.given && !option_int(repeat_option, 1, max_repeat, &repeat_count)) return false;
  summary_set_quiet(quiet_option.given);
  if (json_option.given && strcmp(json_option.value, "-") == 0) {
    // The JSON lines alone on standard output, so a pipe into a JSON reader sees nothing else.
    const int data_fd = crt_take_stdout_for_data(quiet_option.given);
    if (data_fd < 0) {
      option_refused("json", json_option.value, strerror(errno));
      return false;
    }
    json_set_stream(data_fd);
  } else if (quiet_option.given && !crt_discard_stdout()) {
    option_refused("quiet", "", strerror(errno));
    return false;
  }
  if (json_option.given && strcmp(json_option.value, "-") != 0) {
    // Refused now rather than after a run whose figures it could not take.
    LogFile* probe = log_open(json_option.value);
    if (!probe) {
      option_refused("json", json_option.value, strerror(errno));
      return false;
    }
    if (file_is_special(json_option.value)) {
      json_stream_writer = probe;
      atexit([] { log_close(&json_stream_writer); });
    } else {
      log_close(&probe);
    }
    json_set_file(json_option.value);
  }
  if (metrics_option.given && !headline_set_metrics_file(metrics_option.value)) return false;
  return !log_option.given || shell_set_log_path(log_option.value);
}

void shell_offer_repeat() { repeat_offered = true; }
int shell_repeat_count() { return repeat_count; }

bool shell_repeat_allowed(bool batch_run) {
  if (!repeat_option.given || batch_run) return true;
  option_refused("repeat", repeat_option.value, "only with a batch run");
  return false;
}

bool shell_check_unattended() {
  if (!ui_has_display() && !auto_mode) {
    print_usage_error();
    return false;
  }
  return shell_repeat_allowed(auto_mode != 0);
}

void print_usage_error() {
  print_usage(stderr);
  exit_status = exit_usage;
}

void shell_message_loop(void (*idle_step)()) {
  if (!shell_check_unattended()) return;
  ui_message_loop(&quit_flag, idle_step);
}

void option_refused(const char* name, const char* value, const char* why) {
  char shown[256];
  printable_copy(shown, sizeof shown, value);
  fprintf(stderr, "--%s: bad value '%s' (%s)\n", name, shown, why);
  exit_status = exit_program_error;
}

bool option_int(const ShellOption& option, int lo, int hi, int* value) {
  char* end = nullptr;
  errno = 0;
  long read = strtol(option.value, &end, 10);
  if (option.value[0] == 0 || *end != 0 || errno == ERANGE || read < lo || read > hi) {
    char why[64];
    snprintf(why, sizeof why, "a whole number from %d to %d", lo, hi);
    option_refused(option.name, option.value, why);
    return false;
  }
  *value = int(read);
  return true;
}

int split_tokens(const char* text, Token* tokens, int max_tokens) {
  int count = 0;
  const char* at = text;
  while (*at && count < max_tokens) {
    at += strspn(at, " ,");
    if (!*at) break;
    size_t length = strcspn(at, " ,");
    size_t kept = length < token_size - 1 ? length : token_size - 1;
    memcpy(tokens[count], at, kept);
    tokens[count][kept] = 0;
    ++count;
    at += length;
  }
  return count;
}

bool token_int_value(const Token* tokens, int count, int keyword, int* value) {
  if (keyword + 1 >= count) return false;
  // As "%d" reads it (leading blanks, a sign, the leading digits); a number too large for an
  // int is the largest one, so asking for more never gives a smaller test.
  char* end = nullptr;
  errno = 0;
  long long read = strtoll(tokens[keyword + 1], &end, 10);
  if (end == tokens[keyword + 1]) return false;
  if (read > INT_MAX) read = INT_MAX;
  if (read < INT_MIN) read = INT_MIN;
  *value = int(read);
  return true;
}

int position_token(const char* token) {
  static const char* const names[] = {"P1", "P2", "P3", "P4"};
  for (int i = 0; i < 4; ++i) {
    if (crt_strnicmp(token, names[i], 2) == 0) return i + 1;
  }
  return 0;
}

void window_position(int position, int screen_width, int screen_height, int* x, int* y) {
  int right = screen_width - 660;
  int bottom = screen_height - 500;
  *x = (position == 3 || position == 4) ? right : 0;
  *y = (position == 2 || position == 4) ? bottom : 0;
  if (*x < 0) *x = 0;
  if (*y < 0) *y = 0;
}

void printable_copy(char* out, size_t size, const char* text) { crt_printable_copy(out, size, text); }

int about_proc(Dialog* dialog, const DialogEvent& event) {
  if (event.kind == dialog_init) return 1;
  if (event.kind == dialog_command && event.id == 1) {
    ui_end_dialog(dialog, 1);
    return 1;
  }
  return 0;
}

void report_error(const char* text, const char* caption) {
  if (auto_mode) {
    fprintf(stderr, "%s: %s\n", caption, text);
    return;
  }
  ui_message_box(nullptr, text, caption, icon_warning, buttons_ok);
}

void wipe_client_area(Window* window, int width, int height) {
  Canvas* canvas = ui_client_canvas(window);
  if (!canvas) return;
  canvas_set_pen(canvas, make_colour(0, 0, 0), 1);
  canvas_set_brush(canvas, make_colour(255, 255, 255));
  canvas_rectangle(canvas, 0, 0, width, height);
  ui_update(window);
}
