// Windows, menus, dialogs, message boxes and the message loop of the programs, on Qt 6 Widgets.
//
// Program code (window and dialog procedures) never runs inside a Qt event handler: menu items,
// buttons and controls only queue an event, and the queue is delivered by ui_process_events,
// ui_wait_event and the modal loops, as a Windows message queue is. So a procedure may destroy
// the very panel whose control it is answering, and widgets can be deleted at once.
#include "platform/ui.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPaintEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QWindow>

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/canvas.h"
#include "platform/canvas_qt.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/ui_layout.h"

// Only these two calls of Xlib are needed (to see whether DISPLAY can be opened before Qt
// would abort on it); declared here so Xlib's macros stay out of the Qt code.
extern "C" {
struct _XDisplay;
_XDisplay* XOpenDisplay(const char* name);
int XCloseDisplay(_XDisplay* display);
}

namespace {

// ---- process-wide state -------------------------------------------------------------------------

std::atomic<QAbstractEventDispatcher*> main_dispatcher{nullptr};
bool display_present = false;
bool batch_mode = false;
bool status_line_open = false;
int wait_cursor_depth = 0;

std::vector<ShownBox> shown_boxes;
std::deque<int> queued_answers;
std::deque<std::string> queued_files;  // "\x01" marks a cancel
void (*modal_hook)(Dialog*) = nullptr;

// Nothing may wait for a person: no display, or the tests are running.
bool automatic() { return !display_present || qEnvironmentVariableIsSet("SUITE_TEST"); }

QString text_of(const char* text) { return text ? QString::fromLatin1(text) : QString(); }

// Copies at most size - 1 characters and a NUL; returns the length copied.
int copy_out(const QByteArray& bytes, char* buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::min<int>(int(bytes.size()), size - 1);
  memcpy(buffer, bytes.constData(), size_t(n));
  buffer[n] = 0;
  return n;
}

int copy_out(const QString& text, char* buffer, int size) {
  return copy_out(text.toLatin1(), buffer, size);
}

void copy_field(char* field, int size, const char* text) {
  copy_out(QByteArray(text ? text : ""), field, size);
}

// Windows statics show "&x" as an underlined x and "&&" as "&".
QString without_mnemonics(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    else if (text[i] == '&') continue;
    out += text[i];
  }
  return out;
}

// Dialog faces of the Windows resources, mapped to the metric-compatible sans face; other faces
// go to fontconfig as they are.
QString dialog_family(const char* face) {
  static const char* const sans_faces[] = {"Helv", "MS Sans Serif", "MS Shell Dlg",
                                           "MS Shell Dlg 2", "System", "Arial"};
  if (face == nullptr || *face == 0) return QStringLiteral("Liberation Sans");
  for (const char* f : sans_faces)
    if (strcasecmp(face, f) == 0) return QStringLiteral("Liberation Sans");
  return QString::fromLatin1(face);
}

// The same rendering rules as the canvas fonts: whole pixels, no blending, no kerning.
QFont plain_font(const QString& family, int pixels) {
  QFont font(family);
  font.setPixelSize(std::max(1, pixels));
  font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
  font.setHintingPreference(QFont::PreferFullHinting);
  font.setKerning(false);
  return font;
}

QFont dialog_font(const char* face, int points) {
  return plain_font(dialog_family(face), -font_height_for_points(points > 0 ? points : 8));
}

DialogBaseUnits base_units_of(const QFont& font) {
  QFontMetrics m(font);
  int letters = m.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return DialogBaseUnits{(letters / 26 + 1) / 2, m.ascent() + m.descent()};
}

}  // namespace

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

class MainWidget;
class ClientWidget;

struct Window {
  std::string title;
  WindowProc proc = nullptr;
  MainWidget* top = nullptr;
  ClientWidget* client = nullptr;
  Canvas* canvas = nullptr;
  std::vector<std::pair<int, QPushButton*>> buttons;
  std::vector<std::pair<int, QAction*>> menu_items;
  bool destroyed = false;   // the record stays, so a late call on the handle is harmless
  bool paint_pending = false;
};

class DialogWidget;

struct Dialog {
  std::string name;
  std::string caption;
  Window* owner = nullptr;
  DialogProc proc = nullptr;
  DialogWidget* widget = nullptr;
  std::vector<std::unique_ptr<Control>> controls;
  QFont font;
  DialogBaseUnits units = {0, 0};
  bool modal = false;
  bool alive = true;        // destroyed dialogs keep their record: handles may outlive them
  bool ended = false;
  int result = 0;
};

