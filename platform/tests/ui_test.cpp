// The UI layer on the offscreen platform: dialogs from templates driven through the test seam,
// message boxes and their answers, the event queue and loop, the About-box closing rule, list
// box tab stops, dialog units, file dialogs and the batch status line.
#include "platform/ui.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/canvas.h"
#include "platform/files.h"
#include "platform/ui_layout.h"

namespace {

// Exercises the UI layer without a person: dialogs, message boxes, windows, the event loop and the
// layout arithmetic. Procedures append what they receive to vectors at namespace scope, and the
// tests compare these with the expected sequence, clearing them first because they outlive a test.
// Input comes in two ways: ui_click and ui_select reach the procedure at once, while the
// ui_test_user calls and posted commands wait for ui_process_events. A modal dialog is driven by a
// hook that runs inside the modal call. The fixture starts the toolkit once per process and drains
// the queue before each test, so that leftover events do not disturb the next one.
class UiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static because gtest makes a new fixture object for each test, and a member flag would start
    // the toolkit again every time.
    static bool started = false;
    if (!started) {
      // Must come before ui_init, as Qt reads the platform name when its application object is
      // made. The 0 keeps a value already in the environment, so a run can choose another platform
      // from outside.
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      setenv("SUITE_TEST", "1", 0);
      static char name[] = "ui_test";
      static char* argv[] = {name, nullptr};
      ui_init(1, argv);
      started = true;
    }
    ui_test_clear_boxes();
    ui_test_set_modal_hook(nullptr);
    // A pass returns whether it delivered anything, so the loop ends with the first pass that
    // finds the queue empty.
    while (ui_process_events()) {
    }
  }
  void TearDown() override { ui_test_set_modal_hook(nullptr); }
};

// ---- a dialog procedure that records what reaches it ---------------------------------------------

struct Heard {
  int kind, id, notify;
};
std::vector<Heard> heard;

const int list_id = 949, combo_id = 970, exit_id = 934, ok_id = 1, edit_id = 960,
          radio_a = 980, radio_b = 981, radio_c = 982;

// Each row gives id, kind, text, then x, y, width and height in dialog units, which are scaled by
// the font: 4 horizontal units to the base width, 8 vertical units to the base height. Rows that
// no code addresses carry -1.
const ControlRow panel_rows[] = {
    {100, control_group, " Results", 5, 5, 310, 90},
    {list_id, control_list, "", 10, 15, 300, 75},
    {-1, control_static, "Size In &KBytes", 10, 100, 60, 9},
    {combo_id, control_combo, "", 80, 120, 40, 100},
    {edit_id, control_edit, "", 130, 120, 40, 12},
    {radio_a, control_radio, "A", 10, 140, 40, 10},
    {radio_b, control_radio, "B", 10, 150, 40, 10},
    {radio_c, control_radio, "C", 10, 160, 40, 10},
    {exit_id, control_button, "Exit", 273, 182, 35, 13},
    {ok_id, control_default_button, "OK", 230, 182, 35, 13},
};
// The first string is the name ui_test_find_dialog searches for, the second the caption. The row
// count is taken from the array, so a row can be added without touching this line.
const DialogTemplate panel = {"DIALOG_8", " Test Panel", 1, 1, 320, 210, "Helv", 8,
                              panel_rows, int(std::size(panel_rows))};

// Horizontal dialog units, not pixels; from 33 on the stops are 27 apart.
const int panel_tabs[] = {1, 33, 60, 87, 114, 141, 168, 195, 222, 249, 276};

// Records the event before acting on it, so the init event is counted too. OK ends the dialog with
// 10 plus the chosen combo row, which lets a modal test read the selection from the result: row 3
// gives 13.
int panel_proc(Dialog* d, const DialogEvent& e) {
  heard.push_back({e.kind, e.id, e.notify});
  if (e.kind == dialog_init) {
    ui_list_set_tabs(d, list_id, panel_tabs, int(std::size(panel_tabs)));
    ui_list_set_extent(d, list_id, 700);
    ui_list_add(d, list_id, " Test\tSpeed\tErrors");
    ui_list_add(d, list_id, " 1\t1234\t0");
    char text[16];
    for (int minutes : {1, 2, 5, 10}) {
      // Padded to eight characters, so 10 becomes six blanks and two digits; the tests below check
      // that length and text.
      snprintf(text, sizeof text, "%8d", minutes);
      ui_combo_add(d, combo_id, text);
    }
    ui_combo_select(d, combo_id, 1);
    ui_list_select(d, list_id, 20);  // past the last line: nothing chosen
    return 1;
  }
  if (e.kind == dialog_command && e.id == ok_id) ui_end_dialog(d, 10 + ui_combo_selection(d, combo_id));
  return 1;
}

