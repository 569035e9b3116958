// Main windows with their menus, client canvas and buttons, start-up with the choice of display,
// cursors and the screen.
#include "platform/ui_internal.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGridLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>

#include "platform/canvas.h"
#include "platform/canvas_qt.h"
#include "platform/keyboard.h"

// Only these two calls of Xlib are needed (to see whether DISPLAY can be opened before Qt
// would abort on it); declared here so Xlib's macros stay out of the Qt code.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
unsigned long XInternAtom(_XDisplay* display, const char* name, int only_if_exists);
}
// The event structures of the window manager's close request, as Qt's xcb platform hands them.
#include <xcb/xproto.h>

bool display_present = false;
std::vector<Window*>& all_windows = *new std::vector<Window*>;

namespace {

int wait_cursor_depth = 0;

}  // namespace



class ClientWidget : public QWidget {
 public:
  explicit ClientWidget(Window* w) : window_(w) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter p(this);
    QImage* image = canvas_image(window_->canvas);
    if (image) p.drawImage(event->rect(), *image, event->rect());
    QRegion outside = QRegion(event->rect()).subtracted(image ? image->rect() : QRect());
    for (const QRect& r : outside) p.fillRect(r, Qt::white);
  }
  void resizeEvent(QResizeEvent*) override {
    if (window_->canvas && (canvas_width(window_->canvas) != width() ||
                            canvas_height(window_->canvas) != height())) {
      canvas_resize(window_->canvas, width(), height());
      post_paint(window_);  // CS_HREDRAW | CS_VREDRAW: a new size repaints the whole client
    }
  }

 private:
  Window* window_;
};

class MainWidget : public QMainWindow {
 public:
  explicit MainWidget(Window* w) : window_(w) {}

 protected:
  // The close button destroys the window from the loop, as DefWindowProc does with WM_CLOSE,
  // and asks a run in progress to stop, so the program ends within a second, not a step.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (window_->destroyed) return;
    note_close_request();
    post(Posted{posted_destroy, window_, nullptr, 0, 0});
  }

 private:
  Window* window_;
};

namespace {

// ---- main windows -------------------------------------------------------------------------------

// The frame Windows puts around a client area (sizing borders and caption), which the programs'
// outer sizes include: a 640 × 480 window has a client of about 624 × 441 before its menu.
constexpr int frame_width = 16;
constexpr int frame_height = 39;


void sync_canvas(Window* w) {
  if (QLayout* layout = w->top->layout()) layout->activate();
  QSize size = w->client->size();
  if (canvas_width(w->canvas) != size.width() || canvas_height(w->canvas) != size.height())
    canvas_resize(w->canvas, std::max(1, size.width()), std::max(1, size.height()));
}

void place_window(Window* w, int x, int y, int width, int height) {
  w->top->move(x, y);
  w->top->resize(std::max(1, width - frame_width), std::max(1, height - frame_height));
  sync_canvas(w);
}

}  // namespace

void update_client(Window* w) {
  if (!w->destroyed) w->client->update();
}

void destroy_window(Window* w) {
  if (w->destroyed) return;
  if (w->proc) w->proc(w, WindowEvent{window_destroy, 0});
  w->destroyed = true;
  // Owned dialogs go with their owner, as owned windows do on Windows. A modal one is ended
  // (result 0) and its widget taken off the window, for its own loop to finish with.
  std::vector<Dialog*> dialogs = all_dialogs;  // destroying one takes it off the list
  for (Dialog* d : dialogs) {
    if (d->owner != w) continue;
    if (d->modal) {
      ui_end_dialog(d, 0);
      d->widget->setParent(nullptr);
      d->owner = nullptr;
    } else {
      destroy_dialog(d);
    }
  }
  w->buttons.clear();
  w->menu_items.clear();
  delete w->top;  // no Qt handler of this window is running: procedures run from the queue
  w->top = nullptr;
  w->client = nullptr;
}