namespace {

std::vector<Window*> all_windows;   // records are never freed (see Window::destroyed)
std::vector<Dialog*> all_dialogs;

// ---- the program's event queue ------------------------------------------------------------------

enum PostedKind { posted_command, posted_paint, posted_destroy, posted_dialog_command };

struct Posted {
  int kind;
  Window* window;
  Dialog* dialog;
  int id;
  int notify;
};

std::deque<Posted> queue;  // main thread only

void wake_main() {
  if (QAbstractEventDispatcher* d = main_dispatcher.load()) d->wakeUp();
}

void post(const Posted& p) {
  queue.push_back(p);
  wake_main();
}

void post_paint(Window* w) {
  if (w->destroyed || w->paint_pending) return;
  w->paint_pending = true;  // like WM_PAINT: one pending paint, however often it is asked for
  post(Posted{posted_paint, w, nullptr, 0, 0});
}

void post_dialog_command(Dialog* d, int id, int notify) {
  post(Posted{posted_dialog_command, nullptr, d, id, notify});
}

void destroy_window(Window* w);
void update_client(Window* w);

void deliver(const Posted& p) {
  switch (p.kind) {
    case posted_command:
      if (!p.window->destroyed && p.window->proc)
        p.window->proc(p.window, WindowEvent{window_command, p.id});
      break;
    case posted_paint:
      p.window->paint_pending = false;
      if (!p.window->destroyed) {
        if (p.window->proc) p.window->proc(p.window, WindowEvent{window_paint, 0});
        update_client(p.window);
      }
      break;
    case posted_destroy:
      destroy_window(p.window);
      break;
    case posted_dialog_command:
      if (p.dialog->alive && p.dialog->proc)
        p.dialog->proc(p.dialog, DialogEvent{dialog_command, p.id, p.notify});
      break;
  }
}

// Delivers what waited when the call began; what the procedures post meanwhile waits for the
// next pass, as PostMessage from a window procedure does.
bool deliver_queue() {
  size_t n = queue.size();
  for (size_t i = 0; i < n && !queue.empty(); ++i) {
    Posted p = queue.front();
    queue.pop_front();
    deliver(p);
  }
  return n > 0;
}

// ---- widgets ------------------------------------------------------------------------------------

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
  // The close button destroys the window from the loop, as DefWindowProc does with WM_CLOSE.
  void closeEvent(QCloseEvent* event) override {
    event->ignore();
    if (!window_->destroyed) post(Posted{posted_destroy, window_, nullptr, 0, 0});
  }

 private:
  Window* window_;
};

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
    if (dialog_->alive) post_dialog_command(dialog_, 2, notify_click);
  }
  void keyPressEvent(QKeyEvent* event) override {
    // A modeless panel in the programs' loop never sees Esc as a command (no IsDialogMessage).
    if (event->key() == Qt::Key_Escape && !dialog_->modal) return;
    QDialog::keyPressEvent(event);
  }

 private:
  Dialog* dialog_;
};

// Draws list box lines with their tabs on the stops, in pixels from the line's left edge.
class TabDelegate : public QStyledItemDelegate {
 public:
  TabDelegate(Control* c, QObject* parent) : QStyledItemDelegate(parent), control_(c) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    QString text = opt.text;
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QStringList pieces = text.split(QLatin1Char('\t'));
    QFontMetrics m(opt.font);
    std::vector<int> widths(size_t(pieces.size())), starts(size_t(pieces.size()));
    for (int i = 0; i < pieces.size(); ++i) widths[size_t(i)] = m.horizontalAdvance(pieces[i]);
    tab_layout(widths.data(), int(pieces.size()), 1, control_->tabs.data(),
               int(control_->tabs.size()), 8 * m.averageCharWidth(), starts.data());

    painter->save();
    painter->setClipRect(opt.rect);
    painter->setFont(opt.font);
    bool selected = opt.state & QStyle::State_Selected;
    QPalette::ColorGroup group =
        opt.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(opt.palette.color(group, selected ? QPalette::HighlightedText
                                                      : QPalette::Text));
    for (int i = 0; i < pieces.size(); ++i)
      painter->drawText(opt.rect.left() + starts[size_t(i)], opt.rect.top() + m.ascent(),
                        pieces[i]);
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    QFontMetrics m(option.font);
    int width = control_->extent;
    if (auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
      width = std::max(width, view->viewport()->width());
    return QSize(width, m.ascent() + m.descent());
  }

