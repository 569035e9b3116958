// The shell pattern shared by every program: state flags, the Esc test, start-up with the
// command line, batch tokens, window positions, the About box and log helpers.
#include "common/shell.h"

#include "common/probe.h"
#include "platform/canvas.h"
#include "platform/crt.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

int run_state = 0;
int quit_flag = 0;
int auto_mode = 0;
uint16_t escape_baseline = 0;
int exit_status = 0;

void take_escape_baseline() { escape_baseline = escape_state(); }

bool escape_pressed() { return escape_state() != escape_baseline; }

void set_run_active(bool active) {
  // A run in batch mode shows its status texts on the terminal too.
  if (active) ui_set_batch_mode(auto_mode != 0);
  keyboard_set_run_active(active);
}

bool shell_start(int argc, char** argv, char* command_line, int line_size, const char* usage) {
  ui_init(argc, argv);
  keyboard_set_quit_flag(&quit_flag);
  command_line[0] = 0;
  size_t used = 0;
  for (int i = 1; i < argc && used + 1 < size_t(line_size); ++i) {
    int written = snprintf(command_line + used, size_t(line_size) - used, i > 1 ? " %s" : "%s",
                           argv[i]);
    if (written < 0) break;
    used += size_t(written);
    if (used >= size_t(line_size)) used = size_t(line_size) - 1;  // cut, never overflowed
  }
  command_line[used] = 0;
  crt_strupr(command_line);
  if (!ui_has_display() && command_line[0] == 0) {
    if (usage) {
      fprintf(stderr, "%s\n", usage);
    } else {
      fprintf(stderr, "This program needs a display: start it on a desktop (DISPLAY unset).\n");
    }
    exit_status = exit_usage;
    return false;
  }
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
  // As "%d" reads it (leading blanks, a sign, the leading digits), but a number too large for
  // an int is refused rather than wrapped.
  char* end = nullptr;
  errno = 0;
  long read = strtol(tokens[keyword + 1], &end, 10);
  if (end == tokens[keyword + 1] || errno == ERANGE || read > INT_MAX || read < INT_MIN) return false;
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

FILE* log_open(const char* name) { return fopen(name, "a+"); }

void log_printf(FILE* log, const char* format, ...) {
  if (!log) return;  // a log that failed to open has already been reported
  va_list args;
  va_start(args, format);
  vfprintf(log, format, args);
  va_end(args);
  fflush(log);
}

void log_system_details(FILE* log) {
  if (!log) return;
  for (int i = 0; i < detail_line_count; ++i) fprintf(log, "%s\n", system_details[i]);
  fflush(log);
}

void log_close(FILE** log) {
  if (*log) {
    fflush(*log);
    fclose(*log);
    *log = nullptr;
  }
}

void wipe_client_area(Window* window, int width, int height) {
  Canvas* canvas = ui_client_canvas(window);
  if (!canvas) return;
  canvas_set_pen(canvas, make_colour(0, 0, 0), 1);
  canvas_set_brush(canvas, make_colour(255, 255, 255));
  canvas_rectangle(canvas, 0, 0, width, height);
  ui_update(window);
}

void shell_report_log(const char* log_name) {
  ui_end_status_line();
  char folder[1024];
  if (log_name[0] != '/' && current_folder(folder, sizeof folder) > 0) {
    folder_with_separator(folder, sizeof folder);
    printf("Results appended to %s%s\n", folder, log_name);
  } else {
    printf("Results appended to %s\n", log_name);
  }
  fflush(stdout);
}
