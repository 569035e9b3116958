// The asynchronous Esc state, kept by a watcher thread so a press is seen while a long step
// holds the main thread. Sources: Esc key events from the X server through a display
// connection of the watcher's own, the Esc byte on the controlling terminal (only while the
// program is the terminal's foreground process), and the stop signals (SIGINT, SIGTERM,
// SIGHUP, SIGQUIT), which press Esc during a run and otherwise end the program through its
// quit flag.
#include "platform/keyboard.h"

// Declared in ui.h, which cannot be included beside Xlib: both name a type Window.
void ui_wake();

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <termios.h>
#include <unistd.h>

namespace {

std::atomic<uint16_t> esc_state{0};
std::atomic<bool> started{false};
std::atomic<bool> run_active{false};
std::atomic<int*> quit_target{nullptr};
std::atomic<bool> signal_arrived{false};
std::atomic<uint32_t> stop_signals{0};
std::atomic<int> last_signal{0};      // the number of the latest signal
std::atomic<int> stopping_signal{0};  // the signal that stopped the latest run by signal
// The signal handler and the test seam write here; the watcher reads it in order.
int watch_pipe[2] = {-1, -1};
constexpr char byte_signal = 1, byte_key_down = 'D', byte_key_up = 'U';

bool terminal_saved = false;
struct termios saved_termios;

void press_escape() {
  // A press and a release: the value changes by two, so it never returns to a baseline
  // taken before the press.
  esc_state.fetch_add(2);
  ui_wake();
}

// Only what is safe in a handler: whatever else arrives, the watcher acts on the first stop
// and the program's own clean-up runs to its end; later signals only repeat the request.
void on_signal(int number) {
  int saved = errno;
  last_signal.store(number);
  signal_arrived.store(true);
  char byte = byte_signal;
  if (write(watch_pipe[1], &byte, 1) < 0) {
  }
  errno = saved;
}

bool is_foreground() { return tcgetpgrp(0) == getpgrp(); }

void restore_terminal() {
  if (terminal_saved) {
    tcsetattr(0, TCSANOW, &saved_termios);
    terminal_saved = false;
  }
}

void set_up_terminal() {
  if (!isatty(0) || !is_foreground()) return;  // a background run never touches the terminal
  if (tcgetattr(0, &saved_termios) != 0) return;
  struct termios raw = saved_termios;
  raw.c_lflag &= ~tcflag_t(ICANON | ECHO);  // single bytes at once; ISIG keeps Ctrl-C a signal
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSANOW, &raw) == 0) terminal_saved = true;
}

// True when the bytes hold an Esc key of its own, not the start of an escape sequence.
bool bytes_hold_escape(const unsigned char* bytes, ssize_t count) {
  for (ssize_t i = 0; i < count; ++i) {
    if (bytes[i] != 0x1B) continue;
    if (i + 1 < count && (bytes[i + 1] == '[' || bytes[i + 1] == 'O')) {
      i += 2;  // cursor and function keys
      while (i < count && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    return true;
  }
  return false;
}

// A press or release of the Esc key; a repeat of the state it is already in (the server's
// auto-repeat) is no change.
bool key_down = false;
void key_event(bool down) {
  if (down == key_down) return;
  key_down = down;
  esc_state.fetch_add(1);
  ui_wake();
}

void stop_signal() {
  if (run_active.load()) {
    stopping_signal.store(last_signal.load());
    stop_signals.fetch_add(1);
    press_escape();
    return;
  }
  int* target = quit_target.load();
  if (target) __atomic_store_n(target, 1, __ATOMIC_SEQ_CST);
  ui_wake();
}

void handle_pipe_bytes() {
  char bytes[64];
  ssize_t got;
  while ((got = read(watch_pipe[0], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      if (bytes[i] == byte_signal) stop_signal();
      if (bytes[i] == byte_key_down || bytes[i] == byte_key_up) key_event(bytes[i] == byte_key_down);
    }
  }
}

// The X server's key events for Esc: raw key events on the root window reach every client
// that asks, whichever window has the focus, so a tap between two looks is never lost.
// Without the input extension the keymap is looked at every 10 ms instead.
struct XWatch {
  Display* display = nullptr;
  KeyCode esc_code = 0;
  int input_opcode = -1;  // -1: no key events, poll the keymap
};

bool keymap_has_escape(XWatch& x) {
  char keys[32];
  XQueryKeymap(x.display, keys);
  return (keys[x.esc_code / 8] >> (x.esc_code % 8)) & 1;
}

void open_x_watch(XWatch& x) {
  const char* platform = getenv("QT_QPA_PLATFORM");
  bool offscreen = platform && strncmp(platform, "offscreen", 9) == 0;
  if (!getenv("DISPLAY") || offscreen) return;
  x.display = XOpenDisplay(nullptr);
  if (!x.display) return;
  x.esc_code = XKeysymToKeycode(x.display, XK_Escape);
  int event = 0, error = 0, major = 2, minor = 2;
  if (x.esc_code && XQueryExtension(x.display, "XInputExtension", &x.input_opcode, &event, &error) &&
      XIQueryVersion(x.display, &major, &minor) == Success) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(x.display, DefaultRootWindow(x.display), &mask, 1);
  } else {
    x.input_opcode = -1;
  }
  // A key held when the program starts is part of the baseline; its release counts.
  if (x.esc_code) key_down = keymap_has_escape(x);
  XFlush(x.display);
}

void read_x_events(XWatch& x) {
  while (XPending(x.display) > 0) {
    XEvent event;
    XNextEvent(x.display, &event);
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != x.input_opcode ||
        !XGetEventData(x.display, cookie))
      continue;
    const XIRawEvent* raw = static_cast<const XIRawEvent*>(cookie->data);
    if (raw->detail == x.esc_code) key_event(cookie->evtype == XI_RawKeyPress);
    XFreeEventData(x.display, cookie);
  }
}

void* watcher(void*) {
  XWatch x;
  open_x_watch(x);
  bool read_terminal = terminal_saved;
  for (;;) {
    struct pollfd fds[3];
    int count = 0, x_slot = -1, terminal_slot = -1;
    fds[count++] = {watch_pipe[0], POLLIN, 0};
    if (x.display && x.input_opcode >= 0) {
      x_slot = count;
      fds[count++] = {ConnectionNumber(x.display), POLLIN, 0};
    }
    if (read_terminal && is_foreground()) {
      terminal_slot = count;
      fds[count++] = {0, POLLIN, 0};
    }
    int ready = poll(fds, nfds_t(count), 10);
    if (ready > 0 && (fds[0].revents & POLLIN)) handle_pipe_bytes();
    if (x_slot >= 0 && fds[x_slot].revents) {
      if (fds[x_slot].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        x.input_opcode = -1;  // the server went away: a connection error would end the process
        x.display = nullptr;
      } else {
        read_x_events(x);
      }
    }
    if (terminal_slot >= 0 && fds[terminal_slot].revents) {
      unsigned char bytes[64];
      ssize_t got = read(0, bytes, sizeof bytes);
      if (got > 0 && bytes_hold_escape(bytes, got)) press_escape();
      // A hung-up terminal (the window or the ssh connection closed) stays readable for ever.
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) read_terminal = false;
    }
    if (x.display && x.input_opcode < 0 && x.esc_code) key_event(keymap_has_escape(x));
  }
  return nullptr;
}