TEST_F(UiTest, PanelInitFillsItsControlsAndCommandsReachTheProcedure) {
  heard.clear();
  // The init event is delivered inside this call, so one event has been heard before any pass of
  // the loop.
  Dialog* d = ui_dialog_modeless(nullptr, panel, panel_proc);
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, dialog_init);
  EXPECT_STREQ(ui_dialog_name(d), "DIALOG_8");
  EXPECT_STREQ(ui_dialog_caption(d), " Test Panel");
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), d);

  char text[64];
  EXPECT_EQ(ui_list_count(d, list_id), 2);
  // Nine characters: a blank, 1, a tab, 1234, a tab and 0. Tabs stay in the stored text and turn
  // into columns when the line is drawn.
  EXPECT_EQ(ui_list_text(d, list_id, 1, text, sizeof text), 9);
  EXPECT_STREQ(text, " 1\t1234\t0");
  EXPECT_EQ(ui_list_selection(d, list_id), -1);
  EXPECT_EQ(ui_list_top(d, list_id), 0);
  EXPECT_EQ(ui_combo_count(d, combo_id), 4);
  EXPECT_EQ(ui_combo_selection(d, combo_id), 1);
  EXPECT_EQ(ui_combo_text(d, combo_id, 3, text, sizeof text), 8);
  EXPECT_STREQ(text, "      10");
  // Row 4 is one past the last. The result is -1 and the buffer is emptied, so the text of row 3
  // read just before cannot pass for an answer.
  EXPECT_EQ(ui_combo_text(d, combo_id, 4, text, sizeof text), -1);
  EXPECT_STREQ(text, "");
  ui_get_item_text(d, -1, text, sizeof text);  // unaddressed controls are not found

  // Changes the program makes itself are not reported back to it.
  ui_combo_select(d, combo_id, 2);
  ui_list_select(d, list_id, 0);
  ui_list_add(d, list_id, "more");
  // The count is checked after the queue has been drained, since a notification that was merely
  // queued would not have shown up yet.
  while (ui_process_events()) {
  }
  EXPECT_EQ(heard.size(), 1u);

  // The seam's click and selection arrive at once; a person's arrive through the loop.
  ui_select(d, combo_id, 3);
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[1].kind, dialog_command);
  EXPECT_EQ(heard[1].id, combo_id);
  EXPECT_EQ(heard[1].notify, notify_selection);
  EXPECT_EQ(ui_combo_selection(d, combo_id), 3);
  ui_click(d, exit_id);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[2].id, exit_id);
  EXPECT_EQ(heard[2].notify, notify_click);

  // These three are queued in this order. The count stays at 3 until the single pass below, which
  // delivers all of them in the same order.
  ASSERT_TRUE(ui_test_user_click(d, exit_id));
  ASSERT_TRUE(ui_test_user_select(d, list_id, 1));
  ASSERT_TRUE(ui_test_user_select(d, combo_id, 0));
  EXPECT_EQ(heard.size(), 3u);
  EXPECT_TRUE(ui_process_events());
  ASSERT_EQ(heard.size(), 6u);
  EXPECT_EQ(heard[3].id, exit_id);
  EXPECT_EQ(heard[3].notify, notify_click);
  EXPECT_EQ(heard[4].id, list_id);
  EXPECT_EQ(heard[4].notify, notify_selection);
  EXPECT_EQ(ui_list_selection(d, list_id), 1);
  EXPECT_EQ(heard[5].id, combo_id);
  EXPECT_EQ(ui_combo_selection(d, combo_id), 0);

  ui_dialog_destroy(d);
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), nullptr);
  // A stale handle is harmless, as a destroyed window handle is.
  ui_dialog_destroy(d);
  EXPECT_FALSE(ui_dialog_has_control(d, list_id));
  EXPECT_EQ(ui_list_count(d, list_id), 0);
  EXPECT_EQ(ui_get_item_text(d, exit_id, text, sizeof text), 0);
  ui_click(d, exit_id);
  EXPECT_EQ(heard.size(), 6u);
}

// A panel whose procedure destroys and reopens it from its own control's notification, as the
// reliability test's panel does on a new size choice.
Dialog* reopened = nullptr;
// Destroys the dialog whose notification is still being handled, so d must not be used after that
// call. The new panel has the same procedure, and its init runs inside the notification as well.
int reopen_proc(Dialog* d, const DialogEvent& e) {
  if (e.kind == dialog_init) {
    ui_combo_add(d, combo_id, "a");
    ui_combo_add(d, combo_id, "b");
  } else if (e.id == combo_id) {
    ui_dialog_destroy(d);
    reopened = ui_dialog_modeless(nullptr, panel, reopen_proc);
  }
  return 1;
}

TEST_F(UiTest, PanelMayDestroyItselfFromItsOwnNotification) {
  Dialog* d = ui_dialog_modeless(nullptr, panel, reopen_proc);
  // Both panels come from one template and share its name, so the serial is what shows that the
  // second is another dialog and not the first one kept alive.
  const unsigned first_serial = ui_test_dialog_serial(d);
  ASSERT_TRUE(ui_test_user_select(d, combo_id, 1));
  ASSERT_TRUE(ui_test_user_select(d, combo_id, 0));  // queued for the panel that goes
  ui_process_events();
  ASSERT_NE(reopened, nullptr);
  EXPECT_NE(ui_test_dialog_serial(reopened), first_serial);
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), reopened);
  // If a selection meant for the old panel reached the new one in the passes below, reopen_proc
  // would run again and change reopened.
  Dialog* first_reopened = reopened;
  while (ui_process_events()) {
  }
  EXPECT_EQ(reopened, first_reopened);  // the second notification died with its panel
  ui_dialog_destroy(reopened);
}

// A program that makes a dialog per step (a progress dialog) must not grow without end, and a
// handle kept after its dialog went must do nothing harmful.
TEST_F(UiTest, DialogRecordsGoWithTheirDialogsAndStaleHandlesAreHarmless) {
  // Compared with a count taken here, not with zero, so dialogs left over from an earlier test do
  // not matter.
  const int before = ui_test_live_dialogs();
  // A dialog may have no procedure. The modal ones below return at once, because no hook is set to
  // drive them.
  for (int i = 0; i < 200; ++i) ui_dialog_destroy(ui_dialog_modeless(nullptr, panel, nullptr));
  for (int i = 0; i < 20; ++i) ui_dialog_modal(nullptr, panel, nullptr);
  EXPECT_EQ(ui_test_live_dialogs(), before);

  Dialog* gone = ui_dialog_modeless(nullptr, panel, panel_proc);
  ASSERT_TRUE(ui_test_user_click(gone, exit_id));  // queued, not yet delivered
  ui_dialog_destroy(gone);
  // Cleared after the destroy, because creating the panel already recorded its init event;
  // whatever is heard from here on would be the click that was still queued.
  heard.clear();
  ui_process_events();
  EXPECT_TRUE(heard.empty());
  ui_set_item_text(gone, edit_id, "x");
  ui_list_add(gone, list_id, "x");
  EXPECT_EQ(ui_list_count(gone, list_id), 0);
  EXPECT_EQ(ui_dialog_owner(gone), nullptr);
  EXPECT_STREQ(ui_dialog_name(gone), "");
  EXPECT_EQ(ui_test_dialog_serial(gone), 0u);
  ui_dialog_destroy(gone);  // twice is harmless
}

