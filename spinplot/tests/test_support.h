// Shared fixtures of the spinplot tests: the offscreen layer and the main window, the program
// state put back to its start-up values with a known machine, fresh folders removed afterwards,
// and scripted dialogs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

// ui_init once on the offscreen platform, and the main window the program would have.
void ensure_main_window();
// Every process-wide value back to start-up, with fixed system lines, disk label and stamps,
// so log text and graphs come out the same on every machine.
void reset_program_state();
std::string read_text(const std::string& path);
std::vector<std::string> split_lines(const std::string& text);
// Names in the current folder, sorted.
std::vector<std::string> folder_files();

// The next modal dialog is driven by this script (then left to end as it will).
void script_next_dialog(std::function<void(struct Dialog*)> script);

// A test in a fresh empty folder of its own, which becomes the current and start folder and
// is removed with everything in it afterwards. The program state is reset around it.
class SpinplotTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string folder;
};

// A run's results of known values: 5 files, all 11 block sizes, DMA and random sections.
void fill_known_results();
