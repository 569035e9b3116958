// A private desktop for the tests that need one: an X server of the tests' own (Xvfb, on a
// display number it picks) with a small window manager (openbox), so windows get title bars
// and frames as on a desktop, and the X tools the tests drive it with (wmctrl, xwininfo, xprop,
// xdotool, ImageMagick's import). Without any of them the tests skip and say which is missing.
#pragma once

#include <string>
#include <vector>

struct PrivateDesktop {
  std::string display;  // ":N" once started
  std::string missing;  // why there is no desktop; empty when there is one
  int server_pid = -1, manager_pid = -1;
};

// Starts the server and the window manager and waits until the manager is there.
bool desktop_start(PrivateDesktop* desktop);
void desktop_stop(PrivateDesktop* desktop);

// A top-level window the manager manages: its client area (inside the frame) on the screen
// and the frame around it.
struct DesktopWindow {
  std::string id;  // "0x…", as the X tools take it
  std::string title;
  int x = 0, y = 0, width = 0, height = 0;
  int frame_left = 0, frame_top = 0;  // the frame's extent left of and above the client area
};

// The managed windows of a process, in the manager's order.
std::vector<DesktopWindow> desktop_windows(const PrivateDesktop& desktop, int pid);
// Waits up to `seconds` for a window of the process whose title holds `title_part` (empty:
// any) and, when `exclude` is not empty, not `exclude`.
bool desktop_wait_window(const PrivateDesktop& desktop, int pid, const std::string& title_part,
                         double seconds, DesktopWindow* window, const std::string& exclude = "");
// Waits until the window's place is the same on two looks 100 ms apart (the manager has
// placed it), up to `seconds`; the window is read again.
bool desktop_wait_settled(const PrivateDesktop& desktop, DesktopWindow* window, double seconds);
// What the title bar's close button does: the manager asks the window to close.
void desktop_close(const PrivateDesktop& desktop, const DesktopWindow& window);
// Activates the window and types xdotool key names ("alt+h", "Return"); with no window, types
// them where the keyboard is (an open menu).
void desktop_keys(const PrivateDesktop& desktop, const DesktopWindow& window, const std::string& keys);
void desktop_keys(const PrivateDesktop& desktop, const std::string& keys);
// A left click at a point of the screen, as a person makes it.
void desktop_click(const PrivateDesktop& desktop, int x, int y);
// The whole screen as a PNG.
bool desktop_screenshot(const PrivateDesktop& desktop, const std::string& png_path);