TEST_F(UiTest, ItemTextsNumbersAndChecks) {
  Dialog* d = ui_dialog_modeless(nullptr, panel, nullptr);
  char text[8];
  EXPECT_EQ(ui_get_item_text(d, exit_id, text, sizeof text), 4);
  EXPECT_STREQ(text, "Exit");
  ui_set_item_text(d, edit_id, "a longer text");
  // The text has 13 characters and the buffer 8 bytes, so 7 are copied and the terminator takes
  // the last. The result is the copied length, not the full one; with a size of 1 there is room
  // for the terminator alone.
  EXPECT_EQ(ui_get_item_text(d, edit_id, text, sizeof text), 7);  // cut, never overflowed
  EXPECT_STREQ(text, "a longe");
  EXPECT_EQ(ui_get_item_text(d, edit_id, text, 1), 0);
  EXPECT_STREQ(text, "");

  // Blanks around the digits are accepted, a sign or a letter is not. 4294967295 is the largest
  // 32-bit value, and one more is refused instead of wrapping round to 0.
  struct Case {
    const char* text;
    bool ok;
    unsigned value;
  } cases[] = {
      {"123", true, 123},          {"  42", true, 42},   {"7 ", true, 7},
      {"4294967295", true, 4294967295u},                 {"4294967296", false, 0},
      {"12a", false, 0},           {"", false, 0},       {"-1", false, 0},
      {"99999999999999999999999", false, 0},
  };
  for (const Case& c : cases) {
    ui_set_item_text(d, edit_id, c.text);
    // Set to the opposite of the expected result, so a call that leaves ok untouched fails the
    // check.
    bool ok = !c.ok;
    EXPECT_EQ(ui_get_item_int(d, edit_id, &ok), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  // Larger than 2147483647, so it would come back changed if the number went through signed text
  // on its way.
  ui_set_item_int(d, edit_id, 4000000000u);
  bool ok = false;
  EXPECT_EQ(ui_get_item_int(d, edit_id, &ok), 4000000000u);
  EXPECT_TRUE(ok);
  // No control has this id. The value 0 alone could be a real entry, and ok is what tells the two
  // apart.
  EXPECT_EQ(ui_get_item_int(d, 12345, &ok), 0u);
  EXPECT_FALSE(ok);

  // The arguments are the first id of the range, the last, and the one to check; the others in the
  // range are unchecked.
  ui_check_radio(d, radio_a, radio_c, radio_b);
  EXPECT_FALSE(ui_is_checked(d, radio_a));
  EXPECT_TRUE(ui_is_checked(d, radio_b));
  EXPECT_FALSE(ui_is_checked(d, radio_c));
  ui_set_check(d, radio_c, true);  // radio groups are the procedure's: nothing else changes
  EXPECT_TRUE(ui_is_checked(d, radio_b));
  EXPECT_TRUE(ui_is_checked(d, radio_c));
  ui_check_radio(d, radio_a, radio_b, radio_a);  // outside the range stays as it was
  EXPECT_TRUE(ui_is_checked(d, radio_a));
  EXPECT_FALSE(ui_is_checked(d, radio_b));
  EXPECT_TRUE(ui_is_checked(d, radio_c));

  // A static keeps its text as given; the added run button is addressable like the others.
  ui_get_item_text(d, 100, text, sizeof text);
  // The group's text has eight characters with its leading blank, and the eight-byte buffer keeps
  // seven of them.
  EXPECT_STREQ(text, " Result");
  EXPECT_FALSE(ui_dialog_has_control(d, 30));
  // The place of an added button is in pixels: the rectangle comes back exactly as given, while
  // template rows are scaled by the dialog font.
  ui_dialog_add_button(d, 30, "SSE", 25, 240, 70, 25);
  EXPECT_TRUE(ui_dialog_has_control(d, 30));
  int x, y, w, h;
  ASSERT_TRUE(ui_test_control_rect(d, 30, &x, &y, &w, &h));
  EXPECT_EQ(x, 25);
  EXPECT_EQ(y, 240);
  EXPECT_EQ(w, 70);
  EXPECT_EQ(h, 25);
  ui_dialog_destroy(d);
}

// ---- modal dialogs ---------------------------------------------------------------------------

void drive_panel(Dialog* d) {
  EXPECT_EQ(ui_combo_selection(d, combo_id), 1);  // the hook comes after init
  // The selection reaches the procedure at once, before the click on OK, so the result is built
  // from row 3 and not from row 1, which init chose.
  ui_select(d, combo_id, 3);
  ui_click(d, ok_id);
}

TEST_F(UiTest, ModalDialogReturnsTheResultItsProcedureEndsItWith) {
  heard.clear();
  ui_test_set_modal_hook(drive_panel);
  EXPECT_EQ(ui_dialog_modal(nullptr, panel, panel_proc), 13);
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].kind, dialog_init);
  EXPECT_EQ(heard[1].id, combo_id);
  EXPECT_EQ(heard[2].id, ok_id);
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), nullptr);  // modal dialogs are not panels
}

TEST_F(UiTest, ModalDialogWithoutHookEndsAtOnceWithOne) {
  heard.clear();
  // With no hook and nobody to answer, a modal dialog would wait forever; here it ends with 1
  // right after its init.
  EXPECT_EQ(ui_dialog_modal(nullptr, panel, panel_proc), 1);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0].kind, dialog_init);
}

// The About box and help dialogs: only their OK button closes them.
const ControlRow about_rows[] = {
    {-1, control_icon, "GenericIcon", 10, 10, 20, 20},
    {-1, control_static_center, "Version 1.0", 40, 10, 120, 10},
    {ok_id, control_default_button, "OK", 80, 50, 40, 14},
};
const DialogTemplate about = {"AboutBox", " About The Program", 20, 20, 200, 70, "Helv", 8,
                              about_rows, 3};

// Returns 0 for what it does not handle. Cancel, id 2, has no branch here, so Esc and the close
// button, which arrive as that command, leave the dialog open.
int about_style_proc(Dialog* d, const DialogEvent& e) {
  if (e.kind == dialog_init) return 1;
  if (e.kind == dialog_command && e.id == 1) {
    ui_end_dialog(d, 1);
    return 1;
  }
  return 0;
}

std::vector<bool> open_after;
// Notes after each step whether the dialog still shows: Esc, the close button, a Cancel command, a
// queued click on OK, and the pass that delivers it. Just the last may close it, hence four times
// true and then false.
void try_to_close(Dialog* d) {
  ui_test_escape_dialog(d);
  open_after.push_back(ui_test_dialog_visible(d));
  ui_test_close_dialog(d);
  open_after.push_back(ui_test_dialog_visible(d));
  ui_click(d, 2);
  open_after.push_back(ui_test_dialog_visible(d));
  ui_test_user_click(d, ok_id);
  open_after.push_back(ui_test_dialog_visible(d));  // the click is not delivered yet
  ui_process_events();
  open_after.push_back(ui_test_dialog_visible(d));
}

