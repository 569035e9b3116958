// The terminal status line of batch runs, and the window text it mirrors.
#include "platform/ui_internal.h"

#include <QByteArray>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/canvas.h"
#include "platform/crt.h"

bool batch_mode = false;

namespace {
bool status_line_open = false;
std::atomic<int> test_columns{0};  // set by a test while a run draws its line
volatile sig_atomic_t width_changed = 0;
bool watching_width = false;

void on_width_change(int) { width_changed = 1; }

bool on_terminal() { return test_columns > 0 || isatty(STDOUT_FILENO); }
}  // namespace

int ui_terminal_columns() {
  const int columns = test_columns.load();
  if (columns > 0) return columns;
  winsize size = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

bool ui_terminal_resized() {
  if (!watching_width) {
    struct sigaction action = {};
    action.sa_handler = on_width_change;
    action.sa_flags = SA_RESTART;  // a resize interrupts no read or wait of the program
    sigemptyset(&action.sa_mask);
    sigaction(SIGWINCH, &action, nullptr);
    watching_width = true;
  }
  if (!width_changed) return false;
  width_changed = 0;
  return true;
}

void ui_test_terminal_columns(int columns) { test_columns.store(columns); }

// Ends a terminal status line before other output goes to the terminal.
void break_status_line() {
  if (status_line_open) ui_end_status_line();
}

void ui_set_batch_mode(bool on) { batch_mode = on; }

void ui_end_status_line() {
  if (!status_line_open) return;
  fputs("\n", stdout);
  fflush(stdout);
  status_line_open = false;
}

void ui_draw_status(Window* window, int x, int y, const char* text) {
  if (window == nullptr || text == nullptr) return;
  canvas_text_out(window->canvas, x, y, text);
  if (!window->destroyed) {
    int width = canvas_text_width(window->canvas, text);
    int height = canvas_text_metrics(window->canvas).height;
    window->client->repaint(x, y, width, height);  // shown now, while the step goes on
  }
  ui_status_line(text);
}

void ui_status_line(const char* text) {
  if (text == nullptr) return;
  if (batch_mode && on_terminal()) {
    QByteArray line = QByteArray(text).trimmed();
    // Status texts can hold a name from outside: no control byte reaches the terminal raw.
    crt_printable_copy(line.data(), size_t(line.size()) + 1, line.constData());
    // A line wider than the terminal would wrap, and "\r" could no longer overwrite it.
    const int columns = ui_terminal_columns();
    if (columns > 1 && line.size() > columns - 1) line.truncate(columns - 1);
    printf("\r%s\033[K", line.constData());
    fflush(stdout);
    status_line_open = true;
  }
}
