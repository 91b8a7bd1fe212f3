// Linear timecode (LTC) heard on an audio input, as the timed captions
// window follows it: the frames a projector or playback system sends, and
// the port through which the window asks for them. The platform reads the
// audio and decodes it (platform/qt_timecode_source.h); the relay, which has
// no audio, uses NoTimecodeSource.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace k21::inputs {

// One decoded timecode frame.
struct TimecodeFrame {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int frames = 0;
  // Frames a second as counted by the label: 24, 25 or 30.
  int fps = 25;
  // Drop-frame counting (29.97 frames a second; fps is then 30).
  bool dropFrame = false;
  // Played backwards (a rewind with the sound on).
  bool reverse = false;
  // Where the frame begins in the audio, in samples from the start of the
  // input, and how far the input had been heard when the frame was told
  // (the end of the audio it arrived with).
  std::int64_t startSample = 0;
  std::int64_t heardSample = 0;
  int sampleRate = 48000;

  bool operator==(const TimecodeFrame&) const = default;
};

// The time the frame stands for, in milliseconds from 00:00:00:00. A
// drop-frame label is counted as the frames it names at 29.97 a second
// (the time that has really passed since 00:00:00;00); any other label is
// read as written.
std::int64_t timecodeMs(const TimecodeFrame& f);
// The show time at the moment the frame was decoded: its own time and the
// audio heard since it began.
std::int64_t timecodeHeardMs(const TimecodeFrame& f);
// "01:02:03:04".
std::string formatTimecode(const TimecodeFrame& f);
// "25 fps", "29.97 fps drop-frame".
std::string describeTimecodeRate(const TimecodeFrame& f);

class TimecodeSource {
 public:
  using FrameHandler = std::function<void(const TimecodeFrame&)>;
  // The input stopped on its own (unplugged, taken by the system); why.
  using StopHandler = std::function<void(const std::string& why)>;

  virtual ~TimecodeSource() = default;
  // The audio inputs that can be listened to, by name (UTF-8).
  virtual std::vector<std::string> inputs() const = 0;
  // Listens to the input named `input`. Frames and a stop are delivered
  // through the event pump, in the window's thread, never from the audio
  // side directly; after stop() (or another start) nothing more arrives
  // from this start. False, with `why` for the operator, when the input
  // cannot be opened.
  virtual bool start(const std::string& input, FrameHandler onFrame, StopHandler onStop, std::string& why) = 0;
  virtual void stop() = 0;
};

// No audio input at all: the relay, a program built without audio.
class NoTimecodeSource final : public TimecodeSource {
 public:
  std::vector<std::string> inputs() const override { return {}; }
  bool start(const std::string&, FrameHandler, StopHandler, std::string& why) override {
    why = "this program has no audio input to hear timecode on";
    return false;
  }
  void stop() override {}
};

}  // namespace k21::inputs
