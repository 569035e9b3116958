// Dialogs from templates: built in dialog units, shown modal (with a loop of their own that takes
// no idle step) or modeless, ended and destroyed; their records go when they end.
#include "platform/ui_internal.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <unistd.h>

#include "platform/keyboard.h"

std::vector<Dialog*>& all_dialogs = *new std::vector<Dialog*>;
void (*modal_hook)(Dialog*) = nullptr;

class DialogWidget : public QDialog {
 public:
  DialogWidget(Dialog* d, QWidget* parent) : QDialog(parent), dialog_(d) {}

 protected:
  // Esc in a modal dialog and the close button send IDCANCEL (2) to the procedure, which
  // decides; the dialog itself closes only through ui_end_dialog.
  void reject() override {
    if (dialog_->modal) post_dialog_command(dialog_, 2, notify_click);
  }
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    post_dialog_command(dialog_, 2, notify_click);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // A modeless panel in the programs' loop never sees Esc as a command (no IsDialogMessage).
    if (event->key() == Qt::Key_Escape && !dialog_->modal) return;
    QDialog::keyPressEvent(event);
  }

 private:
  Dialog* dialog_;
};

Dialog* build_dialog(Window* owner, const DialogTemplate& t, DialogProc proc, bool modal) {
  if (owner && owner->destroyed) owner = nullptr;
  static unsigned last_serial = 0;
  auto* d = new Dialog;
  d->serial = ++last_serial;
  all_dialogs.push_back(d);
  d->name = t.name ? t.name : "";
  d->caption = t.caption ? t.caption : "";
  d->owner = owner;
  d->proc = proc;
  d->modal = modal;
  d->font = dialog_font(t.font_face, t.font_points);
  d->units = dialog_units(t.font_face, t.font_points);
  d->widget = new DialogWidget(d, owner ? owner->top : nullptr);
  d->widget->setWindowTitle(text_of(t.caption));
  d->widget->setFont(d->font);
  d->widget->setFixedSize(dialog_x_pixels(d->units, t.width), dialog_y_pixels(d->units, t.height));
  QPoint origin = owner ? owner->client->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
  d->widget->move(origin + QPoint(dialog_x_pixels(d->units, t.x), dialog_y_pixels(d->units, t.y)));
  for (int i = 0; i < t.control_count; ++i) make_control(d, t.controls[i]);
  // Group boxes frame the controls around them, whatever their place in the template.
  for (auto& c : d->controls)
    if (c->kind == control_group) c->widget->lower();
  return d;
}

bool live_dialog(const Dialog* d) {
  return d && std::find(all_dialogs.begin(), all_dialogs.end(), d) != all_dialogs.end();
}

// The record goes with its dialog (a program makes a progress dialog per step). A handle kept
// after that is harmless: every call checks it against the live dialogs, and events still
// queued for the dialog are dropped.
void destroy_dialog(Dialog* d) {
  if (!live_dialog(d)) return;
  all_dialogs.erase(std::find(all_dialogs.begin(), all_dialogs.end(), d));
  drop_posted_for(d);
  d->controls.clear();
  delete d->widget;  // safe: no procedure runs inside a Qt handler of the dialog
  delete d;
}

