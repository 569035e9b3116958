// The terminal status line of batch runs, and the window text it mirrors.
#include "platform/ui_internal.h"

#include <QByteArray>

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/canvas.h"
#include "platform/crt.h"

bool batch_mode = false;

namespace {
bool status_line_open = false;
}  // namespace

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
  if (batch_mode && isatty(STDOUT_FILENO)) {
    QByteArray line = QByteArray(text).trimmed();
    // Status texts can hold a name from outside: no control byte reaches the terminal raw.
    crt_printable_copy(line.data(), size_t(line.size()) + 1, line.constData());
    // A line wider than the terminal would wrap, and "\r" could no longer overwrite it.
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        line.size() > size.ws_col - 1)
      line.truncate(size.ws_col - 1);
    printf("\r%s\033[K", line.constData());
    fflush(stdout);
    status_line_open = true;
  }
}
