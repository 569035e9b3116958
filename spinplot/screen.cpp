// The title bar of the main window and its mirror on the terminal status line.
#include "spinplot/screen.h"

#include "common/shell.h"
#include "platform/ui.h"
#include "spinplot/resources.h"

Window* main_window = nullptr;

namespace {

// The layer mirrors the status texts drawn into the client area; a text drawn this far off the
// surface leaves no pixel there and still reaches the terminal line.
constexpr int off_surface = -1000000;

}  // namespace

void show_title(const char* text) {
  ui_set_title(main_window, text);
  if (auto_mode && main_window) ui_draw_status(main_window, off_surface, off_surface, text);
}

void show_main_title() { ui_set_title(main_window, main_title); }