TEST_F(UiTest, AboutBoxClosesOnlyThroughOk) {
  open_after.clear();
  ui_test_set_modal_hook(try_to_close);
  EXPECT_EQ(ui_dialog_modal(nullptr, about, about_style_proc), 1);
  EXPECT_EQ(open_after, (std::vector<bool>{true, true, true, true, false}));
}

// Esc and the close button reach a modal procedure as Cancel (2), which closes the dialogs that
// have a Cancel button.
std::vector<Heard> cancel_heard;
// Ends with 5, which is neither the 1 of a dialog without a hook nor the 0 of one whose owner
// went, so the result proves that Cancel was handled.
int cancel_proc(Dialog* d, const DialogEvent& e) {
  if (e.kind == dialog_command) {
    cancel_heard.push_back({e.kind, e.id, e.notify});
    if (e.id == 2) ui_end_dialog(d, 5);
  }
  return 1;
}
void press_escape(Dialog* d) { ui_test_escape_dialog(d); }

TEST_F(UiTest, EscapeInModalDialogIsCancel) {
  cancel_heard.clear();
  ui_test_set_modal_hook(press_escape);
  EXPECT_EQ(ui_dialog_modal(nullptr, about, cancel_proc), 5);
  ASSERT_EQ(cancel_heard.size(), 1u);
  EXPECT_EQ(cancel_heard[0].id, 2);
  EXPECT_EQ(cancel_heard[0].notify, notify_click);

  // A modeless panel is not a dialog box in the programs' loop: Esc is no command there.
  cancel_heard.clear();
  Dialog* d = ui_dialog_modeless(nullptr, about, cancel_proc);
  ui_test_escape_dialog(d);
  EXPECT_TRUE(cancel_heard.empty());
  // Unlike Esc, the close button does reach a modeless panel's procedure as Cancel, and without a
  // pass of the loop.
  ui_test_close_dialog(d);
  ASSERT_EQ(cancel_heard.size(), 1u);
  EXPECT_EQ(cancel_heard[0].id, 2);
  ui_dialog_destroy(d);
}

// ---- message boxes -----------------------------------------------------------------------------

TEST_F(UiTest, AHeadlessBoxShowsControlBytesAsQuestionMarks) {
  // The text goes to the error output when no screen is there to show the box, which is what this
  // test reads.
  if (ui_has_display()) GTEST_SKIP() << "a display is present";
  testing::internal::CaptureStderr();
  ui_message_box(nullptr, "Cannot open a\x1b[31mb.txt", "ERR\nOR", icon_warning, buttons_ok);
  // Each control byte becomes one question mark: the line feed in the caption, and the escape byte
  // in the text, whose remaining characters "[31m" are then plain text.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR?OR: Cannot open a?[31mb.txt\n");
  EXPECT_STREQ(ui_test_box(ui_test_box_count() - 1)->text, "Cannot open a\x1b[31mb.txt");  // as given
}

TEST_F(UiTest, MessageBoxesAreRecordedWithTheirAnswers) {
  // Answers are used up in the order queued, so the first box gets Cancel and the second No.
  // Neither is what an unscripted box of that kind gives, so a queue that was ignored would show.
  ui_test_queue_answer(answer_cancel);
  ui_test_queue_answer(answer_no);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ui_message_box(nullptr, "Next tests likely to take >60 seconds", "Test Time Too Long?",
                           icon_question, buttons_ok_cancel),
            answer_cancel);
  EXPECT_EQ(ui_message_box(nullptr, "Overwrite?", "WARNING", icon_warning, buttons_yes_no),
            answer_no);
  std::string queued_output = testing::internal::GetCapturedStderr();
  EXPECT_EQ(queued_output, "");  // a scripted answer shows nothing

  // With nothing queued and nobody to ask, a box answers OK or Yes, according to its buttons.
  struct Case {
    int icon, buttons, answer;
  } defaults[] = {
      {icon_warning, buttons_ok, answer_ok},
      {icon_information, buttons_ok_cancel, answer_ok},
      {icon_question, buttons_yes_no, answer_yes},
  };
  testing::internal::CaptureStderr();
  for (const Case& c : defaults)
    EXPECT_EQ(ui_message_box(nullptr, "Cannot open log", "ERROR", c.icon, c.buttons), c.answer);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ERROR: Cannot open log\nERROR: Cannot open log\nERROR: Cannot open log\n");

  // Two scripted boxes and three default ones, in the order shown: the defaults are at indexes 2
  // to 4, and 5 is the first index without a box.
  ASSERT_EQ(ui_test_box_count(), 5);
  const ShownBox* first = ui_test_box(0);
  EXPECT_STREQ(first->caption, "Test Time Too Long?");
  EXPECT_STREQ(first->text, "Next tests likely to take >60 seconds");
  EXPECT_EQ(first->icon, icon_question);
  EXPECT_EQ(first->buttons, buttons_ok_cancel);
  EXPECT_EQ(first->answer, answer_cancel);
  EXPECT_STREQ(ui_test_box(1)->caption, "WARNING");
  EXPECT_EQ(ui_test_box(1)->answer, answer_no);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(ui_test_box(2 + i)->icon, defaults[i].icon);
    EXPECT_EQ(ui_test_box(2 + i)->buttons, defaults[i].buttons);
    EXPECT_EQ(ui_test_box(2 + i)->answer, defaults[i].answer);
  }
  EXPECT_EQ(ui_test_box(5), nullptr);
  EXPECT_EQ(ui_test_box(-1), nullptr);
  ui_test_clear_boxes();
  EXPECT_EQ(ui_test_box_count(), 0);
}

TEST_F(UiTest, OverlongMessageIsCutInTheRecord) {
  // Both strings must stay longer than the arrays of ShownBox for the cut to be tested. The
  // expected lengths are taken from the arrays themselves, less one for the terminator.
  std::string text(5000, 'x');
  std::string caption(300, 'c');
  ui_test_queue_answer(answer_ok);
  ui_message_box(nullptr, text.c_str(), caption.c_str(), icon_warning, buttons_ok);
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_EQ(strlen(ui_test_box(0)->text), sizeof(ShownBox::text) - 1);
  EXPECT_EQ(strlen(ui_test_box(0)->caption), sizeof(ShownBox::caption) - 1);
}

// ---- main windows and the loop -------------------------------------------------------------------

std::vector<std::string> trace;
// Lets idle_step, which gets no arguments, post commands to the window of the running test.
Window* traced_window = nullptr;

