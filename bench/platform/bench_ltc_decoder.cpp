// What listening to timecode costs: a second of 48 kHz audio carrying
// 25 fps linear timecode decoded, in the forms an audio input gives it, in
// pieces of 40 ms as the input delivers them. Items are samples.
#include <benchmark/benchmark.h>
#include <ltc.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ltc_decoder.h"

namespace {

using k21::platform::LtcDecoder;
using k21::platform::PcmFormat;
using k21::platform::PcmSample;

// One second of timecode from 00:00:10:00 as 16-bit samples.
std::vector<std::int16_t> second() {
  LTCEncoder* e = ltc_encoder_create(48000, 25, LTC_TV_625_50, 0);
  SMPTETimecode t{};
  std::strcpy(t.timezone, "+0000");
  t.months = 1, t.days = 1, t.secs = 10;
  ltc_encoder_set_timecode(e, &t);
  std::vector<std::int16_t> out;
  for (int i = 0; i < 25; ++i) {
    ltc_encoder_encode_frame(e);
    ltcsnd_sample_t* buf = nullptr;
    const int n = ltc_encoder_get_bufferptr(e, &buf, 1);
    for (int j = 0; j < n; ++j) out.push_back(static_cast<std::int16_t>((buf[j] - 128) * 256));
    ltc_encoder_inc_timecode(e);
  }
  ltc_encoder_free(e);
  return out;
}

void BM_DecodeOneSecond(benchmark::State& state) {
  const int channels = static_cast<int>(state.range(0));
  const std::vector<std::int16_t> mono = second();
  std::vector<std::int16_t> audio;
  for (std::int16_t s : mono)
    for (int c = 0; c < channels; ++c) audio.push_back(s);
  const std::size_t piece = 1920 * static_cast<std::size_t>(channels) * sizeof(std::int16_t);  // 40 ms
  const char* bytes = reinterpret_cast<const char*>(audio.data());
  const std::size_t size = audio.size() * sizeof(std::int16_t);
  std::size_t frames = 0;
  for (auto _ : state) {
    LtcDecoder d(PcmFormat{48000, channels, PcmSample::Int16, 0});
    for (std::size_t at = 0; at < size; at += piece) d.write(bytes + at, std::min(piece, size - at));
    frames += d.take().size();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(mono.size()));
  state.counters["frames"] = benchmark::Counter(static_cast<double>(frames) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DecodeOneSecond)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
