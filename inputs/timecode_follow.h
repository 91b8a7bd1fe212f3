// The show clock following linear timecode. While frames come, the show
// time is the timecode's time and the time since that frame was heard, so
// the clock runs smoothly between frames; a jump in the timecode (a reel
// change, a rewind) is followed at the next frame. When no frame has come
// for kLostFrames frames' time the timecode counts as lost: the show clock
// goes on by itself from where it was, and locks again at the next frame.
//
// Plain state over the program's timer clock (milliseconds); the window
// owns the show clock and asks this where to set it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "inputs/timecode_source.h"

namespace k21::inputs {

class TimecodeFollow {
 public:
  enum class State { Off, Waiting, Locked, Lost };

  // Frames without one heard before the timecode counts as lost.
  static constexpr int kLostFrames = 10;
  // A running clock is not set back by less than this for a frame: frames
  // are heard in bursts, as the audio arrives, and a clock that stepped
  // back and forth by a few milliseconds could take a caption off the
  // board and put it back. Ahead, it is always set.
  static constexpr std::int64_t kJitterMs = 25;

  // Following starts (nothing heard yet) or ends.
  void begin();
  void end();
  bool following() const { return state_ != State::Off; }

  // A frame heard at nowMs. The show time to set the clock to at nowMs, or
  // nothing when the clock, running at `runningShowMs`, is close enough.
  std::optional<std::int64_t> frame(const TimecodeFrame& f, std::int64_t nowMs,
                                    std::optional<std::int64_t> runningShowMs);
  State state(std::int64_t nowMs) const;
  // The last frame heard since following began.
  const std::optional<TimecodeFrame>& last() const { return last_; }
  // How long after the last frame the timecode counts as lost.
  std::int64_t lossAfterMs() const;

  // The status line: "Waiting for timecode", "Locked 00:00:10:05 at 25 fps",
  // "Timecode lost after 00:00:14:24: running free".
  std::string status(std::int64_t nowMs) const;

 private:
  State state_ = State::Off;
  std::optional<TimecodeFrame> last_;
  std::int64_t lastHeardMs_ = 0;
};

}  // namespace k21::inputs
