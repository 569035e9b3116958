// Dialogs built from templates in dialog units, modal and modeless, and their controls read and
// written by id, as the programs' dialog procedures use them.
#pragma once

struct Window;
struct Dialog;  // a modal dialog or a modeless panel built from a DialogTemplate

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
