// Copies of this executable on fork and execve. The child does only async-signal-safe calls
// between the two (the parent has threads: the Esc watcher, Qt's), and tells the parent why it
// could not start through a close-on-exec pipe, so a failure is known before process_start
// returns.
#include "platform/processes.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::string test_executable;

enum StartStage { stage_group, stage_parent, stage_pin, stage_files, stage_exec };
const char* const stage_texts[] = {"cannot make its process group", "its parent ended",
                                   "cannot run on this processor", "cannot open its output files",
                                   "cannot run the program"};

struct StartFailure {
  int stage;
  int error;
};

// The environment of a copy: this one with the launch's entries set.
std::vector<std::string> copy_environment(const char* const* set) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    bool replaced = false;
    for (const char* const* s = set; s && *s && !replaced; ++s) {
      const char* equals = strchr(*s, '=');
      size_t name = equals ? size_t(equals - *s) + 1 : strlen(*s);
      replaced = strncmp(*e, *s, name) == 0;
    }
    if (!replaced) env.push_back(*e);
  }
  for (const char* const* s = set; s && *s; ++s) env.push_back(*s);
  return env;
}

[[noreturn]] void fail_start(int report, int stage) {
  StartFailure failure = {stage, errno};
  if (write(report, &failure, sizeof failure) < 0) {
  }
  _exit(127);
}

// Without waiting: a FIFO nobody reads, planted under the name, fails the start instead of
// holding the copy in open.
int open_output(const char* path) {
  if (!path) return open("/dev/null", O_WRONLY);
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0600);
  if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

[[noreturn]] void become_copy(const char* exe, char* const* argv, char* const* envp,
                              const cpu_set_t* pin, const ProcessLaunch& launch, pid_t parent,
                              int report) {
  // The parent's handlers only write to its own pipe; this process is not the parent.
  struct sigaction plain;
  memset(&plain, 0, sizeof plain);
  plain.sa_handler = SIG_DFL;
  sigaction(SIGINT, &plain, nullptr);
  sigaction(SIGTERM, &plain, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (setpgid(0, 0) != 0) fail_start(report, stage_group);
  if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) fail_start(report, stage_parent);
  if (pin && sched_setaffinity(0, sizeof *pin, pin) != 0) fail_start(report, stage_pin);
  int in = open("/dev/null", O_RDONLY);
  int out = open_output(launch.out_path);
  int err = open_output(launch.err_path);
  if (in < 0 || out < 0 || err < 0) fail_start(report, stage_files);
  if (dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) fail_start(report, stage_files);
  execve(exe, argv, envp);
  fail_start(report, stage_exec);
}

}  // namespace

int processors_allowed(int* cpus, int capacity) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) {
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    int count = 0;
    for (long c = 0; c < online && count < capacity; ++c) cpus[count++] = int(c);
    return count;
  }
  int count = 0;
  for (int c = 0; c < CPU_SETSIZE && count < capacity; ++c)
    if (CPU_ISSET(c, &set)) cpus[count++] = c;
  return count;
}

int process_start(const ProcessLaunch& launch, char* why, int why_size) {
  char exe[4096];
  if (!test_executable.empty()) {
    snprintf(exe, sizeof exe, "%s", test_executable.c_str());
  } else {
    ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (length <= 0) {
      snprintf(why, size_t(why_size), "cannot find this program: %s", strerror(errno));
      return -1;
    }
    exe[length] = 0;
  }
  std::vector<char*> argv{exe};
  for (const char* const* a = launch.args; a && *a; ++a) argv.push_back(const_cast<char*>(*a));
  argv.push_back(nullptr);
  std::vector<std::string> env = copy_environment(launch.env);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  cpu_set_t pin;
  CPU_ZERO(&pin);
  if (launch.cpu >= CPU_SETSIZE) {
    snprintf(why, size_t(why_size), "no processor %d on this system", launch.cpu);
    return -1;
  }
  if (launch.cpu >= 0) CPU_SET(launch.cpu, &pin);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    snprintf(why, size_t(why_size), "cannot start a process: %s", strerror(errno));
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    become_copy(exe, argv.data(), envp.data(), launch.cpu >= 0 ? &pin : nullptr, launch, parent,
                report[1]);
  }
  const int fork_error = errno;
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    snprintf(why, size_t(why_size), "cannot start a process: %s", strerror(fork_error));
    return -1;
  }
  // Nothing comes through the pipe once the program runs: execve closed it.
  StartFailure failure = {0, 0};
  ssize_t got;
  do {
    got = read(report[0], &failure, sizeof failure);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == ssize_t(sizeof failure)) {
    waitpid(pid, nullptr, 0);
    snprintf(why, size_t(why_size), "%s: %s", stage_texts[failure.stage], strerror(failure.error));
    return -1;
  }
  return pid;
}

bool process_ended(int pid, ProcessEnd* end) {
  int status = 0;
  pid_t done = waitpid(pid, &status, WNOHANG);
  if (done == 0) return false;
  if (done < 0) {
    *end = {false, -1};  // not ours to wait for, or already reaped
    return true;
  }
  if (WIFSIGNALED(status))
    *end = {true, WTERMSIG(status)};
  else
    *end = {false, WEXITSTATUS(status)};
  return true;
}

bool process_ask_to_stop(int pid) { return pid > 0 && kill(pid, SIGTERM) == 0; }

void process_signal_name(int signal, char* out, int size) {
  const char* name = sigabbrev_np(signal);
  if (name)
    snprintf(out, size_t(size), "SIG%s", name);
  else
    snprintf(out, size_t(size), "signal %d", signal);
}

bool private_folder_make(char* path, int size) {
  const char* base = getenv("TMPDIR");
  if (!base || !*base) base = "/tmp";
  if (snprintf(path, size_t(size), "%s/copies-XXXXXX", base) >= size) return false;
  return mkdtemp(path) != nullptr;
}

void private_folder_remove(const char* path) {
  DIR* folder = opendir(path);
  if (folder) {
    while (dirent* entry = readdir(folder)) {
      if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
      std::string file = std::string(path) + "/" + entry->d_name;
      unlink(file.c_str());
    }
    closedir(folder);
  }
  rmdir(path);
}

void process_test_executable(const char* path) { test_executable = path ? path : ""; }
