// The window layer's test seam: scripted answers for message boxes and file dialogs, every box
// shown, a hook that drives modal dialogs, and the panels that are open.
#pragma once

struct Dialog;
struct Window;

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
// Every dialog gets a new serial number when it is made (0 for a handle of a dialog that is
// gone): records are freed when their dialog goes, and a new one may take the old address.
unsigned ui_test_dialog_serial(Dialog* dialog);
// How many dialogs are there now, modal and modeless.
int ui_test_live_dialogs();
// The most recently created modeless dialog with this resource name, or null.
Dialog* ui_test_find_dialog(const char* name);

// Delivers what the close button of a main window delivers. The close, seen by
// ui_close_requested, stays seen (the window is going); a test that closed one forgets it here.
void ui_test_close_window(Window* window);
void ui_test_forget_close_request();

// Whether every control shows its whole text inside its rectangle (statics as they wrap, button
// and group texts, a drop-down's widest entry in its closed field and its opened list) and lies
// inside its dialog. Returns how many problems there are, each described on a line of `report`.
int ui_test_layout_problems(Dialog* dialog, char* report, int size);
