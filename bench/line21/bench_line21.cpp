// Cost of the Line-21 decoder per byte over an hour of caption traffic, and
// of reading the same hour from a caption file.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "caption_traffic.h"
#include "line21/in_l21.h"
#include "line21/scc_reader.h"

namespace {

using k21::Integer;
using namespace k21::line21;

// A window that, like the program's, only notes that its panes are stale;
// the texts are made when the panes are drawn.
class LazyWindow : public DecoderWindow {
 public:
  void showMemoryPanes() override { stale = true; }
  void restartFlushTimer() override { ++restarts; }
  void cmdShowDM_Click() override { stale = true; }
  void cmdShowNM_Click() override { stale = true; }
  bool stale = false;
  long restarts = 0;
};

// A window that builds both pane texts after every byte.
class EagerWindow : public LazyWindow {
 public:
  explicit EagerWindow(const InL21*& l21) : l21_(l21) {}
  void showMemoryPanes() override {
    nm = l21_->memoryText(l21_->NM());
    dm = l21_->memoryText(l21_->DM());
  }
  std::string nm, dm;

 private:
  const InL21*& l21_;
};

class Host : public DecoderHost {
 public:
  explicit Host(DecoderWindow& w) : w_(w) {}
  Integer l21Channel() const override { return 0; }
  DecoderWindow* activeL21Window() override { return &w_; }

 private:
  DecoderWindow& w_;
};

const std::vector<std::uint8_t>& hour() {
  static const auto traffic = k21::bench::captionTraffic({});
  return traffic;
}

void run(benchmark::State& state, DecoderWindow& window, const InL21*& shared) {
  Host host(window);
  InL21 l21(host);
  shared = &l21;
  const auto& bytes = hour();
  std::string in(1, '\0'), out;
  long pages = 0, lines = 0;
  for (auto _ : state) {
    for (std::uint8_t b : bytes) {
      in[0] = static_cast<char>(b);
      const Integer style = l21.FilterL21(in, out);
      pages += style == kStylePage;
      lines += style == kStyleLine;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.counters["bytes_per_hour"] = static_cast<double>(bytes.size());
  state.counters["pages_per_hour"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
  state.counters["lines_per_hour"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
}

void BM_FilterL21_HourOfTraffic(benchmark::State& state) {
  const InL21* shared = nullptr;
  LazyWindow window;
  run(state, window, shared);
}
BENCHMARK(BM_FilterL21_HourOfTraffic)->Unit(benchmark::kMillisecond);

// For comparison: what a window that rebuilt both texts per byte would cost.
void BM_FilterL21_HourOfTraffic_EagerPanes(benchmark::State& state) {
  const InL21* shared = nullptr;
  EagerWindow window(shared);
  run(state, window, shared);
}
BENCHMARK(BM_FilterL21_HourOfTraffic_EagerPanes)->Unit(benchmark::kMillisecond);

void BM_SccReader_HourOfTraffic(benchmark::State& state) {
  static const std::string file = k21::bench::captionTrafficScc({});
  long bytes = 0;
  for (auto _ : state) {
    std::istringstream in(file);
    SccReader reader(in);
    SccByte b;
    while (reader.next(b)) ++bytes;
    if (reader.counters().lineErrors != 0) state.SkipWithError("the generated file has reported lines");
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size()));
  state.counters["file_bytes"] = static_cast<double>(file.size());
  state.counters["caption_bytes"] = static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SccReader_HourOfTraffic)->Unit(benchmark::kMillisecond);

}  // namespace
