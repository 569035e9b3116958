// Copies of this executable as processes of their own, for one test per processor: the
// processors this process may use, starting a copy pinned to one of them, watching, stopping
// and reaping it, and a private folder for what the copies report. Tests start another
// executable in a copy's place through the seam below.
#pragma once

#include <cstdint>

constexpr int max_processors = 1024;  // the kernel's CPU_SETSIZE

// The processors this process may run on, ascending: its affinity mask, which a container's
// cpuset and taskset narrow. Returns the count (at most `capacity` are listed).
int processors_allowed(int* cpus, int capacity);

struct ProcessLaunch {
  const char* const* args;  // the arguments after the program name, null-terminated
  const char* const* env;   // "NAME=value" entries set in the copy's environment, null-terminated
  int cpu;                  // the one processor it runs on; -1: wherever this process may
  const char* out_path;     // standard output and error go to these files; null: /dev/null
  const char* err_path;
};

// Starts a copy of this executable. It is pinned before its program begins, so every thread
// it makes runs on its processor too. Its standard input is /dev/null and it has a process
// group of its own, so a Ctrl-C or an Esc at the terminal reaches this process only, which
// passes it on; it gets SIGTERM when this process ends, so no copy outlives its parent.
// Returns the process id, or -1 with the reason in `why` (a processor it may not use, a
// program that cannot be run).
int process_start(const ProcessLaunch& launch, char* why, int why_size);

struct ProcessEnd {
  bool signalled;  // ended by a signal: killed, or crashed
  int code;        // its exit status, or the signal
};
// Without waiting: true once the process has ended (it is then reaped), with how it ended.
bool process_ended(int pid, ProcessEnd* end);
// SIGTERM, which a copy takes as Esc while its run is active.
bool process_ask_to_stop(int pid);
// "SIGKILL", "SIGSEGV"; a number for a signal without a name.
void process_signal_name(int signal, char* out, int size);

// A new folder of this process's own (mode 0700) under $TMPDIR or /tmp.
bool private_folder_make(char* path, int size);
// Removes the files in it, then the folder.
void private_folder_remove(const char* path);

// ---- test seam ---------------------------------------------------------------------------------

// Copies start this executable in place of this one (null: this one again).
void process_test_executable(const char* path);
