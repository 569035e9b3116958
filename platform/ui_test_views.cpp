// Views into the widgets for the window layer's own tests.
#include "platform/ui_internal.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QPushButton>

#include <algorithm>

#include "platform/canvas.h"
#include "platform/canvas_qt.h"

// When there is no such control the four outputs are left as they were, so the result must be
// looked at first.
bool ui_test_control_rect(Dialog* dialog, int id, int* x, int* y, int* width, int* height) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return false;
  QRect r = c->widget->geometry();
  *x = r.x();
  *y = r.y();
  *width = r.width();
  *height = r.height();
  return true;
}

// A null dialog or one that is gone measures 0 by 0.
void ui_test_dialog_size(Dialog* dialog, int* width, int* height) {
  *width = dialog && live_dialog(dialog) ? dialog->widget->width() : 0;
  *height = dialog && live_dialog(dialog) ? dialog->widget->height() : 0;
}

// The stops were turned into pixels when ui_list_set_tabs stored them: 40 dialog units at a base
// width of 6 come back as 60.
int ui_test_list_tab_pixels(Dialog* dialog, int id, int* stops, int max) {
  Control* c;
  if (list_of(dialog, id, &c) == nullptr) return 0;
  int n = std::min<int>(max, int(c->tabs.size()));
  for (int i = 0; i < n; ++i) stops[i] = c->tabs[size_t(i)];
  return n;
}

Canvas* ui_test_render_control(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return nullptr;
  Canvas* canvas = canvas_create(c->widget->width(), c->widget->height());
  // The painter ends when the function returns, so the canvas is no longer being painted on when
  // the caller reads it.
  QPainter painter(canvas_image(canvas));
  c->widget->render(&painter);
  return canvas;
}

// The format is named outright, so the path's extension does not matter; false also means that the
// file could not be written.
bool ui_test_grab_dialog(Dialog* dialog, const char* png_path) {
  return dialog && live_dialog(dialog) && dialog->widget->grab().save(text_of(png_path), "PNG");
}

bool ui_test_grab_window(Window* window, const char* png_path) {
  return window && !window->destroyed && window->top->grab().save(text_of(png_path), "PNG");
}

// A dialog can have ended while its record is still live, so both are asked.
bool ui_test_dialog_visible(Dialog* dialog) {
  return dialog && live_dialog(dialog) && !dialog->ended;
}

void ui_test_close_dialog(Dialog* dialog) {
  if (dialog && live_dialog(dialog)) dialog->widget->close();
  // close() only leads to queued events; the dialog's procedure hears of them here. The queue is
  // delivered even when the dialog was already gone, with whatever else was waiting in it.
  deliver_queue();
}

void ui_test_escape_dialog(Dialog* dialog) {
  if (dialog == nullptr || !live_dialog(dialog)) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // sendEvent returns only after the key is handled, so the event can live on the stack. It goes
  // to the dialog itself, whichever control has the focus.
  QCoreApplication::sendEvent(dialog->widget, &press);
  deliver_queue();
}

// Unlike ui_test_close_dialog this delivers nothing: the window's destroy waits in the queue until
// the caller runs the loop.
void ui_test_close_window(Window* window) {
  if (window && !window->destroyed) window->top->close();
}

bool ui_test_trigger_menu(Window* window, int id) {
  if (window == nullptr || window->destroyed) return false;
  for (auto& item : window->menu_items)
    if (item.first == id) {
      item.second->trigger();
      return true;
    }
  return false;
}

bool ui_test_open_menu(Window* window, int popup, int close_after_ms) {
  if (window == nullptr || window->destroyed) return false;
  QList<QAction*> popups = window->top->menuBar()->actions();
  // `popup` counts the menu bar's titles from 0; a title that opens no menu is refused.
  if (popup < 0 || popup >= popups.size() || !popups[popup]->menu()) return false;
  QMenu* menu = popups[popup]->menu();
  // popup() returns at once, so the menu is still open when this function returns, and
  // ui_message_loop runs no idle step until it closes.
  menu->popup(window->top->mapToGlobal(QPoint(0, 20)));
  // The timer fires only while events are processed. With the menu as its context it is dropped if
  // the menu is deleted first.
  QTimer::singleShot(close_after_ms, menu, [menu] { menu->hide(); });
  return true;
}

bool ui_test_click_window_button(Window* window, int id) {
  if (window == nullptr || window->destroyed) return false;
  for (auto& b : window->buttons)
    if (b.first == id) {
      // A disabled button ignores click(), yet the result is still true: it says that the button
      // was found.
      b.second->click();
      return true;
    }
  return false;
}

bool ui_test_user_click(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
  // Push and radio buttons both pass this cast; a control of another kind gives null and so false.
  auto* button = c ? qobject_cast<QAbstractButton*>(c->widget) : nullptr;
  if (button == nullptr) return false;
  button->click();
  return true;
}

bool ui_test_user_select(Dialog* dialog, int id, int index) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return false;
  if (c->kind == control_combo) {
    auto* combo = static_cast<QComboBox*>(c->widget);
    // Setting the index from code does not emit activated, so it is emitted by hand, even when the
    // index was already the current one.
    combo->setCurrentIndex(index);
    emit combo->activated(index);  // what choosing an entry in the drop-down emits
    return true;
  }
  if (c->kind == control_list) {
    // `quiet` is not set here as it is in ui_list_select, so the change counts as the person's
    // own.
    static_cast<QListWidget*>(c->widget)->setCurrentRow(index);
    return true;
  }
  return false;
}

