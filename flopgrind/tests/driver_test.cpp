// The driver on a test clock that each pass moves on by a chosen time: calibration, step
// lengths, error steps, the end conditions, progress lines and the RAM phases.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "common/log.h"
#include "common/probe.h"
#include "common/shell.h"
#include "common/timer.h"
#include "flopgrind/driver.h"
#include "flopgrind/records.h"
#include "flopgrind/shell.h"
#include "flopgrind/tests/test_support.h"
#include "platform/keyboard.h"
#include "platform/ui.h"

namespace {

// The multiplier is the whole number of passes that fit in one second, held between 1 and 1024.
// 0.34 s gives 2.94, cut to 2; 0.0009 s gives 1111, held to 1024; 1.5 s gives 0.67, raised to 1. A
// time of zero takes the upper limit.
TEST(Calibration, MultiplierFillsOneSecond) {
  struct Case {
    double seconds;
    int64_t multiplier;
  };
  const Case cases[] = {{0.2, 5},  {0.0009, 1024}, {1.5, 1},   {0.001, 1000},
                        {0.5, 2},  {0.34, 2},      {0.0, 1024}, {1.0, 1}};
  for (const Case& c : cases) EXPECT_EQ(calibrate_multiplier(c.seconds), c.multiplier) << c.seconds;
}

using Driver = DriverFixture;

TEST_F(Driver, CalibrationSetsTheMultiplierFromTheFirstPass) {
  const struct {
    double seconds;
    int64_t multiplier;
  } cases[] = {{0.2, 5}, {0.0009, 1024}, {1.5, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    // The lambda below captures nothing, so the time it returns has to be static. A static is
    // initialised only once, which is why each case assigns it separately.
    static double seconds;
    seconds = c.seconds;
    pass_seconds = [] { return seconds; };
    begin(sse_cpu_test, 1);
    EXPECT_EQ(pass_multiplier, c.multiplier);
    // Compared as bytes, so even a zero of the other sign would count as a difference.
    EXPECT_EQ(0, std::memcmp(expected_floats, result_floats, sizeof expected_floats));
    // The loop begins three runs inside one test and ends none of them, so the log and the area
    // are released by hand before the next begin.
    log_close(&log_file);
    free_work_area();
  }
}

TEST_F(Driver, SaveDataWritesTheExpectedValuesAfterCalibration) {
  save_data = 1;
  begin(sse2_cache_test, 0.5);
  const std::vector<std::string> lines = read_lines(numbers_file_name);
  ASSERT_EQ(lines.size(), 257u);
  char first[128];
  std::snprintf(first, sizeof first, " %25.15e %25.15e %25.15e %25.15e", expected_doubles[0],
                expected_doubles[1], expected_doubles[2], expected_doubles[3]);
  EXPECT_EQ(lines[0], first);
  EXPECT_NE(expected_doubles[0], 0.0);
  // A 4 KB area fills 128 of the 1024 results; the rest stay cleared.
  EXPECT_EQ(expected_doubles[128], 0.0);
  // A zero in this format takes 21 characters, so a field of 25 has four spaces before it. The
  // space between fields makes that five.
  EXPECT_EQ(lines[255], " " + std::string(4, ' ') + "0.000000000000000e+00" +
                            std::string(5, ' ') + "0.000000000000000e+00" +
                            std::string(5, ' ') + "0.000000000000000e+00" +
                            std::string(5, ' ') + "0.000000000000000e+00");
}

TEST_F(Driver, StepRunsPassesUntilTheNextDisplayTime) {
  pass_seconds = [] { return 0.3; };
  begin(sse_cpu_test, 1);
  // Cleared after begin so that only the passes of the step itself are counted.
  passes_run = 0;
  run_step();
  EXPECT_EQ(passes_run, 4);  // 0.3, 0.6, 0.9, 1.2 s
  // The next display time is one second after the step really ended, at 1.2 s, and not at the next
  // whole second.
  EXPECT_NEAR(next_display_time, 2.2, 1e-9);

  pass_seconds = [] { return 1.5; };  // longer than the time left: one pass
  passes_run = 0;
  run_step();
  EXPECT_EQ(passes_run, 1);
}

TEST_F(Driver, PassWithMoreThanThreeErrorsEndsTheStep) {
  pass_seconds = [] { return 0.1; };
  begin(sse_cpu_test, 1);
  // The block holds four copies of each lane, and all four get the same wrong value. That makes
  // four wrong lanes, one more than a step puts up with. At 0.1 s a pass a clean step would go on
  // for about ten passes, so a count of one shows the early end.
  inject = [](int point, void* data, int64_t index) {
    if (point == fault_cpu_block && index == 0)
      for (int k = 0; k < 4; ++k)
        for (int lane = 0; lane < 4; ++lane) static_cast<float*>(data)[4 * k + lane] = -1;
  };
  passes_run = 0;
  run_step();
  EXPECT_EQ(passes_run, 1);
  EXPECT_EQ(error_steps, 1);
}

TEST_F(Driver, AStepWithOneFaultyPassIsAnErrorStep) {
  pass_seconds = [] { return 0.4; };
  begin(sse_cpu_test, 1);
  static int faulty_pass;
  // Taken after begin, because calibration may already have moved the pass number on. It is static
  // because the hook captures nothing.
  faulty_pass = pass_number + 1;  // the step's first pass: two wrong words, then clean
  inject = [](int point, void* data, int64_t index) {
    // Lanes 0 and 2 go wrong in all four copies, in one group of one pass. Two wrong words stay
    // under the limit that cuts a step short, so the step runs on through its clean passes.
    if (point == fault_cpu_block && index == 40 && pass_number == faulty_pass) {
      for (int k = 0; k < 4; ++k) {
        static_cast<float*>(data)[4 * k] = -1;
        static_cast<float*>(data)[4 * k + 2] = -1;
      }
    }
  };
  run_step();
  EXPECT_GT(pass_number, 1);
  EXPECT_EQ(error_steps, 1);
  EXPECT_EQ(run_state, state_running);
  // The status alternates each step between the summary and a row of #.
  EXPECT_NE(std::strstr(status_line, "--- HAD ERRORS see log file"), nullptr);
  EXPECT_STREQ(log_hint_line, "See test_log.txt log file");
  run_step();
  EXPECT_STREQ(status_line, " #################################### ");
  EXPECT_STREQ(log_hint_line, "See test_log.txt log file");
  run_step();
  EXPECT_NE(std::strstr(status_line, "HAD ERRORS"), nullptr);
  // The two later steps were clean and add nothing to the count, although the status line goes on
  // showing that the run had errors.
  EXPECT_EQ(error_steps, 1);
}

TEST_F(Driver, FifthErrorStepEndsTheTestBeforeEscAndTime) {
  pass_seconds = [] { return 0.5; };
  run_minutes = 1;
  begin(sse2_cpu_test, 1);
  // This hook strikes in every pass, so each step becomes an error step. It changes one lane of
  // one copy only, which keeps each pass under the limit that would end the step.
  inject = [](int point, void* data, int64_t index) {
    if (point == fault_cpu_block && index == 2) static_cast<double*>(data)[0] = 7;
  };
  for (int step = 0; step < 4; ++step) run_step();
  EXPECT_EQ(run_state, state_running);
  // The press is already waiting when the fifth error step runs. Both reasons to stop then hold at
  // once, and the log must name the errors and have no Escape line.
  keyboard_test_press_escape();
  run_step();
  EXPECT_EQ(run_state, state_finished);
  EXPECT_EQ(error_steps, 5);
  const std::vector<std::string> lines = read_lines(log_path);
  ASSERT_GE(lines.size(), 2u);
  // Five steps of about one second come to roughly 0.08 minutes, so the run is far from its
  // one-minute limit.
  EXPECT_TRUE(std::regex_match(lines[lines.size() - 2],
                               std::regex("  Testing time    0\\.\\d\\d minutes out of 1\\.0  at \\d+ MFLOPS")))
      << lines[lines.size() - 2];
  EXPECT_EQ(lines.back(), "  Too many ERRORS pass " + std::to_string(pass_number) + ", program exit");
  EXPECT_TRUE(lines_starting(lines, "  Escape").empty());
}

TEST_F(Driver, EscapeEndsTheTestWithItsLines) {
  begin(sse_cache_test, 1);
  run_step();
  keyboard_test_press_escape();
  run_step();
  EXPECT_EQ(run_state, state_finished);
  end_run();
  const std::vector<std::string> lines = read_lines(log_path);
  auto at = std::find(lines.begin(), lines.end(), "  Escape Pressed, program exit");
  ASSERT_NE(at, lines.end());
  // The entry reads upwards from the Esc line: an empty line, then the testing time.
  EXPECT_EQ(*(at - 1), "");
  EXPECT_EQ((at - 2)->substr(0, 14), "  Testing time");
  // Stopping with Esc is a normal end and leaves status 0.
  EXPECT_EQ(exit_status, 0);
  exit_status = 0;
}

// A press while nothing runs (on a dialog, in another window) must not stop the next run.
TEST_F(Driver, AnEscPressedWhileIdleDoesNotStopTheNextRun) {
  keyboard_test_press_escape();
  // The press is still waiting here, and begin has to drop it. Otherwise the first step would
  // finish the run.
  begin(sse_cache_test, 1);
  run_step();
  EXPECT_EQ(run_state, state_running);
  keyboard_test_press_escape();  // a press during the run does
  run_step();
  EXPECT_EQ(run_state, state_finished);
  end_run();
  exit_status = 0;
}

// The final line is not in progress_lines: a run of 5 minutes logs at minutes 1 to 4 and then its
// final line, five in all.
struct ProgressCase {
  int minutes;
  int progress_lines;
};

TEST_F(Driver, ProgressLinesOncePerMinuteThenTheFinalLine) {
  const ProgressCase cases[] = {{1, 0}, {5, 4}};
  for (const ProgressCase& c : cases) {
    SCOPED_TRACE(c.minutes);
    // Without this the lines of the previous case could be counted again.
    std::remove(log_path);
    run_minutes = c.minutes;
    pass_seconds = [] { return 0.45; };
    begin(sse_cpu_test, 1);
    run_to_end();
    EXPECT_EQ(run_state, state_finished);
    log_close(&log_file);
    const std::vector<std::string> lines =
        lines_starting(read_lines(log_path), " ");  // the minutes lines start with one space
    std::vector<std::string> minutes_lines;
    // Progress lines and the final line share this form, so both are collected and the last one is
    // taken as the final line.
    const std::regex form(" +\\d+\\.\\d\\d Minutes at \\d+ MFLOPS, No Errors");
    for (const std::string& line : lines)
      if (std::regex_match(line, form)) minutes_lines.push_back(line);
    ASSERT_EQ(minutes_lines.size(), size_t(c.progress_lines + 1));
    for (int m = 0; m < c.progress_lines; ++m) {
      double at = std::stod(minutes_lines[m]);
      // Lines are written between steps, so one can come late by up to a step. Three passes of
      // 0.45 s make a step of 1.35 s, or 0.0225 minutes, which is within the 0.05 allowed.
      EXPECT_GE(at, m + 1.0);
      EXPECT_LT(at, m + 1.05);
    }
    EXPECT_GE(std::stod(minutes_lines.back()), c.minutes);
    free_work_area();
  }
}

TEST_F(Driver, RamTestLogsPassOneAndTwoAndRefillsEverySixthPassAfterwards) {
  // Static because the hook captures nothing, and cleared because a static would keep its entries
  // if the test were repeated in one process.
  static std::vector<int> refills;
  refills.clear();
  inject = [](int point, void*, int64_t) {
    if (point == fault_ram_check) refills.push_back(pass_number);
  };
  pass_seconds = [] { return 0.25; };
  run_minutes = 1;
  begin(sse_ram_test, 1);
  EXPECT_EQ(passes_run, 0) << "RAM tests are not calibrated on first passes";
  while (pass_number < 26 && run_state == state_running) run_step();
  // The first refill comes seven passes after the fill of pass 1, the later ones six passes apart.
  // A step has four passes of 0.25 s, so the loop can run on to pass 29 at most, short of the next
  // refill at 32.
  const std::vector<int> expected = {1, 8, 14, 20, 26};
  EXPECT_EQ(refills, expected);
  EXPECT_EQ(pass_multiplier, 4);  // from the 0.25 s of pass 2

  const std::vector<std::string> lines = read_lines(log_path);
  auto start = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.find("Start at") != std::string::npos;
  });
  ASSERT_NE(start, lines.end());
  ASSERT_GE(lines.end() - start, 4);
  EXPECT_EQ(*(start + 1), "");
  // The area is 4096 bytes, or 0.0041 MB. Pass 1 writes and reads it, so its total is double,
  // while pass 2 counts it once. 0.0082 MB in 0.25 s is about 0.03 MB/Sec, which prints as 0.
  EXPECT_EQ(*(start + 2),
            "  Pass 1 write & read     0.0041 MB,     0.0082 Total MB in   0.25000000 Seconds = 0 MB/Sec");
  EXPECT_EQ(*(start + 3),
            "  Pass 2 read only        0.0041 MB,     0.0041 Total MB in   0.25000000 Seconds = 0 MB/Sec");
  EXPECT_EQ(*(start + 4), "");
}

