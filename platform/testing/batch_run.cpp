// Whole runs of a built program for the tests; see batch_run.h.
#include "platform/testing/batch_run.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a built program as a child process, reports how it ended, and gives tests small helpers to
// look at the files it left. start_program forks with output and errors sent to two ".run" files;
// run_program and wait_program poll until the child ends, and collect turns the wait status and
// those files into a ProgramRun, then deletes them. The file names are relative, so the current
// folder must stay the same from start to collect. run_program also records in stop_seconds how
// long a signalled child took to end.
extern char** environ;

namespace {

// A run that sends no signal leaves the figure of an earlier run in place.
double stop_seconds = -1;

std::vector<std::string> child_environment(const std::vector<std::string>& extra,
                                           const std::string& display) {
  std::vector<std::string> env;
  // An extra entry replaces an inherited one of the same name.
  auto replaced = [&extra](const std::string& entry) {
    // The compared prefix takes in the '=': an extra "PATH=/x" replaces "PATH=/bin" but leaves
    // "PATHS=/y" alone.
    for (const std::string& e : extra)
      if (entry.compare(0, e.find('=') + 1, e, 0, e.find('=') + 1) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; e++) {
    std::string entry = *e;
    // Dropped even when no extra entry names them, so the child does not inherit the display the
    // tests themselves run under.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
        entry.rfind("QT_QPA_PLATFORM=", 0) == 0 || entry.rfind("SUITE_TEST=", 0) == 0 ||
        replaced(entry))
      continue;
    env.push_back(entry);
  }
  env.push_back(display.empty() ? "QT_QPA_PLATFORM=offscreen" : "DISPLAY=" + display);
  for (const std::string& e : extra) env.push_back(e);
  return env;
}

bool watch_seen(const ProgramLaunch& launch) {
  if (!std::filesystem::exists(launch.watch_file)) return false;
  return launch.watch_text.empty() || file_text(launch.watch_file).find(launch.watch_text) != std::string::npos;
}

}  // namespace