void catch_stop_signal(int number, bool unless_ignored) {
  struct sigaction action;
  // A hang-up or quit ignored by whoever started the program (nohup) stays ignored.
  if (unless_ignored && sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN)
    return;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(number, &action, nullptr);
}

}  // namespace

uint16_t escape_state() { return esc_state.load(std::memory_order_relaxed); }

bool keyboard_start() {
  bool expected = false;
  if (!started.compare_exchange_strong(expected, true)) return true;
  if (pipe2(watch_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  catch_stop_signal(SIGINT, false);
  catch_stop_signal(SIGTERM, false);
  catch_stop_signal(SIGHUP, true);
  catch_stop_signal(SIGQUIT, true);
  // A reader that went away (`| head -1`) makes a write fail, reported as any failed write,
  // instead of ending the program between the two halves of a log entry.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGTTOU, SIG_IGN);  // restoring the terminal after a move to the background
  set_up_terminal();
  atexit(keyboard_stop);
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 256 * 1024);  // poll and Xlib calls only
  // The watcher must not take the signals itself: the handler only writes to the pipe.
  bool ok = pthread_create(&thread, &attributes, watcher, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (!ok) {
    // Nobody would read the pipe: a signal must not be swallowed.
    for (int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
      struct sigaction action;
      if (sigaction(number, nullptr, &action) == 0 && action.sa_handler == on_signal)
        signal(number, SIG_DFL);
    }
  }
  return ok;
}

void keyboard_stop() { restore_terminal(); }

void keyboard_set_run_active(bool active) { run_active.store(active); }

bool keyboard_run_active() { return run_active.load(); }

void keyboard_set_quit_flag(int* quit_flag) { quit_target.store(quit_flag); }

bool keyboard_quit_requested() {
  const int* target = quit_target.load();
  return target && __atomic_load_n(target, __ATOMIC_SEQ_CST) != 0;
}

bool keyboard_signal_seen() { return signal_arrived.load(); }

uint32_t keyboard_stop_signals() { return stop_signals.load(); }

const char* keyboard_stop_cause(uint32_t signals_baseline) {
  if (stop_signals.load() == signals_baseline && !signal_arrived.load()) return "Esc";
  // A signal that came while the run was starting stopped it before it was counted.
  const int number = stopping_signal.load() ? stopping_signal.load() : last_signal.load();
  switch (number) {
    case SIGINT: return "Ctrl-C";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
  }
}

void keyboard_test_press_escape() { press_escape(); }

void keyboard_test_key(bool down) {
  char byte = down ? byte_key_down : byte_key_up;
  if (write(watch_pipe[1], &byte, 1) < 0) {
  }
}
