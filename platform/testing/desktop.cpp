// The tests' private desktop; see desktop.h.
#include "platform/testing/desktop.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Starts an X server and a window manager for tests, then drives the windows there by running X
// command-line tools and reading what they print. desktop_start fills a PrivateDesktop with the
// display name and two process ids; the window functions use the display, and desktop_stop ends
// the processes. Tool commands go through on_display, which sets DISPLAY for the command alone and
// leaves the test's environment as it was. desktop_windows lists one process's windows, and the
// waiting functions poll by reading the windows again.
const char* const tools[] = {"Xvfb", "openbox", "wmctrl", "xwininfo", "xprop", "xdotool", "import"};

bool on_path(const std::string& tool) {
  const char* path = getenv("PATH");
  // Without a PATH the two usual system folders are searched.
  std::stringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && access((folder + "/" + tool).c_str(), X_OK) == 0) return true;
  return false;
}

// Runs a shell command on the desktop's display; its standard output, and whether it ended 0.
std::string on_display(const PrivateDesktop& desktop, const std::string& command, bool* ok = nullptr) {
  // The shell applies a leading DISPLAY= to one simple command, so `command` must not be a list
  // joined with ';'. It is not quoted here; callers quote what needs it.
  const std::string line = "DISPLAY=" + desktop.display + " " + command + " 2>/dev/null";
  FILE* pipe = popen(line.c_str(), "r");
  std::string out;
  if (!pipe) {
    if (ok) *ok = false;
    return out;
  }
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
  const int status = pclose(pipe);
  if (ok) *ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return out;
}

// Starts a background program found through PATH and returns its id without waiting for it.
// `keep_fd` is one extra descriptor left open in the child, -1 for none.
int spawn(const std::vector<std::string>& args, const std::string& display, int keep_fd) {
  const int pid = fork();
  if (pid != 0) return pid;
  const int null = open("/dev/null", O_RDWR);
  dup2(null, 0);
  dup2(null, 1);
  dup2(null, 2);
  // The kept descriptor must keep its number, because the child's arguments name it.
  for (int fd = 3; fd < 256; ++fd)
    if (fd != keep_fd) close(fd);
  setsid();
  prctl(PR_SET_PDEATHSIG, SIGTERM);  // a test killed midway leaves no server behind
  if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The death signal set above survives this call. Linux ties it to the thread that forked, so
  // that thread has to outlive the desktop.
  execvp(argv[0], argv.data());
  _exit(127);
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The number after the first place `name` occurs, 0 when it is absent: "Width: 640" with "Width:"
// gives 640.
int field(const std::string& text, const char* name) {
  const size_t at = text.find(name);
  return at == std::string::npos ? 0 : atoi(text.c_str() + at + strlen(name));
}

// A window that has gone yields empty output, so its place and size become 0.
void read_place(const PrivateDesktop& desktop, DesktopWindow* w) {
  const std::string info = on_display(desktop, "xwininfo -id " + w->id);
  w->x = field(info, "Absolute upper-left X:");
  w->y = field(info, "Absolute upper-left Y:");
  w->width = field(info, "Width:");
  w->height = field(info, "Height:");
  // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
  const std::string extents = on_display(desktop, "xprop -id " + w->id + " _NET_FRAME_EXTENTS");
  int left = 0, right = 0, top = 0, bottom = 0;
  const size_t equals = extents.find('=');
  // Taken over when four numbers were read; otherwise the frame values already in *w stay.
  if (equals != std::string::npos &&
      sscanf(extents.c_str() + equals + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) == 4) {
    w->frame_left = left;
    w->frame_top = top;
  }
}

}  // namespace

bool desktop_start(PrivateDesktop* desktop) {
  for (const char* tool : tools) {
    if (!on_path(tool)) {
      desktop->missing = std::string(tool) + " is not installed (tools/setup.sh installs it)";
      return false;
    }
  }
  int number_pipe[2];
  if (pipe(number_pipe) != 0) {
    desktop->missing = "no pipe";
    return false;
  }
  // Xvfb picks a free display number itself and writes it, with a newline, to the pipe.
  desktop->server_pid = spawn({"Xvfb", "-displayfd", std::to_string(number_pipe[1]), "-screen", "0",
                               "1280x1024x24", "-nolisten", "tcp"},
                              "", number_pipe[1]);
  // With the test's own write end closed, a server that dies early shows up as end of file in the
  // read below, not as a 30 second wait.
  close(number_pipe[1]);
  std::string number;
  // A loaded machine (the whole suite in parallel, under the sanitizers) is slow to start a
  // server: a skip is for a machine that cannot, not for one that is busy.
  constexpr double start_seconds = 30;
  const auto start = std::chrono::steady_clock::now();
  while (number.find('\n') == std::string::npos && seconds_since(start) < start_seconds) {
    pollfd fd = {number_pipe[0], POLLIN, 0};
    // Short waits of 100 ms let the loop check its time limit.
    if (poll(&fd, 1, 100) <= 0) continue;
    char c;
    if (read(number_pipe[0], &c, 1) != 1) break;
    number += c;
  }
  close(number_pipe[0]);
  if (number.find('\n') == std::string::npos) {
    desktop->missing = "Xvfb did not start";
    // A failed start cleans up after itself, so the caller has nothing to stop.
    desktop_stop(desktop);
    return false;
  }
  // "99\n" from the pipe becomes ":99".
  desktop->display = ":" + number.substr(0, number.find('\n'));
  desktop->manager_pid = spawn({"openbox"}, desktop->display, -1);
  bool managed = false;
  // `start` is not reset: server and manager share the 30 seconds.
  while (!managed && seconds_since(start) < start_seconds) {
    // wmctrl -m exits 0 once a window manager answers on the display.
    on_display(*desktop, "wmctrl -m", &managed);
    if (!managed) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!managed) {
    desktop->missing = "openbox did not start";
    desktop_stop(desktop);
    return false;
  }
  return true;
}

