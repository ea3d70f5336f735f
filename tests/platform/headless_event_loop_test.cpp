// The headless loop's real clock: loops ask every 50 rounds whether the
// timer is due, and the answer looks at a coarse clock first. It may never
// say yes before a period has passed on the precise clock, and it must say
// yes once one has.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/event_loop.h"

namespace zk::platform {
namespace {

TEST(HeadlessEventLoop, RealTimerIsDueAfterAPeriodNotBefore) {
  using Clock = std::chrono::steady_clock;
  const auto period = std::chrono::nanoseconds(int64_t(1e9 / kTicksPerSecond));
  auto loop = make_headless_event_loop(false);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto start = Clock::now();
    loop->start_timer();
    EXPECT_FALSE(loop->timer_pending());
    // Not a measure of speed: a machine however slow only makes the wait
    // longer; the bound is there so that a timer that never comes fails.
    bool due = false;
    while (!due && Clock::now() - start < std::chrono::seconds(20)) due = loop->timer_pending();
    const auto waited = Clock::now() - start;
    ASSERT_TRUE(due);
    EXPECT_GE(waited, period);
    EXPECT_EQ(loop->take(false), Event::Timer);
    loop->stop_timer();
    EXPECT_FALSE(loop->timer_pending());
  }
}

}  // namespace
}  // namespace zk::platform
