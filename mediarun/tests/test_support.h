// Helpers shared by the mediarun tests: the offscreen layer and a main window, a fresh test
// folder, the program state back to its start-up values with a small file count and a free
// space of the test's choosing, and runs driven to their end one state at a time.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

std::string read_text(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
bool exists(const std::string& path);
void write_file(const std::string& path, const std::string& content);
// A sparse file of `size` bytes.
void make_sized_file(const std::string& path, long long size);
// Names in a folder, sorted.
std::vector<std::string> folder_names(const std::string& folder);

// Whether a box with this caption and text was shown, and all boxes shown, for messages.
bool box_shown(const char* caption, const char* text);
std::string boxes();

// Free space the fake query reports, in MB; a negative value makes the query fail.
extern double fake_free_mb;

struct MediarunTest : ::testing::Test {
  std::string folder;  // a fresh folder for the test files, absolute
  std::string start;   // the start folder: the log is written here
  std::string work;    // the suite's working folder

  void SetUp() override;
  void TearDown() override;
  // Selects `folder` for a write-and-read run of `mb` MB, as Select Path would.
  void select_test_folder(int mb = 1);
  // Runs the states until the run is back in state 0, at most `limit` transitions.
  void run_to_end(int limit = 10000);
  // Runs until run_state is `state` (or the run ended); true when it got there.
  bool run_until(int state, int limit = 10000);
  std::string log_text() const { return read_text(start + "/SpeedLog.txt"); }
};
