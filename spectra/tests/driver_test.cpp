// The driver's rules: the start-up size rule of each build, the time warning and its Cancel,
// the stop between passes, and the size limits a run keeps to. Transforms are the fake ones of
// test_support, taking a set time on the timer, so the rules are met exactly.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/shell.h"
#include "platform/keyboard.h"
#include "platform/ui.h"
#include "spectra/build.h"
#include "spectra/driver.h"
#include "spectra/memory.h"
#include "spectra/state.h"
#include "spectra/tests/test_support.h"

namespace {

// Checks which sizes a run covers, when it warns, and how it stops. A run is a small state
// machine: start_run prepares it, and each run_step advances it through single precision, where
// run_state is 1, and then double precision, until run_state is 0. Fake transforms take a set time
// on a fake timer, so the limits can be met exactly. The last test puts the real kernels through
// the same steps.
TEST(SpectraSizeRule, LargestSizeFromTheRam) {
  struct Case {
    const BuildDescription* build;
    int ram_mb;
    int last_size;
  };
  const Case cases[] = {
      {&portable_build, 62, 9}, {&portable_build, 63, 10}, {&portable_build, 10, 6},
      {&portable_build, 30, 8}, {&portable_build, 19, 7},  {&portable_build, 11, 7},
      {&sse_build, 62, 9},      {&v1_build, 20, 8},        {&v1_build, 14, 7},
      {&v1_build, 1, 7},        {&v1_build, 49, 9},        {&v1_build, 50, 10},
  };
  for (const Case& c : cases)
    EXPECT_EQ(size_rule(*c.build, c.ram_mb), c.last_size)
        << c.build->program_name << " with " << c.ram_mb << " MB";
}

// The defaults give one pass at 1, 2 and 4 K in each precision, six passes in all, with a limit of
// 2 seconds. Tests change these values before start_run.
class SpectraDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_program_state(timed_fake_build());
    enter_fresh_folder(::testing::UnitTest::GetInstance()->current_test_info()->name());
    passes_per_size = 1;
    first_size = 0;
    last_size = 2;
    max_seconds = 2;
  }
  // The timer is shared, so the fake one must not stay on for tests that time real kernels.
  void TearDown() override { stop_fake_timer(); }

  void run_to_end() {
    start_run();
    // The step limit turns a run that does not end into a failed test instead of a hang.
    for (int steps = 0; run_state != 0 && steps < 200; ++steps) run_step();
    ASSERT_EQ(run_state, 0);
  }
  int warnings() {
    int n = 0;
    for (int i = 0; i < ui_test_box_count(); ++i)
      if (std::string(ui_test_box(i)->caption) == "Test Time Too Long?") ++n;
    return n;
  }
};

TEST_F(SpectraDriver, OnePassPerSizeWarnsAfterEverySizeButTheLast) {
  fake_pass_seconds = 1.5;  // twice that is above 2 seconds
  run_to_end();
  // Twice 1.5 is 3, above the limit of 2. The 4 K size has no next size to warn about, which
  // leaves two warnings per precision.
  EXPECT_EQ(warnings(), 4);  // after 1 K and 2 K, in each precision
  const ShownBox* box = ui_test_box(0);
  EXPECT_STREQ(box->text, "Next tests likely to take >2 seconds\nContinue or Cancel next tests?");
  EXPECT_EQ(box->icon, icon_question);
  EXPECT_EQ(box->buttons, buttons_ok_cancel);
  // The table holds milliseconds per K points, 1500 / 4 = 375 at 4 K, while the log rows show the
  // whole 1500.
  EXPECT_DOUBLE_EQ(results_sp[2][0], 1500.0 / 4);
  EXPECT_DOUBLE_EQ(results_dp[2][0], 1500.0 / 4);
  EXPECT_NE(read_text("Spectra.txt").find("End FFT Test"), std::string::npos);
}

TEST_F(SpectraDriver, APassOfExactlyHalfTheLimitGivesNoWarning) {
  // Twice 1.0 equals the limit, and a warning needs more than the limit.
  fake_pass_seconds = 1.0;
  run_to_end();
  EXPECT_EQ(warnings(), 0);
}

TEST_F(SpectraDriver, OnlyTheLastPassOfASizeCanWarn) {
  passes_per_size = 3;
  fake_pass_seconds = 1.5;
  run_to_end();
  EXPECT_EQ(warnings(), 4);
}

TEST_F(SpectraDriver, CancelInTheSinglePrecisionPhaseSkipsItsSizesOnly) {
  fake_pass_seconds = 1.5;
  ui_test_queue_answer(answer_cancel);  // after SP 1 K; the DP warnings are answered OK
  run_to_end();
  // One warning in single precision ends that phase, and the two in double precision make three.
  EXPECT_EQ(warnings(), 3);
  EXPECT_GT(results_sp[0][0], 0.0);
  EXPECT_EQ(results_sp[1][0], 0.0);
  EXPECT_EQ(results_sp[2][0], 0.0);
  for (int i = 0; i <= 2; ++i) EXPECT_GT(results_dp[i][0], 0.0) << i;
  const std::string log = read_text("Spectra.txt");
  // Skipped sizes keep their rows in the log with an empty cell, so the table has the same rows as
  // a full run.
  EXPECT_NE(log.find("\n    1   1500\n    2       \n    4       \n"), std::string::npos) << log;
  EXPECT_NE(log.find("\n    1   1500\n    2   1500\n    4   1500\n"), std::string::npos) << log;
}

