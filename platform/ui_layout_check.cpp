// The check that every control of a dialog shows its whole text inside its own rectangle and
// lies inside its dialog: what a person would see clipped or elided, found without looking.
#include "platform/ui_internal.h"

#include <QAbstractItemView>
#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Appends one line to the report and raises the caller's count. The text is cut to 60 characters
// and the line to the buffer, so a long caption can shorten the line but never lose the problem
// from the count.
void note(std::string* report, int* problems, const Control& c, const char* what, int need, int have) {
  char line[512];
  snprintf(line, sizeof line, "control %d (%s) \"%s\": %s needs %d px, has %d\n", c.id,
           c.widget->metaObject()->className(), c.text.toLatin1().left(60).constData(), what, need,
           have);
  *report += line;
  ++*problems;
}

// The room a drop-down's closed field leaves for its text.
int combo_text_room(QComboBox* combo) {
  // The style works out the field from this option alone, so the option has to describe the
  // drop-down as it is drawn: framed and not editable.
  QStyleOptionComboBox option;
  option.initFrom(combo);
  option.editable = false;
  option.frame = true;
  return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
}

}  // namespace

// Returns -1 for a dialog that is gone, leaving `out` untouched, so 0 always means that a live
// dialog was measured.
int ui_test_layout_problems(Dialog* dialog, char* out, int size) {
  std::string report;
  int problems = 0;
  if (!live_dialog(dialog)) return -1;
  const QRect inside(0, 0, dialog->widget->width(), dialog->widget->height());
  for (const auto& owned : dialog->controls) {
    const Control& c = *owned;
    const QRect r = c.widget->geometry();
    // QRect's right() is the last pixel inside, hence the + 1: a control at x 10, 50 wide, has
    // right() 59 and needs 60. Crossing any of the four edges counts; the figures given are those
    // of the right one.
    if (!inside.contains(r)) note(&report, &problems, c, "to lie inside its dialog", r.right() + 1, inside.width());
    const QFontMetrics m(c.widget->font());
    switch (c.kind) {
      case control_static:
      case control_static_center: {
        // A text partly under a button is half hidden; one wholly under it is covered on
        // purpose (the "No SSE" texts where the run buttons exist).
        for (const auto& other : dialog->controls) {
          // Radio buttons do not count as covering a text; each push button that partly covers it
          // adds a problem of its own.
          if (other->kind != control_button && other->kind != control_default_button) continue;
          const QRect b = other->widget->geometry();
          if (b.intersects(r) && !b.contains(r))
            note(&report, &problems, c, "to be clear of a button", b.top(), r.bottom() + 1);
        }
        const QString text = without_mnemonics(c.text);
        // The wrap width is the control's own and the height practically unlimited, so the result
        // is the full wrapped height. Wrapping breaks only between words: a single 95-pixel word
        // in an 80-pixel control comes back 95 wide and fails the width test.
        const QRect needed = m.boundingRect(QRect(0, 0, r.width(), 10000),
                                            Qt::TextWordWrap | Qt::AlignLeft, text);
        if (needed.width() > r.width()) note(&report, &problems, c, "width", needed.width(), r.width());
        if (needed.height() > r.height()) note(&report, &problems, c, "height", needed.height(), r.height());
        break;
      }
      case control_button:
      case control_default_button:
      case control_radio: {
        const auto* button = static_cast<const QAbstractButton*>(c.widget);
        const int indicator = c.kind == control_radio ? 18 : 6;  // the radio's circle and gap
        // A text 40 pixels wide needs 46 on a push button and 58 on a radio button.
        const int need = m.horizontalAdvance(without_mnemonics(button->text())) + indicator;
        if (need > r.width()) note(&report, &problems, c, "width", need, r.width());
        if (m.height() + 2 > r.height()) note(&report, &problems, c, "height", m.height() + 2, r.height());
        break;
      }
      case control_group: {
        const int need = m.horizontalAdvance(static_cast<const QGroupBox*>(c.widget)->title()) + 12;
        if (need > r.width()) note(&report, &problems, c, "title width", need, r.width());
        break;
      }
      case control_combo: {
        auto* combo = static_cast<QComboBox*>(c.widget);
        // Stays 0 for a drop-down without entries, which then needs no room in its closed field.
        int widest = 0;
        for (int i = 0; i < combo->count(); ++i)
          widest = std::max(widest, m.horizontalAdvance(combo->itemText(i)));
        const int room = combo_text_room(combo);
        if (widest > room) note(&report, &problems, c, "closed field", widest, room);
        // A minimum width of 0 means none was set on the opened list, and the control's own width
        // stands in for it.
        const int list = combo->view()->minimumWidth() > 0 ? combo->view()->minimumWidth() : r.width();
        // The scroll bar is counted even for a short list: a widest entry of 90 with a 16-pixel
        // bar needs 114.
        const int list_need = widest + 8 + combo->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        if (combo->count() > 0 && list_need > std::max(list, r.width()))
          note(&report, &problems, c, "opened list", list_need, std::max(list, r.width()));
        break;
      }
      // Other kinds, list boxes among them, are only tested against the dialog's edges.
      default:
        break;
    }
  }
  // A small buffer cuts the report, not the count, so the result can exceed the lines that `out`
  // holds.
  if (out && size > 0) copy_out(QByteArray::fromStdString(report), out, size);
  return problems;
}
