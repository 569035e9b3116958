// The modeless test panel "DIALOG_8" of the two reliability tests (flopgrind, wordgrind): one
// panel owned by the main window, kept closed while a run is in progress, with a results or
// settings list on tab stops, drop-down lists filled from size tables, optional run buttons
// from a table, and help dialogs shown while the panel is closed. Each program keeps its own
// template, dialog procedure and list texts; the mechanics below are the same in both.
#pragma once

#include "platform/ui.h"

constexpr int panel_list_id = 949;  // the results or settings list box
constexpr int panel_exit_id = 934;  // "Exit": posts the menu's Exit command
constexpr int exit_command = 9;     // the menu's Exit in every program

extern Dialog* panel_window;  // the shown panel, or null
extern int panel_closed;      // while set, every request to show the panel closes it instead

// Once at start-up, before the first open_panel: the main window that owns the panel, the
// panel's template and procedure, and the main window caption while the panel is shown.
void panel_init(Window* main_window, const DialogTemplate* panel, DialogProc proc,
                const char* caption);

// Sets the caption; with panel_closed set closes the panel and returns; otherwise creates
// the panel, replacing one already shown (so "Display Results" never stacks two panels).
void open_panel();
// Destroys the panel if shown; panel_window becomes null.
void close_panel();

// Help and About dialogs: the panel is closed, the dialog shown modally with about_proc
// (closed by OK only), then open_panel. Returns the dialog's result.
int show_help_dialog(const DialogTemplate* help);

// List box set-up: 11 tab stops at 1, 33, 60, ... 276 dialog units (the result texts align on
// them) and a horizontal extent of 700 pixels.
void panel_set_up_list(Dialog* dialog);

// Fills a drop-down list with `values`, each "%8d", and selects entry `selected`.
void panel_fill_combo(Dialog* dialog, int id, const int* values, int count, int selected);
// The chosen entry of a drop-down filled by panel_fill_combo: false when nothing valid is
// selected, else its index and value.
bool panel_combo_choice(Dialog* dialog, int id, const int* values, int count, int* index,
                        int* value);

// A push button the panel creates when it opens, at pixel position; `available` points at a
// flag (such as system_info.has_sse) that must be non-zero for the button to be made, or is
// null for always.
struct PanelButton {
  int id;
  const char* text;
  int x, y, width, height;
  const int* available;
};
void panel_add_buttons(Dialog* dialog, const PanelButton* buttons, int count);

// The settings list's head, the same in both programs: the processor, its speed and the
// memory lines of the system details, " ", " Batch Command " with at most 200 characters of
// batch_text, " ".
void panel_list_settings_head(Dialog* dialog, const char* batch_text);

// Adds one formatted line to the panel's list (cut at 1023 characters).
void panel_list_printf(Dialog* dialog, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Posts a menu command to the panel's owner, so panel buttons and the menu share one path.
void panel_post_command(Dialog* dialog, int command);

