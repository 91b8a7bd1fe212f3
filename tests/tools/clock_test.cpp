// The relay's clock: timers in time order, and the time of a burst's bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/headless_env.h"

namespace k21::tools {
namespace {

TEST(RelayClock, FiresDueTimersInTimeOrderAtTheirOwnTimes) {
  RelayClock clock;
  std::vector<std::string> fired;
  clock.start(300, [&] { fired.push_back("B@" + std::to_string(clock.nowMs())); });
  const auto a = clock.start(100, [&] { fired.push_back("A@" + std::to_string(clock.nowMs())); });
  clock.advanceTo(250);
  EXPECT_EQ(fired, (std::vector<std::string>{"A@100", "A@200"}));
  EXPECT_EQ(clock.nowMs(), 250);
  clock.cancel(a);
  clock.advanceTo(1000);
  EXPECT_EQ(fired, (std::vector<std::string>{"A@100", "A@200", "B@300", "B@600", "B@900"}));
  EXPECT_EQ(clock.nextDue(), 1200);
}

TEST(RelayClock, ATimerStartedWhileABurstDrainsCountsFromTheByteBeingDrained) {
  RelayClock clock;
  const std::vector<std::int64_t> times = {1000, 1033, 1067, 1100};
  std::size_t waiting = times.size();
  clock.setBurst(times, [&] { return waiting; });
  // The third byte is being drained: one is still waiting.
  waiting = 1;
  EXPECT_EQ(clock.nowMs(), 1067);
  clock.start(5000, [] {});
  EXPECT_EQ(clock.nextDue(), 6067);
  // Drained: the clock shows the last byte's time, and goes on from there.
  waiting = 0;
  EXPECT_EQ(clock.nowMs(), 1100);
  clock.advanceTo(2000);
  EXPECT_EQ(clock.nowMs(), 2000);
}

TEST(RelayClock, ATimerRestartedInItsTickCountsFromItsDueTime) {
  RelayClock clock;
  int ticks = 0;
  forms::TimerScheduler::Id id = 0;
  std::function<void()> tick = [&] {
    ++ticks;
    clock.cancel(id);
    id = clock.start(500, tick);
  };
  id = clock.start(500, tick);
  clock.advanceTo(1600);
  EXPECT_EQ(ticks, 3);
  EXPECT_EQ(clock.nextDue(), 2000);
}

}  // namespace
}  // namespace k21::tools
