// Shared helpers of the lanex tests; see test_support.h.
#include "lanex/tests/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/shell.h"
#include "lanex/measure.h"
#include "lanex/resources.h"
#include "lanex/results.h"
#include "lanex/shell.h"
#include "platform/ui.h"

// Puts the program's process-wide state into a known condition for a test. The ui layer and the
// main window are made at most once and then kept, and asking for the window brings the ui up
// first. The working folder and the variables are renewed on each call, with the run, progress and
// panel closed before their variables are overwritten.
void ensure_ui() {
  static bool done = false;
  if (done) return;
  done = true;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static char name[] = "lanex_tests";
  static char* argv[] = {name, nullptr};
  ui_init(1, argv);
}

void ensure_main_window() {
  ensure_ui();
  if (main_window) return;
  const WindowSpec window = {main_title, 0, 0, 640, 480, main_menu, main_menu_rows, true,
                             window_proc};
  main_window = ui_create_window(window);
  screen_width = ui_screen_width();
  screen_height = ui_screen_height();
}

std::string enter_fresh_folder(const char* name) {
  namespace fs = std::filesystem;
  // Fixed at the first call: the function changes the current folder, so a base read afresh would
  // put the second test's folder inside the first's.
  static const fs::path base = fs::current_path();
  fs::path folder = base / "work" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::current_path(folder);
  return folder.string();
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void reset_program_state() {
  release_run();
  close_progress();
  close_test_panel();
  run_state = 0;
  quit_flag = 0;
  auto_mode = 0;
  exit_status = 0;
  have_results = 0;
  tests_running = 0;
  log_appended = 0;
  size_steps = 10;
  step_index = 0;
  rows_done = 0;
  min_test_seconds = 0.1;
  // Follows the assignment of size_steps because it is derived from it; ten steps give 2048.
  max_test_kb = max_test_kb_for(size_steps);
  ram_kb = 0;
  snprintf(batch_text, sizeof batch_text, "None");
  memset(speed_rows, 0, sizeof speed_rows);
  memset(max_mflops, 0, sizeof max_mflops);
  take_escape_baseline();
  ui_test_clear_boxes();
}
