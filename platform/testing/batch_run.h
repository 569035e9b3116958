// Test support for whole runs of a built program, as a script would run it: without a
// display (the offscreen platform), in a fresh folder, with its exit status, its standard
// streams and the files it leaves. Any program's tests link it.
#pragma once

#include <csignal>
#include <string>
#include <vector>

struct ProgramRun {
  int status = -1;  // exit status, or 128 + the signal that ended it
  std::string out, err;
};

struct ProgramLaunch {
  std::string program;             // path of the executable
  std::vector<std::string> args;
  std::vector<std::string> env;    // extra "NAME=value" entries, replacing inherited ones
  // Sends `stop_signal` once `watch_file` exists and holds `watch_text` (empty: once it
  // exists), `stop_delay` seconds after that. No watch file: no signal.
  std::string watch_file, watch_text;
  double stop_delay = 0;
  int stop_signal = SIGTERM;
  double signal_after = 0;         // or: `stop_signal` this many seconds after the start
  int stop_repeats = 1;            // how many times `stop_signal` is sent in all,
  double stop_spacing = 0.05;      // this many seconds apart
  double timeout = 120;            // SIGKILL after this many seconds
  std::string folder;              // where it runs; empty: the current folder
  unsigned long long address_limit = 0;     // its RLIMIT_AS in bytes; 0: none
  unsigned long long descriptor_limit = 0;  // its RLIMIT_NOFILE; 0: none
  bool output_closed = false;      // standard output a pipe whose reader has gone
  std::string display;             // an X display (":N") to run on; empty: the offscreen platform
};

// Runs the program in the current folder and waits for it.
ProgramRun run_program(const ProgramLaunch& launch);

// The same in two halves, for a test that acts while the program runs: start_program sends no
// signal (the watch fields are not looked at), wait_program waits up to launch.timeout.
struct StartedProgram {
  int pid = -1;
  std::string out_path, err_path;
};
StartedProgram start_program(const ProgramLaunch& launch);
ProgramRun wait_program(const StartedProgram& started, double timeout = 120);
// A process that `parent` started and whose arguments hold `text`; -1 when there is none.
int child_with_argument(int parent, const std::string& text);
// Waits up to `seconds` for the file to hold `text` (empty: to exist).
bool wait_for_file(const std::string& path, const std::string& text, double seconds);
// Seconds from the stop signal to the program's end, of the last run that sent one.
double last_stop_seconds();

std::string file_text(const std::string& path);
std::vector<std::string> file_lines(const std::string& path);  // without their newlines

// The names a run left in a folder, sorted, without the support's own ".run" files.
std::vector<std::string> names_left(const std::string& folder = ".");

// A new empty folder under the test's working folder made current, removed with its files
// when the object goes.
struct FreshFolder {
  explicit FreshFolder(const std::string& name);
  ~FreshFolder();
  std::string path, previous;
};