// The names are indexed by the event kind, so their order must follow the values of the kinds.
// Command 50 posts 51 while it is being handled, which lets the tests see when work posted from a
// procedure arrives.
void traced_proc(Window* w, const WindowEvent& e) {
  static const char* const kinds[] = {"create", "paint", "command", "destroy"};
  std::string s = kinds[e.kind];
  if (e.kind == window_command) s += " " + std::to_string(e.id);
  trace.push_back(s);
  if (e.kind == window_command && e.id == 50) ui_post_command(w, 51);  // waits a pass
}

// A row with id 0 starts a menu, and the rows after it are that menu's commands.
const MenuRow menu[] = {{0, "  &Options"}, {10, "&Display Results..."}, {9, "&Exit..."},
                        {0, "  &Help"},    {1, "&About The Tests..."}};

Window* make_window() {
  // Must be cleared before the window is made, because the create event is delivered inside
  // ui_create_window.
  trace.clear();
  WindowSpec spec = {" Test Memory", 0, 0, 640, 480, menu, int(std::size(menu)), true,
                     traced_proc};
  Window* w = ui_create_window(spec);
  traced_window = w;
  return w;
}

TEST_F(UiTest, WindowEventsArriveInOrderFromTheLoop) {
  Window* w = make_window();
  EXPECT_EQ(trace, (std::vector<std::string>{"create"}));
  EXPECT_STREQ(ui_title(w), " Test Memory");
  ui_show_window(w);
  // Showing the window has already asked for a paint; this second request joins it, so the trace
  // holds a single paint ahead of the commands.
  ui_invalidate(w);  // one paint, however often it is asked for
  ui_post_command(w, 7);
  ui_post_command(w, 50);
  ui_post_command(w, 8);
  ASSERT_TRUE(ui_test_trigger_menu(w, 10));
  ui_add_button(w, 30, "SSE", 25, 240, 70, 25);
  ASSERT_TRUE(ui_test_click_window_button(w, 30));
  EXPECT_EQ(trace.size(), 1u);  // nothing is delivered outside the loop
  EXPECT_TRUE(ui_process_events());
  EXPECT_EQ(trace, (std::vector<std::string>{"create", "paint", "command 7", "command 50",
                                             "command 8", "command 10", "command 30"}));
  // Command 51 was posted during the first pass. Had that pass taken it in too, a procedure that
  // keeps posting to its own window could hold a pass forever.
  EXPECT_TRUE(ui_process_events());  // what a procedure posted waits for the next pass
  EXPECT_EQ(trace.back(), "command 51");
  EXPECT_FALSE(ui_process_events());

  ui_set_title(w, " Running");
  EXPECT_STREQ(ui_title(w), " Running");
  EXPECT_FALSE(ui_close_requested());
  ui_test_close_window(w);  // the close button destroys the window, from the loop
  EXPECT_TRUE(ui_close_requested());  // and asks a run to stop, at once
  EXPECT_EQ(trace.back(), "command 51");
  EXPECT_TRUE(ui_process_events());
  EXPECT_EQ(trace.back(), "destroy");
  // The request is kept outside the window and stays set after it is destroyed; left alone, it
  // would be seen by a later test.
  ui_test_forget_close_request();
  size_t events = trace.size();
  ui_post_command(w, 3);  // a destroyed window hears nothing more
  ui_invalidate(w);
  ui_draw_status(w, 0, 0, "late");
  ui_destroy_window(w);
  while (ui_process_events()) {
  }
  EXPECT_EQ(trace.size(), events);
}

// Owned dialogs go with their owner: a panel is destroyed, a modal dialog ends with 0.
Window* doomed_owner = nullptr;
void destroy_the_owner(Dialog*) { ui_destroy_window(doomed_owner); }

TEST_F(UiTest, DestroyingTheOwnerEndsItsDialogs) {
  Window* w = make_window();
  Dialog* d = ui_dialog_modeless(w, panel, nullptr);
  EXPECT_EQ(ui_dialog_owner(d), w);
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), d);
  // Destroying a window from the program delivers the destroy event inside this call, whereas the
  // close button leaves it to the loop.
  ui_destroy_window(w);
  EXPECT_EQ(trace.back(), "destroy");
  EXPECT_EQ(ui_test_find_dialog("DIALOG_8"), nullptr);
  EXPECT_FALSE(ui_dialog_has_control(d, list_id));

  doomed_owner = make_window();
  ui_test_set_modal_hook(destroy_the_owner);
  // The procedure ends the dialog with 1 on OK, so 0 shows that the owner's end closed it.
  // make_window has cleared the trace, so the destroy below is that of this second window.
  EXPECT_EQ(ui_dialog_modal(doomed_owner, about, about_style_proc), 0);
  EXPECT_EQ(trace.back(), "destroy");
}

int idle_steps = 0;
int loop_quit = 0;
// The first step posts two commands, the second does nothing and the third sets the flag that ends
// the loop, so the trace shows where the loop puts its idle steps among waiting commands.
void idle_step() {
  trace.push_back("idle");
  ++idle_steps;
  if (idle_steps == 1) {
    ui_post_command(traced_window, 21);
    ui_post_command(traced_window, 22);
  } else if (idle_steps == 3) {
    loop_quit = 1;
  }
}

TEST_F(UiTest, MessageLoopRunsIdleStepsOnlyWhenNothingWaited) {
  Window* w = make_window();
  ui_post_command(w, 11);
  ui_post_command(w, 50);
  idle_steps = 0;
  loop_quit = 0;
  ui_message_loop(&loop_quit, idle_step);
  // Command 51, posted while 50 was handled, still comes before the first idle step. 21 and 22
  // then both arrive before the second, and the loop ends after the third.
  EXPECT_EQ(trace, (std::vector<std::string>{"create", "command 11", "command 50", "command 51",
                                             "idle", "command 21", "command 22", "idle",
                                             "idle"}));
  ui_destroy_window(w);
}

// An open menu holds the program, as a menu's own loop does on the original platform: a step
// that made and closed a window would close the menu under the user's hand.
std::chrono::steady_clock::time_point menu_opened;
// Negative until the step has run, so a loop that returned without it fails the lower bound.
double first_step_after = -1;
void step_after_menu() {
  first_step_after = std::chrono::duration<double>(std::chrono::steady_clock::now() - menu_opened).count();
  loop_quit = 1;
}