 private:
  Control* control_;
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

void update_client(Window* w) {
  if (!w->destroyed) w->client->update();
}

void destroy_dialog(Dialog* d);

void destroy_window(Window* w) {
  if (w->destroyed) return;
  if (w->proc) w->proc(w, WindowEvent{window_destroy, 0});
  w->destroyed = true;
  // Owned dialogs go with their owner, as owned windows do on Windows. A modal one is ended
  // (result 0) and its widget taken off the window, for its own loop to finish with.
  for (Dialog* d : all_dialogs) {
    if (!d->alive || d->owner != w) continue;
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

// ---- dialogs ------------------------------------------------------------------------------------

Control* find_control(Dialog* d, int id) {
  if (d == nullptr || !d->alive) return nullptr;
  for (auto& c : d->controls)
    if (c->id == id) return c.get();
  return nullptr;
}

Control* find_kind(Dialog* d, int id, int kind) {
  Control* c = find_control(d, id);
  return c && c->kind == kind ? c : nullptr;
}

QComboBox* combo_of(Dialog* d, int id) {
  Control* c = find_kind(d, id, control_combo);
  return c ? static_cast<QComboBox*>(c->widget) : nullptr;
}

QListWidget* list_of(Dialog* d, int id, Control** control = nullptr) {
  Control* c = find_kind(d, id, control_list);
  if (control) *control = c;
  return c ? static_cast<QListWidget*>(c->widget) : nullptr;
}

QPixmap program_icon() {
  // The programs' "GenericIcon": the style's computer icon stands in for it.
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32);
}

Control* add_control(Dialog* d, int id, int kind, QWidget* widget, const QString& text) {
  auto c = std::make_unique<Control>();
  c->dialog = d;
  c->id = id;
  c->kind = kind;
  c->widget = widget;
  c->text = text;
  d->controls.push_back(std::move(c));
  return d->controls.back().get();
}

void make_control(Dialog* d, const ControlRow& row) {
  QWidget* parent = d->widget;
  QString text = text_of(row.text);
  QRect rect(dialog_x_pixels(d->units, row.x), dialog_y_pixels(d->units, row.y),
             dialog_x_pixels(d->units, row.width), dialog_y_pixels(d->units, row.height));
  QWidget* widget = nullptr;
  Control* c = nullptr;
  switch (row.kind) {
    case control_static:
    case control_static_center: {
      auto* label = new QLabel(without_mnemonics(text), parent);
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment((row.kind == control_static ? Qt::AlignLeft : Qt::AlignHCenter) |
                          Qt::AlignTop);
      widget = label;
      break;
    }
    case control_group: {
      auto* group = new QGroupBox(text, parent);
      group->setAttribute(Qt::WA_TransparentForMouseEvents);
      widget = group;
      break;
    }
    case control_edit: {
      auto* edit = new QLineEdit(text, parent);
      widget = edit;
      break;
    }
    case control_combo: {
      auto* combo = new QComboBox(parent);
      combo->setEditable(false);
      // The template height includes the dropped-down list; the closed box is one line.
      QFontMetrics m(d->font);
      int line = m.ascent() + m.descent();
      int closed = std::min(rect.height(), line + 8);
      combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / std::max(1, line)));
      rect.setHeight(closed);
      widget = combo;
      break;
    }
    case control_list: {
      auto* list = new QListWidget(parent);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setUniformItemSizes(true);
      list->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
      list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
      list->setTextElideMode(Qt::ElideNone);
      widget = list;
      break;
    }
    case control_button:
    case control_default_button: {
      auto* button = new QPushButton(text, parent);
      button->setDefault(row.kind == control_default_button);
      button->setAutoDefault(row.kind == control_default_button);
      widget = button;
      break;
    }
    case control_radio: {
      auto* radio = new QRadioButton(text, parent);
      // Groups of radio buttons are the procedure's business (ui_check_radio), not Qt's.
      radio->setAutoExclusive(false);
      widget = radio;
      break;
    }
    case control_icon: {
      auto* icon = new QLabel(parent);
      icon->setPixmap(program_icon());
      rect.setSize(QSize(32, 32));  // an icon control takes the icon's size
      widget = icon;
      break;
    }
    default:
      return;
  }
  widget->setGeometry(rect);
  c = add_control(d, row.id, row.kind, widget, text);

  switch (row.kind) {
    case control_button:
    case control_default_button:
    case control_radio:
      QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked,
                       widget, [c] { post_dialog_command(c->dialog, c->id, notify_click); });
      break;
    case control_combo:
      QObject::connect(static_cast<QComboBox*>(widget), &QComboBox::activated, widget,
                       [c](int) { post_dialog_command(c->dialog, c->id, notify_selection); });
      break;
    case control_list: {
      auto* list = static_cast<QListWidget*>(widget);
      list->setItemDelegate(new TabDelegate(c, list));
      // The selection, not the current row: focus alone moves Qt's current row to the first
      // line, and a list box that takes the focus chooses nothing.
      QObject::connect(list, &QListWidget::itemSelectionChanged, widget, [c] {
        if (!c->quiet) post_dialog_command(c->dialog, c->id, notify_selection);
      });
      break;
    }
    default:
      break;
  }
}

