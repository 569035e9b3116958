// Message boxes: shown with Qt on a desktop, written to standard error and answered with their
// first button where nobody could answer, taken from the test queue under test.
#include "platform/ui_internal.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <cstdio>

#include "platform/crt.h"
#include <deque>

std::vector<ShownBox> shown_boxes;

namespace {

std::deque<int> queued_answers;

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

}  // namespace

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
    // A box's text can hold a name from outside (a log or file name): no control byte of it
    // reaches the terminal raw.
    char shown_caption[sizeof box.caption], shown_text[sizeof box.text];
    crt_printable_copy(shown_caption, sizeof shown_caption, box.caption);
    crt_printable_copy(shown_text, sizeof shown_text, box.text);
    fprintf(stderr, "%s: %s\n", shown_caption, shown_text);
    fflush(stderr);
    box.answer = first_answer(buttons);
  } else {
    break_status_line();
    box.answer = show_box(owner, text, caption, icon, buttons);
  }
  shown_boxes.push_back(box);
  return box.answer;
}

void ui_test_queue_answer(int answer) { queued_answers.push_back(answer); }

int ui_test_box_count() { return int(shown_boxes.size()); }

const ShownBox* ui_test_box(int index) {
  return index >= 0 && index < int(shown_boxes.size()) ? &shown_boxes[size_t(index)] : nullptr;
}

void ui_test_clear_boxes() { shown_boxes.clear(); }