StartedProgram start_program(const ProgramLaunch& launch) {
  static int serial = 0;
  StartedProgram started;
  // Named by this process and run, so tests running side by side in one folder never share.
  const std::string stem = ".run" + std::to_string(getpid()) + "-" + std::to_string(++serial);
  started.out_path = stem + ".out";
  started.err_path = stem + ".err";
  // Strings and pointer arrays are built before the fork, so the child allocates no memory between
  // fork and execve.
  std::vector<std::string> env = child_environment(launch.env, launch.display);
  std::vector<char*> argv{const_cast<char*>(launch.program.c_str())};
  for (const std::string& a : launch.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers lead into the strings of env, which must not change from here on.
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  started.pid = fork();
  if (started.pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Opened before the chdir below, so the relative names land in the test's folder, where
    // collect looks for them, and not in launch.folder.
    int out = open(started.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(started.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int gone[2] = {-1, -1};
    // With the read end closed, a write to standard output raises SIGPIPE or fails with EPIPE. The
    // pipe takes the place of the .out file, which stays empty.
    if (launch.output_closed && pipe(gone) == 0) {
      close(gone[0]);
      close(out);
      out = gone[1];
    }
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // Only the three standard streams stay open, so a descriptor limit counts from there.
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    setsid();  // no controlling terminal: the program must not read the tester's keyboard
    // From here a relative launch.program is looked up from launch.folder. Status 126 means the
    // folder could not be entered, 127 that execve failed.
    if (!launch.folder.empty() && chdir(launch.folder.c_str()) != 0) _exit(126);
    if (launch.address_limit) {
      // Soft and hard limit are set alike, and limits carry over execve into the program.
      rlimit limit{launch.address_limit, launch.address_limit};
      setrlimit(RLIMIT_AS, &limit);
    }
    if (launch.descriptor_limit) {
      rlimit limit{launch.descriptor_limit, launch.descriptor_limit};
      setrlimit(RLIMIT_NOFILE, &limit);
    }
    execve(argv[0], argv.data(), envp.data());
    // _exit skips the exit handlers and buffered output the child copied from the test process.
    _exit(127);
  }
  return started;
}

namespace {

ProgramRun collect(const StartedProgram& started, int status) {
  ProgramRun run;
  // Exit code 3 gives 3; an end by SIGTERM (15) gives 143.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = file_text(started.out_path);
  run.err = file_text(started.err_path);
  std::remove(started.out_path.c_str());
  std::remove(started.err_path.c_str());
  return run;
}

}  // namespace

// Looks at the child every 5 ms. The first stop signal comes from whichever is due first,
// signal_after or the watch file; `sent` keeps the other from firing too.
ProgramRun run_program(const ProgramLaunch& launch) {
  const StartedProgram started = start_program(launch);
  const pid_t pid = started.pid;
  using clock = std::chrono::steady_clock;
  const auto start = clock::now();
  auto signalled = clock::time_point();
  bool sent = false, seen = false;
  auto seen_at = clock::time_point();
  int status = 0, repeats_sent = 0;
  for (;;) {
    pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    const auto now = clock::now();
    // repeats_sent leaves out the first signal. With stop_repeats 3 and stop_spacing 0.05, more go
    // out 0.05 and 0.10 seconds after the first; counting from the first keeps a late poll from
    // pushing back the rest.
    if (sent && repeats_sent + 1 < launch.stop_repeats &&
        std::chrono::duration<double>(now - signalled).count() >=
            launch.stop_spacing * (repeats_sent + 1)) {
      kill(pid, launch.stop_signal);
      ++repeats_sent;
    }
    if (launch.signal_after > 0 && !sent &&
        std::chrono::duration<double>(now - start).count() >= launch.signal_after) {
      kill(pid, launch.stop_signal);
      sent = true;
      signalled = now;
    }
    if (!launch.watch_file.empty() && !sent) {
      if (!seen && watch_seen(launch)) {
        seen = true;
        seen_at = now;
      }
      if (seen && std::chrono::duration<double>(now - seen_at).count() >= launch.stop_delay) {
        kill(pid, launch.stop_signal);
        sent = true;
        signalled = now;
      }
    }
    // The loop goes on after the kill, so waitpid still reaps the child and the run reports 137
    // (128 + 9).
    if (std::chrono::duration<double>(now - start).count() > launch.timeout) kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (sent) stop_seconds = std::chrono::duration<double>(clock::now() - signalled).count();
  return collect(started, status);
}

// The timeout counts from this call, not from start_program.
ProgramRun wait_program(const StartedProgram& started, double timeout) {
  const auto start = std::chrono::steady_clock::now();
  int status = 0;
  while (waitpid(started.pid, &status, WNOHANG) != started.pid) {
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > timeout)
      kill(started.pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return collect(started, status);
}

int child_with_argument(int parent, const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  // If /proc cannot be opened the loop has nothing to visit and the result is -1.
  for (const fs::directory_entry& entry : fs::directory_iterator("/proc", ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The parent's id is the fourth field of stat, after the name in parentheses.
    const std::string stat = file_text("/proc/" + name + "/stat");
    // The name may hold parentheses itself, so the last one counts: "12 (a) b) S 7" gives parent
    // 7. A process that has gone reads as empty text and is skipped.
    const size_t close = stat.rfind(')');
    int ppid = -1;
    if (close == std::string::npos || sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) != 1 ||
        ppid != parent)
      continue;
    std::string args = file_text("/proc/" + name + "/cmdline");
    // The kernel ends each argument with a null byte; as spaces, `text` can span two arguments,
    // such as "--mode fast".
    for (char& c : args)
      if (c == 0) c = ' ';
    if (args.find(text) != std::string::npos) return std::stoi(name);
  }
  return -1;
}

bool wait_for_file(const std::string& path, const std::string& text, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    // Looked at before the clock, so even a wait of 0 seconds checks once.
    if (std::filesystem::exists(path) &&
        (text.empty() || file_text(path).find(text) != std::string::npos))
      return true;
    if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > seconds)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

double last_stop_seconds() { return stop_seconds; }

std::vector<std::string> names_left(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(".run", 0) != 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as empty text, the same as an empty one.
std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline adds no empty line: "a\nb\n" gives two lines, empty text none.
std::vector<std::string> file_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(file_text(path));
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

FreshFolder::FreshFolder(const std::string& name) {
  namespace fs = std::filesystem;
  previous = fs::current_path().string();
  fs::path folder = fs::current_path() / ("fresh_" + name + "_" + std::to_string(getpid()));
  // Clears what an earlier process with the same id may have left. These calls take no error code,
  // so a failure throws.
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  path = folder.string();
}

FreshFolder::~FreshFolder() {
  std::error_code ignored;
  // Steps out before removing the folder. Nested objects must go in reverse order, as each returns
  // to the folder it found.
  std::filesystem::current_path(previous, ignored);
  std::filesystem::remove_all(path, ignored);
}
