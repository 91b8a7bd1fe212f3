// The notice tone on the machine's default audio output, played without
// holding the program up.
#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QIODevice>
#include <memory>
#include <vector>

#include "forms/ports.h"

class QAudioSink;

namespace k21::platform {

// The samples still to be played, read by the audio output as it needs
// them; tones appended while it plays follow the ones before.
class ToneQueue : public QIODevice {
 public:
  ToneQueue();
  void append(const std::vector<char>& samples);
  void clear();
  qint64 queuedBytes() const { return data_.size() - pos_; }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override { return queuedBytes() + QIODevice::bytesAvailable(); }

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char* data, qint64 maxSize) override;

 private:
  QByteArray data_;
  qint64 pos_ = 0;
};

class QtBeeper : public forms::Beeper {
 public:
  QtBeeper();
  // Letting go of an audio output runs pending events (Qt's audio sinks do
  // that when they are destroyed): this happens only here.
  ~QtBeeper() override;

  // Starts a sine tone of frequencyHz for ms milliseconds and returns at
  // once; the output plays it after the tones still queued. Where there is
  // no audio output (or the tone cannot be played: no device, a frequency
  // outside 37..32767 Hz) nothing is heard and nothing waits. A tone asked
  // for while more than kMostQueuedMs are still to play is left out, so a
  // burst of notices cannot keep the speaker going long after it.
  void beep(int frequencyHz, int ms) override;

  // Whether the last tone went to an audio output (false: nothing played).
  bool lastBeepPlayed() const { return lastPlayed_; }

  // The tone's samples in the given format (exposed for tests): a sine at
  // about a third of full scale with 5 ms fades against clicks.
  static std::vector<char> toneSamples(const QAudioFormat& format, int frequencyHz, int ms);

  static constexpr int kMostQueuedMs = 2000;

 private:
  // The output of the last tone, kept from one tone to the next.
  QAudioSink* sinkFor(const QAudioDevice& device, const QAudioFormat& format);
  bool play(int frequencyHz, int ms);

  bool lastPlayed_ = false;
  QAudioDevice device_;
  QAudioFormat format_;
  // Declared before the outputs that read it, so it outlives them.
  ToneQueue queue_;
  std::unique_ptr<QAudioSink> sink_;
  // Outputs of a device that has since changed: not destroyed mid-program.
  std::vector<std::unique_ptr<QAudioSink>> retired_;
};

}  // namespace k21::platform
