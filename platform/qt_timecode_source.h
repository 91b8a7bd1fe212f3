// Timecode from an audio input of the machine: the input is read through
// Qt's audio source as its samples arrive (in the program's own thread, as
// Qt signals them), decoded by LtcDecoder, and each frame is posted through
// the event pump to the window that asked for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "forms/ports.h"
#include "inputs/timecode_source.h"

namespace k21::platform {

class QtTimecodeSource final : public inputs::TimecodeSource {
 public:
  explicit QtTimecodeSource(forms::EventPump& pump);
  // Letting go of an audio source runs pending events, as for the beeper's
  // outputs: the sources of earlier starts go only here.
  ~QtTimecodeSource() override;

  std::vector<std::string> inputs() const override;
  bool start(const std::string& input, FrameHandler onFrame, StopHandler onStop, std::string& why) override;
  void stop() override;

  // Audio asked of the input: 48 kHz, one channel, 16-bit (or what the
  // input prefers, when it cannot give that), in pieces of about this long.
  static constexpr int kBufferMs = 40;
  // How often the input listened to is looked for among the system's: one
  // that has gone is told as stopped.
  static constexpr int kWatchMs = 1000;

 private:
  struct Session;
  forms::EventPump& pump_;
  std::unique_ptr<Session> session_;
  std::vector<std::unique_ptr<Session>> retired_;
};

}  // namespace k21::platform
