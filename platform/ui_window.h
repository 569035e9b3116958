// Main windows (menu bar from a table, client canvas, child buttons, title), posted commands,
// start-up with the display choice, and the message loop of every program.
#pragma once

struct Canvas;
struct Window;  // a main window: menu bar, client canvas, child buttons, title

// ---- start-up and display ------------------------------------------------------------------

// Chooses the display (xcb with DISPLAY set, offscreen without, unless QT_QPA_PLATFORM says
// otherwise), makes the application object and starts the Esc watcher. Call it first.
void ui_init(int argc, char** argv);
bool ui_has_display();  // false on the offscreen platform
int ui_screen_width();  // 1024 × 768 without a display
int ui_screen_height();

// ---- main windows ---------------------------------------------------------------------------

// A menu is a flat table: a row with id 0 opens a pop-up titled by its text, the rows after it
// are that pop-up's items until the next pop-up row.
struct MenuRow {
  int id;
  const char* text;
};

enum WindowEventKind { window_create, window_paint, window_command, window_destroy };

struct WindowEvent {
  int kind;  // WindowEventKind
  int id;    // command id for window_command
};

typedef void (*WindowProc)(Window* window, const WindowEvent& event);

struct WindowSpec {
  const char* title;
  int x, y, width, height;  // outer geometry in pixels, as the programs give it
  const MenuRow* menu;
  int menu_rows;
  bool scroll_bars;
  WindowProc proc;
};

Window* ui_create_window(const WindowSpec& spec);
void ui_show_window(Window* window);
void ui_set_title(Window* window, const char* title);
const char* ui_title(Window* window);
void ui_move_window(Window* window, int x, int y, int width, int height);
int ui_client_width(Window* window);
int ui_client_height(Window* window);
// The canvas behind the client area; drawing into it shows at the next ui_update.
Canvas* ui_client_canvas(Window* window);
void ui_update(Window* window);      // repaint the client area from its canvas now
void ui_invalidate(Window* window);  // ask for a window_paint event
void ui_add_button(Window* window, int id, const char* text, int x, int y, int width,
                   int height);
// Queues a command for the window procedure, delivered from the message loop.
void ui_post_command(Window* window, int id);
void ui_destroy_window(Window* window);

// ---- the message loop ------------------------------------------------------------------------

// Delivers every waiting event; returns whether any waited.
bool ui_process_events();
// Blocks until an event arrives (or an Esc/quit signal wakes the loop), then delivers it.
void ui_wait_event();
// The loop of every program: until *quit_flag is set, deliver waiting events, and when none
// waited run one idle step. The idle step calls ui_wait_event itself when the program is idle.
void ui_message_loop(const int* quit_flag, void (*idle_step)());
// Wakes a blocked ui_wait_event from any thread.
void ui_wake();
// True once a main window's close button was used. A run's stop test calls it between blocks
// and repetitions: the close is then seen while a long step holds the loop, because at most
// every 100 ms the call takes in the window system's waiting events (no procedure runs: what
// they ask for is queued for after the step). Cheap otherwise: one load and a clock read.
bool ui_close_requested();

void ui_wait_cursor(bool on);
void ui_set_cursor_pos(int x, int y);  // does nothing without a display