TEST_F(Driver, LogEntryShape) {
  std::snprintf(batch_text, sizeof batch_text, "%s", "SSE2 CACHE KB 4 MINS 1 AUTO ");
  run_minutes = 1;
  pass_seconds = [] { return 0.6; };
  begin(sse2_cache_test, 0.5);
  run_to_end();
  // The details are filled in after the run and before end_run, which has to copy them into the
  // entry.
  for (int i = 0; i < detail_line_count; ++i)
    std::snprintf(system_details[i], detail_line_size, "  detail %d", i + 1);
  end_run();
  const std::vector<std::string> lines = read_lines(log_path);
  // Fourteen lines come before the details and one empty line after them, which leaves nine for
  // the details.
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], " #########################################################################");
  EXPECT_EQ(lines[2], "            SSE and SSE2 Reliability Test Version 1.0 for 64 bit OS");
  EXPECT_EQ(lines[3], "");
  EXPECT_FALSE(lines[4].empty());  // the notice
  EXPECT_EQ(lines[5], "");
  EXPECT_EQ(lines[6], "  Batch Command SSE2 CACHE KB 4 MINS 1 AUTO ");
  EXPECT_EQ(lines[7], "");
  EXPECT_TRUE(std::regex_match(
      lines[8], std::regex("  SSE2 Cache Test at 1 minutes and 4 KB, Start at "
                           "\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")))
      << lines[8];
  EXPECT_EQ(lines[9], "");
  // Steps of two 0.6 s passes overshoot the minute by 1.2 s at most, or 0.02 minutes, so the time
  // still begins with 1.0.
  EXPECT_TRUE(std::regex_match(lines[10], std::regex("     1\\.0\\d Minutes at \\d+ MFLOPS, No Errors")))
      << lines[10];
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12].substr(0, 25), "  Reliability Test Ended ");
  EXPECT_EQ(lines[13], "");
  for (int i = 0; i < detail_line_count; ++i)
    EXPECT_EQ(lines[14 + i], "  detail " + std::to_string(i + 1));
  EXPECT_EQ(lines[23], "");
  EXPECT_EQ(exit_status, 0);
}

