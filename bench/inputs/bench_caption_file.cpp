// How fast caption files no one should pick are read: 100 MB of short
// captions (the list fills at its caption bound), one endless line, and
// binary garbage. The goal is a few seconds at most for 100 MB on the
// booth's machine, so the operator's click is answered; the fault tests
// check only that the work is bounded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>

#include "inputs/caption_file.h"

namespace {

using namespace k21::inputs;

std::string shortCaptions(std::size_t bytes) {
  std::string s;
  s.reserve(bytes + 64);
  char caption[64];
  for (long n = 1; s.size() < bytes; ++n) {
    int len = std::snprintf(caption, sizeof caption, "CAPTION %07ld\r\nSECOND LINE\r\n\r\n", n);
    s.append(caption, static_cast<std::size_t>(len));
  }
  s.resize(bytes);
  return s;
}

std::string endlessLine(std::size_t bytes) {
  return std::string(bytes, 'W');
}

std::string garbage(std::size_t bytes) {
  std::mt19937 random(1008);
  std::string s(bytes, '\0');
  for (char& c : s) c = static_cast<char>(random() & 0xFF);
  return s;
}

void read(benchmark::State& state, const std::string& file) {
  for (auto _ : state) {
    CaptionList list;
    ReadResult r = readCaptions(file, list);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(list.count());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size()));
}

void BM_ShortCaptions100MB(benchmark::State& state) {
  static const std::string file = shortCaptions(100u << 20);
  read(state, file);
}
void BM_OneLine100MB(benchmark::State& state) {
  static const std::string file = endlessLine(100u << 20);
  read(state, file);
}
void BM_Garbage8MB(benchmark::State& state) {
  static const std::string file = garbage(8u << 20);
  read(state, file);
}

}  // namespace

BENCHMARK(BM_ShortCaptions100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneLine100MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Garbage8MB)->Unit(benchmark::kMillisecond);
