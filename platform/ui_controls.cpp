// Dialog controls: made from template rows, read and written by id, and their notifications.
#include "platform/ui_internal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>

// Turns template rows into Qt widgets and lets a dialog procedure read, write and drive them by
// control id. make_control builds a widget, records it through add_control and connects its
// signals to post_dialog_command; the accessors look that record up by id, first match winning,
// and cast its widget by the stored kind, so kind and widget class must agree. With a dead or null
// dialog, an unknown id or an unsuitable kind, setters do nothing and getters give an empty or
// default value. ui_click and ui_select skip the signals and call the dialog procedure directly,
// before they return.
Control* find_control(Dialog* d, int id) {
  if (d == nullptr || !live_dialog(d)) return nullptr;
  for (auto& c : d->controls)
    if (c->id == id) return c.get();
  return nullptr;
}

// A matching id of another kind gives null, so the caller may cast the widget to the class that
// make_control builds for this kind.
Control* find_kind(Dialog* d, int id, int kind) {
  Control* c = find_control(d, id);
  return c && c->kind == kind ? c : nullptr;
}

QComboBox* combo_of(Dialog* d, int id) {
  Control* c = find_kind(d, id, control_combo);
  return c ? static_cast<QComboBox*>(c->widget) : nullptr;
}


namespace {

QPixmap program_icon() {
  // The programs' "GenericIcon": the style's computer icon stands in for it.
  return QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32);
}

}  // namespace

// The list owns each record through a unique_ptr, so the returned pointer stays good when later
// controls make the list grow; the signal handlers in make_control rely on that.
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

// Works in three steps: build the widget, place and record it, then connect its signals. The
// connections come last because their handlers capture the record, which exists only after
// add_control. An unknown kind returns before the second step and leaves neither widget nor
// record.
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
      // Keeps text that looks like markup from being rendered as rich text.
      label->setTextFormat(Qt::PlainText);
      label->setWordWrap(true);
      label->setAlignment((row.kind == control_static ? Qt::AlignLeft : Qt::AlignHCenter) |
                          Qt::AlignTop);
      widget = label;
      break;
    }
    case control_group: {
      auto* group = new QGroupBox(text, parent);
      // The frame may lie over the controls it surrounds; mouse events must pass through it to
      // reach them.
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
      // With a 16 pixel line and a 120 pixel row, the closed box is 24 high and the list shows
      // (120 - 24) / 16 = 6 entries. A row only 20 high stays 20 and still shows one entry.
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
      // Long lines stay whole and are reached by scrolling sideways.
      list->setTextElideMode(Qt::ElideNone);
      widget = list;
      break;
    }
    case control_button:
    case control_default_button: {
      auto* button = new QPushButton(text, parent);
      button->setDefault(row.kind == control_default_button);
      // Qt makes push buttons in a dialog auto-default, so a focused one would take over the Enter
      // key; only the template's default button may have it.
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
  // Set after the switch because the drop-down and icon cases change the size of the rectangle.
  widget->setGeometry(rect);
  c = add_control(d, row.id, row.kind, widget, text);

  switch (row.kind) {
    case control_button:
    case control_default_button:
    case control_radio:
      // The clicked signal does not come from setChecked, so ui_set_check and ui_check_radio send
      // no command.
      QObject::connect(static_cast<QAbstractButton*>(widget), &QAbstractButton::clicked,
                       widget, [c] { post_dialog_command(c->dialog, c->id, notify_click); });
      break;
    case control_combo:
      // Emitted only for a user's choice, even of the entry already selected; setCurrentIndex in
      // ui_combo_select does not raise it.
      QObject::connect(static_cast<QComboBox*>(widget), &QComboBox::activated, widget,
                       [c](int) { post_dialog_command(c->dialog, c->id, notify_selection); });
      break;
    case control_list: {
      auto* list = static_cast<QListWidget*>(widget);
      set_up_list_box(c, list);
      // The selection, not the current row: focus alone moves Qt's current row to the first
      // line, and a list box that takes the focus chooses nothing.
      QObject::connect(list, &QListWidget::itemSelectionChanged, widget, [c] {
        // This signal also fires when code changes the selection, so c->quiet is what holds the
        // command back.
        if (!c->quiet) post_dialog_command(c->dialog, c->id, notify_selection);
      });
      break;
    }
    default:
      break;
  }
}

void ui_set_item_text(Dialog* dialog, int id, const char* text) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return;
  QString s = text_of(text);
  switch (c->kind) {
    case control_static:
    case control_static_center:
      // The record keeps the text with its mnemonic marks while the label shows it without them;
      // ui_get_item_text returns the recorded form.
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

// A missing control and a kind without text both copy out an empty string, so the result does not
// tell them from an empty field.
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
  // The largest value, 4294967295, needs ten digits and the NUL.
  char text[16];
  snprintf(text, sizeof text, "%u", value);
  ui_set_item_text(dialog, id, text);
}