TEST_F(UiTest, NoIdleStepRunsWhileAMenuIsOpen) {
  Window* w = make_window();
  ui_show_window(w);
  while (ui_process_events()) {
  }
  // Taken before the menu opens, so the measured time covers the whole 300 ms asked for; the limit
  // of 0.28 s leaves 20 ms for a timer that fires early.
  menu_opened = std::chrono::steady_clock::now();
  ASSERT_TRUE(ui_test_open_menu(w, 0, 300));
  loop_quit = 0;
  first_step_after = -1;
  ui_message_loop(&loop_quit, step_after_menu);
  EXPECT_GE(first_step_after, 0.28);
  ui_destroy_window(w);
}

TEST_F(UiTest, WaitEventIsWokenFromAnotherThread) {
  // An event still in the queue could end the wait before the other thread wakes it, and the test
  // would prove nothing.
  while (ui_process_events()) {
  }
  std::atomic<bool> returned{false};
  // Waits up to 1000 times 10 ms, about ten seconds. It then ends the whole process, because the
  // main thread would be stuck in the wait and could not report a failure.
  std::thread watchdog([&] {
    for (int i = 0; i < 1000 && !returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!returned) {
      fprintf(stderr, "ui_wait_event was not woken\n");
      _exit(1);
    }
  });
  std::thread waker([] {
    // Gives the main thread time to enter the wait, so that the wake-up meets a thread that is
    // really waiting.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ui_wake();
  });
  auto start = std::chrono::steady_clock::now();
  ui_wait_event();
  // Must be set before the joins: the watchdog stops on this flag and would otherwise run out its
  // time and end the process.
  returned = true;
  auto waited = std::chrono::steady_clock::now() - start;
  waker.join();
  watchdog.join();
  EXPECT_LT(waited, std::chrono::seconds(5));
}

TEST_F(UiTest, ClientCanvasFollowsTheWindowSizeAndTakesStatusTexts) {
  Window* w = make_window();
  ui_show_window(w);
  // The frame and menu take some of the 640 by 480, and how much depends on the style, so these
  // are loose bounds.
  int width = ui_client_width(w), height = ui_client_height(w);
  EXPECT_GT(width, 560);
  EXPECT_LT(width, 640);
  EXPECT_GT(height, 360);
  EXPECT_LT(height, 480);
  Canvas* c = ui_client_canvas(w);
  EXPECT_EQ(canvas_width(c), width);
  EXPECT_EQ(canvas_height(c), height);
  ui_move_window(w, 10, 10, 800, 600);
  // The frame and menu keep their size, so the client area grows by as much as the window: 800 -
  // 640 is 160 and 600 - 480 is 120. The canvas pointer taken before the move stays valid and has
  // the new size.
  EXPECT_EQ(ui_client_width(w), width + 160);
  EXPECT_EQ(ui_client_height(w), height + 120);
  EXPECT_EQ(canvas_width(c), width + 160);

  EXPECT_EQ(canvas_get_pixel(c, 12, 30), make_colour(255, 255, 255));
  ui_draw_status(w, 10, 20, "MMMMMMMM   ");
  // One black pixel near the given point is enough; the exact shapes depend on the font. The
  // background was white just before, so black can come from the text alone.
  bool drawn = false;
  for (int x = 10; x < 60; ++x)
    for (int y = 20; y < 34; ++y)
      if (canvas_get_pixel(c, x, y) == make_colour(0, 0, 0)) drawn = true;
  EXPECT_TRUE(drawn);
  ui_update(w);
  ui_destroy_window(w);
}

TEST_F(UiTest, StatusLineOnlyOnATerminalInBatchMode) {
  Window* w = make_window();
  // Flushed before the descriptor is replaced, or output buffered earlier would land in the file
  // and be counted as status text.
  fflush(stdout);
  int saved = dup(STDOUT_FILENO);

  // Not a terminal: nothing is mirrored.
  char pipe_path[] = "/tmp/ui_status_XXXXXX";
  int file = mkstemp(pipe_path);
  ASSERT_GE(file, 0);
  dup2(file, STDOUT_FILENO);
  ui_set_batch_mode(true);
  ui_draw_status(w, 0, 0, " 4 KB   ");
  ui_end_status_line();
  // Text still in the stdio buffer would not show in the file's length, and the check below would
  // pass without proof.
  fflush(stdout);
  EXPECT_EQ(lseek(file, 0, SEEK_END), 0);
  close(file);
  unlink(pipe_path);

  // A terminal: one updating line, ended by a newline.
  int master = posix_openpt(O_RDWR | O_NOCTTY);
  // A pseudo-terminal: standard output becomes the slave side, which counts as a terminal, and the
  // master side reads back what was written. It must be granted and unlocked before the slave can
  // be opened.
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  ASSERT_GE(slave, 0);
  dup2(slave, STDOUT_FILENO);
  // Each update is a carriage return, the text without its outer blanks, and an erase to the end
  // of the line, so a shorter text such as "8 KB" leaves nothing of the one before.
  ui_draw_status(w, 0, 0, "  Testing 4 KB   ");
  ui_draw_status(w, 0, 0, " 8 KB");
  // With 11 columns the text is cut to 10, "1234567890". The size is set between two updates, so
  // the width has to be asked for again and not remembered.
  winsize size = {};
  size.ws_col = 11;
  size.ws_row = 24;
  ioctl(slave, TIOCSWINSZ, &size);
  ui_draw_status(w, 0, 0, " 1234567890abc");  // cut to the terminal's width, less one
  ui_draw_status(w, 0, 0, "a\x1b[2Jb");      // a name from outside: no raw ESC
  ui_end_status_line();
  ui_end_status_line();  // only one newline
  ui_set_batch_mode(false);
  ui_draw_status(w, 0, 0, "not mirrored");
  fflush(stdout);
  // Standard output goes back before the checks, so that the messages of a failing one reach the
  // real output and not the terminal made here.
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(slave);
  std::string got;
  char buffer[256];
  // Without this the read after the last byte could block; here it fails and ends the loop.
  fcntl(master, F_SETFL, O_NONBLOCK);
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
  close(master);
  // The terminal's output processing turns the newline into CR LF.
  EXPECT_EQ(got, "\rTesting 4 KB\033[K\r8 KB\033[K\r1234567890\033[K\ra?[2Jb\033[K\r\n");
  ui_destroy_window(w);
}