void desktop_stop(PrivateDesktop* desktop) {
  // The manager goes first, being a client of the server. waitpid reaps each process, and the id
  // set to -1 makes a second stop do nothing.
  for (int* pid : {&desktop->manager_pid, &desktop->server_pid}) {
    if (*pid <= 0) continue;
    kill(*pid, SIGTERM);
    waitpid(*pid, nullptr, 0);
    *pid = -1;
  }
}

std::vector<DesktopWindow> desktop_windows(const PrivateDesktop& desktop, int pid) {
  std::vector<DesktopWindow> windows;
  std::istringstream lines(on_display(desktop, "wmctrl -l -p"));
  std::string line;
  // "0x00600006  0 12760  host  Title": the title follows the host after one space.
  while (std::getline(lines, line)) {
    char id[32], host[256];
    int desk = 0, owner = 0, used = 0;
    // %n stores how many characters were read and does not count towards the four. For "0x1 0 7 h
    // Hi" it is 9, so the title starts at 10.
    if (sscanf(line.c_str(), "%31s %d %d %255s%n", id, &desk, &owner, host, &used) != 4) continue;
    if (owner != pid) continue;
    DesktopWindow w;
    w.id = id;
    // The length check covers a line that ends at the host, where substr would throw.
    w.title = size_t(used) + 1 <= line.size() ? line.substr(size_t(used) + 1) : "";
    read_place(desktop, &w);
    windows.push_back(w);
  }
  return windows;
}

bool desktop_wait_window(const PrivateDesktop& desktop, int pid, const std::string& title_part,
                         double seconds, DesktopWindow* window, const std::string& exclude) {
  // Looks at least once, even with 0 seconds. *window is written only on success.
  const auto start = std::chrono::steady_clock::now();
  do {
    for (const DesktopWindow& w : desktop_windows(desktop, pid)) {
      if (w.title.find(title_part) == std::string::npos) continue;
      if (!exclude.empty() && w.title.find(exclude) != std::string::npos) continue;
      *window = w;
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (seconds_since(start) < seconds);
  return false;
}

bool desktop_wait_settled(const PrivateDesktop& desktop, DesktopWindow* window, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  read_place(desktop, window);
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The copy keeps the id and title; read_place renews the rest.
    DesktopWindow again = *window;
    read_place(desktop, &again);
    // Width and height are not compared. Each look is set against the one before: x of 0, 100, 100
    // settles on the third reading.
    const bool same = again.x == window->x && again.y == window->y &&
                      again.frame_left == window->frame_left && again.frame_top == window->frame_top;
    *window = again;
    if (same) return true;
  } while (seconds_since(start) < seconds);
  return false;
}

void desktop_close(const PrivateDesktop& desktop, const DesktopWindow& window) {
  // -i makes wmctrl take an id rather than a title. The program may still be running when this
  // returns.
  on_display(desktop, "wmctrl -i -c " + window.id);
}

void desktop_keys(const PrivateDesktop& desktop, const DesktopWindow& window, const std::string& keys) {
  // --sync holds back the keys until the window is active; otherwise they could reach the one
  // active before.
  on_display(desktop, "xdotool windowactivate --sync " + window.id + " key " + keys);
}

void desktop_keys(const PrivateDesktop& desktop, const std::string& keys) {
  on_display(desktop, "xdotool key " + keys);
}

// One xdotool call does the whole chain, resting 0.1 seconds on the point before pressing.
void desktop_click(const PrivateDesktop& desktop, int x, int y) {
  // No --sync: it waits for a move, and the pointer may be there already.
  on_display(desktop, "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                          " sleep 0.1 click 1");
}

bool desktop_screenshot(const PrivateDesktop& desktop, const std::string& png_path) {
  bool ok = false;
  // The single quotes let the path hold spaces, but it must not hold a single quote.
  on_display(desktop, "import -window root '" + png_path + "'", &ok);
  return ok;
}
