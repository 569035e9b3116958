// Shared fixtures of the spinplot tests; see test_support.h.
#include "spinplot/tests/test_support.h"

#include <algorithm>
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
#include "platform/sysquery.h"
#include "platform/ui.h"
#include "spinplot/calibrate.h"
#include "spinplot/driver.h"
#include "spinplot/engine.h"
#include "spinplot/graph.h"
#include "spinplot/resources.h"
#include "spinplot/result_log.h"
#include "spinplot/screen.h"
#include "spinplot/shell.h"
#include "spinplot/variables.h"

namespace fs = std::filesystem;

namespace {

// Gives the tests one hidden main window, a known program state and a private working folder.
// SpinplotTest::SetUp makes the window on first use, enters a fresh folder and resets the globals;
// TearDown resets them again and removes the folder. A script stored here is run by the modal hook
// when the next dialog opens, and a reset drops one that was not used.
std::function<void(Dialog*)> next_script;

// The script is taken out before it runs, so it serves one dialog only and may itself store a
// script for the next. The explicit null is needed because a moved-from std::function has no
// defined content.
void run_script(Dialog* dialog) {
  std::function<void(Dialog*)> script = std::move(next_script);
  next_script = nullptr;
  if (script) script(dialog);
}

}  // namespace

void ensure_main_window() {
  static bool done = false;
  if (done) return;
  done = true;
  // Must come before ui_init, since Qt picks its platform when the application starts. The final 0
  // leaves a value already set in the environment in force.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // Static because Qt refers to the argument strings for as long as the application lives.
  static char name[] = "spinplot_tests";
  static char* argv[] = {name, nullptr};
  ui_init(1, argv);
  const WindowSpec spec = {main_title, 0, 0, 640, 480, main_menu, main_menu_rows, false,
                           main_window_proc};
  main_window = ui_create_window(spec);
  make_axis_strip();
  ui_test_set_modal_hook(run_script);
}

// Call this before the action that opens the dialog. A second call before then replaces the first
// script.
void script_next_dialog(std::function<void(Dialog*)> script) { next_script = std::move(script); }

void reset_program_state() {
  // Comes first, so a run left over from a test is ended before the variables it uses are
  // overwritten.
  abandon_run();
  files_test_reset();
  log_test_reset();
  ui_test_clear_boxes();
  next_script = nullptr;
  run_state = 0;
  quit_flag = 0;
  auto_mode = 0;
  exit_status = 0;
  reset_run_variables();
  clear_result_tables();
  results.has_dma_results = results.has_random_results = false;
  memset(test_file_written, 0, sizeof test_file_written);
  test_files_exist = false;
  graph_enabled = false;
  graph_kind = graph_normal;
  graph_loaded = false;
  loaded_date = false;
  quick_test = false;
  file_index = block_index = dma_index = random_index = 0;
  write_phase = true;
  run_closed = true;
  run_outcome = outcome_none;
  log_appended = false;
  measure_seconds = 0.02;
  ProcessorInfo processors;
  // The processor count is the real one, while the texts below say 8 CPUs on any machine.
  sys_processor_info(&processors);
  processor_count = int(processors.count);
  reset_cache_record();
  make_random_fractions();
  // Fixed texts, because stored and literal entries contain them character for character.
  snprintf(system_details[os_line], detail_line_size, "  Linux  Version 6.1, build 0, Debian GNU/Linux 12 (bookworm)");
  snprintf(system_details[cpu_id_line], detail_line_size, "  CPU GenuineIntel, Features Code BFEBFBFF, Model Code 000906EA 3600 MHz 8 CPUs");
  snprintf(system_details[memory_line], detail_line_size, "  Memory 16000 MB, Free 12000 MB");
  snprintf(system_details[cpu_speed_line], detail_line_size, "  Intel Measured 3600 MHz");
  snprintf(system_details[arch_line], detail_line_size, "  AMD64 processor architecture, 8 CPUs ");
  snprintf(system_details[virtual_line], detail_line_size, "  User Virtual Space 134217728 MB, Free 134217000 MB");
  system_info.ram_mb = 16000;
  // Label and sizes differ from the first entry of the stored log, sdb1 with 953869 MB, so a test
  // can see that a reload replaced them.
  snprintf(disk_label, sizeof disk_label, "sda1:Disk/partition");
  total_disk_mb = 476837.5;
  free_disk_mb = 200000.25;
  snprintf(run_start_stamp, sizeof run_start_stamp, "Mon Mar  4 10:20:30 2024\n");
  snprintf(time_stamp, sizeof time_stamp, "Mon Mar  4 10:21:00 2024\n");
  take_escape_baseline();
}

// Binary mode keeps CR characters. A file that cannot be opened gives an empty string and no
// failure here.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline adds no empty line: "a\n" gives one line and "a\n\n" gives two. CR characters
// stay in the lines.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sorted because directory iteration has no set order. Names of subfolders are included, their
// contents are not.
std::vector<std::string> folder_files() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fs::current_path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

void SpinplotTest::SetUp() {
  ensure_main_window();
  // Static, so it keeps the folder of the first set-up; TearDown leaves the process in "work", and
  // taking the path anew would nest the folders deeper with each test.
  static const fs::path base = fs::current_path();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(info->test_suite_name()) + "_" + info->name();
  // Names of parameterized tests contain slashes, which would make subfolders.
  std::replace(name.begin(), name.end(), '/', '_');
  fs::path path = base / "work" / name;
  // Removes what an interrupted earlier run may have left.
  fs::remove_all(path);
  fs::create_directories(path);
  fs::current_path(path);
  folder = path.string();
  snprintf(start_folder, sizeof start_folder, "%s", folder.c_str());
  reset_program_state();
}

void SpinplotTest::TearDown() {
  reset_program_state();
  // Steps out of the folder before deleting it. The error code form of remove_all does not throw,
  // and what stays behind is removed by the next set-up of the same test.
  fs::current_path(fs::path(folder).parent_path());
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

void fill_known_results() {
  clear_result_tables();
  for (int k = 0; k < block_size_count; ++k)
    for (int f = 0; f < 5; ++f) {
      results.write_mbs[k][f] = 2.5 * (k + 1) + f * 0.25;
      results.read_mbs[k][f] = 3.0 * (k + 1) + f * 0.5;
      results.write_cpu[k][f] = 10 + k + f;
      results.read_cpu[k][f] = 5 + 2 * k + f;
    }
  for (int k = 0; k < block_size_count; ++k) {
    results.dma_mbs[k] = 20.0 * (k + 1);
    results.dma_cpu[k] = 3 + k;
  }
  for (int k = 0; k < 4; ++k) {
    results.random_ms[k] = 0.25 + k * 2.75;
    results.random_cpu[k] = 1.5 + k;
  }
  results.has_dma_results = results.has_random_results = true;
}
