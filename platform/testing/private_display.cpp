// A private Xvfb for the tests, and Esc taps through the X test extension.
#include "platform/testing/private_display.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs an Xvfb server as a child process and sends Esc presses to a display. The constructor forks
// the server on a display number that looked unused and sets `name` only once a client has
// connected; the destructor stops the child through `pid`. tap_escape shares no state with the
// object: it opens its own connection from a display name.
bool xvfb_installed() {
  for (const char* folder : {"/usr/bin/", "/usr/local/bin/"})
    if (access((std::string(folder) + "Xvfb").c_str(), X_OK) == 0) return true;
  return false;
}

// A display number whose lock file and socket nobody holds.
int free_display_number() {
  // The process id spreads concurrent test runs over starting numbers 91 to 290: pid 12345 starts
  // at 236.
  for (int number = 91 + getpid() % 200;; ++number) {
    struct stat info;
    const std::string n = std::to_string(number);
    if (stat(("/tmp/.X" + n + "-lock").c_str(), &info) != 0 &&
        stat(("/tmp/.X11-unix/X" + n).c_str(), &info) != 0)
      return number;
  }
}

}  // namespace

PrivateDisplay::PrivateDisplay() {
  if (!xvfb_installed()) return;
  const std::string candidate = ":" + std::to_string(free_display_number());
  pid = fork();
  if (pid == 0) {
    int quiet = open("/dev/null", O_RDWR);
    dup2(quiet, 0);
    dup2(quiet, 1);
    dup2(quiet, 2);
    if (quiet > 2) close(quiet);
    // -noreset keeps the server from resetting when the readiness probe, its only client,
    // disconnects.
    execlp("Xvfb", "Xvfb", candidate.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
           "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid < 0) return;
  // Ready once a client can connect.
  for (int i = 0; i < 500; ++i) {
    if (Display* display = XOpenDisplay(candidate.c_str())) {
      XCloseDisplay(display);
      name = candidate;
      return;
    }
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      // The child is already reaped here, so the destructor must not signal a number the system
      // may reuse.
      pid = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PrivateDisplay::~PrivateDisplay() {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
}

bool tap_escape(const std::string& name, int held_ms) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  const KeyCode esc = XKeysymToKeycode(display, XK_Escape);
  bool ok = esc && XTestQueryExtension(display, &event, &error, &major, &minor);
  if (ok) {
    XTestFakeKeyEvent(display, esc, True, CurrentTime);
    // Xlib buffers requests. Without this flush the press could wait here during the hold and
    // reach the server together with the release.
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
    XTestFakeKeyEvent(display, esc, False, CurrentTime);
    XSync(display, False);
  }
  XCloseDisplay(display);
  return ok;
}
