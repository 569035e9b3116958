/*
 * Gives the tests a private working folder, a known program state and a clock they control. An
 * environment registered before main starts the user interface once; after that each fixture
 * builds its own state in SetUp and releases it in TearDown. The program keeps its state in
 * globals, so whatever a test changes there has to be put back before the next one. Faults travel
 * from the passes through fault_hook to test_fault, and in driver tests on to inject. The driver
 * fixture uses the same path to advance its clock at the end of each pass.
 */
#include "flopgrind/tests/test_support.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/log.h"
#include "common/shell.h"
#include "common/timer.h"
#include "flopgrind/checks.h"
#include "flopgrind/driver.h"
#include "flopgrind/records.h"
#include "platform/crt.h"
#include "platform/ui.h"

namespace {

// The platform's message boxes and panels need the application object; offscreen in tests.
class UiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, so the arguments stay valid after SetUp returns.
    static char name[] = "flopgrind_tests";
    static char* argv[] = {name, nullptr};
    ui_init(1, argv);
  }
};
// The variable exists only so that its initialiser registers the environment before main runs the
// tests. GoogleTest owns and deletes the object.
const auto* const ui_environment = ::testing::AddGlobalTestEnvironment(new UiEnvironment);

}  // namespace

// Binary mode keeps line ends as they are in the file. A missing file gives an empty string, just
// like an empty one.
std::string read_text(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A newline at the very end adds no extra element, so an empty last element means the file ends in
// a blank line. A missing file gives no lines.
std::vector<std::string> read_lines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines)
    if (line.compare(0, prefix.size(), prefix) == 0) found.push_back(line);
  return found;
}

namespace {
// Empty while no folder is entered, which lets leave_fresh_folder be called at any time.
std::string fresh_folder;
}

void enter_fresh_folder() {
  leave_fresh_folder();
  std::string pattern = (std::filesystem::temp_directory_path() / "flopgrind_test_XXXXXX").string();
  // mkdtemp replaces the X characters in place, so the string must be writable. If it fails,
  // fresh_folder stays empty and there is nothing to remove later.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fresh_folder = pattern;
  std::filesystem::current_path(fresh_folder);
}

void leave_fresh_folder() {
  if (fresh_folder.empty()) return;
  // Steps out first so that the current folder is not the one being deleted.
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::error_code ignored;
  std::filesystem::remove_all(fresh_folder, ignored);
  fresh_folder.clear();
}

std::function<void(int, void*, int64_t)> test_fault;

void install_test_fault() {
  // Looks up test_fault at each call, so a test can assign a new one without installing the hook
  // again. The check matters because calling an empty std::function throws.
  fault_hook = [](int point, void* data, int64_t index) {
    if (test_fault) test_fault(point, data, index);
  };
}

void RunFixture::SetUp() {
  enter_fresh_folder();
  quit_flag = 0;
  run_state = 0;
  default_settings();
  ASSERT_TRUE(make_start_buffers());
  make_random_numbers();
  std::memset(expected_floats, 0, sizeof expected_floats);
  std::memset(expected_doubles, 0, sizeof expected_doubles);
  std::remove(log_path);
  std::remove(numbers_file_name);
  log_file = log_open(log_path);
  ASSERT_NE(log_file, nullptr);
  std::snprintf(log_file_name, sizeof log_file_name, "%s", log_path);
  first_pass = 0;
  pass_number = 0;
  pass_multiplier = 1;
  total_mflop = total_mb = 0;
  ram_phase = ram_set_index = ram_fill_set = 0;
  test_fault = nullptr;
  install_test_fault();
  // Replaces the probe with one that does nothing.
  end_of_run_probe = [] {};
  ui_test_clear_boxes();
}

void RunFixture::TearDown() {
  fault_hook = nullptr;
  test_fault = nullptr;
  // DriverFixture has no TearDown of its own, so its test counter is cleared here.
  timer_test_set_counter(0, 0);
  log_close(&log_file);
  log_file = nullptr;
  free_work_area();
  free_start_buffers();
  quit_flag = 0;
  run_state = 0;
  auto_mode = 0;
  leave_fresh_folder();
}

void RunFixture::make_area() {
  free_work_area();
  // One unit is 1024 numbers, 4096 bytes of floats or 8192 of doubles: 2 units of SSE are 8192
  // bytes, 0.5 of SSE2 are 4096. A CPU test copies a full unit below, so it needs area_units of at
  // least 1. For a RAM test the area is not filled here.
  work_area_bytes = uint64_t(area_units * (is_sse2_test(test_code) ? 8192 : 4096));
  work_area = crt_test_area_alloc(work_area_bytes);
  ASSERT_NE(work_area, nullptr);
  ASSERT_TRUE(make_reference_copies());
  const bool sse2 = is_sse2_test(test_code);
  if (is_cpu_test(test_code))
    std::memcpy(work_area, sse2 ? static_cast<void*>(random_doubles) : random_floats,
                sse2 ? 8192 : 4096);
  else if (is_cache_test(test_code))
    prepare_cache_area(sse2, work_area, int64_t(area_units * 1024), random_floats,
                       random_doubles);
}

// Needs make_area first. The totals are cleared afterwards so that this pass does not count in a
// test's figures.
void RunFixture::calibrate() {
  first_pass = 1;
  run_pass();
  first_pass = 0;
  std::memcpy(expected_floats, result_floats, sizeof expected_floats);
  std::memcpy(expected_doubles, result_doubles, sizeof expected_doubles);
  total_mflop = total_mb = 0;
}

std::vector<std::string> RunFixture::log_lines() {
  // every log write reaches the file at once
  return read_lines(log_path);
}

int64_t DriverFixture::ticks;
std::function<double()> DriverFixture::pass_seconds;
std::function<void(int, void*, int64_t)> DriverFixture::inject;
int DriverFixture::passes_run;

void DriverFixture::SetUp() {
  RunFixture::SetUp();
  log_close(&log_file);  // start_run opens the log itself
  log_file = nullptr;
  ticks = 1000000;
  // At 1000000 counts a second a tick is a microsecond, so a pass of 0.3 s adds 300000.
  timer_test_set_counter(ticks, 1000000);
  pass_seconds = [] { return 0.3; };
  inject = nullptr;
  passes_run = 0;
  // Assigned after RunFixture::SetUp, which clears test_fault.
  test_fault = [](int point, void* data, int64_t index) {
    if (point == fault_pass_end) {
      ++passes_run;
      ticks += int64_t(pass_seconds() * 1e6);
      timer_test_set_counter(ticks, 1000000);
    } else if (inject) {
      inject(point, data, index);
    }
  };
  run_minutes = 1;
}

void DriverFixture::begin(int code, double units) {
  test_code = code;
  sse2_selected = is_sse2_test(code);
  area_units = units;
  // start_run reads the selection set above. If it fails, the assertion returns before the running
  // state is set.
  ASSERT_EQ(start_run(), 1);
  run_state = state_running;
}

// The limit keeps a run that never finishes from hanging the suite; a result equal to it may mean
// the test was still running.
int DriverFixture::run_to_end(int limit) {
  int steps = 0;
  while (run_state == state_running && steps < limit) {
    run_step();
    ++steps;
  }
  return steps;
}
