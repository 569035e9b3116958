// Inside the platform layer only: the geometry rules of the dialogs (dialog units, list box tab
// stops) as plain functions, and views into the widgets for the layer's own tests.
#pragma once

#include <vector>

struct Canvas;
struct Dialog;
struct Window;

// Windows' MulDiv: a × b / c in 64 bits, rounded half away from zero; -1 when c is 0
// or the result does not fit in 32 bits.
int mul_div(int a, int b, int c);

// The base units of a dialog font: the average width of the 52 letters, rounded as Windows
// does ((width / 26 + 1) / 2), and the cell height. Dialog units are x / 4 and y / 8 of them.
struct DialogBaseUnits {
  int x;
  int y;
};
DialogBaseUnits dialog_base_units(const char* face, int points);
inline int dialog_x_pixels(DialogBaseUnits units, int x) { return mul_div(x, units.x, 4); }
inline int dialog_y_pixels(DialogBaseUnits units, int y) { return mul_div(y, units.y, 8); }

// Where each tab-separated piece of a line starts, in pixels from the tab origin. The first
// piece starts at start_x; after each piece the text goes on at the first stop beyond the
// piece's end. One stop means a stop every stops[0] pixels; past the last of several stops
// (or with none) the stops repeat every default_width pixels.
void tab_layout(const int* piece_widths, int pieces, int start_x, const int* stops,
                int stop_count, int default_width, int* starts);

// The same for the lines of one list, as a table: piece k of every line starts in one column,
// the first stop that every line's piece k - 1 leaves free. `widths[line]` holds a line's piece
// widths; `columns` gets one start per piece of the longest line.
void tab_columns(const std::vector<std::vector<int>>& widths, int start_x, const int* stops,
                 int stop_count, int default_width, std::vector<int>* columns);

// ---- views for the layer's tests ----------------------------------------------------------------

// A control's geometry in pixels inside its dialog's client area; false when there is none.
bool ui_test_control_rect(Dialog* dialog, int id, int* x, int* y, int* width, int* height);
// A dialog's client size in pixels.
void ui_test_dialog_size(Dialog* dialog, int* width, int* height);
// The list box's tab stops in pixels; returns how many (at most `max`).
int ui_test_list_tab_pixels(Dialog* dialog, int id, int* stops, int max);
// Renders a control as it looks now into a canvas of the control's size (made here).
Canvas* ui_test_render_control(Dialog* dialog, int id);
// Renders a whole dialog or main window into a PNG file, to look at.
bool ui_test_grab_dialog(Dialog* dialog, const char* png_path);
bool ui_test_grab_window(Window* window, const char* png_path);
// Whether a dialog is still open (not ended, destroyed or hidden).
bool ui_test_dialog_visible(Dialog* dialog);
// Delivers what the close button of a dialog, or Esc in a dialog, delivers (a main window's:
// ui_test_close_window).
void ui_test_close_dialog(Dialog* dialog);
void ui_test_escape_dialog(Dialog* dialog);
// Clicks a control or changes a drop-down or list selection through the widget, as a person
// would: the procedure hears of it from the loop.
bool ui_test_user_click(Dialog* dialog, int id);
bool ui_test_user_select(Dialog* dialog, int id, int index);
// Triggers a main window's menu item or child button as a person would.
bool ui_test_trigger_menu(Window* window, int id);
bool ui_test_click_window_button(Window* window, int id);
// Opens a main window's pop-up menu as a click on its title would, and closes it again after
// the given time.
bool ui_test_open_menu(Window* window, int popup, int close_after_ms);
