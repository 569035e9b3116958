// The program's event queue and the message loop: window and dialog procedures run only from
// here, never inside a Qt handler, as they would from a Windows message queue.
#include "platform/ui_internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCoreApplication>

#include <QThread>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <deque>

namespace {

std::atomic<QAbstractEventDispatcher*> main_dispatcher{nullptr};
std::deque<Posted> queue;  // main thread only
std::atomic<bool> close_asked{false};
int64_t last_close_look = 0;  // CLOCK_MONOTONIC_COARSE nanoseconds; main thread only
constexpr int64_t close_look_interval = 100000000;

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

void note_close_request() {
  close_asked.store(true);
  wake_main();
}

bool close_request_noted() { return close_asked.load(); }

void ui_test_forget_close_request() { close_asked.store(false); }

bool ui_close_requested() {
  if (close_asked.load(std::memory_order_relaxed)) return true;
  // Qt's events belong to the main thread; nothing is pending without a window system.
  QCoreApplication* app = QCoreApplication::instance();
  if (!display_present || !app || QThread::currentThread() != app->thread()) return false;
  timespec now;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  const int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
  if (ns - last_close_look < close_look_interval) return false;
  last_close_look = ns;
  // All events: Qt counts the window manager's close message as user input. Handlers only
  // queue program events (a close posts the window's destroy, a click its command), so no
  // program code runs in the middle of the step; what was queued is delivered after it.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  return close_asked.load();
}
