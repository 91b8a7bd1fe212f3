// The synchronous tone on the machine's default audio output.
#pragma once

#include <vector>

#include "forms/ports.h"

class QAudioFormat;

namespace k21::platform {

class QtBeeper : public forms::Beeper {
 public:
  // Plays a sine tone of frequencyHz for ms milliseconds and returns when it
  // has been played. Where there is no audio output (or the tone cannot be
  // played: no device, a frequency outside 37..32767 Hz) it waits silently
  // for the same time. Runs no events meanwhile.
  void beep(int frequencyHz, int ms) override;

  // Whether the last beep was heard (false: the silent wait was used).
  bool lastBeepPlayed() const { return lastPlayed_; }

  // The tone's samples in the given format (exposed for tests): a sine at
  // about a third of full scale with 5 ms fades against clicks.
  static std::vector<char> toneSamples(const QAudioFormat& format, int frequencyHz, int ms);

 private:
  bool lastPlayed_ = false;
};

}  // namespace k21::platform