Dialog* build_dialog(Window* owner, const DialogTemplate& t, DialogProc proc, bool modal) {
  if (owner && owner->destroyed) owner = nullptr;
  auto* d = new Dialog;
  all_dialogs.push_back(d);
  d->name = t.name ? t.name : "";
  d->caption = t.caption ? t.caption : "";
  d->owner = owner;
  d->proc = proc;
  d->modal = modal;
  d->font = dialog_font(t.font_face, t.font_points);
  d->units = base_units_of(d->font);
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

void destroy_dialog(Dialog* d) {
  if (d == nullptr || !d->alive) return;
  d->alive = false;
  d->ended = true;
  d->controls.clear();
  delete d->widget;  // safe: no procedure runs inside a Qt handler of the dialog
  d->widget = nullptr;
  // Events already queued for the dialog are dropped on delivery (alive is false).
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
// button (Cancel, No, or OK) so the program gets there.
void close_on_signal(QDialog* dialog, void (*answer)(QDialog*)) {
  bool seen_before = keyboard_signal_seen();
  auto* timer = new QTimer(dialog);
  QObject::connect(timer, &QTimer::timeout, dialog, [dialog, answer, seen_before] {
    if (!seen_before && keyboard_signal_seen()) answer(dialog);
  });
  timer->start(100);
}

// ---- message boxes ------------------------------------------------------------------------------

int first_answer(int buttons) { return buttons == buttons_yes_no ? answer_yes : answer_ok; }

int show_box(Window* owner, const char* text, const char* caption, int icon, int buttons) {
  QMessageBox box(owner && !owner->destroyed ? owner->top : nullptr);
  box.setWindowTitle(text_of(caption));
  box.setText(text_of(text));
  box.setTextFormat(Qt::PlainText);
  box.setIcon(icon == icon_warning       ? QMessageBox::Warning
              : icon == icon_information ? QMessageBox::Information
                                         : QMessageBox::Question);
  switch (buttons) {
    case buttons_ok_cancel:
      box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
      box.setDefaultButton(QMessageBox::Ok);
      break;
    case buttons_yes_no:
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box.setDefaultButton(QMessageBox::Yes);
      break;
    default:
      box.setStandardButtons(QMessageBox::Ok);
      break;
  }
  close_on_signal(&box, [](QDialog* d) {
    auto* b = static_cast<QMessageBox*>(d);
    QAbstractButton* harmless = b->button(QMessageBox::Cancel);
    if (!harmless) harmless = b->button(QMessageBox::No);
    if (!harmless) harmless = b->button(QMessageBox::Ok);
    if (harmless) harmless->click();
  });
  switch (box.exec()) {
    case QMessageBox::Cancel: return answer_cancel;
    case QMessageBox::Yes: return answer_yes;
    case QMessageBox::No: return answer_no;
    case QMessageBox::Ok: return answer_ok;
    default:  // closed otherwise: Windows answers Cancel where there is one, else the first
      return buttons == buttons_ok_cancel ? answer_cancel : first_answer(buttons);
  }
}

// ---- file dialogs -------------------------------------------------------------------------------

// Leaves the chosen file's folder as the current folder, as the common dialogs do.
bool take_file(const QString& path, char* name, int size) {
  QByteArray bytes = QFileInfo(path).absoluteFilePath().toLatin1();
  if (name == nullptr || size <= 0 || bytes.size() >= size) {
    fprintf(stderr, "File name too long: %s\n", bytes.constData());
    return false;  // a cut path would name another file
  }
  copy_out(bytes, name, size);
  QByteArray folder = QFileInfo(path).absolutePath().toLatin1();
  set_current_folder(folder.constData());
  return true;
}

bool file_dialog(Window* owner, bool save, const char* filter_name, const char* pattern,
                 const char* initial_dir, char* name, int size) {
  if (!queued_files.empty()) {
    std::string path = queued_files.front();
    queued_files.pop_front();
    if (path == "\x01") return false;
    return take_file(QString::fromLatin1(path.c_str()), name, size);
  }
  if (automatic()) return false;  // nobody to choose: as if cancelled
  QFileDialog dialog(owner && !owner->destroyed ? owner->top : nullptr);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setWindowTitle(save ? QStringLiteral("Save As") : QStringLiteral("Open"));
  QString filter = text_of(filter_name);
  if (!filter.contains(QLatin1Char('('))) filter += " (" + text_of(pattern) + ")";
  dialog.setNameFilter(filter);
  QString start = initial_dir && *initial_dir ? text_of(initial_dir) : QDir::currentPath();
  dialog.setDirectory(start);
  if (name && size > 0 && name[0]) dialog.selectFile(text_of(name));
  close_on_signal(&dialog, [](QDialog* d) { d->reject(); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  return take_file(dialog.selectedFiles().first(), name, size);
}

// Ends a terminal status line before other output goes to the terminal.
void break_status_line() {
  if (status_line_open) ui_end_status_line();
}

// Qt's note that it chose a runtime folder itself is no news to a batch user reading stderr.
QtMessageHandler qt_default_handler = nullptr;
void filter_qt_messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR")))
    return;
  if (qt_default_handler) qt_default_handler(type, context, text);
}

}  // namespace

// ---- start-up and display -----------------------------------------------------------------------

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
    // Closed only now: a server whose last client leaves resets (Xvfb does), and Qt's own
    // connection would fail while it does.
    if (probe) XCloseDisplay(probe);
  }
  QString platform = QGuiApplication::platformName();
  display_present = platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
  // The classic style draws group boxes, list boxes and buttons as the programs' own
  // platform did; QT_STYLE_OVERRIDE still chooses another.
  if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE")) QApplication::setStyle(QStringLiteral("Windows"));
  QApplication::setFont(plain_font(QStringLiteral("Liberation Sans"), 12));
  QApplication::setQuitOnLastWindowClosed(false);
  main_dispatcher.store(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()));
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