// ---- list box tab stops and dialog units ----------------------------------------------------------

TEST(UiLayout, TabStops) {
  // Widths are those of the pieces between tabs, and starts the expected left edges, the first at
  // 1. In the default grid case the second piece runs from 20 to 70, past the last stop at 40, so
  // the third goes to the next multiple of 32, which is 96.
  struct Case {
    const char* what;
    std::vector<int> widths, stops;
    int default_width;
    std::vector<int> starts;
  } cases[] = {
      {"each piece on the next stop", {10, 5, 5}, {20, 40}, 32, {1, 20, 40}},
      {"a piece ending on a stop goes to the one after", {19, 5}, {20, 40}, 32, {1, 40}},
      {"a long piece passes several stops", {50, 5}, {20, 40, 60}, 32, {1, 60}},
      {"past the last stop the default grid", {10, 50, 5}, {20, 40}, 32, {1, 20, 96}},
      {"one stop is an interval", {10, 10, 20}, {25}, 32, {1, 25, 50}},
      {"no stops: the default grid", {3, 3, 3}, {}, 32, {1, 32, 64}},
      {"empty pieces still move on", {0, 0, 4}, {20, 40}, 32, {1, 20, 40}},
      {"no tab at all", {123}, {20}, 32, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int> starts(c.widths.size());
    tab_layout(c.widths.data(), int(c.widths.size()), 1, c.stops.data(), int(c.stops.size()),
               c.default_width, starts.data());
    EXPECT_EQ(starts, c.starts) << c.what;
  }
}

TEST(UiLayout, TheLinesOfAListShareTheirColumns) {
  // Each column starts where the widest piece before it allows. In the second case 1 + 10 is 11,
  // so the next column is at 20; there the widest piece is 30 and ends at 50, which puts the last
  // column at 60.
  struct Case {
    const char* what;
    std::vector<std::vector<int>> widths;
    std::vector<int> stops, columns;
  } cases[] = {
      {"one wider line takes every line to its stop", {{10, 5}, {25, 5}, {12, 5}}, {20, 40, 60}, {1, 40}},
      {"each column from the one before it", {{10, 30, 5}, {10, 5, 5}}, {20, 40, 60, 80}, {1, 20, 60}},
      {"lines with fewer pieces take no part", {{10}, {30, 5}}, {20, 40}, {1, 40}},
      {"no tab in any line", {{123}, {4}}, {20}, {1}},
      {"an empty list", {}, {20}, {1}},
  };
  for (const Case& c : cases) {
    std::vector<int> columns;
    tab_columns(c.widths, 1, c.stops.data(), int(c.stops.size()), 32, &columns);
    EXPECT_EQ(columns, c.columns) << c.what;
  }
}

TEST(UiLayout, MulDivRoundsAsWindows) {
  EXPECT_EQ(mul_div(5, 6, 4), 8);    // 7.5
  EXPECT_EQ(mul_div(1, 6, 4), 2);    // 1.5
  EXPECT_EQ(mul_div(1, 5, 4), 1);    // 1.25
  EXPECT_EQ(mul_div(-5, 6, 4), -8);  // half away from zero
  // 768 / 72 is 10.67, rounded up to 11.
  EXPECT_EQ(mul_div(8, 96, 72), 11);
  // The product, 6000000000, does not fit in 32 bits but the quotient does. Divided by 2 it is
  // 3000000000, more than a signed 32-bit result can hold, which gives -1 as a zero divisor does.
  EXPECT_EQ(mul_div(2000000000, 3, 4), 1500000000);  // 64-bit product
  EXPECT_EQ(mul_div(2000000000, 3, 2), -1);          // a result past 32 bits
  EXPECT_EQ(mul_div(1, 1, 0), -1);
}

TEST_F(UiTest, DialogUnitsComeFromTheDialogFont) {
  // The base units measured independently through a canvas with the same face and size.
  Canvas* probe = canvas_create(8, 8);
  canvas_set_font(probe, "Liberation Sans", font_height_for_points(8));
  int letters = canvas_text_width(probe, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  TextMetrics metrics = canvas_text_metrics(probe);
  canvas_destroy(probe);
  DialogBaseUnits units = dialog_base_units("Helv", 8);
  // The average width of the 52 letters, rounded to the nearest pixel: dividing by 26 gives twice
  // the average, and adding 1 before halving rounds it. A total of 290 gives 11, then 12 / 2 = 6,
  // for an average of 5.58.
  EXPECT_EQ(units.x, (letters / 26 + 1) / 2);
  EXPECT_EQ(units.y, metrics.height);
  EXPECT_GE(units.x, 4);
  EXPECT_LE(units.x, 8);
  DialogBaseUnits larger = dialog_base_units("Helv", 12);
  EXPECT_GT(larger.x, units.x);
  EXPECT_GT(larger.y, units.y);

  Dialog* d = ui_dialog_modeless(nullptr, panel, nullptr);
  int w, h;
  ui_test_dialog_size(d, &w, &h);
  // With base units of 6 by 13, for example, 320 by 210 units would make 480 by 341 pixels.
  EXPECT_EQ(w, mul_div(320, units.x, 4));
  EXPECT_EQ(h, mul_div(210, units.y, 8));
  int x, y;
  ASSERT_TRUE(ui_test_control_rect(d, list_id, &x, &y, &w, &h));
  EXPECT_EQ(x, mul_div(10, units.x, 4));
  EXPECT_EQ(y, mul_div(15, units.y, 8));
  EXPECT_EQ(w, mul_div(300, units.x, 4));
  EXPECT_EQ(h, mul_div(75, units.y, 8));
  // A drop-down's template height includes its list: the closed box is one line high.
  ASSERT_TRUE(ui_test_control_rect(d, combo_id, &x, &y, &w, &h));
  EXPECT_EQ(w, mul_div(40, units.x, 4));
  EXPECT_LT(h, mul_div(100, units.y, 8));
  EXPECT_GE(h, units.y);
  ui_dialog_destroy(d);
}

// The columns of text in a rendered list line: where runs of changed pixels begin, against the
// same list with an empty line.
std::vector<int> text_columns(Dialog* d, const char* line) {
  ui_list_clear(d, list_id);
  // An empty line and not an empty list, so that both pictures contain one row and differ by the
  // text alone; the frame and background cancel out.
  ui_list_add(d, list_id, "");
  Canvas* blank = ui_test_render_control(d, list_id);
  ui_list_clear(d, list_id);
  ui_list_add(d, list_id, line);
  Canvas* drawn = ui_test_render_control(d, list_id);
  std::vector<int> starts;
  bool in_run = false;
  for (int x = 0; x < canvas_width(drawn); ++x) {
    bool changed = false;
    for (int y = 0; y < canvas_height(drawn) && !changed; ++y)
      changed = canvas_get_pixel(drawn, x, y) != canvas_get_pixel(blank, x, y);
    // Neighbouring changed columns form one run. Letters with a blank column between them start
    // runs of their own, so a piece of several letters may give several starts.
    if (changed && !in_run) starts.push_back(x);
    in_run = changed;
  }
  // Each rendered canvas belongs to the caller, who must destroy it.
  canvas_destroy(blank);
  canvas_destroy(drawn);
  return starts;
}

TEST_F(UiTest, ListLinesPutTabbedTextOnTheStops) {
  Dialog* d = ui_dialog_modeless(nullptr, panel, nullptr);
  // Two stops, because a single one would be taken as an interval and repeated.
  const int stops[] = {40, 80};
  ui_list_set_tabs(d, list_id, stops, 2);
  int pixels[4];
  ASSERT_EQ(ui_test_list_tab_pixels(d, list_id, pixels, 4), 2);
  DialogBaseUnits units = dialog_base_units("Helv", 8);
  EXPECT_EQ(pixels[0], mul_div(40, units.x, 4));
  EXPECT_EQ(pixels[1], mul_div(80, units.x, 4));

  // The same glyph in each piece: its columns are as far apart as the stops.
  std::vector<int> columns = text_columns(d, "I\tI\tI");
  ASSERT_EQ(columns.size(), 3u);
  // The letter's own left margin is the same in each piece and drops out of the difference. With a
  // base width of 6 the stops are at 60 and 120 pixels, and the letters 59 and then 60 apart.
  EXPECT_EQ(columns[1] - columns[0], pixels[0] - 1);  // the first piece starts 1 pixel in
  EXPECT_EQ(columns[2] - columns[1], pixels[1] - pixels[0]);
  // A first piece reaching past the first stop sends the next one to the second.
  std::vector<int> wide = text_columns(d, "IIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIIII\tI");
  // The long piece gives many runs, so the last one is the piece after the tab. Its distance is
  // taken from the single-letter line, whose first piece starts at the same place.
  ASSERT_GE(wide.size(), 2u);
  EXPECT_EQ(wide.back() - columns[0], pixels[1] - 1);
  ui_dialog_destroy(d);
}

TEST_F(UiTest, ListSelectionScrollsAndPastTheEndSelectsNothing) {
  Dialog* d = ui_dialog_modeless(nullptr, panel, nullptr);
  char line[16];
  for (int i = 0; i < 40; ++i) {
    snprintf(line, sizeof line, "line %d", i);
    ui_list_add(d, list_id, line);
  }
  EXPECT_EQ(ui_list_top(d, list_id), 0);
  ui_list_select(d, list_id, 60);
  EXPECT_EQ(ui_list_selection(d, list_id), -1);
  EXPECT_EQ(ui_list_top(d, list_id), 0);
  ui_list_select(d, list_id, 39);  // the row just added comes into view
  EXPECT_EQ(ui_list_selection(d, list_id), 39);
  // The box shows far fewer than 40 lines, so with the last one in view the top line must be well
  // down the list.
  EXPECT_GT(ui_list_top(d, list_id), 20);
  ui_list_select(d, list_id, 0);
  EXPECT_EQ(ui_list_top(d, list_id), 0);
  ui_list_clear(d, list_id);
  EXPECT_EQ(ui_list_count(d, list_id), 0);
  EXPECT_EQ(ui_list_selection(d, list_id), -1);
  ui_dialog_destroy(d);
}

// ---- file dialogs, screen and cursor --------------------------------------------------------------

TEST_F(UiTest, FileDialogsTakeQueuedAnswersAndMoveToTheFolder) {
  // A file dialog that is answered moves the process to the chosen folder, so the starting folder
  // is kept to return to at the end.
  char start[512];
  ASSERT_GT(current_folder(start, sizeof start), 0);
  char folder[] = "/tmp/ui_files_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  std::string chosen = std::string(folder) + "/Graph.bmp";

  char name[512] = "Spinplot.bmp";
  ui_test_queue_file(chosen.c_str());
  // A null answer stands for a person who cancels; it is used by the second dialog, which must
  // leave both the result false and the name as it was.
  ui_test_queue_file(nullptr);
  EXPECT_TRUE(ui_save_file_dialog(nullptr, "Bitmap (*.bmp)", "*.bmp", nullptr, name, sizeof name));
  EXPECT_EQ(std::string(name), chosen);
  char now[512];
  current_folder(now, sizeof now);
  EXPECT_STREQ(now, folder);
  strcpy(name, "keep");
  EXPECT_FALSE(ui_open_file_dialog(nullptr, "File (*.txt)", "*.txt", start, name, sizeof name));
  EXPECT_STREQ(name, "keep");
  // Nobody to ask: cancelled.
  EXPECT_FALSE(ui_open_file_dialog(nullptr, "File (*.txt)", "*.txt", start, name, sizeof name));

  // A path that does not fit is refused, not cut into another file's name.
  char small[8] = "x";
  ui_test_queue_file(chosen.c_str());
  EXPECT_FALSE(ui_open_file_dialog(nullptr, "File (*.txt)", "*.txt", nullptr, small, sizeof small));
  EXPECT_STREQ(small, "x");

  // Leave the folder before removing it, or the tests that follow would run in a folder that no
  // longer exists.
  set_current_folder(start);
  rmdir(folder);
}

TEST_F(UiTest, HeadlessScreenAndCursor) {
  // The offscreen platform counts as no display, and the screen size then is a fixed 1024 by 768.
  // The cursor calls below have no result to check: they must merely do no harm, also when wait
  // cursors are nested.
  EXPECT_FALSE(ui_has_display());
  EXPECT_EQ(ui_screen_width(), 1024);
  EXPECT_EQ(ui_screen_height(), 768);
  ui_set_cursor_pos(100, 100);
  ui_wait_cursor(true);
  ui_wait_cursor(true);
  ui_wait_cursor(false);
  ui_wait_cursor(false);
}

}  // namespace
