// The Esc state: the test press, key events through the watcher, and the stop signals acting
// as Esc during a run and as quit outside.
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace {

// The watcher acts on its own thread; give it a moment.
template <typename Condition>
bool within_a_second(Condition condition) {
  for (int i = 0; i < 100; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

TEST(Keyboard, TestPressChangesTheStateAndNeverReturnsToIt) {
  keyboard_start();
  uint16_t before = escape_state();
  keyboard_test_press_escape();
  uint16_t after = escape_state();
  EXPECT_NE(after, before);
  keyboard_test_press_escape();
  EXPECT_NE(escape_state(), before);
  EXPECT_NE(escape_state(), after);
}

TEST(Keyboard, InterruptDuringARunPressesEsc) {
  keyboard_start();
  int quit = 0;
  keyboard_set_quit_flag(&quit);
  keyboard_set_run_active(true);
  uint16_t before = escape_state();
  raise(SIGINT);
  EXPECT_TRUE(within_a_second([&] { return escape_state() != before; }));
  EXPECT_EQ(quit, 0);
  EXPECT_TRUE(keyboard_signal_seen());
  keyboard_set_run_active(false);
  keyboard_set_quit_flag(nullptr);
}

TEST(Keyboard, TerminateOutsideARunSetsTheQuitFlag) {
  keyboard_start();
  int quit = 0;
  keyboard_set_quit_flag(&quit);
  keyboard_set_run_active(false);
  uint16_t before = escape_state();
  raise(SIGTERM);
  EXPECT_TRUE(within_a_second([&] { return __atomic_load_n(&quit, __ATOMIC_SEQ_CST) == 1; }));
  EXPECT_EQ(escape_state(), before);
  keyboard_set_quit_flag(nullptr);
}

// Key events reach the watcher in order, as the X server sends them: a tap of 10 ms is a press
// and a release, a repeated press (auto-repeat) no change.
TEST(Keyboard, KeyEventsThroughTheWatcherCountEveryPressAndRelease) {
  keyboard_start();
  const uint16_t before = escape_state();
  keyboard_test_key(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  keyboard_test_key(false);
  EXPECT_TRUE(within_a_second([&] { return uint16_t(escape_state() - before) == 2; }));
  keyboard_test_key(true);
  keyboard_test_key(true);
  keyboard_test_key(true);
  keyboard_test_key(false);
  EXPECT_TRUE(within_a_second([&] { return uint16_t(escape_state() - before) == 4; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(uint16_t(escape_state() - before), 4);
}

// A hang-up, a quit and any number of interrupts in a row only ask for the stop: the process
// lives on to clean up.
TEST(Keyboard, EveryStopSignalPressesEscAndNoneEndsTheProcess) {
  keyboard_start();
  int quit = 0;
  keyboard_set_quit_flag(&quit);
  keyboard_set_run_active(true);
  for (int number : {SIGHUP, SIGQUIT, SIGINT, SIGINT, SIGINT, SIGTERM, SIGTERM}) {
    const uint32_t signals = keyboard_stop_signals();
    raise(number);
    EXPECT_TRUE(within_a_second([&] { return keyboard_stop_signals() != signals; })) << number;
  }
  EXPECT_EQ(quit, 0);
  keyboard_set_run_active(false);
  keyboard_set_quit_flag(nullptr);
}

}  // namespace
