// Helpers of the FFT program tests: the offscreen layer and the program's window, fresh
// folders, file text, the program state put back to start-up values for a chosen build, a
// build whose transforms take a set time, and handcrafted log entries.
#pragma once

#include <string>
#include <vector>

struct BuildDescription;

void ensure_main_window();
// Every process-wide value of the program as start-up leaves it, for `build`, on a machine
// with all sizes allowed; the summary lines and time stamps are fixed texts.
void reset_program_state(const BuildDescription& build);
// A new empty folder under the test's working folder, made current and the program's start
// folder. Returns its path.
std::string enter_fresh_folder(const char* name);
std::string read_text(const std::string& path);
void write_text(const std::string& path, const std::string& text);
std::vector<std::string> split_lines(const std::string& text);

// The portable build with transforms that do nothing but take `pass_seconds` on the timer,
// and call `during_pass` (if set) from inside the pass.
extern double fake_pass_seconds;
extern void (*fake_during_pass)();
const BuildDescription& timed_fake_build();
void stop_fake_timer();

// A version 3.00 (or other) log entry as the writer makes it, from rows of cells.
struct EntrySpec {
  const char* version = "3.00";
  int passes = 2;
  int min_k = 1;
  int max_k = 2;
  int seconds = 15;
  std::vector<std::string> sp_rows;  // whole rows, e.g. "    1  0.250  0.300"
  std::vector<std::string> dp_rows;
  const char* date = "Mon Jan  5 10:20:30 2026";
  const char* os = " Linux Version 6.1, build 0, Debian GNU/Linux 12 (bookworm)";
  const char* cpu = "  AMD EPYC Measured 2600 MHz";
  long long ram_kb = 16384000;
  const char* ram_text = nullptr;  // the memory field as text, in place of ram_kb
};
std::string entry_text(const EntrySpec& spec);