TEST_F(Driver, CalibrationErrorsMarkTheRunButAreNoErrorStep) {
  inject = [](int point, void* data, int64_t index) {
    // Only the first lane of the second copy is changed, so the copies disagree with each other.
    // The first_pass condition keeps the fault inside calibration.
    if (point == fault_cpu_block && index == 0 && first_pass) static_cast<float*>(data)[4] = 9;
  };
  begin(sse_cpu_test, 1);
  EXPECT_EQ(error_steps, 0);
  EXPECT_EQ(lines_starting(read_lines(log_path), "  Registers different values").size(), 2u);
  // From here the run is clean and ends as soon as it can, so the final status can come only from
  // the calibration errors.
  inject = nullptr;
  run_minutes = 0;
  run_to_end();
  end_run();
  EXPECT_EQ(exit_status, exit_test_errors) << "the entry holds error lines";
  exit_status = 0;
}

TEST_F(Driver, LogThatCannotBeOpenedEndsTheProgram) {
  std::snprintf(log_file_name, sizeof log_file_name, "%s", "no_such_folder/SoakLog.txt");
  test_code = sse_cpu_test;
  // The run is started through the shell's own state and not through begin, because the shell's
  // answer to a failed start is what is tested.
  run_state = state_start;
  idle_step();  // the shell ends the program when the start fails
  EXPECT_EQ(quit_flag, 1);
  EXPECT_EQ(exit_status, exit_program_error);
  // The status outlives this test and is expected to be non-zero here, so it is put back for the
  // tests after it.
  exit_status = 0;
  ASSERT_EQ(ui_test_box_count(), 1);
  EXPECT_STREQ(ui_test_box(0)->text, "Cannot open results file");
  EXPECT_STREQ(ui_test_box(0)->caption, "ERROR WILL EXIT");
  EXPECT_EQ(random_floats, nullptr) << "the buffers are released";
}

