// The timer's contract, driven through a counter the test sets.
#include "common/timer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>

namespace {

// Checks the timer's arithmetic by setting the counter by hand: set a count, start, set a later
// count, end, then read the globals. A frequency other than 0 switches the timer to the test's
// counter, so the teardown's 0 gives the real one back to the tests outside the fixture.
struct TimerFixture : ::testing::Test {
  void TearDown() override { timer_test_set_counter(0, 0); }
};

TEST_F(TimerFixture, RepeatedEndTimerMeasuresFromTheSameStart) {
  timer_test_set_counter(1000, 1000);
  start_timer();
  timer_test_set_counter(1250, 1000);
  end_timer();
  double first = timer_seconds;
  timer_test_set_counter(1600, 1000);
  // The start is still 1000, so this gives 600 / 1000 = 0.6 s, not the 0.35 s since the first end.
  end_timer();
  EXPECT_DOUBLE_EQ(first, 0.25);
  EXPECT_DOUBLE_EQ(timer_seconds, 0.6);
  EXPECT_EQ(timer_msecs, 600);
}

TEST_F(TimerFixture, MillisecondsTruncateTowardZero) {
  struct Case {
    int64_t ticks;
    int64_t frequency;
    int32_t msecs;
  };
  // 999 ticks at 10000 are 99.9 ms and give 99; 1 tick at 3 is 333.3 ms and gives 333.
  const Case cases[] = {{999, 10000, 99}, {19999, 10000, 1999}, {0, 10000, 0}, {1, 3, 333}};
  for (const Case& c : cases) {
    timer_test_set_counter(50, c.frequency);
    start_timer();
    timer_test_set_counter(50 + c.ticks, c.frequency);
    end_timer();
    EXPECT_EQ(timer_msecs, c.msecs) << c.ticks << " ticks at " << c.frequency;
  }
}

TEST_F(TimerFixture, IntervalBelowOneTickIsExactlyZero) {
  timer_test_set_counter(777, 1000000);
  start_timer();
  end_timer();
  EXPECT_EQ(timer_seconds, 0.0);
  EXPECT_EQ(timer_msecs, 0);
}

TEST_F(TimerFixture, TheTwoInstancesDoNotDisturbEachOther) {
  timer_test_set_counter(100, 100);
  start_timer();
  timer_test_set_counter(300, 100);
  start_timer2();
  timer_test_set_counter(500, 100);
  end_timer2();
  // (500 - 300) / 100 = 2 s for the second instance, while the first, started at 100, gives 4 s.
  EXPECT_DOUBLE_EQ(timer2_seconds, 2.0);
  end_timer();
  EXPECT_DOUBLE_EQ(timer_seconds, 4.0);
  EXPECT_DOUBLE_EQ(timer2_seconds, 2.0);  // end_timer leaves the second instance alone
  timer_test_set_counter(700, 100);
  end_timer2();
  EXPECT_DOUBLE_EQ(timer2_seconds, 4.0);
  EXPECT_DOUBLE_EQ(timer_seconds, 4.0);
}

TEST(TimerReal, TheRealCounterAdvances) {
  start_timer();
  end_timer();
  double first = timer_seconds;
  // Volatile keeps the compiler from removing the loop, so real time passes between the two ends.
  volatile int spin = 100000;
  while (spin > 0) spin = spin - 1;
  end_timer();
  EXPECT_GE(first, 0.0);
  EXPECT_GT(timer_seconds, first);
}

TEST(TimeStamp, IsTheCtimeTextWithItsNewline) {
  make_time_stamp();
  ASSERT_EQ(strlen(time_stamp), 25u);
  EXPECT_EQ(time_stamp[24], '\n');
  std::regex form("(Mon|Tue|Wed|Thu|Fri|Sat|Sun) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                  "[ 123][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}\n");
  EXPECT_TRUE(std::regex_match(time_stamp, form)) << time_stamp;
}

}  // namespace
