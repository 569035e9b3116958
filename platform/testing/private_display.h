// A private X server for tests that need a real display (the Esc watcher's key events), and
// key presses sent to it as a person's keyboard would send them.
#pragma once

#include <string>

// Xvfb on a display number of its own, stopped when the object goes. `name` is empty when
// none could be started (no Xvfb installed).
struct PrivateDisplay {
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  std::string name;  // ":N"
  int pid = -1;
};

// Presses Esc on the display through the X test extension and releases it `held_ms` later.
bool tap_escape(const std::string& display, int held_ms);