namespace {

// Qt drops the window manager's close request for a window that a modal box or dialog blocks,
// but the person closing the main window wants the program to end, as the close button of a
// Windows main window over an ownerless message box ends it: the request is taken here, before
// Qt looks, and the box is answered (close_on_signal) so the program gets to its destroy.
class BlockedCloseFilter : public QAbstractNativeEventFilter {
 public:
  explicit BlockedCloseFilter(uint32_t delete_atom) : delete_atom_(delete_atom) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "xcb_generic_event_t" || !QGuiApplication::modalWindow()) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE) return false;
    auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->format != 32 || client->data.data32[0] != delete_atom_) return false;
    for (Window* w : all_windows) {
      if (w->destroyed || !w->top->windowHandle() || w->top->windowHandle()->winId() != client->window)
        continue;
      if (w->top->windowHandle() == QGuiApplication::modalWindow()) return false;
      note_close_request();
      post(Posted{posted_destroy, w, nullptr, 0, 0});
    }
    return false;
  }

 private:
  uint32_t delete_atom_;
};

// Qt's note that it chose a runtime folder itself is no news to a batch user reading stderr.
QtMessageHandler qt_default_handler = nullptr;
void filter_qt_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
    return;
  if (qt_default_handler) qt_default_handler(type, context, text);
}

}  // namespace

void ui_init(int argc, char** argv) {
  if (!QCoreApplication::instance()) {
    _XDisplay* probe = nullptr;
    if (!qt_default_handler) qt_default_handler = qInstallMessageHandler(filter_qt_messages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
      // xcb also under Wayland desktops (XWayland): the Esc watcher needs X11. A DISPLAY that
      // cannot be opened counts as none, rather than letting Qt abort.
      if (!qEnvironmentVariableIsEmpty("DISPLAY")) probe = XOpenDisplay(nullptr);
      qputenv("QT_QPA_PLATFORM", probe ? "xcb" : "offscreen");
    }
    // Logical 96 pixels per inch, so the programs' pixel layouts hold; Qt scales whole windows
    // on high-DPI screens.
    if (qEnvironmentVariableIsEmpty("QT_FONT_DPI")) qputenv("QT_FONT_DPI", "96");
    // Qt sees only the program's name: it would take its own options out of argv, which the
    // programs read after this call.
    static char program[256];
    snprintf(program, sizeof program, "%s", argc > 0 && argv && argv[0] ? argv[0] : "program");
    static int qt_argc = 1;
    static char* qt_argv[] = {program, nullptr};
    new QApplication(qt_argc, qt_argv);  // lives for the process
    if (probe) {
      // Atoms are the server's: the probe's connection names the one Qt's sees.
      const unsigned long delete_atom = XInternAtom(probe, "WM_DELETE_WINDOW", 0);
      QCoreApplication::instance()->installNativeEventFilter(new BlockedCloseFilter(uint32_t(delete_atom)));
      // Closed only now: a server whose last client leaves resets (Xvfb does), and Qt's own
      // connection would fail while it does.
      XCloseDisplay(probe);
    }
  }
  QString platform = QGuiApplication::platformName();
  display_present = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  // The classic style draws group boxes, list boxes and buttons as the programs' own
  // platform did; QT_STYLE_OVERRIDE still chooses another.
  if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) QApplication::setStyle(QStringLiteral("Windows"));
  QApplication::setFont(plain_font(QStringLiteral("Liberation Sans"), 12));
  QApplication::setQuitOnLastWindowClosed(false);
  set_main_dispatcher(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()));
  keyboard_start();
}

bool ui_has_display() { return display_present; }

int ui_screen_width() {
  QScreen* s = display_present ? QGuiApplication::primaryScreen() : nullptr;
  return s ? s->geometry().width() : 1024;
}

int ui_screen_height() {
  QScreen* s = display_present ? QGuiApplication::primaryScreen() : nullptr;
  return s ? s->geometry().height() : 768;
}

