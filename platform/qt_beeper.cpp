/*
 * Synthesizes sine tones and feeds them to an audio output that pulls them from a queue. A request
 * is checked against the device and its format, rendered to samples and appended; the sink then
 * reads at its own pace through readData. The queue holds raw bytes in one format, so a change of
 * device or format empties it.
 */
#include "platform/qt_beeper.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace k21::platform {
namespace {

// Lists the formats toneSamples can write; the two must be kept in step.
bool playable(const QAudioFormat::SampleFormat f) {
  return f == QAudioFormat::Int16 || f == QAudioFormat::Int32 || f == QAudioFormat::Float ||
         f == QAudioFormat::UInt8;
}

}  // namespace

std::vector<char> QtBeeper::toneSamples(const QAudioFormat& format, int frequencyHz, int ms) {
  const int rate = format.sampleRate();
  const int channels = std::max(1, format.channelCount());
  const int bytes = format.bytesPerSample();
  // Widened before multiplying so that rate * ms cannot overflow an int: 48000 Hz for 100 ms gives
  // 4800 frames.
  const std::size_t frames = static_cast<std::size_t>(static_cast<long long>(rate) * ms / 1000);
  // 240 frames at 48000 Hz. The cap at half the tone keeps the two fades from overlapping: 4 ms is
  // 192 frames, so each fade gets 96.
  const std::size_t fade = std::min<std::size_t>(frames / 2, static_cast<std::size_t>(rate / 200));
  std::vector<char> out(frames * static_cast<std::size_t>(channels * bytes));
  char* p = out.data();
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = 0.3;
    if (fade > 0 && i < fade) gain *= static_cast<double>(i) / static_cast<double>(fade);
    // The extra - 1 brings the very last frame to exactly zero.
    if (fade > 0 && frames - i <= fade)
      gain *= static_cast<double>(frames - i - 1) / static_cast<double>(fade);
    double v = gain * std::sin(2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) {
      switch (format.sampleFormat()) {
        // Unsigned samples are silent at 128, not 0.
        case QAudioFormat::UInt8: {
          auto s = static_cast<unsigned char>(std::lround(128 + v * 127));
          std::memcpy(p, &s, 1);
          break;
        }
        case QAudioFormat::Int16: {
          auto s = static_cast<qint16>(std::lround(v * 32767));
          std::memcpy(p, &s, 2);
          break;
        }
        case QAudioFormat::Int32: {
          auto s = static_cast<qint32>(std::llround(v * 2147483647.0));
          std::memcpy(p, &s, 4);
          break;
        }
        case QAudioFormat::Float: {
          auto s = static_cast<float>(v);
          std::memcpy(p, &s, 4);
          break;
        }
        default:
          break;
      }
      p += bytes;
    }
  }
  return out;
}

ToneQueue::ToneQueue() { open(QIODevice::ReadOnly); }

void ToneQueue::append(const std::vector<char>& samples) {
  // What has been played goes before the new tone is added.
  if (pos_ > 0) {
    // readData only moves pos_, so played bytes are freed here.
    data_.remove(0, static_cast<qsizetype>(pos_));
    pos_ = 0;
  }
  data_.append(samples.data(), static_cast<qsizetype>(samples.size()));
  emit readyRead();
}

void ToneQueue::clear() {
  data_.clear();
  pos_ = 0;
}

// An empty queue returns 0, meaning nothing for now; -1 would signal an error or the end of the
// stream.
qint64 ToneQueue::readData(char* data, qint64 maxSize) {
  const qint64 n = std::min(maxSize, queuedBytes());
  if (n <= 0) return 0;
  std::memcpy(data, data_.constData() + pos_, static_cast<std::size_t>(n));
  pos_ += n;
  return n;
}

qint64 ToneQueue::writeData(const char*, qint64) { return -1; }

QtBeeper::QtBeeper() = default;
QtBeeper::~QtBeeper() = default;

QAudioSink* QtBeeper::sinkFor(const QAudioDevice& device, const QAudioFormat& format) {
  if (sink_ && device == device_ && format == format_) return sink_.get();
  // Destroying a sink would process events in the middle of the program's
  // handlers; what the old output had left to play is dropped.
  if (sink_) {
    sink_->stop();
    retired_.push_back(std::move(sink_));
  }
  // Leftover samples are in the old format and would be misread by the new output.
  queue_.clear();
  sink_ = std::make_unique<QAudioSink>(device, format);
  device_ = device;
  format_ = format;
  return sink_.get();
}

bool QtBeeper::play(int frequencyHz, int ms) {
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(48000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  // A sine needs at least two samples per period: at 48000 Hz, tones above 24000 Hz are refused.
  if (!format.isValid() || !playable(format.sampleFormat()) || format.sampleRate() < 2 * frequencyHz)
    return false;

  QAudioSink* sink = sinkFor(device, format);
  // durationForBytes counts microseconds, hence the * 1000. The check comes after sinkFor, which
  // may have emptied the queue, and before the append, so one more tone can still go past the
  // limit.
  if (format.durationForBytes(static_cast<qint32>(queue_.queuedBytes())) > qint64{kMostQueuedMs} * 1000)
    return false;
  queue_.append(toneSamples(format, frequencyHz, ms));
  // The output pulls the queue as it plays; one that has run dry (idle) or
  // never started is started again on it.
  if (sink->state() != QAudio::ActiveState) {
    sink->stop();
    sink->start(&queue_);
  }
  // An underrun only means that the queue ran dry between tones.
  return sink->error() == QAudio::NoError || sink->error() == QAudio::UnderrunError;
}

void QtBeeper::beep(int frequencyHz, int ms) {
  // Cleared first, so a refused tone does not keep the previous result.
  lastPlayed_ = false;
  if (ms <= 0) return;
  if (frequencyHz >= 37 && frequencyHz <= 32767) lastPlayed_ = play(frequencyHz, ms);
}

}  // namespace k21::platform