void ui_set_batch_mode(bool on) { batch_mode = on; }

void ui_end_status_line() {
  if (!status_line_open) return;
  fputs("\n", stdout);
  fflush(stdout);
  status_line_open = false;
}

// ---- main windows -------------------------------------------------------------------------------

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
  window->top->show();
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

void ui_draw_status(Window* window, int x, int y, const char* text) {
  if (window == nullptr || text == nullptr) return;
  canvas_text_out(window->canvas, x, y, text);
  if (!window->destroyed) {
    int width = canvas_text_width(window->canvas, text);
    int height = canvas_text_metrics(window->canvas).height;
    window->client->repaint(x, y, width, height);  // shown now, while the step goes on
  }
  ui_status_line(text);
}

void ui_status_line(const char* text) {
  if (text == nullptr) return;
  if (batch_mode && isatty(STDOUT_FILENO)) {
    QByteArray line = QByteArray(text).trimmed();
    // A line wider than the terminal would wrap, and "\r" could no longer overwrite it.
    winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1 &&
        line.size() > size.ws_col - 1)
      line.truncate(size.ws_col - 1);
    printf("\r%s\033[K", line.constData());
    fflush(stdout);
    status_line_open = true;
  }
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

// ---- the message loop ---------------------------------------------------------------------------

bool ui_process_events() {
  if (!QCoreApplication::instance()) return deliver_queue();
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  // Qt's own deferred deletions wait for an event loop's exec, which this loop never calls.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return deliver_queue();
}

