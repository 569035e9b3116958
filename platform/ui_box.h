// Message boxes: text, caption, icon and buttons; the answer pressed.
#pragma once

struct Window;

enum BoxIcon { icon_warning, icon_information, icon_question };
enum BoxButtons { buttons_ok, buttons_ok_cancel, buttons_yes_no };
enum BoxAnswer { answer_ok = 1, answer_cancel = 2, answer_yes = 6, answer_no = 7 };

// Without a display the box goes to standard error as "caption: text" and is answered with
// its first button, so nothing waits for a person.
int ui_message_box(Window* owner, const char* text, const char* caption, int icon,
                   int buttons);
