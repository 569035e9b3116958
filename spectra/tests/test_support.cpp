// Shared helpers of the FFT program tests; see test_support.h.
#include "spectra/tests/test_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "platform/files.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/log_entry.h"
#include "spectra/parameters.h"
#include "spectra/reload.h"
#include "spectra/resources.h"
#include "spectra/shell.h"
#include "spectra/state.h"

// Puts the program's process-wide state into known values, so that a test can drive the real code
// and compare its output with fixed text. Most state is plain globals that reset_program_state
// overwrites, creating the window on the first call. The kernels of the fake build steer the
// timer's counter, so a pass lasts exactly the time a test sets; stop_fake_timer hands the timer
// back to the real clock. The remaining helpers give a test its own folder, move whole files in
// and out of strings, and compose log entries.
void ensure_main_window() {
  static bool done = false;
  if (done) return;
  done = true;
  // The final 0 keeps a platform already set in the environment, so a test can still be watched on
  // a real screen. It must come before ui_init, which starts the toolkit.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static, because Qt needs the argument strings for as long as its application object lives,
  // well past this call.
  static char name[] = "spectra_tests";
  static char* argv[] = {name, nullptr};
  ui_init(1, argv);
  const WindowSpec spec = {main_title, 0, 0, 640, 480, main_menu, main_menu_rows, false,
                           window_proc};
  main_window = ui_create_window(spec);
  ui_show_window(main_window);
}

void reset_program_state(const BuildDescription& build) {
  ensure_main_window();
  // Only the address is kept, so the build must outlive the test's use of the program;
  // timed_fake_build returns a static one for this.
  this_build = &build;
  run_state = 0;
  quit_flag = 0;
  auto_mode = 0;
  exit_status = 0;
  passes_per_size = 5;
  max_seconds = 15;
  first_size = 0;
  last_size = size_count - 1;
  graph_scale = 0.0;
  scale_index = 0;
  total_ram_mb = 16000;
  // The same memory as the line above: 16000 * 1024 = 16384000, also the figure in
  // summary_memory_line and the default of EntrySpec.
  total_ram_kb = 16384000;
  max_size_index = size_count - 1;
  nmax = 1 << 20;
  clear_results();
  size_offset = pass_index = current_size = esc_flag = running_flag = 0;
  sp_marker = dp_marker = 0;
  snprintf(run_time_stamp, sizeof run_time_stamp, "Mon Jan  5 10:20:30 2026\n");
  snprintf(time_stamp, sizeof time_stamp, "Mon Jan  5 10:21:00 2026\n");
  snprintf(graph_version, sizeof graph_version, "%s", build.program_version);
  snprintf(log_file_name, sizeof log_file_name, "Spectra.txt");
  reloaded_flag = 0;
  log_version_number = 0;
  compare_mode = 0;
  a_version = 0;
  entry_appended = 0;
  shown_entry = 0;
  snprintf(summary_os_line, sizeof summary_os_line, " Linux Version 6.1, build 0, Test OS");
  snprintf(summary_cpu_line, sizeof summary_cpu_line, "  Test CPU Measured 3000 MHz");
  snprintf(summary_memory_line, sizeof summary_memory_line, " Memory 16384000 KB, Free 8000000 KB");
  snprintf(bmp_file_name, folder_size, "Spectra.bmp");
  log_test_reset();
  files_test_reset();
  ui_test_clear_boxes();
  ui_test_set_modal_hook(nullptr);
  take_escape_baseline();
  ui_set_title(main_window, main_title);
}

std::string enter_fresh_folder(const char* name) {
  namespace fs = std::filesystem;
  // Taken once, on the first call. This function changes the current folder, so reading it each
  // time would nest the second test's folder inside the first one's.
  static const fs::path base = fs::current_path();
  fs::path folder = base / "work" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  snprintf(program_directory, sizeof program_directory, "%s", folder.string().c_str());
  return folder.string();
}

// A file that is missing gives an empty string, just as an empty file does.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A final newline adds no empty line, but blank lines inside the text are kept: "a\n\nb\n" gives
// "a", "" and "b".
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

double fake_pass_seconds = 0.0;
void (*fake_during_pass)() = nullptr;

namespace {

constexpr int64_t fake_frequency = 1000000;
// Starts at 1 because the pair 0, 0 returns the timer to the real clock. It only grows, and only
// differences matter, so it is not reset between tests.
int64_t fake_now = 1;

void nothing_n(int) {}
// The timer reads the fake counter from just before the transform to its check, and the real
// clock otherwise (the system probe of a run's start measures the clock speed with it).
void freeze_timer(int) { timer_test_set_counter(fake_now, fake_frequency); }
void take_pass_time(int, int) {
  // One tick is a microsecond: 0.25 s adds 250000. The 0.5 rounds to the nearest tick, where a
  // plain cast would cut a product just below a whole number.
  fake_now += int64_t(fake_pass_seconds * fake_frequency + 0.5);
  timer_test_set_counter(fake_now, fake_frequency);
  if (fake_during_pass) fake_during_pass();
}
void release_timer(int) { timer_test_set_counter(0, 0); }
const char* no_text() { return " Checks fake"; }

}  // namespace

const BuildDescription& timed_fake_build() {
  static BuildDescription fake = portable_build;
  // Set on each call, though the rest of the build is copied once. The signal freezes the counter,
  // the transform moves it on and the check releases it.
  fake.kernels = {.fill_bitrev_table = nothing_n,
                  .make_twiddles = {nothing_n, nothing_n},
                  .make_test_signal = {freeze_timer, freeze_timer},
                  .fft = {take_pass_time, take_pass_time},
                  .check = {release_timer, release_timer},
                  .check_text = {no_text, no_text}};
  return fake;
}

// Also covers a test that ends between the signal and the check, when the counter is still frozen.
void stop_fake_timer() {
  timer_test_set_counter(0, 0);
  fake_during_pass = nullptr;
  fake_pass_seconds = 0.0;
}

std::string entry_text(const EntrySpec& e) {
  char text[8192];
  // The string made by to_string lives until the end of this full statement, so its c_str() is
  // valid for the call. The head has to fit in text, since n is used as its length.
  int n = snprintf(text, sizeof text,
                   "\n\n ###########################################################\n"
                   "     Spectra Test  Version %s %s\n \n"
                   "A notice line\n\n"
                   " %s\n %s\n  Memory %s KB, Free 1000 KB\n"
                   "  %d Passes Min %d K Max %d K Max Seconds %d\n\n"
                   " Size  Single Precision FFTs using SSE\n"
                   "    K  Millisecond each pass\n",
                   e.version, e.date, e.os, e.cpu,
                   e.ram_text ? e.ram_text : std::to_string(e.ram_kb).c_str(), e.passes,
                   e.min_k, e.max_k, e.seconds);
  std::string out(text, size_t(n));
  // Rows are added to the string, not to the fixed buffer, so their number is not bounded by it.
  for (const std::string& row : e.sp_rows) out += row + "\n";
  out += "\n Size  Double Precision FFTs using SSE2\n    K  Millisecond each pass\n";
  for (const std::string& row : e.dp_rows) out += row + "\n";
  out += "\n               End FFT Test Mon Jan  5 10:21:00 2026\n\n";
  return out;
}