void ui_wait_event() {
  if (!queue.empty() || !QCoreApplication::instance()) {
    deliver_queue();
    return;
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  deliver_queue();
}

void ui_message_loop(const int* quit_flag, void (*idle_step)()) {
  while (!*quit_flag) {
    if (ui_process_events()) continue;
    if (*quit_flag) break;
    if (idle_step) idle_step();
    else ui_wait_event();
  }
}

void ui_wake() { wake_main(); }

// ---- dialogs ------------------------------------------------------------------------------------

int ui_dialog_modal(Window* owner, const DialogTemplate& tmpl, DialogProc proc) {
  Dialog* d = build_dialog(owner, tmpl, proc, true);
  if (proc) proc(d, DialogEvent{dialog_init, 0, 0});
  if (!d->ended && modal_hook) modal_hook(d);
  // Nobody can answer without a display or under test: the dialog ends as if accepted.
  if (!d->ended && automatic()) ui_end_dialog(d, 1);
  if (!d->ended) {
    d->widget->setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    show_now(d->widget);
    bool signalled = keyboard_signal_seen();
    // The dialog's own loop: events, including those posted to other windows, but no idle
    // step. A Ctrl-C or SIGTERM arriving meanwhile ends it, so the program can end.
    while (!d->ended) {
      if (queue.empty())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
      deliver_queue();
      if (!signalled && keyboard_signal_seen() && !d->ended) ui_end_dialog(d, 0);
    }
  }
  int result = d->result;
  destroy_dialog(d);
  return result;
}

Dialog* ui_dialog_modeless(Window* owner, const DialogTemplate& tmpl, DialogProc proc) {
  Dialog* d = build_dialog(owner, tmpl, proc, false);
  if (proc) proc(d, DialogEvent{dialog_init, 0, 0});
  if (d->alive && !d->ended) show_now(d->widget);
  return d;
}

void ui_dialog_destroy(Dialog* dialog) { destroy_dialog(dialog); }

void ui_end_dialog(Dialog* dialog, int result) {
  if (dialog == nullptr || !dialog->alive || dialog->ended) return;
  dialog->ended = true;
  dialog->result = result;
  dialog->widget->hide();  // a modeless dialog is only hidden, as EndDialog leaves it
  wake_main();
}

Window* ui_dialog_owner(Dialog* dialog) { return dialog ? dialog->owner : nullptr; }
const char* ui_dialog_name(Dialog* dialog) { return dialog ? dialog->name.c_str() : ""; }
const char* ui_dialog_caption(Dialog* dialog) { return dialog ? dialog->caption.c_str() : ""; }

void ui_dialog_add_button(Dialog* dialog, int id, const char* text, int x, int y, int width,
                          int height) {
  if (dialog == nullptr || !dialog->alive) return;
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

void ui_set_item_text(Dialog* dialog, int id, const char* text) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return;
  QString s = text_of(text);
  switch (c->kind) {
    case control_static:
    case control_static_center:
      c->text = s;
      static_cast<QLabel*>(c->widget)->setText(without_mnemonics(s));
      break;
    case control_group: static_cast<QGroupBox*>(c->widget)->setTitle(s); break;
    case control_edit: static_cast<QLineEdit*>(c->widget)->setText(s); break;
    case control_button:
    case control_default_button:
    case control_radio: static_cast<QAbstractButton*>(c->widget)->setText(s); break;
    default: break;  // list and drop-down boxes have no text of their own
  }
}

int ui_get_item_text(Dialog* dialog, int id, char* buffer, int size) {
  Control* c = find_control(dialog, id);
  QString s;
  if (c) {
    switch (c->kind) {
      case control_static:
      case control_static_center: s = c->text; break;
      case control_group: s = static_cast<QGroupBox*>(c->widget)->title(); break;
      case control_edit: s = static_cast<QLineEdit*>(c->widget)->text(); break;
      case control_button:
      case control_default_button:
      case control_radio: s = static_cast<QAbstractButton*>(c->widget)->text(); break;
      case control_combo: s = static_cast<QComboBox*>(c->widget)->currentText(); break;
      default: break;
    }
  }
  return copy_out(s, buffer, size);
}

void ui_set_item_int(Dialog* dialog, int id, unsigned value) {
  char text[16];
  snprintf(text, sizeof text, "%u", value);
  ui_set_item_text(dialog, id, text);
}

// As GetDlgItemInt unsigned: leading spaces, then decimal digits only; anything else, no
// digits or a value past 32 bits is not a number.
unsigned ui_get_item_int(Dialog* dialog, int id, bool* ok) {
  char text[64];
  int n = ui_get_item_text(dialog, id, text, sizeof text);
  if (ok) *ok = false;
  if (find_control(dialog, id) == nullptr || n >= int(sizeof text) - 1) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  uint64_t value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    value = value * 10 + uint64_t(*p - '0');
    if (value > UINT32_MAX) return 0;
  }
  while (*p == ' ') ++p;
  if (digits == 0 || *p != 0) return 0;
  if (ok) *ok = true;
  return unsigned(value);
}

void ui_set_check(Dialog* dialog, int id, bool checked) {
  Control* c = find_control(dialog, id);
  if (c && c->kind == control_radio) static_cast<QRadioButton*>(c->widget)->setChecked(checked);
}

bool ui_is_checked(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
  return c && c->kind == control_radio && static_cast<QRadioButton*>(c->widget)->isChecked();
}

void ui_check_radio(Dialog* dialog, int first, int last, int checked) {
  if (dialog == nullptr || !dialog->alive) return;
  for (auto& c : dialog->controls)
    if (c->kind == control_radio && c->id >= first && c->id <= last)
      static_cast<QRadioButton*>(c->widget)->setChecked(c->id == checked);
}

void ui_enable_item(Dialog* dialog, int id, bool enabled) {
  if (Control* c = find_control(dialog, id)) c->widget->setEnabled(enabled);
}

void ui_combo_clear(Dialog* dialog, int id) {
  if (QComboBox* combo = combo_of(dialog, id)) combo->clear();
}

