#include "inputs/timecode_source.h"

#include <cstdio>

namespace k21::inputs {

std::int64_t timecodeMs(const TimecodeFrame& f) {
  const std::int64_t h = f.hours, m = f.minutes, s = f.seconds, fr = f.frames;
  if (f.dropFrame) {
    // Two frame numbers are left out at the start of every minute but each
    // tenth: 17 982 frames in ten minutes, 1 798 in each other minute.
    const std::int64_t minutes = h * 60 + m;
    const std::int64_t number = (h * 3600 + m * 60 + s) * 30 + fr - 2 * (minutes - minutes / 10);
    return number * 1001 / 30;
  }
  const std::int64_t fps = f.fps > 0 ? f.fps : 25;
  return ((h * 60 + m) * 60 + s) * 1000 + fr * 1000 / fps;
}

std::int64_t timecodeHeardMs(const TimecodeFrame& f) {
  // Played backwards the time goes down as the audio goes on: the frame's
  // own time is the nearest there is.
  std::int64_t since = f.reverse ? 0 : f.heardSample - f.startSample;
  if (since < 0 || f.sampleRate <= 0) since = 0;
  return timecodeMs(f) + (f.sampleRate > 0 ? since * 1000 / f.sampleRate : 0);
}

std::string formatTimecode(const TimecodeFrame& f) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", f.hours, f.minutes, f.seconds, f.frames);
  return text;
}

std::string describeTimecodeRate(const TimecodeFrame& f) {
  if (f.dropFrame) return "29.97 fps drop-frame";
  return std::to_string(f.fps) + " fps";
}

}  // namespace k21::inputs
