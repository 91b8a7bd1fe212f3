#include "platform/qt_beeper.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

namespace k21::platform {
namespace {

using Clock = std::chrono::steady_clock;

void sleepUntil(Clock::time_point t) {
  while (Clock::now() < t) std::this_thread::sleep_until(t);
}

// The most a tone may still take after its own length (the output's
// latency); past it, the tone is cut rather than the program held up.
constexpr auto kDrainLimit = std::chrono::milliseconds(250);

bool playable(const QAudioFormat::SampleFormat f) {
  return f == QAudioFormat::Int16 || f == QAudioFormat::Int32 || f == QAudioFormat::Float ||
         f == QAudioFormat::UInt8;
}

}  // namespace

std::vector<char> QtBeeper::toneSamples(const QAudioFormat& format, int frequencyHz, int ms) {
  const int rate = format.sampleRate();
  const int channels = std::max(1, format.channelCount());
  const int bytes = format.bytesPerSample();
  const std::size_t frames = static_cast<std::size_t>(static_cast<long long>(rate) * ms / 1000);
  const std::size_t fade = std::min<std::size_t>(frames / 2, static_cast<std::size_t>(rate / 200));
  std::vector<char> out(frames * static_cast<std::size_t>(channels * bytes));
  char* p = out.data();
  for (std::size_t i = 0; i < frames; ++i) {
    double gain = 0.3;
    if (fade > 0 && i < fade) gain *= static_cast<double>(i) / static_cast<double>(fade);
    if (fade > 0 && frames - i <= fade)
      gain *= static_cast<double>(frames - i - 1) / static_cast<double>(fade);
    double v = gain * std::sin(2.0 * std::numbers::pi * frequencyHz * static_cast<double>(i) / rate);
    for (int c = 0; c < channels; ++c) {
      switch (format.sampleFormat()) {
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

QtBeeper::QtBeeper() = default;
QtBeeper::~QtBeeper() = default;

QAudioSink* QtBeeper::sinkFor(const QAudioDevice& device, const QAudioFormat& format) {
  if (sink_ && device == device_ && format == format_) return sink_.get();
  // Destroying a sink would process events in the middle of the tone.
  if (sink_) retired_.push_back(std::move(sink_));
  sink_ = std::make_unique<QAudioSink>(device, format);
  device_ = device;
  format_ = format;
  return sink_.get();
}

bool QtBeeper::play(int frequencyHz, int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) return false;
  QAudioFormat format;
  format.setSampleRate(48000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  if (!format.isValid() || !playable(format.sampleFormat()) || format.sampleRate() < 2 * frequencyHz)
    return false;

  const std::vector<char> data = toneSamples(format, frequencyHz, ms);
  QAudioSink* sink = sinkFor(device, format);
  QIODevice* out = sink->start();
  if (!out || sink->error() != QAudio::NoError) {
    sink->stop();
    return false;
  }
  std::size_t written = 0;
  const auto limit = deadline + kDrainLimit;
  while (written < data.size() && Clock::now() < limit) {
    qint64 n = out->write(data.data() + written, static_cast<qint64>(data.size() - written));
    if (n < 0 || sink->error() == QAudio::FatalError) break;
    written += static_cast<std::size_t>(n);
    if (written < data.size()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Wait until the output has played it (or the limit), then let go.
  const qint64 wantUs = static_cast<qint64>(ms) * 1000;
  while (Clock::now() < limit && sink->error() != QAudio::FatalError && sink->processedUSecs() < wantUs)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  sink->stop();
  return written == data.size();
}

void QtBeeper::beep(int frequencyHz, int ms) {
  lastPlayed_ = false;
  if (ms <= 0) return;
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  if (frequencyHz >= 37 && frequencyHz <= 32767) lastPlayed_ = play(frequencyHz, ms);
  sleepUntil(deadline);
}

}  // namespace k21::platform
