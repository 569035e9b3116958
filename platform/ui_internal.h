// Inside the window layer only: the records behind the handles, the program's event queue,
// the layer's state and the helpers its pieces share. Qt is allowed here and nowhere above.
#pragma once

#include <QDialog>
#include <QFont>
#include <QMainWindow>
#include <QString>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui.h"
#include "platform/ui_layout.h"

class QAction;
class QPushButton;
class QListWidget;
class QComboBox;

// ---- records behind the handles -----------------------------------------------------------------

struct Control {
  Dialog* dialog;
  int id;
  int kind;
  QWidget* widget;
  QString text;             // statics: the text as given, mnemonics included
  std::vector<int> tabs;    // list boxes: stops in pixels
  int extent = 0;           // list boxes: horizontal extent in pixels
  bool quiet = false;       // a change made by the program, not the user: no notification
};

struct Window {
  std::string title;
  WindowProc proc = nullptr;
  QMainWindow* top = nullptr;
  QWidget* client = nullptr;   // the client area, painted from the canvas
  Canvas* canvas = nullptr;
  std::vector<std::pair<int, QPushButton*>> buttons;
  std::vector<std::pair<int, QAction*>> menu_items;
  bool destroyed = false;   // the record stays, so a late call on the handle is harmless
  bool paint_pending = false;
};

struct Dialog {
  std::string name;
  std::string caption;
  Window* owner = nullptr;
  DialogProc proc = nullptr;
  QDialog* widget = nullptr;
  std::vector<std::unique_ptr<Control>> controls;
  QFont font;
  DialogBaseUnits units = {0, 0};
  bool modal = false;
  unsigned serial = 0;  // a new number for every dialog, whatever address its record gets
  bool ended = false;
  int result = 0;
};

// ---- the layer's state -----------------------------------------------------------------------

extern bool display_present;
extern bool batch_mode;
// Both lists last to the process's end (static destructors do not take them away under a late
// call): window records are never freed, so a late call on a window handle is harmless; a
// dialog's record goes with its dialog.
extern std::vector<Window*>& all_windows;
extern std::vector<Dialog*>& all_dialogs;
extern std::vector<ShownBox> shown_boxes;
extern void (*modal_hook)(Dialog*);

// Nothing may wait for a person: no display, or the tests are running.
bool automatic();

// ---- the program's event queue ------------------------------------------------------------------

// Program code (window and dialog procedures) never runs inside a Qt event handler: menu items,
// buttons and controls only queue an event, and the queue is delivered by ui_process_events,
// ui_wait_event and the modal loops, as a Windows message queue is. So a procedure may destroy
// the very panel whose control it is answering, and widgets can be deleted at once.
enum PostedKind { posted_command, posted_paint, posted_destroy, posted_dialog_command };

struct Posted {
  int kind;
  Window* window;
  Dialog* dialog;
  int id;
  int notify;
};

class QAbstractEventDispatcher;
void set_main_dispatcher(QAbstractEventDispatcher* dispatcher);
bool queue_empty();
void post(const Posted& p);
void post_paint(Window* w);
void post_dialog_command(Dialog* d, int id, int notify);
// Delivers what waited when the call began; what the procedures post meanwhile waits for the
// next pass, as PostMessage from a window procedure does.
bool deliver_queue();
void wake_main();
// A main window's close button was used: ui_close_requested says so from now on, and a box
// or dialog open meanwhile is answered as on a signal.
void note_close_request();
bool close_request_noted();  // one load, from any handler

// ---- shared helpers ----------------------------------------------------------------------------

QString text_of(const char* text);
// Copies at most size - 1 characters and a NUL; returns the length copied.
int copy_out(const QByteArray& bytes, char* buffer, int size);
int copy_out(const QString& text, char* buffer, int size);
void copy_field(char* field, int size, const char* text);
// Windows statics show "&x" as an underlined x and "&&" as "&".
QString without_mnemonics(const QString& text);
// The same rendering rules as the canvas fonts: whole pixels, no blending, no kerning.
QFont plain_font(const QString& family, int pixels);
QFont dialog_font(const char* face, int points);
DialogBaseUnits base_units_of(const QFont& font);
// The base units of a template's font (the System font's fixed cells, or measured).
DialogBaseUnits dialog_units(const char* face, int points);
void update_client(Window* w);
// Destroys a main window from the loop (the close button, ui_destroy_window): its procedure
// hears window_destroy, and the dialogs it owns go with it.
void destroy_window(Window* w);
void destroy_dialog(Dialog* d);
// Shows a new top-level at once, so a panel made at the start of a long step is seen while the
// step runs.
void show_now(QWidget* widget);
// A Ctrl-C or SIGTERM ends the program through its quit flag: a box or file dialog open at that
// moment is answered with its harmless button so the program gets there.
void close_on_signal(QDialog* dialog, void (*answer)(QDialog*));
// Ends a terminal status line before other output goes to the terminal.
void break_status_line();
// Whether a handle names a dialog that is still there.
bool live_dialog(const Dialog* d);
// Forgets events queued for a dialog that is going.
void drop_posted_for(const Dialog* d);
// Dialog controls by id and kind.
Control* find_control(Dialog* d, int id);
Control* find_kind(Dialog* d, int id, int kind);
QComboBox* combo_of(Dialog* d, int id);
QListWidget* list_of(Dialog* d, int id, Control** control = nullptr);
Control* add_control(Dialog* d, int id, int kind, QWidget* widget, const QString& text);
void make_control(Dialog* d, const ControlRow& row);
// Lines with tab stops, drawn by the list box's own delegate.
void set_up_list_box(Control* c, QListWidget* list);