void ui_combo_add(Dialog* dialog, int id, const char* text) {
  if (QComboBox* combo = combo_of(dialog, id)) {
    combo->addItem(text_of(text));
    // A drop-down list starts with nothing chosen; Qt would choose the first entry.
    if (combo->count() == 1) combo->setCurrentIndex(-1);
  }
}

void ui_combo_select(Dialog* dialog, int id, int index) {
  if (QComboBox* combo = combo_of(dialog, id))
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

int ui_combo_selection(Dialog* dialog, int id) {
  QComboBox* combo = combo_of(dialog, id);
  return combo ? combo->currentIndex() : -1;
}

int ui_combo_count(Dialog* dialog, int id) {
  QComboBox* combo = combo_of(dialog, id);
  return combo ? combo->count() : 0;
}

int ui_combo_text(Dialog* dialog, int id, int index, char* buffer, int size) {
  QComboBox* combo = combo_of(dialog, id);
  if (combo == nullptr || index < 0 || index >= combo->count()) {
    copy_out(QString(), buffer, size);
    return -1;
  }
  return copy_out(combo->itemText(index), buffer, size);
}

void ui_list_clear(Dialog* dialog, int id) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->quiet = true;
    list->clear();
    c->quiet = false;
  }
}

void ui_list_add(Dialog* dialog, int id, const char* text) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->quiet = true;
    list->addItem(text_of(text));
    c->quiet = false;
  }
}

void ui_list_set_tabs(Dialog* dialog, int id, const int* stops, int count) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->tabs.clear();
    for (int i = 0; stops && i < count; ++i)
      c->tabs.push_back(dialog_x_pixels(dialog->units, stops[i]));
    list->viewport()->update();
  }
}

void ui_list_set_extent(Dialog* dialog, int id, int pixels) {
  Control* c;
  if (QListWidget* list = list_of(dialog, id, &c)) {
    c->extent = std::max(0, pixels);
    list->doItemsLayout();  // item widths follow the extent, and the scroll range with them
  }
}

void ui_list_select(Dialog* dialog, int id, int index) {
  Control* c;
  QListWidget* list = list_of(dialog, id, &c);
  if (list == nullptr) return;
  c->quiet = true;
  if (index >= 0 && index < list->count()) {
    list->setCurrentRow(index);
    list->scrollToItem(list->item(index), QAbstractItemView::EnsureVisible);
  } else {
    list->setCurrentRow(-1);
    list->clearSelection();
  }
  c->quiet = false;
}

int ui_list_selection(Dialog* dialog, int id) {
  QListWidget* list = list_of(dialog, id);
  if (list == nullptr) return -1;
  QList<QListWidgetItem*> selected = list->selectedItems();
  return selected.isEmpty() ? -1 : list->row(selected.first());
}

int ui_list_count(Dialog* dialog, int id) {
  QListWidget* list = list_of(dialog, id);
  return list ? list->count() : 0;
}

int ui_list_text(Dialog* dialog, int id, int index, char* buffer, int size) {
  QListWidget* list = list_of(dialog, id);
  if (list == nullptr || index < 0 || index >= list->count()) {
    copy_out(QString(), buffer, size);
    return -1;
  }
  return copy_out(list->item(index)->text(), buffer, size);
}

int ui_list_top(Dialog* dialog, int id) {
  QListWidget* list = list_of(dialog, id);
  if (list == nullptr || list->count() == 0) return 0;
  list->doItemsLayout();
  // Scrolling is by whole lines, so the scroll position is the first visible line.
  return list->verticalScrollBar()->value();
}

void ui_click(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
  if (c == nullptr || dialog->proc == nullptr) return;
  if (c->kind == control_radio) {
    auto* radio = static_cast<QRadioButton*>(c->widget);
    radio->setChecked(!radio->isChecked());  // what a click on it does
  }
  dialog->proc(dialog, DialogEvent{dialog_command, id, notify_click});
}

void ui_select(Dialog* dialog, int id, int index) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return;
  if (c->kind == control_combo) ui_combo_select(dialog, id, index);
  else if (c->kind == control_list) ui_list_select(dialog, id, index);
  else return;
  if (dialog->proc) dialog->proc(dialog, DialogEvent{dialog_command, id, notify_selection});
}

// ---- message boxes and file dialogs -------------------------------------------------------------

int ui_message_box(Window* owner, const char* text, const char* caption, int icon,
                   int buttons) {
  ShownBox box = {};
  copy_field(box.caption, sizeof box.caption, caption);
  copy_field(box.text, sizeof box.text, text);
  box.icon = icon;
  box.buttons = buttons;
  if (!queued_answers.empty()) {
    box.answer = queued_answers.front();
    queued_answers.pop_front();
  } else if (automatic()) {
    break_status_line();
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
    box.answer = first_answer(buttons);
  } else {
    break_status_line();
    box.answer = show_box(owner, text, caption, icon, buttons);
  }
  shown_boxes.push_back(box);
  return box.answer;
}

