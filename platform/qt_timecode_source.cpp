#include "platform/qt_timecode_source.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSource>
#include <QByteArray>
#include <QIODevice>
#include <QMediaDevices>
#include <QPointer>
#include <QTimer>

#include "platform/ltc_feed.h"

namespace k21::platform {
namespace {

bool pcmSampleOf(QAudioFormat::SampleFormat f, PcmSample& s) {
  switch (f) {
    case QAudioFormat::UInt8: s = PcmSample::UInt8; return true;
    case QAudioFormat::Int16: s = PcmSample::Int16; return true;
    case QAudioFormat::Int32: s = PcmSample::Int32; return true;
    case QAudioFormat::Float: s = PcmSample::Float32; return true;
    default: return false;
  }
}

std::string audioError(QAudio::Error e) {
  switch (e) {
    case QAudio::NoError: return "no error";
    case QAudio::OpenError: return "the system could not open it";
    case QAudio::IOError: return "the system stopped giving its sound";
    case QAudio::UnderrunError: return "its sound came too slowly";
    case QAudio::FatalError: return "the system's audio failed";
  }
  return "unknown audio error";
}

}  // namespace

struct QtTimecodeSource::Session {
  Session(forms::EventPump& pump, const QAudioDevice& device, const QAudioFormat& format, PcmFormat pcm,
          FrameHandler onFrame)
      : audio(device, format), feed(pump, pcm, std::move(onFrame)), id(device.id()) {}
  QAudioSource audio;
  LtcFeed feed;
  // Told when the system's inputs change, and asked every second (Qt 6.4
  // does not tell of PulseAudio's changes): this one may have gone.
  QMediaDevices devices;
  QTimer watch;
  QByteArray id;
  // The audio source's own device, which it deletes when it stops (on its
  // own too, with an error): null from then on.
  QPointer<QIODevice> io;
  // False once the window no longer wants what this session hears: a stop
  // still queued is then dropped (the feed drops its frames).
  std::shared_ptr<bool> live = std::make_shared<bool>(true);
  std::string name;
};

QtTimecodeSource::QtTimecodeSource(forms::EventPump& pump) : pump_(pump) {}

QtTimecodeSource::~QtTimecodeSource() = default;

std::vector<std::string> QtTimecodeSource::inputs() const {
  std::vector<std::string> names;
  for (const QAudioDevice& d : QMediaDevices::audioInputs()) names.push_back(d.description().toStdString());
  return names;
}

bool QtTimecodeSource::start(const std::string& input, FrameHandler onFrame, StopHandler onStop, std::string& why) {
  stop();
  QAudioDevice device;
  for (const QAudioDevice& d : QMediaDevices::audioInputs())
    if (d.description().toStdString() == input) {
      device = d;
      break;
    }
  if (device.isNull()) {
    why = QMediaDevices::audioInputs().isEmpty() ? "this machine has no audio input"
                                                 : "there is no audio input \"" + input + "\" now";
    return false;
  }
  QAudioFormat format;
  format.setSampleRate(48000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) format = device.preferredFormat();
  PcmFormat pcm;
  if (!format.isValid() || !pcmSampleOf(format.sampleFormat(), pcm.sample)) {
    why = "\"" + input + "\" gives sound in a form this program cannot read";
    return false;
  }
  pcm.sampleRate = format.sampleRate();
  pcm.channels = format.channelCount();
  pcm.channel = 0;

  auto s = std::make_unique<Session>(pump_, device, format, pcm, std::move(onFrame));
  s->name = input;
  s->audio.setBufferSize(format.bytesForDuration(qint64{kBufferMs} * 1000));
  s->io = s->audio.start();
  if (!s->io || s->audio.error() != QAudio::NoError) {
    why = "\"" + input + "\" cannot be opened: " + audioError(s->audio.error());
    retired_.push_back(std::move(s));
    return false;
  }
  Session* raw = s.get();
  QObject::connect(s->io, &QIODevice::readyRead, &s->audio, [raw] {
    if (!raw->io) return;
    const QByteArray bytes = raw->io->readAll();
    raw->feed.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  });
  QObject::connect(&s->audio, &QAudioSource::stateChanged, &s->audio, [this, raw, onStop](QAudio::State state) {
    if (state != QAudio::StoppedState || raw->audio.error() == QAudio::NoError || !*raw->live) return;
    // Told once: the input is not looked for any more either.
    raw->feed.close();
    raw->watch.stop();
    const std::string why = "\"" + raw->name + "\" stopped: " + audioError(raw->audio.error());
    pump_.post([live = raw->live, onStop, why] {
      if (*live && onStop) onStop(why);
    });
  });
  // An input that goes away (unplugged, its driver gone) does not always
  // stop the audio source: the sound server may move what it gave to
  // another input, whose sound would then be taken for this one's.
  auto gone = [this, raw, onStop] {
    if (!*raw->live || !raw->feed.open()) return;
    for (const QAudioDevice& d : QMediaDevices::audioInputs())
      if (d.id() == raw->id) return;
    raw->feed.close();
    raw->watch.stop();
    raw->audio.stop();
    const std::string why = "\"" + raw->name + "\" stopped: it is no longer there";
    pump_.post([live = raw->live, onStop, why] {
      if (*live && onStop) onStop(why);
    });
  };
  QObject::connect(&s->devices, &QMediaDevices::audioInputsChanged, &s->audio, gone);
  QObject::connect(&s->watch, &QTimer::timeout, &s->audio, gone);
  s->watch.start(kWatchMs);
  session_ = std::move(s);
  return true;
}

void QtTimecodeSource::stop() {
  if (!session_) return;
  *session_->live = false;
  session_->feed.close();
  if (session_->io) QObject::disconnect(session_->io, nullptr, &session_->audio, nullptr);
  QObject::disconnect(&session_->audio, nullptr, &session_->audio, nullptr);
  QObject::disconnect(&session_->devices, nullptr, &session_->audio, nullptr);
  session_->watch.stop();
  session_->audio.stop();
  retired_.push_back(std::move(session_));
}

}  // namespace k21::platform
