// Esc taps through the X test extension.
#include "platform/testing/key_tap.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <thread>

// Sends an Esc press and release over a display connection of its own, returning false when the
// display, the key or the extension is not there.
bool tap_escape(const std::string& name, int held_ms) {
  Display* display = XOpenDisplay(name.c_str());
  if (!display) return false;
  int event = 0, error = 0, major = 0, minor = 0;
  const KeyCode esc = XKeysymToKeycode(display, XK_Escape);
  bool ok = esc && XTestQueryExtension(display, &event, &error, &major, &minor);
  if (ok) {
    XTestFakeKeyEvent(display, esc, True, CurrentTime);
    // Without the flush Xlib could hold the press back until the release.
    XFlush(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(held_ms));
    XTestFakeKeyEvent(display, esc, False, CurrentTime);
    // Waits until the server has handled the release.
    XSync(display, False);
  }
  XCloseDisplay(display);
  return ok;
}
