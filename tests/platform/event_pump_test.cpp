// The event pump and the timers on Qt's real event loop.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "forms/form.h"
#include "platform/qt_environment.h"
#include "platform/qt_event_pump.h"
#include "tests/platform/qt_app.h"

namespace k21::platform {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::cpuMs;
using testing::msSince;

class EventPumpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::qtApp();
    // Whatever is still pending from earlier tests.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  QtEventPump pump;
};

TEST_F(EventPumpTest, WaitSleepsUntilTheTimeoutWithoutSpinning) {
  auto start = Clock::now();
  double cpu = cpuMs();
  int calls = 0;
  while (msSince(start) < 300) {
    pump.waitForEvents(static_cast<int>(300 - msSince(start)) + 1);
    ++calls;
  }
  cpu = cpuMs() - cpu;
  // A loop that polled would make thousands of calls and burn the 300 ms
  // (counted in calls and in CPU time, which a busy machine does not add to).
  EXPECT_LE(calls, 5);
  EXPECT_LT(cpu, 60.0);
}

TEST_F(EventPumpTest, WaitReturnsWhenAnotherThreadPostsAnEvent) {
  QObject receiver;
  std::atomic<bool> delivered{false};
  auto start = Clock::now();
  std::thread poster([&] {
    std::this_thread::sleep_for(100ms);
    QMetaObject::invokeMethod(
        &receiver, [&] { delivered = true; }, Qt::QueuedConnection);
  });
  double cpu = cpuMs();
  // Waits without a timeout: only the posted event can end the wait.
  int waits = 0;
  while (!delivered && msSince(start) < 30000) {
    pump.waitForEvents(-1);
    ++waits;
  }
  cpu = cpuMs() - cpu;
  poster.join();
  EXPECT_TRUE(delivered);
  EXPECT_GE(msSince(start), 95);
  EXPECT_LE(waits, 3);
  EXPECT_LT(cpu, 50.0);
}

TEST_F(EventPumpTest, ZeroTimeoutOnlyProcessesWhatIsPending) {
  bool ran = false, later = false;
  QTimer::singleShot(0, [&] { ran = true; });
  // Due long after any scheduling delay: a call that waited would run it.
  QTimer::singleShot(5000, [&] { later = true; });
  pump.waitForEvents(0);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(later);
}

class TimerTest : public EventPumpTest {
 protected:
  void pumpFor(int ms) {
    auto start = Clock::now();
    while (msSince(start) < ms) pump.waitForEvents(static_cast<int>(ms - msSince(start)) + 1);
  }
  // Pumps until `done` holds; the deadline only ends a test whose timer
  // never fires (a busy machine delays ticks, it does not drop them all).
  bool pumpUntil(const std::function<bool()>& done, int ms = 30000) {
    auto start = Clock::now();
    while (!done()) {
      if (msSince(start) > ms) return false;
      pump.waitForEvents(10);
    }
    return true;
  }
  QtTimerScheduler timers;
};

TEST_F(TimerTest, TicksOnlyInsideEventProcessingAndDoNotBurstWhenLate) {
  int ticks = 0;
  timers.start(20, [&] { ++ticks; });
  std::this_thread::sleep_for(120ms);
  EXPECT_EQ(ticks, 0) << "no tick outside event processing";
  pump.processPendingEvents();
  EXPECT_EQ(ticks, 1) << "six intervals late still gives one tick";
  // Then it goes on at its interval: never more ticks than intervals have
  // passed (a late machine gives fewer, not a burst).
  auto start = Clock::now();
  ASSERT_TRUE(pumpUntil([&] { return ticks >= 4; }));
  EXPECT_LE(ticks - 1, static_cast<int>(msSince(start) / 20) + 1);
}

TEST_F(TimerTest, CancelStopsATimerEvenFromItsOwnTick) {
  int ticks = 0;
  forms::TimerScheduler::Id id = 0;
  id = timers.start(10, [&] {
    if (++ticks == 2) timers.cancel(id);
  });
  ASSERT_TRUE(pumpUntil([&] { return ticks >= 2; }));
  pumpFor(100);  // ten more intervals
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(timers.armedCount(), 0u);
}

TEST_F(TimerTest, ATickRunningANestedLoopIsNotReenteredWhileOthersKeepTicking) {
  int depth = 0, maxDepth = 0, outerTicks = 0, otherTicks = 0, otherDuringNested = 0;
  timers.start(10, [&] {
    ++outerTicks;
    maxDepth = std::max(maxDepth, ++depth);
    if (outerTicks == 1) {
      int before = otherTicks;
      // A nested loop, as a capture loop inside a tick, for ten of the
      // outer timer's intervals and until the other timer has ticked.
      pumpFor(100);
      pumpUntil([&] { return otherTicks - before >= 3; });
      otherDuringNested = otherTicks - before;
    }
    --depth;
  });
  timers.start(10, [&] { ++otherTicks; });
  ASSERT_TRUE(pumpUntil([&] { return outerTicks >= 3; }));
  EXPECT_EQ(maxDepth, 1);
  EXPECT_GE(otherDuringNested, 3);
  EXPECT_GE(outerTicks, 3) << "the timer goes on once its tick has returned";
}

TEST_F(TimerTest, NowCountsMillisecondsOfRealTime) {
  auto t0 = timers.nowMs();
  std::this_thread::sleep_for(50ms);
  auto dt = timers.nowMs() - t0;
  EXPECT_GE(dt, 49);
  EXPECT_LT(dt, 50 + 5000) << "a generous margin: a busy machine wakes a sleeper late";
}

// A form's Timer on the real scheduler: it fires through the pump while
// enabled and stops when disabled.
TEST_F(EventPumpTest, FormTimerFiresThroughThePump) {
  QtEnvironment qt;
  auto form = forms::makeForm<forms::Form>(qt.env, "frmTick", "Tick");
  forms::Timer tick{*form, "tmrTick", 20, true};
  int fired = 0;
  tick.onTimer = [&] {
    if (++fired == 3) tick.setTimerEnabled(false);
  };
  auto start = Clock::now();
  while (fired < 3 && msSince(start) < 30000) qt.pump.waitForEvents(20);
  start = Clock::now();
  while (msSince(start) < 100) qt.pump.waitForEvents(20);  // five more intervals
  EXPECT_EQ(fired, 3);
  EXPECT_EQ(qt.timers.armedCount(), 0u);
}

}  // namespace
}  // namespace k21::platform
