// The timecode decoder on any bytes: the first four choose the sample
// format, the channels, the channel read and the sample rate, the next two
// the sizes of the pieces the rest is written in.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_check.h"
#include "platform/ltc_decoder.h"

using k21::platform::LtcDecoder;
using k21::platform::PcmFormat;
using k21::platform::PcmSample;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  PcmFormat f;
  f.sample = static_cast<PcmSample>(data[0] % 5);  // 4: no such format
  f.channels = data[1] % 20;                       // 0 and above 16: none can be
  f.channel = data[2] % 20;
  const int rates[] = {0, 8000, 22050, 44100, 48000, 96000, 192000, 1000000};
  f.sampleRate = rates[data[3] % 8];
  const std::size_t pieces[2] = {static_cast<std::size_t>(data[4]) + 1, static_cast<std::size_t>(data[5]) * 37 + 1};
  data += 6;
  size -= 6;

  LtcDecoder d(f);
  const PcmFormat& used = d.format();
  K21_FUZZ_CHECK(used.channels >= 1 && used.channels <= 16);
  K21_FUZZ_CHECK(used.channel >= 0 && used.channel < used.channels);
  K21_FUZZ_CHECK(used.sampleRate >= 8000 && used.sampleRate <= 384000);
  const std::size_t frameBytes = static_cast<std::size_t>(used.channels * k21::platform::bytesPerSample(used.sample));

  std::size_t written = 0, k = 0;
  while (written < size) {
    const std::size_t piece = pieces[k++ % 2] < size - written ? pieces[(k - 1) % 2] : size - written;
    d.write(data + written, piece);
    written += piece;
    // Every byte is a whole sample frame heard or waits for the rest of one.
    K21_FUZZ_CHECK(d.pendingBytes() < frameBytes);
    K21_FUZZ_CHECK(static_cast<std::size_t>(d.samplesHeard()) * frameBytes + d.pendingBytes() == written);
    if (k % 3 == 0) continue;  // frames left untaken for a while
    const auto frames = d.take();
    K21_FUZZ_CHECK(frames.size() <= LtcDecoder::kMostKept);
    for (const auto& t : frames) {
      K21_FUZZ_CHECK(t.fps == 24 || t.fps == 25 || t.fps == 30);
      K21_FUZZ_CHECK(!t.dropFrame || t.fps == 30);
      K21_FUZZ_CHECK(t.startSample >= 0 && t.startSample <= t.heardSample && t.heardSample <= d.samplesHeard());
      // Two binary-coded digits: at most 3, 7, 7 and 3 tens and 15 units.
      K21_FUZZ_CHECK(t.hours >= 0 && t.hours <= 45 && t.minutes >= 0 && t.minutes <= 85 && t.seconds >= 0 &&
                     t.seconds <= 85 && t.frames >= 0 && t.frames <= 45);
      K21_FUZZ_CHECK(k21::inputs::formatTimecode(t).size() == 11);
      K21_FUZZ_CHECK(k21::inputs::timecodeMs(t) >= 0 && k21::inputs::timecodeHeardMs(t) >= k21::inputs::timecodeMs(t));
    }
  }
  return 0;
}
