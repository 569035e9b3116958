// The asynchronous Esc state, kept by a watcher thread so a press is seen while a long step
// holds the main thread. Sources: the X11 keymap through a display connection of the watcher's
// own, the Esc byte on the controlling terminal (only while the program is the terminal's
// foreground process), and SIGINT/SIGTERM, which press Esc during a run and otherwise end the
// program through its quit flag.
#include "platform/keyboard.h"

// Declared in ui.h, which cannot be included beside Xlib: both name a type Window.
void ui_wake();

#include <X11/Xlib.h>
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
std::atomic<int> signals_seen{0};  // since the program last started or ended a run
std::atomic<bool> signal_arrived{false};
std::atomic<uint32_t> stop_signals{0};
std::atomic<int> last_signal{0};  // the number of the latest signal
std::atomic<int> stop_signal{0};  // the signal that stopped the latest run by signal
int signal_pipe[2] = {-1, -1};

bool terminal_saved = false;
struct termios saved_termios;

void press_escape() {
  // A press and a release: the value changes by two, so it never returns to a baseline
  // taken before the press.
  esc_state.fetch_add(2);
  ui_wake();
}

void on_signal(int number) {
  int saved = errno;
  last_signal.store(number);
  signal_arrived.store(true);
  int count = signals_seen.fetch_add(1) + 1;
  if (count >= 3) {
    // A third interrupt that the program did not act on: leave now, terminal restored.
    if (terminal_saved) tcsetattr(0, TCSANOW, &saved_termios);
    _exit(130);
  }
  char byte = 1;
  if (write(signal_pipe[1], &byte, 1) < 0) {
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

void handle_signal_bytes() {
  char bytes[16];
  while (read(signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
  if (run_active.load()) {
    stop_signal.store(last_signal.load());
    stop_signals.fetch_add(1);
    press_escape();
    return;
  }
  int* target = quit_target.load();
  if (target) __atomic_store_n(target, 1, __ATOMIC_SEQ_CST);
  ui_wake();
}

void* watcher(void*) {
  Display* display = nullptr;
  const char* platform = getenv("QT_QPA_PLATFORM");
  bool offscreen = platform && strncmp(platform, "offscreen", 9) == 0;
  if (getenv("DISPLAY") && !offscreen) display = XOpenDisplay(nullptr);
  KeyCode esc_code = display ? XKeysymToKeycode(display, XK_Escape) : 0;
  bool was_down = false;
  bool first_read = true;
  for (;;) {
    struct pollfd fds[2];
    int count = 0;
    fds[count++] = {signal_pipe[0], POLLIN, 0};
    bool read_terminal = terminal_saved && is_foreground();
    if (read_terminal) fds[count++] = {0, POLLIN, 0};
    int ready = poll(fds, nfds_t(count), 10);
    if (ready > 0) {
      if (fds[0].revents & POLLIN) handle_signal_bytes();
      if (read_terminal && (fds[1].revents & POLLIN)) {
        unsigned char bytes[64];
        ssize_t got = read(0, bytes, sizeof bytes);
        if (got > 0 && bytes_hold_escape(bytes, got)) press_escape();
      }
    }
    if (display && esc_code) {
      char keys[32];
      XQueryKeymap(display, keys);
      bool down = (keys[esc_code / 8] >> (esc_code % 8)) & 1;
      // A key held when the program starts is part of the baseline; its release counts.
      if (first_read) {
        first_read = false;
      } else if (down != was_down) {
        esc_state.fetch_add(1);
        ui_wake();
      }
      was_down = down;
    }
  }
  return nullptr;
}

}  // namespace

uint16_t escape_state() { return esc_state.load(std::memory_order_relaxed); }

void keyboard_start() {
  bool expected = false;
  if (!started.compare_exchange_strong(expected, true)) return;
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = on_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGTTOU, SIG_IGN);  // restoring the terminal after a move to the background
  set_up_terminal();
  atexit(keyboard_stop);
  pthread_t thread;
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // The watcher must not take the signals itself: the handler only writes to the pipe.
  pthread_create(&thread, &attributes, watcher, nullptr);
  pthread_attr_destroy(&attributes);
}

void keyboard_stop() { restore_terminal(); }

void keyboard_set_run_active(bool active) {
  run_active.store(active);
  signals_seen.store(0);  // the program acted: a later interrupt starts counting afresh
}

bool keyboard_run_active() { return run_active.load(); }

void keyboard_set_quit_flag(int* quit_flag) { quit_target.store(quit_flag); }

bool keyboard_signal_seen() { return signal_arrived.load(); }

uint32_t keyboard_stop_signals() { return stop_signals.load(); }

const char* keyboard_stop_cause(uint32_t signals_baseline) {
  if (stop_signals.load() == signals_baseline) return "Esc";
  switch (stop_signal.load()) {
    case SIGINT: return "Ctrl-C";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "a signal";
  }
}

void keyboard_test_press_escape() { press_escape(); }