TEST_F(SpectraDriver, EscDuringADoublePrecisionPassKeepsTheResultsAndWritesNoEntry) {
  fake_pass_seconds = 0.001;
  passes_per_size = 2;
  start_run();
  while (run_state == 1) run_step();
  // Esc is set up once run_state has left 1, so it arrives in the first double precision pass and
  // the single precision results are already complete.
  fake_during_pass = keyboard_test_press_escape;
  run_step();
  EXPECT_EQ(run_state, 0);
  EXPECT_EQ(esc_flag, 0);
  EXPECT_EQ(running_flag, 0);
  EXPECT_GT(results_sp[2][1], 0.0);
  EXPECT_GT(results_dp[0][0], 0.0);  // the pass that saw the stop is kept
  EXPECT_EQ(results_dp[0][1], 0.0);
  EXPECT_FALSE(std::filesystem::exists("Spectra.txt"));
  EXPECT_STREQ(ui_title(main_window), " FFT Graph Benchmark  ");
}

TEST_F(SpectraDriver, NoWarningAfterAPassThatSawEsc) {
  fake_pass_seconds = 1.5;
  // At 1.5 seconds the pass would bring a warning, so it is Esc that holds the box back.
  fake_during_pass = keyboard_test_press_escape;
  run_to_end();
  EXPECT_EQ(warnings(), 0);
  EXPECT_FALSE(std::filesystem::exists("Spectra.txt"));
}

TEST_F(SpectraDriver, MarkersFlashAndTheTitleSaysRunning) {
  fake_pass_seconds = 0.001;
  passes_per_size = 2;
  start_run();
  EXPECT_STREQ(ui_title(main_window), " FFT Graph Benchmark  **** RUNNING ****");
  EXPECT_EQ(sp_marker, 1);
  run_step();
  // The marker alternates between 1 and 2 from pass to pass and returns to 0 when its phase ends.
  EXPECT_EQ(sp_marker, 2);
  EXPECT_EQ(running_flag, 1);
  run_step();
  EXPECT_EQ(sp_marker, 1);
  while (run_state == 1) run_step();
  EXPECT_EQ(sp_marker, 0);
  run_step();
  EXPECT_EQ(dp_marker, 1);
}

TEST_F(SpectraDriver, SizesAboveTheArraysRunAsTheLargestThatFits) {
  fake_pass_seconds = 0.001;
  // 64 K is 2 to the 6th, so the limit is index 6. Both requested sizes, 512 K and 1024 K, come
  // down to it, and the log names the sizes actually run.
  nmax = 1 << 16;  // 64 K points
  first_size = 9;
  last_size = 10;
  run_to_end();
  EXPECT_EQ(first_size, 6);
  EXPECT_EQ(last_size, 6);
  EXPECT_GT(results_sp[6][0], 0.0);
  EXPECT_NE(read_text("Spectra.txt").find("  1 Passes Min 64 K Max 64 K Max Seconds 2\n"),
            std::string::npos);
}

TEST_F(SpectraDriver, FewerPassesChosenDuringARunNeverWritePastTheTable) {
  fake_pass_seconds = 0.001;
  passes_per_size = 4;
  start_run();
  run_step();
  run_step();
  run_step();
  // Three of four passes are done when the count drops to 2, so the pass index is already beyond
  // the new end. A test for equality with the count alone would run on; the fourth cell must stay
  // empty.
  passes_per_size = 2;  // as the Parameters dialog may leave it between passes
  for (int steps = 0; run_state != 0 && steps < 100; ++steps) run_step();
  EXPECT_EQ(run_state, 0);
  EXPECT_EQ(results_sp[0][3], 0.0);
}

// The real kernels of every build, a small run through the driver: the check lines it leaves.
TEST(SpectraDriverKernels, EveryBuildRunsAndChecksItsTransforms) {
  for (const BuildDescription* build : {&portable_build, &sse_build, &v1_build}) {
    reset_program_state(*build);
    // The folder is entered again for each build, since check lines left in an earlier log would
    // upset the search below.
    enter_fresh_folder("driver_kernels");
    size_fft_memory();
    // This replaces the value from size_fft_memory, so it has to come after that call and before
    // the arrays are reserved. 1 << 14 is 16 K points, just enough for last_size 4.
    nmax = build->static_points ? build->static_points : 1 << 14;
    ASSERT_TRUE(reserve_fft_memory()) << build->program_name;
    passes_per_size = 1;
    first_size = 0;
    last_size = 4;
    start_run();
    while (run_state != 0) run_step();
    for (int i = 0; i <= 4; ++i) EXPECT_GT(results_dp[i][0], 0.0);
    const std::string log = read_text("Spectra.txt");
    EXPECT_EQ(log.find(" Checks SP   1.000000e+00") != std::string::npos, build->checks_always)
        << log;
    // rfind with position 0 can match only at the start, so this tests how the text begins.
    EXPECT_EQ(std::string(build->kernels.check_text[1]()).rfind(" Checks DP   1.000000e+00", 0),
              0u) << build->kernels.check_text[1]();
    // The arrays are given back before the next build reserves its own.
    release_fft_memory();
  }
}

}  // namespace
