// Windows, menus, buttons, the message loop, dialogs from templates, message boxes, file
// dialogs, cursors and the screen: what the programs need of a desktop, on Qt 6 Widgets.
// Programs see only these plain functions and opaque handles; Qt stays inside ui.cpp.
#pragma once

#include <cstdint>

struct Canvas;
struct Window;  // a main window: menu bar, client canvas, child buttons, title
struct Dialog;  // a modal dialog or a modeless panel built from a DialogTemplate

// ---- start-up and display ------------------------------------------------------------------

// Chooses the display (xcb with DISPLAY set, offscreen without, unless QT_QPA_PLATFORM says
// otherwise), makes the application object and starts the Esc watcher. Call it first.
void ui_init(int argc, char** argv);
bool ui_has_display();  // false on the offscreen platform
int ui_screen_width();  // 1024 × 768 without a display
int ui_screen_height();

// Batch mode: status texts drawn with ui_draw_status are mirrored on one updating terminal
// line when standard output is a terminal. ui_end_status_line ends that line.
void ui_set_batch_mode(bool on);
void ui_end_status_line();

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
// Draws a status text into the client canvas with its current font and colours, shows it at
// once and, in batch mode on a terminal, mirrors it on the status line.
void ui_draw_status(Window* window, int x, int y, const char* text);
// The terminal part of ui_draw_status alone, for a program whose window shows its progress
// otherwise (the FFT graph): in batch mode on a terminal, the text on the status line.
void ui_status_line(const char* text);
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

// ---- dialogs ---------------------------------------------------------------------------------

enum ControlKind {
  control_static,        // left-aligned static text
  control_static_center, // centred static text
  control_group,         // group box
  control_edit,
  control_combo,         // drop-down list
  control_list,          // list box
  control_button,        // push button
  control_default_button,
  control_radio,
  control_icon,          // the program icon
};

struct ControlRow {
  int id;  // -1 for controls nobody addresses
  int kind;
  const char* text;
  int x, y, width, height;  // dialog units
};

struct DialogTemplate {
  const char* name;     // the resource name, e.g. "DIALOG_8"
  const char* caption;
  int x, y, width, height;  // dialog units
  const char* font_face;
  int font_points;
  const ControlRow* controls;
  int control_count;
};

enum DialogEventKind { dialog_init, dialog_command };
enum Notification { notify_click = 0, notify_selection = 1 };

struct DialogEvent {
  int kind;    // DialogEventKind
  int id;      // control id for dialog_command
  int notify;  // Notification
};

// Returns whether the event was handled.
typedef int (*DialogProc)(Dialog* dialog, const DialogEvent& event);

// Shows a modal dialog and returns the result given to ui_end_dialog. No idle step runs
// meanwhile. The dialog closes only through ui_end_dialog.
int ui_dialog_modal(Window* owner, const DialogTemplate& tmpl, DialogProc proc);
Dialog* ui_dialog_modeless(Window* owner, const DialogTemplate& tmpl, DialogProc proc);
void ui_dialog_destroy(Dialog* dialog);
void ui_end_dialog(Dialog* dialog, int result);
Window* ui_dialog_owner(Dialog* dialog);
const char* ui_dialog_name(Dialog* dialog);
const char* ui_dialog_caption(Dialog* dialog);
// Child push button at pixel position (the reliability tests' run buttons).
void ui_dialog_add_button(Dialog* dialog, int id, const char* text, int x, int y, int width,
                          int height);
bool ui_dialog_has_control(Dialog* dialog, int id);

void ui_set_item_text(Dialog* dialog, int id, const char* text);
// Copies at most size - 1 characters and a NUL; returns the length copied.
int ui_get_item_text(Dialog* dialog, int id, char* buffer, int size);
void ui_set_item_int(Dialog* dialog, int id, unsigned value);
// Reads an unsigned number; *ok tells whether the text was one.
unsigned ui_get_item_int(Dialog* dialog, int id, bool* ok);
void ui_set_check(Dialog* dialog, int id, bool checked);
bool ui_is_checked(Dialog* dialog, int id);
// Checks `checked` and clears every other radio button from first to last.
void ui_check_radio(Dialog* dialog, int first, int last, int checked);
void ui_enable_item(Dialog* dialog, int id, bool enabled);

void ui_combo_clear(Dialog* dialog, int id);
void ui_combo_add(Dialog* dialog, int id, const char* text);
void ui_combo_select(Dialog* dialog, int id, int index);
int ui_combo_selection(Dialog* dialog, int id);  // -1 when none
int ui_combo_count(Dialog* dialog, int id);
int ui_combo_text(Dialog* dialog, int id, int index, char* buffer, int size);

void ui_list_clear(Dialog* dialog, int id);
void ui_list_add(Dialog* dialog, int id, const char* text);
// Tab stops in dialog units; a tab in a line aligns what follows on the next stop.
void ui_list_set_tabs(Dialog* dialog, int id, const int* stops, int count);
void ui_list_set_extent(Dialog* dialog, int id, int pixels);
// An index past the last line selects nothing and leaves the list at its top.
void ui_list_select(Dialog* dialog, int id, int index);
int ui_list_selection(Dialog* dialog, int id);  // -1 when none
int ui_list_count(Dialog* dialog, int id);
int ui_list_text(Dialog* dialog, int id, int index, char* buffer, int size);
int ui_list_top(Dialog* dialog, int id);  // index of the first visible line

// Delivers a click or a selection change as the user would make it (also used by tests).
void ui_click(Dialog* dialog, int id);
void ui_select(Dialog* dialog, int id, int index);  // combo or list, then notify_selection

// ---- message boxes and file dialogs -------------------------------------------------------------

enum BoxIcon { icon_warning, icon_information, icon_question };
enum BoxButtons { buttons_ok, buttons_ok_cancel, buttons_yes_no };
enum BoxAnswer { answer_ok = 1, answer_cancel = 2, answer_yes = 6, answer_no = 7 };

// Without a display the box goes to standard error as "caption: text" and is answered with
// its first button, so nothing waits for a person.
int ui_message_box(Window* owner, const char* text, const char* caption, int icon,
                   int buttons);

// Open and save dialogs: filter name ("File (*.txt)") and pattern ("*.txt"), a starting folder
// (null for the current one) and a starting name in `name`, which receives the chosen path.
// After a choice the chosen file's folder is the current folder. False when cancelled.
bool ui_open_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size);
bool ui_save_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size);

void ui_wait_cursor(bool on);
void ui_set_cursor_pos(int x, int y);  // does nothing without a display

// ---- test seam ---------------------------------------------------------------------------------

struct ShownBox {
  char caption[128];
  char text[1024];
  int icon;
  int buttons;
  int answer;
};

// Queued answers are taken by message boxes in order, before any display or default.
void ui_test_queue_answer(int answer);
// Queued paths answer file dialogs in order; a null path cancels.
void ui_test_queue_file(const char* path);
int ui_test_box_count();
const ShownBox* ui_test_box(int index);
void ui_test_clear_boxes();
// Called with each modal dialog once it is initialised, so a test can drive it (and end it);
// without a hook a modal dialog shown under test ends at once with result 1.
void ui_test_set_modal_hook(void (*hook)(Dialog* dialog));
// The most recently created modeless dialog with this resource name, or null.
Dialog* ui_test_find_dialog(const char* name);
