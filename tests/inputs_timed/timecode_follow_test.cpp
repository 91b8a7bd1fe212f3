// Following timecode: the show time a frame sets, the frames a running
// clock needs no correction for, the loss of the timecode after ten frames'
// time and the lock again at the next frame, on the manual clock.
#include <gtest/gtest.h>

#include <optional>

#include "forms/testing/fake_environment.h"
#include "inputs/timecode_follow.h"

namespace k21::inputs {
namespace {

// A frame of 25 fps timecode at hh:mm:ss:ff, heard `sinceMs` after it began.
TimecodeFrame at(int h, int m, int s, int f, int fps = 25, int sinceMs = 0) {
  TimecodeFrame t;
  t.hours = h, t.minutes = m, t.seconds = s, t.frames = f, t.fps = fps;
  t.sampleRate = 48000;
  t.startSample = 480000;
  t.heardSample = t.startSample + sinceMs * 48;
  return t;
}

class Follow : public ::testing::Test {
 protected:
  std::optional<std::int64_t> hear(const TimecodeFrame& f, std::optional<std::int64_t> running = std::nullopt) {
    return follow.frame(f, clock.nowMs(), running);
  }
  forms::testing::ManualClock clock;
  TimecodeFollow follow;
};

TEST_F(Follow, NothingIsFollowedUntilItBegins) {
  EXPECT_FALSE(follow.following());
  EXPECT_EQ(hear(at(0, 0, 10, 0)), std::nullopt);
  EXPECT_EQ(follow.status(clock.nowMs()), "Timecode not followed");
  follow.begin();
  EXPECT_EQ(follow.state(clock.nowMs()), TimecodeFollow::State::Waiting);
  clock.advance(60000);  // waiting never turns into lost
  EXPECT_EQ(follow.status(clock.nowMs()), "Waiting for timecode");
}

TEST_F(Follow, AFrameSetsTheShowTimeToItsTimeAndWhatWasHeardSince) {
  follow.begin();
  clock.advance(1000);
  EXPECT_EQ(hear(at(0, 0, 10, 0)), 10000);
  EXPECT_EQ(follow.state(clock.nowMs()), TimecodeFollow::State::Locked);
  EXPECT_EQ(follow.status(clock.nowMs()), "Locked 00:00:10:00 at 25 fps");
  // Decoded 30 ms of audio after it began: it stands for 30 ms later.
  EXPECT_EQ(hear(at(0, 0, 10, 1, 25, 30), 10040), 10070);
  // An hour-based timecode is an hour of show time.
  EXPECT_EQ(hear(at(1, 0, 0, 0)), 3600000);
}

// A running clock is not stepped back for the jitter of audio arriving in
// bursts; a real difference either way is followed.
TEST_F(Follow, ARunningClockIsCorrectedUnlessItIsJustAhead) {
  follow.begin();
  ASSERT_EQ(hear(at(0, 0, 10, 0)), 10000);
  struct Case {
    std::int64_t running;
    std::optional<std::int64_t> set;
  };
  // Frame 00:00:10:01 stands for 10 040 ms.
  const Case cases[] = {
      {10040, 10040},                                          // on time
      {10030, 10040},                                          // behind: set ahead
      {10040 + TimecodeFollow::kJitterMs - 1, std::nullopt},   // just ahead: left
      {10040 + TimecodeFollow::kJitterMs, 10040},              // ahead by more: set back
      {300000, 10040},                                         // far off
  };
  for (const Case& c : cases) {
    clock.advance(40);
    EXPECT_EQ(hear(at(0, 0, 10, 1), c.running), c.set) << "running at " << c.running;
  }
}

TEST_F(Follow, TimecodeIsLostAfterTenFramesTimeAndLockedAgainAtTheNextFrame) {
  struct Case {
    int fps;
    std::int64_t lossMs;
  };
  for (const Case& c : {Case{25, 400}, Case{30, 333}, Case{24, 416}}) {
    follow.begin();
    ASSERT_TRUE(hear(at(0, 0, 14, 23, c.fps)));
    EXPECT_EQ(follow.lossAfterMs(), c.lossMs);
    clock.advance(c.lossMs);
    EXPECT_EQ(follow.state(clock.nowMs()), TimecodeFollow::State::Locked) << c.fps;
    clock.advance(1);
    EXPECT_EQ(follow.state(clock.nowMs()), TimecodeFollow::State::Lost) << c.fps;
    EXPECT_EQ(follow.status(clock.nowMs()), "Timecode lost after 00:00:14:23: running free");
    // Back, a little behind the free clock: the clock goes to the timecode
    // all the same (what it ran on by itself counts for nothing).
    clock.advance(5000);
    EXPECT_EQ(hear(at(0, 0, 20, 0, c.fps), 20010), 20000) << c.fps;
    EXPECT_EQ(follow.state(clock.nowMs()), TimecodeFollow::State::Locked);
    follow.end();
    EXPECT_EQ(follow.state(clock.nowMs()), TimecodeFollow::State::Off);
    EXPECT_FALSE(follow.last());
  }
}

TEST_F(Follow, AJumpInTheTimecodeIsFollowed) {
  follow.begin();
  ASSERT_EQ(hear(at(0, 0, 10, 0)), 10000);
  clock.advance(40);
  EXPECT_EQ(hear(at(0, 5, 0, 0), 10040), 300000);  // the next reel
  clock.advance(40);
  EXPECT_EQ(hear(at(0, 1, 0, 0), 300040), 60000);  // rewound
  TimecodeFrame back = at(0, 0, 59, 24, 25, 20);
  back.reverse = true;  // heard backwards: its own time, nothing added
  clock.advance(40);
  EXPECT_EQ(hear(back, 60040), 59960);
}

}  // namespace
}  // namespace k21::inputs
