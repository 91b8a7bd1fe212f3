// Timecode audio for the decoder's tests: linear timecode made with the
// decoding library's own encoder, written to a WAV file in one of the
// sample formats an audio input gives, and read back from the file as the
// sample feed.
#pragma once

#include <ltc.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ltc_decoder.h"

namespace k21::platform::testing {

// One channel of timecode at 8 bits, as the encoder gives it (128 is silence).
struct LtcTrack {
  int sampleRate = 48000;
  std::vector<unsigned char> samples;

  void silence(double seconds) {
    samples.insert(samples.end(), static_cast<std::size_t>(seconds * sampleRate), 128);
  }
  // `frames` frames from hh:mm:ss:ff at `fps` (29.97 counts drop-frame);
  // the sample where each frame begins is added to `starts`.
  void timecode(double fps, int hh, int mm, int ss, int ff, int frames, std::vector<std::int64_t>* starts = nullptr) {
    const LTC_TV_STANDARD standard = fps == 25 ? LTC_TV_625_50 : fps == 24 ? LTC_TV_FILM_24 : LTC_TV_525_60;
    LTCEncoder* e = ltc_encoder_create(sampleRate, fps, standard, 0);
    if (!e) throw std::runtime_error("no encoder");
    SMPTETimecode t{};
    std::strcpy(t.timezone, "+0000");
    t.years = 0;
    t.months = 1;
    t.days = 1;
    t.hours = static_cast<unsigned char>(hh);
    t.mins = static_cast<unsigned char>(mm);
    t.secs = static_cast<unsigned char>(ss);
    t.frame = static_cast<unsigned char>(ff);
    ltc_encoder_set_timecode(e, &t);
    for (int i = 0; i < frames; ++i) {
      if (starts) starts->push_back(static_cast<std::int64_t>(samples.size()));
      ltc_encoder_encode_frame(e);
      ltcsnd_sample_t* buf = nullptr;
      const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
      samples.insert(samples.end(), buf, buf + n);
      ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
  }
};

// The track as a WAV file: `channels` channels of `sample`, the timecode on
// `channel` and a quiet hum on the others.
inline void writeWav(const std::string& path, const LtcTrack& track, PcmSample sample, int channels = 1,
                     int channel = 0) {
  const int bytes = bytesPerSample(sample);
  std::vector<char> data;
  data.reserve(track.samples.size() * static_cast<std::size_t>(channels * bytes));
  auto put = [&data](const void* p, std::size_t n) {
    const char* c = static_cast<const char*>(p);
    data.insert(data.end(), c, c + n);
  };
  for (std::size_t i = 0; i < track.samples.size(); ++i) {
    for (int c = 0; c < channels; ++c) {
      // -1 .. 1 for the timecode; a low alternating level elsewhere.
      const double v = c == channel ? (track.samples[i] - 128) / 128.0 : ((i / 24) % 2 ? 0.01 : -0.01);
      switch (sample) {
        case PcmSample::UInt8: {
          auto s = static_cast<std::uint8_t>(128 + v * 127);
          put(&s, 1);
          break;
        }
        case PcmSample::Int16: {
          auto s = static_cast<std::int16_t>(v * 32767);
          put(&s, 2);
          break;
        }
        case PcmSample::Int32: {
          auto s = static_cast<std::int32_t>(v * 2147483647.0);
          put(&s, 4);
          break;
        }
        case PcmSample::Float32: {
          auto s = static_cast<float>(v);
          put(&s, 4);
          break;
        }
      }
    }
  }
  auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](std::uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const auto blockAlign = static_cast<std::uint16_t>(channels * bytes);
  std::string head = "RIFF" + u32(static_cast<std::uint32_t>(36 + data.size())) + "WAVEfmt " + u32(16) +
                     u16(sample == PcmSample::Float32 ? 3 : 1) + u16(static_cast<std::uint16_t>(channels)) +
                     u32(static_cast<std::uint32_t>(track.sampleRate)) +
                     u32(static_cast<std::uint32_t>(track.sampleRate) * blockAlign) + u16(blockAlign) +
                     u16(static_cast<std::uint16_t>(bytes * 8)) + "data" + u32(static_cast<std::uint32_t>(data.size()));
  std::ofstream out(path, std::ios::binary);
  out.write(head.data(), static_cast<std::streamsize>(head.size()));
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

// A WAV file as the audio input gives it: its format (the timecode on
// `channel`) and its sample bytes.
struct WavFile {
  PcmFormat format;
  std::vector<char> data;
};

inline WavFile readWav(const std::string& path, int channel = 0) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto u32 = [&all](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, all.data() + at, 4);
    return v;
  };
  auto u16 = [&all](std::size_t at) {
    std::uint16_t v;
    std::memcpy(&v, all.data() + at, 2);
    return v;
  };
  if (all.size() < 44 || std::string(all.data(), 4) != "RIFF" || std::string(all.data() + 8, 4) != "WAVE")
    throw std::runtime_error(path + ": not a WAV file");
  WavFile w;
  const int tag = u16(20), bits = u16(34);
  w.format.channels = u16(22);
  w.format.sampleRate = static_cast<int>(u32(24));
  w.format.channel = channel;
  w.format.sample = tag == 3 ? PcmSample::Float32
                    : bits == 8 ? PcmSample::UInt8
                    : bits == 16 ? PcmSample::Int16
                                 : PcmSample::Int32;
  const std::size_t size = std::min<std::size_t>(u32(40), all.size() - 44);
  w.data.assign(all.begin() + 44, all.begin() + 44 + static_cast<std::ptrdiff_t>(size));
  return w;
}

}  // namespace k21::platform::testing