bool ui_open_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size) {
  return file_dialog(owner, false, filter_name, pattern, initial_dir, name, size);
}

bool ui_save_file_dialog(Window* owner, const char* filter_name, const char* pattern,
                         const char* initial_dir, char* name, int size) {
  return file_dialog(owner, true, filter_name, pattern, initial_dir, name, size);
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

// ---- test seam ----------------------------------------------------------------------------------

void ui_test_queue_answer(int answer) { queued_answers.push_back(answer); }

void ui_test_queue_file(const char* path) { queued_files.push_back(path ? path : "\x01"); }

int ui_test_box_count() { return int(shown_boxes.size()); }

const ShownBox* ui_test_box(int index) {
  return index >= 0 && index < int(shown_boxes.size()) ? &shown_boxes[size_t(index)] : nullptr;
}

void ui_test_clear_boxes() { shown_boxes.clear(); }

void ui_test_set_modal_hook(void (*hook)(Dialog* dialog)) { modal_hook = hook; }

Dialog* ui_test_find_dialog(const char* name) {
  for (auto it = all_dialogs.rbegin(); it != all_dialogs.rend(); ++it)
    if ((*it)->alive && !(*it)->modal && name && (*it)->name == name) return *it;
  return nullptr;
}

// ---- geometry rules -----------------------------------------------------------------------------

int mul_div(int a, int b, int c) {
  if (c == 0) return -1;
  int64_t p = int64_t(a) * b;
  bool negative = (p < 0) != (c < 0);
  int64_t ap = p < 0 ? -p : p, ac = c < 0 ? -int64_t(c) : c;
  int64_t q = (ap + ac / 2) / ac;
  if (q > INT32_MAX) return -1;  // as MulDiv on overflow
  return int(negative ? -q : q);
}

DialogBaseUnits dialog_base_units(const char* face, int points) {
  return base_units_of(dialog_font(face, points));
}

void tab_layout(const int* piece_widths, int pieces, int start_x, const int* stops,
                int stop_count, int default_width, int* starts) {
  if (stop_count == 1 && stops) {
    default_width = stops[0];  // one stop: a stop every that many pixels
    stop_count = 0;
  }
  if (default_width <= 0) default_width = 1;
  int x = start_x;
  int next = 0;  // stops are taken in order, as TabbedTextOut walks them
  for (int i = 0; i < pieces; ++i) {
    starts[i] = x;
    int end = x + piece_widths[i];
    while (next < stop_count && stops[next] <= end) ++next;
    x = next < stop_count ? stops[next] : (end / default_width + 1) * default_width;
  }
}

// ---- views for the layer's tests ----------------------------------------------------------------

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

void ui_test_dialog_size(Dialog* dialog, int* width, int* height) {
  *width = dialog && dialog->alive ? dialog->widget->width() : 0;
  *height = dialog && dialog->alive ? dialog->widget->height() : 0;
}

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
  QPainter painter(canvas_image(canvas));
  c->widget->render(&painter);
  return canvas;
}

bool ui_test_grab_dialog(Dialog* dialog, const char* png_path) {
  return dialog && dialog->alive && dialog->widget->grab().save(text_of(png_path), "PNG");
}

bool ui_test_grab_window(Window* window, const char* png_path) {
  return window && !window->destroyed && window->top->grab().save(text_of(png_path), "PNG");
}

bool ui_test_dialog_visible(Dialog* dialog) {
  return dialog && dialog->alive && !dialog->ended;
}

void ui_test_close_dialog(Dialog* dialog) {
  if (dialog && dialog->alive) dialog->widget->close();
  deliver_queue();
}

void ui_test_escape_dialog(Dialog* dialog) {
  if (dialog == nullptr || !dialog->alive) return;
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QCoreApplication::sendEvent(dialog->widget, &press);
  deliver_queue();
}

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

bool ui_test_click_window_button(Window* window, int id) {
  if (window == nullptr || window->destroyed) return false;
  for (auto& b : window->buttons)
    if (b.first == id) {
      b.second->click();
      return true;
    }
  return false;
}

bool ui_test_user_click(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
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
    combo->setCurrentIndex(index);
    emit combo->activated(index);  // what choosing an entry in the drop-down emits
    return true;
  }
  if (c->kind == control_list) {
    static_cast<QListWidget*>(c->widget)->setCurrentRow(index);
    return true;
  }
  return false;
}
