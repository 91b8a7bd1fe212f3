// Loading a 3-hour film's SubRip file (about 3600 captions of two lines,
// italics and music notes): reading and laying it out for the board, as the
// timed captions window does on Browse. The counters give the captions,
// the board states and the bytes the loaded show holds. The same for three
// hours of Line-21 traffic (pop-on captions and roll-up between them)
// written as a Scenarist file, decoded at its timecodes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/line21/caption_traffic.h"
#include "inputs/timed_captions.h"
#include "inputs/timed_layout.h"

namespace {

using namespace k21::inputs;

std::string threeHourFilm() {
  std::string s = "\xEF\xBB\xBF";
  char line[256];
  std::int64_t t = 60000;
  for (int i = 1; t < 3 * 3600 * 1000; ++i) {
    auto ts = [](std::int64_t ms, char* out) {
      std::snprintf(out, 16, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                    static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                    static_cast<long long>(ms % 1000));
    };
    char a[16], b[16];
    ts(t, a);
    ts(t + 2400, b);
    const char* text = i % 9 == 0 ? "<i>\xE2\x99\xAA And the river runs on and on \xE2\x99\xAA</i>\r\n"
                                   : "- Where were you on the night of the storm?\r\n- At home, with the lights out.\r\n";
    int n = std::snprintf(line, sizeof line, "%d\r\n%s --> %s\r\n%s\r\n", i, a, b, text);
    s.append(line, static_cast<std::size_t>(n));
    t += 3000;
  }
  return s;
}

void loadShow(benchmark::State& state, const std::string& film, TimedFormat format) {
  std::size_t captions = 0, cues = 0, held = 0;
  for (auto _ : state) {
    TimedReadResult r = readTimedCaptions(film, format);
    std::vector<TimedCaption> merged;
    std::vector<BoardCue> laid = layoutForBoard(r.captions, 32, 3, &merged);
    captions = r.captions.size();
    cues = laid.size();
    held = 0;
    for (const TimedCaption& c : merged) {
      held += sizeof c;
      for (const std::string& l : c.lines) held += sizeof l + l.capacity();
    }
    for (const BoardCue& c : laid) {
      held += sizeof c;
      for (const std::string& l : c.rows) held += sizeof l + l.capacity();
    }
    benchmark::DoNotOptimize(laid.data());
  }
  state.counters["file_bytes"] = static_cast<double>(film.size());
  state.counters["captions"] = static_cast<double>(captions);
  state.counters["board_states"] = static_cast<double>(cues);
  state.counters["held_bytes"] = static_cast<double>(held);
}

void BM_ThreeHourFilmLoaded(benchmark::State& state) {
  loadShow(state, threeHourFilm(), TimedFormat::SubRip);
}
BENCHMARK(BM_ThreeHourFilmLoaded)->Unit(benchmark::kMillisecond);

void BM_ThreeHourSccLoaded(benchmark::State& state) {
  k21::bench::TrafficMix mix;
  mix.seconds = 3 * 3600;
  mix.xds = false;
  loadShow(state, k21::bench::captionTrafficScc(mix), TimedFormat::Scenarist);
}
BENCHMARK(BM_ThreeHourSccLoaded)->Unit(benchmark::kMillisecond);

}  // namespace
