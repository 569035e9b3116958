// The program's event queue and the message loop: window and dialog procedures run only from
// here, never inside a Qt handler, as they would from a Windows message queue.
#include "platform/ui_internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <atomic>
#include <deque>

namespace {

std::atomic<QAbstractEventDispatcher*> main_dispatcher{nullptr};
std::deque<Posted> queue;  // main thread only

}  // namespace

void set_main_dispatcher(QAbstractEventDispatcher* dispatcher) { main_dispatcher.store(dispatcher); }

// Nothing may wait for a person: no display, or the tests are running.
bool automatic() { return !display_present || qEnvironmentVariableIsSet("SUITE_TEST"); }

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

bool queue_empty() { return queue.empty(); }

void drop_posted_for(const Dialog* d) {
  queue.erase(std::remove_if(queue.begin(), queue.end(), [d](const Posted& p) { return p.dialog == d; }),
              queue.end());
}

namespace {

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
      if (live_dialog(p.dialog) && p.dialog->proc)
        p.dialog->proc(p.dialog, DialogEvent{dialog_command, p.id, p.notify});
      break;
  }
}

}  // namespace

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
    // An open menu holds the program as a Windows menu holds its thread in the menu's own
    // loop: no step runs until it closes, so a step cannot close it under the user's hand.
    if (idle_step && !QApplication::activePopupWidget()) idle_step();
    else ui_wait_event();
  }
}

void ui_wake() { wake_main(); }
