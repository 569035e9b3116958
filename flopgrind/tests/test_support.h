// Shared fixtures of the flopgrind tests: the start-up buffers and numbers, a log file read
// back as lines, and a fault hook that runs a test's own code at the passes' fault points.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "flopgrind/passes.h"

// The log as lines, without their newlines.
std::vector<std::string> read_lines(const char* path);
std::string read_text(const char* path);
// Lines that start with `prefix`.
std::vector<std::string> lines_starting(const std::vector<std::string>& lines,
                                        const std::string& prefix);

// Makes a fresh empty folder under the system's temporary folder the current folder, so
// tests that run at the same time never share a log or numbers file.
void enter_fresh_folder();
// Leaves the folder of enter_fresh_folder and removes it with its files.
void leave_fresh_folder();

// The hook a test installs for the fault points of the passes.
extern std::function<void(int point, void* data, int64_t index)> test_fault;
void install_test_fault();

// Start-up buffers and numbers made once per test, a fresh log "test_log.txt" in the working
// folder, the pass state reset, and everything released afterwards.
class RunFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A work area for the current test_code and area_units, with its reference copies.
  void make_area();
  // First pass: the results become the expected values.
  void calibrate();
  std::vector<std::string> log_lines();
  static constexpr const char* log_path = "test_log.txt";
};

// The driver on a test clock that each pass moves on by `pass_seconds`; faults go through
// `inject` at every point but the pass end.
class DriverFixture : public RunFixture {
 public:
  static int64_t ticks;
  static std::function<double()> pass_seconds;             // clock time each pass takes
  static std::function<void(int, void*, int64_t)> inject;  // faults at the other points
  static int passes_run;

 protected:
  void SetUp() override;
  // start_run for the test, then the running state.
  void begin(int code, double units);
  // Steps until the test ends, at most `limit` steps; returns the steps taken.
  int run_to_end(int limit = 100000);
};