TEST_F(Driver, AreaThatCannotBeAllocatedIsLoggedAndEndsTheProgram) {
  for (int automatic : {0, 1}) {
    SCOPED_TRACE(automatic);
    // A failed start releases the buffers, so the second round has to make them again.
    if (!random_floats) {
      ASSERT_TRUE(make_start_buffers());
    }
    ui_test_clear_boxes();
    std::remove(log_path);
    auto_mode = automatic;
    quit_flag = 0;
    test_code = sse2_ram_test;
    area_units = 1e12;  // far beyond what the machine could back
    run_state = state_start;
    idle_step();
    EXPECT_EQ(quit_flag, 1);
    exit_status = 0;
    // An automatic run shows no message box, but the log gets the same line in both modes.
    EXPECT_EQ(ui_test_box_count(), automatic ? 0 : 1);
    EXPECT_EQ(read_text(log_path), "  Cannot allocate memory\n\n");
  }
}

// The one driver run on the real clock: calibration and a single step, about two seconds.
TEST(DriverRealClock, ShortTestEndsAfterItsFirstStep) {
  // This test has no fixture, so the folder, settings, buffers and random numbers are set up here
  // and released at the end.
  enter_fresh_folder();
  default_settings();
  ASSERT_TRUE(make_start_buffers());
  make_random_numbers();
  end_of_run_probe = [] {};
  test_code = sse_cpu_test;
  area_units = 1;
  // With zero minutes the time is already up when the first step ends, so one run_step finishes
  // the run.
  run_minutes = 0;
  ASSERT_EQ(start_run(), 1);
  EXPECT_GE(pass_multiplier, 1);
  // start_run is called directly here, so the state is moved to running by hand before the step.
  run_state = state_running;
  run_step();
  EXPECT_EQ(run_state, state_finished);
  EXPECT_GE(elapsed_seconds, 1.0);
  EXPECT_EQ(error_steps, 0);
  // The area is gone as soon as the run finishes, before the end of the log entry is written.
  EXPECT_EQ(work_area, nullptr);
  write_log_end();
  free_start_buffers();
  leave_fresh_folder();
}

}  // namespace
