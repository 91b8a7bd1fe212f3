// The synchronous tone on the machine's default audio output.
#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <memory>
#include <vector>

#include "forms/ports.h"

class QAudioSink;

namespace k21::platform {

class QtBeeper : public forms::Beeper {
 public:
  QtBeeper();
  // Letting go of an audio output runs pending events (Qt's audio sinks do
  // that when they are destroyed): this happens only here.
  ~QtBeeper() override;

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
  // The output of the last tone, kept from one tone to the next.
  QAudioSink* sinkFor(const QAudioDevice& device, const QAudioFormat& format);
  bool play(int frequencyHz, int ms);

  bool lastPlayed_ = false;
  QAudioDevice device_;
  QAudioFormat format_;
  std::unique_ptr<QAudioSink> sink_;
  // Outputs of a device that has since changed: not destroyed mid-program.
  std::vector<std::unique_ptr<QAudioSink>> retired_;
};

}  // namespace k21::platform