// As GetDlgItemInt unsigned: leading spaces, then decimal digits only; anything else, no
// digits or a value past 32 bits is not a number.
unsigned ui_get_item_int(Dialog* dialog, int id, bool* ok) {
  char text[64];
  int n = ui_get_item_text(dialog, id, text, sizeof text);
  // Cleared first, so that each early return below reports failure.
  if (ok) *ok = false;
  // A text that fills the buffer may have been cut short, and its first 63 characters must not
  // pass for the whole number.
  if (find_control(dialog, id) == nullptr || n >= int(sizeof text) - 1) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  uint64_t value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    value = value * 10 + uint64_t(*p - '0');
    // Tested after each digit, so value never exceeds 42949672959 and cannot wrap: 4294967295 is
    // accepted, 4294967296 is refused.
    if (value > UINT32_MAX) return 0;
  }
  while (*p == ' ') ++p;
  // Trailing spaces are allowed: "12 " gives 12, while "12a", "-5" and a blank field fail.
  if (digits == 0 || *p != 0) return 0;
  if (ok) *ok = true;
  return unsigned(value);
}

// Changes this button alone; auto-exclusion is off, so its neighbours keep their state.
void ui_set_check(Dialog* dialog, int id, bool checked) {
  Control* c = find_control(dialog, id);
  if (c && c->kind == control_radio) static_cast<QRadioButton*>(c->widget)->setChecked(checked);
}

bool ui_is_checked(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
  return c && c->kind == control_radio && static_cast<QRadioButton*>(c->widget)->isChecked();
}

// Both ends count: with 10 to 12 and 11 checked, 10 and 12 are cleared. A checked id outside the
// range clears the whole group.
void ui_check_radio(Dialog* dialog, int first, int last, int checked) {
  if (dialog == nullptr || !live_dialog(dialog)) return;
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

namespace {

// Our fonts run wider than the ones the templates were sized for, and Qt would elide a number
// that does not fit ("1...76"). So the opened list is at least as wide as its widest entry, and
// the closed field grows to the right until the widest entry fits it whole.
void fit_combo(QComboBox* combo) {
  const QFontMetrics m(combo->font());
  int widest = 0;
  for (int i = 0; i < combo->count(); ++i) widest = std::max(widest, m.horizontalAdvance(combo->itemText(i)));
  combo->view()->setTextElideMode(Qt::ElideNone);
  // The scroll bar's width is added so that the bar does not cover the end of the widest entry.
  combo->view()->setMinimumWidth(widest + 8 + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.frame = true;
  // The text field's width at the combo's present size, so a box that has already grown is not
  // widened again for the same entry.
  const int room =
      combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
  // With a widest entry of 60, room for 48 and a box 70 wide, the box becomes 82. It never
  // shrinks, not even after ui_combo_clear.
  if (widest > room) combo->resize(combo->width() + widest - room, combo->height());
}

}  // namespace

void ui_combo_add(Dialog* dialog, int id, const char* text) {
  if (QComboBox* combo = combo_of(dialog, id)) {
    combo->addItem(text_of(text));
    // A drop-down list starts with nothing chosen; Qt would choose the first entry.
    if (combo->count() == 1) combo->setCurrentIndex(-1);
    // Measured after each addition, since the new entry may be the widest.
    fit_combo(combo);
  }
}

// An index outside the list, negative or too large, clears the selection.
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

// A bad index or missing combo empties the buffer and returns -1, which sets it apart from an
// entry with empty text.
int ui_combo_text(Dialog* dialog, int id, int index, char* buffer, int size) {
  QComboBox* combo = combo_of(dialog, id);
  if (combo == nullptr || index < 0 || index >= combo->count()) {
    copy_out(QString(), buffer, size);
    return -1;
  }
  return copy_out(combo->itemText(index), buffer, size);
}

void ui_click(Dialog* dialog, int id) {
  Control* c = find_control(dialog, id);
  if (c == nullptr || dialog->proc == nullptr) return;
  if (c->kind == control_radio) {
    auto* radio = static_cast<QRadioButton*>(c->widget);
    // With auto-exclusion off, a click also unchecks a checked button. The state flips before the
    // procedure runs, so the procedure reads the new one.
    radio->setChecked(!radio->isChecked());  // what a click on it does
  }
  // Comes last because the procedure may destroy the dialog; nothing here touches it or the
  // control afterwards.
  dialog->proc(dialog, DialogEvent{dialog_command, id, notify_click});
}

void ui_select(Dialog* dialog, int id, int index) {
  Control* c = find_control(dialog, id);
  if (c == nullptr) return;
  if (c->kind == control_combo) ui_combo_select(dialog, id, index);
  else if (c->kind == control_list) ui_list_select(dialog, id, index);
  else return;
  // The selection is already in place when the procedure asks for it. For a combo, an index out of
  // range still notifies, with selection -1.
  if (dialog->proc) dialog->proc(dialog, DialogEvent{dialog_command, id, notify_selection});
}
