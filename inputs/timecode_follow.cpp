/*
 * Turns heard timecode frames into the show time to set a clock to. begin() arms it, frame()
 * records a frame with the time it was heard, and state() works out a loss from the time passed
 * since, so Lost is never stored and needs no timer.
 */
#include "inputs/timecode_follow.h"

namespace k21::inputs {

void TimecodeFollow::begin() {
  state_ = State::Waiting;
  last_.reset();
}

void TimecodeFollow::end() {
  state_ = State::Off;
  last_.reset();
}

std::int64_t TimecodeFollow::lossAfterMs() const {
  // Ten frames last 400 ms at 25 fps and 333 ms at 30; a rate of 0 counts as 25, which also avoids
  // dividing by zero.
  const int fps = last_ && last_->fps > 0 ? last_->fps : 25;
  return std::int64_t{kLostFrames} * 1000 / fps;
}

std::optional<std::int64_t> TimecodeFollow::frame(const TimecodeFrame& f, std::int64_t nowMs,
                                                  std::optional<std::int64_t> runningShowMs) {
  if (state_ == State::Off) return std::nullopt;
  // Lost (or never heard) until this frame: the clock jumps to the timecode.
  const bool wasLocked = state(nowMs) == State::Locked;
  // Must come after the state() call above, which judges the gap by the previous frame.
  last_ = f;
  lastHeardMs_ = nowMs;
  state_ = State::Locked;
  const std::int64_t heard = timecodeHeardMs(f);
  if (wasLocked && runningShowMs && heard < *runningShowMs && *runningShowMs - heard < kJitterMs)
    return std::nullopt;
  return heard;
}

TimecodeFollow::State TimecodeFollow::state(std::int64_t nowMs) const {
  if (state_ != State::Locked) return state_;
  return nowMs - lastHeardMs_ > lossAfterMs() ? State::Lost : State::Locked;
}

std::string TimecodeFollow::status(std::int64_t nowMs) const {
  switch (state(nowMs)) {
    case State::Off: return "Timecode not followed";
    case State::Waiting: return "Waiting for timecode";
    case State::Locked: return "Locked " + formatTimecode(*last_) + " at " + describeTimecodeRate(*last_);
    case State::Lost: return "Timecode lost after " + formatTimecode(*last_) + ": running free";
  }
  return {};
}

}  // namespace k21::inputs
