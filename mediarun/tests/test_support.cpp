/*
 * Gives each test a private folder and known program state, then drives a run step by step. One
 * window and I/O buffer are made before the first test and shared by the tests that follow. SetUp
 * moves the process into the test's folder, resets the globals and swaps in a fake free-space
 * query; TearDown abandons any run still open before it goes back and deletes the folder. Tests
 * then select the folder, start a run and step it to its end or to a chosen state.
 */
#include "mediarun/tests/test_support.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "mediarun/large_file.h"
#include "mediarun/panel.h"
#include "mediarun/resources.h"
#include "mediarun/selection.h"
#include "mediarun/sequence.h"
#include "mediarun/shell.h"
#include "mediarun/small_files.h"
#include "platform/files.h"
#include "platform/ui.h"

double fake_free_mb = 100000;

namespace {

bool fake_free_space(const char*, double* free_mb, double* total_mb) {
  // Tests set -1 to get a failed query: both sizes come back 0 with a false result.
  if (fake_free_mb < 0) {
    *free_mb = *total_mb = 0;
    return false;
  }
  *free_mb = fake_free_mb;
  *total_mb = 200000;
  return true;
}

Window* shared_window = nullptr;

struct UiEnvironment : ::testing::Environment {
  void SetUp() override {
    static int argc = 1;
    // Static, so the argument strings outlive this call.
    static char name[] = "mediarun_tests";
    static char* argv[] = {name, nullptr};
    ui_init(argc, argv);
    probe_system();  // once: the runs' own queries are faked
    WindowSpec spec = {main_title, 0, 0, 640, 360, main_menu, main_menu_rows, true,
                       main_window_proc};
    shared_window = ui_create_window(spec);
    allocate_io_buffer();
  }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
[[maybe_unused]] ::testing::Environment* const environment =
    ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

// A missing file reads as an empty string, so use exists() where the difference matters.
std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A final newline adds no empty line: "a\nb\n" gives two entries, "a\n\nb" three.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// access follows links, so a dangling link counts as absent, though folder_names still lists it.
bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path);
  out << content;
}

void make_sized_file(const std::string& path, long long size) {
  // truncate needs an existing file, so an empty one is created first.
  write_file(path, "");
  ASSERT_EQ(truncate(path.c_str(), off_t(size)), 0) << path;
}

std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  // A folder that cannot be opened gives the same empty list as an empty folder.
  if (!dir) return names;
  while (dirent* entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0)
      names.push_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

bool box_shown(const char* caption, const char* text) {
  for (int i = 0; i < ui_test_box_count(); ++i) {
    const ShownBox* box = ui_test_box(i);
    if (std::string(box->caption) == caption && std::string(box->text) == text) return true;
  }
  return false;
}

std::string boxes() {
  std::string all;
  for (int i = 0; i < ui_test_box_count(); ++i)
    all += std::string(ui_test_box(i)->caption) + ": " + ui_test_box(i)->text + "\n";
  return all;
}

void MediarunTest::SetUp() {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  work = cwd;
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string leaf = std::string(info->test_suite_name()) + "." + info->name();
  std::replace(leaf.begin(), leaf.end(), '/', '_');  // parameterised names
  std::string base = work + "/" + leaf;
  // Removing first clears what an interrupted earlier run left behind.
  std::string command = "rm -rf '" + base + "' && mkdir -p '" + base + "/files'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  start = base;
  folder = base + "/files";
  ASSERT_TRUE(set_current_folder(start.c_str()));
  snprintf(program_dir, sizeof program_dir, "%s", start.c_str());

  main_window = shared_window;
  reset_selection();
  small_files_configured = 20;
  reset_run(0, " ", "", 0, 0);
  results_ready = 0;
  large_file_exists = 0;
  for (int& reason : refresh_reasons) reason = 0;
  run_state = state_waiting;
  auto_mode = 0;
  quit_flag = 0;
  exit_status = 0;
  fake_free_mb = 100000;
  free_space_query = fake_free_space;
  files_test_reset();
  log_test_reset();
  ui_test_clear_boxes();
  timer_test_set_counter(0, 0);
}

void MediarunTest::TearDown() {
  close_panel();
  abandon_run();
  files_test_reset();
  timer_test_set_counter(0, 0);
  // Must come before the delete: the next SetUp takes its base from the current folder.
  ASSERT_TRUE(set_current_folder(work.c_str()));
  std::string command = "rm -rf '" + start + "'";
  if (std::system(command.c_str()) != 0) ADD_FAILURE() << command;
}

void MediarunTest::select_test_folder(int mb) {
  // choose_size counts from 1, hence i + 1; a size not in the table leaves the reset selection in
  // place.
  for (int i = 0; i < size_choice_count; ++i)
    if (size_choices[i] == mb) choose_size(i + 1);
  ASSERT_TRUE(select_folder(folder.c_str()));
}

void MediarunTest::run_to_end(int limit) {
  // The limit turns a run that never ends into a failure instead of a hang.
  for (int i = 0; i < limit && run_state > state_refresh; ++i) run_step();
  ASSERT_LE(run_state, state_refresh) << "the run did not end";
}

bool MediarunTest::run_until(int state, int limit) {
  // The state is tested before each step, so on success its first step is still to be taken, which
  // lets a test inject a fault just ahead of it.
  for (int i = 0; i < limit && run_state > state_refresh && run_state != state; ++i) run_step();
  return run_state == state;
}