// Shows a new top-level at once, so a panel made at the start of a long step is seen while
// the step runs: the window system is given a moment (at most 100 ms) to map it, and it is
// painted before the call returns. Input waits in the queue meanwhile.
void show_now(QWidget* widget) {
  widget->show();
  if (display_present) {
    widget->raise();  // the offscreen platform has no stacking
    QElapsedTimer waited;
    waited.start();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    while (widget->windowHandle() && !widget->windowHandle()->isExposed() &&
           waited.elapsed() < 100) {
      usleep(1000);
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
  }
  widget->repaint();
}

// A Ctrl-C or SIGTERM ends the program through its quit flag, which only the program's loop
// reads: a message box or file dialog open at that moment is answered with its harmless
// button (Cancel, No, or OK) so the program gets there. So is one open when the main window
// is closed, or one shown after a signal came (also one that came a moment before the box, a
// SIGTERM during spinplot's start-up calibration): the program is on its way out.
void close_on_signal(QDialog* dialog, void (*answer)(QDialog*)) {
  auto* timer = new QTimer(dialog);
  QObject::connect(timer, &QTimer::timeout, dialog, [dialog, answer] {
    if (keyboard_signal_seen() || close_request_noted() || keyboard_quit_requested())
      answer(dialog);
  });
  timer->start(100);
}

int ui_dialog_modal(Window* owner, const DialogTemplate& tmpl, DialogProc proc) {
  Dialog* d = build_dialog(owner, tmpl, proc, true);
  if (proc) proc(d, DialogEvent{dialog_init, 0, 0});
  if (live_dialog(d) && !d->ended && modal_hook) modal_hook(d);
  // Nobody can answer without a display or under test: the dialog ends as if accepted.
  if (live_dialog(d) && !d->ended && automatic()) ui_end_dialog(d, 1);
  if (live_dialog(d) && !d->ended) {
    d->widget->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    show_now(d->widget);
    // The dialog's own loop: events, including those posted to other windows, but no idle
    // step. A Ctrl-C or SIGTERM (before or meanwhile), or a closed main window, ends it, so
    // the program can end.
    while (live_dialog(d) && !d->ended) {
      if (keyboard_signal_seen() || close_request_noted() || keyboard_quit_requested()) {
        ui_end_dialog(d, 0);
        break;
      }
      if (queue_empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      deliver_queue();
    }
  }
  if (!live_dialog(d)) return 0;  // destroyed by a procedure meanwhile
  int result = d->result;
  destroy_dialog(d);
  return result;
}

Dialog* ui_dialog_modeless(Window* owner, const DialogTemplate& tmpl, DialogProc proc) {
  Dialog* d = build_dialog(owner, tmpl, proc, false);
  if (proc) proc(d, DialogEvent{dialog_init, 0, 0});
  // A dialog made during a run (a progress dialog each step) leaves the keyboard where the user
  // is, so Alt and the menu keys keep working in the main window between steps.
  if (live_dialog(d) && !d->ended) {
    if (keyboard_run_active()) d->widget->setAttribute(Qt::WA_ShowWithoutActivating);
    show_now(d->widget);
  }
  return d;
}

void ui_dialog_destroy(Dialog* dialog) { destroy_dialog(dialog); }

void ui_end_dialog(Dialog* dialog, int result) {
  if (dialog == nullptr || !live_dialog(dialog) || dialog->ended) return;
  dialog->ended = true;
  dialog->result = result;
  dialog->widget->hide();  // a modeless dialog is only hidden, as EndDialog leaves it
  wake_main();
}

Window* ui_dialog_owner(Dialog* dialog) { return live_dialog(dialog) ? dialog->owner : nullptr; }

const char* ui_dialog_name(Dialog* dialog) { return live_dialog(dialog) ? dialog->name.c_str() : ""; }

const char* ui_dialog_caption(Dialog* dialog) {
  return live_dialog(dialog) ? dialog->caption.c_str() : "";
}

void ui_dialog_add_button(Dialog* dialog, int id, const char* text, int x, int y, int width,
                          int height) {
  if (dialog == nullptr || !live_dialog(dialog)) return;
  auto* button = new QPushButton(text_of(text), dialog->widget);
  button->setGeometry(x, y, width, height);
  button->setAutoDefault(false);
  button->raise();  // over the template's statics it covers
  button->show();
  Control* c = add_control(dialog, id, control_button, button, text_of(text));
  QObject::connect(button, &QPushButton::clicked, button,
                   [c] { post_dialog_command(c->dialog, c->id, notify_click); });
}

bool ui_dialog_has_control(Dialog* dialog, int id) { return find_control(dialog, id) != nullptr; }

void ui_test_set_modal_hook(void (*hook)(Dialog* dialog)) { modal_hook = hook; }

unsigned ui_test_dialog_serial(Dialog* dialog) { return live_dialog(dialog) ? dialog->serial : 0; }

int ui_test_live_dialogs() { return int(all_dialogs.size()); }

Dialog* ui_test_find_dialog(const char* name) {
  for (auto it = all_dialogs.rbegin(); it != all_dialogs.rend(); ++it)
    if (!(*it)->modal && name && (*it)->name == name) return *it;
  return nullptr;
}
