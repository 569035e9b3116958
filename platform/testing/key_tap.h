// Key taps sent to an X display as a person's keyboard sends them, timed to the millisecond
// (the X tools' own taps last 12 ms and more).
#pragma once

#include <string>

// Presses Esc on the display through the X test extension and releases it `held_ms` later.
bool tap_escape(const std::string& display, int held_ms);
