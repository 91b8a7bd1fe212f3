// Linear timecode decoded from PCM audio, whatever the audio input gives:
// 8-bit unsigned, 16- or 32-bit signed or 32-bit float samples, any number
// of interleaved channels, one of which carries the timecode. Bytes may come
// in pieces of any size; a sample split between two pieces is joined. The
// samples are turned into what the decoding library takes (8-bit unsigned,
// one channel) and the frames it finds are kept, with the frame rate
// counted from their length in the audio, until they are taken. A frame
// the library finishes only well after it ended (the last one before a
// silence, finished when the signal comes back) is left out.
//
// No Qt here: the audio input (qt_timecode_source.h) and the tests (a WAV
// file) feed the same decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "inputs/timecode_source.h"

struct LTCDecoder;

namespace k21::platform {

enum class PcmSample { UInt8, Int16, Int32, Float32 };

struct PcmFormat {
  int sampleRate = 48000;
  int channels = 1;
  PcmSample sample = PcmSample::Int16;
  // The channel that carries the timecode, from 0.
  int channel = 0;
};

int bytesPerSample(PcmSample s);

class LtcDecoder {
 public:
  // A format outside what can be read (no channels, a channel beyond them,
  // a rate below 8000 or above 384000 samples a second) is read as the
  // nearest that can.
  explicit LtcDecoder(PcmFormat format);
  ~LtcDecoder();
  LtcDecoder(const LtcDecoder&) = delete;
  LtcDecoder& operator=(const LtcDecoder&) = delete;

  void write(const void* bytes, std::size_t size);
  // The frames decoded since the last call, in the order heard.
  std::vector<inputs::TimecodeFrame> take();

  const PcmFormat& format() const { return format_; }
  // Samples (of the one channel) fed to the decoding library so far.
  std::int64_t samplesHeard() const { return heard_; }
  // Bytes of a sample frame still waiting for the rest of it.
  std::size_t pendingBytes() const { return partialSize_; }

  // Frames kept while none are taken; older ones go first.
  static constexpr std::size_t kMostKept = 256;

 private:
  void decode(const std::uint8_t* whole, std::size_t frames);
  void flushChunk();
  void collect();
  int rateOf(int frameNumber, double samplesPerFrame);

  PcmFormat format_;
  std::size_t frameBytes_;
  LTCDecoder* decoder_ = nullptr;
  std::uint8_t partial_[64] = {};
  std::size_t partialSize_ = 0;
  std::vector<unsigned char> chunk_;
  std::int64_t heard_ = 0;
  std::deque<inputs::TimecodeFrame> frames_;
  // The lengths of the last frames, in samples, for their rate.
  std::deque<double> lengths_;
};

}  // namespace k21::platform