Window* ui_create_window(const WindowSpec& spec) {
  auto* w = new Window;
  all_windows.push_back(w);
  w->title = spec.title ? spec.title : "";
  w->proc = spec.proc;
  w->top = new MainWidget(w);
  w->top->setWindowTitle(text_of(spec.title));
  w->top->setAttribute(Qt::WA_DeleteOnClose, false);

  if (spec.menu && spec.menu_rows > 0) {
    QMenuBar* bar = w->top->menuBar();
    bar->setNativeMenuBar(false);
    QMenu* popup = nullptr;
    for (int i = 0; i < spec.menu_rows; ++i) {
      const MenuRow& row = spec.menu[i];
      if (row.id == 0) {
        popup = bar->addMenu(text_of(row.text));
        continue;
      }
      QAction* action = popup ? popup->addAction(text_of(row.text))
                              : bar->addAction(text_of(row.text));
      int id = row.id;
      QObject::connect(action, &QAction::triggered, w->top,
                       [w, id] { post(Posted{posted_command, w, nullptr, id, 0}); });
      w->menu_items.emplace_back(id, action);
    }
  }

  w->client = new ClientWidget(w);
  if (spec.scroll_bars) {
    // Both scroll bars, as the window style asks; nothing scrolls, as in the programs.
    auto* frame = new QWidget;
    auto* grid = new QGridLayout(frame);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    auto* vertical = new QScrollBar(Qt::Vertical);
    auto* horizontal = new QScrollBar(Qt::Horizontal);
    vertical->setEnabled(false);
    horizontal->setEnabled(false);
    grid->addWidget(w->client, 0, 0);
    grid->addWidget(vertical, 0, 1);
    grid->addWidget(horizontal, 1, 0);
    w->top->setCentralWidget(frame);
  } else {
    w->top->setCentralWidget(w->client);
  }
  w->canvas = canvas_create(1, 1);
  place_window(w, spec.x, spec.y, spec.width, spec.height);
  if (w->proc) w->proc(w, WindowEvent{window_create, 0});
  return w;
}

void ui_show_window(Window* window) {
  if (window == nullptr || window->destroyed) return;
  // Shown and framed by the window manager before the call returns: a panel opened next is
  // placed from where the client area really is, not from where it was asked to be.
  show_now(window->top);
  sync_canvas(window);
  post_paint(window);
}

void ui_set_title(Window* window, const char* title) {
  if (window == nullptr) return;
  window->title = title ? title : "";
  if (!window->destroyed) window->top->setWindowTitle(text_of(title));
}

const char* ui_title(Window* window) { return window ? window->title.c_str() : ""; }

void ui_move_window(Window* window, int x, int y, int width, int height) {
  if (window == nullptr || window->destroyed) return;
  place_window(window, x, y, width, height);
}

int ui_client_width(Window* window) { return window ? canvas_width(window->canvas) : 0; }

int ui_client_height(Window* window) { return window ? canvas_height(window->canvas) : 0; }

Canvas* ui_client_canvas(Window* window) { return window ? window->canvas : nullptr; }

void ui_update(Window* window) {
  if (window && !window->destroyed) window->client->repaint();
}

void ui_invalidate(Window* window) {
  if (window) post_paint(window);
}

void ui_add_button(Window* window, int id, const char* text, int x, int y, int width,
                   int height) {
  if (window == nullptr || window->destroyed) return;
  auto* button = new QPushButton(text_of(text), window->client);
  button->setGeometry(x, y, width, height);
  button->setFocusPolicy(Qt::NoFocus);
  button->show();
  QObject::connect(button, &QPushButton::clicked, button,
                   [window, id] { post(Posted{posted_command, window, nullptr, id, 0}); });
  window->buttons.emplace_back(id, button);
}

void ui_post_command(Window* window, int id) {
  if (window && !window->destroyed) post(Posted{posted_command, window, nullptr, id, 0});
}

void ui_destroy_window(Window* window) {
  if (window) destroy_window(window);
}


void ui_wait_cursor(bool on) {
  if (!QCoreApplication::instance()) return;
  if (on && wait_cursor_depth == 0) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    wait_cursor_depth = 1;
  } else if (!on && wait_cursor_depth > 0) {
    QApplication::restoreOverrideCursor();
    wait_cursor_depth = 0;
  }
}

void ui_set_cursor_pos(int x, int y) {
  if (display_present) QCursor::setPos(x, y);
}
