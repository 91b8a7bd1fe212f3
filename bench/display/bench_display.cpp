// Cost of the caption pipeline per drained byte with a full caption page
// (every call reads all 15 rows and rewrites the preview), and of a repaint
// of the board, both on the pipeline alone and through the output window
// with the main module's row dispatcher and the preview box.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>

#include "core/nox.h"
#include "core/testing/test_windows.h"
#include "display/board_emulator.h"
#include "display/frmOutDW.h"
#include "display/pipeline.h"
#include "forms/testing/fake_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace {

using namespace k21;
using namespace k21::display;

std::string fullRow(int i) {
  std::string r = "ROW " + std::to_string(i) + " OF A FULL CAPTION PAGE \x95 ";
  r.resize(32, 'x');
  return r;
}

class FullPage : public DisplayHost {
 public:
  FullPage() {
    for (int i = 1; i <= 15; ++i) rows[static_cast<std::size_t>(i)] = fullRow(i);
  }
  std::string getExternalText(Integer i) override {
    return i >= 1 && i <= 15 ? rows[static_cast<std::size_t>(i)] : std::string();
  }
  void setPending(const std::string& text) override { pending = text; }
  std::string wackyText(const std::string& line) override { return line; }
  std::array<std::string, 16> rows;
  std::string pending;
};

class CountingOutput : public BoardOutput {
 public:
  bool isLinkOpen() override { return true; }
  void writeText(const std::string& b) override { bytes += b.size(); }
  void showNotice(const std::string&) override {}
  std::size_t bytes = 0;
};

void pipelineRun(benchmark::State& state, Integer style) {
  FullPage page;
  CountingOutput out;
  BoardProtocol board(out);
  DisplayPipeline p(page, board);
  p.state.listening = true;
  p.state.filterRunning = true;
  for (auto _ : state) {
    p.doInput(style, {});
    benchmark::DoNotOptimize(page.pending.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["board bytes/call"] =
      benchmark::Counter(static_cast<double>(out.bytes), benchmark::Counter::kAvgIterations);
}

// Most drained bytes: nothing finished, preview refreshed, board untouched.
void BM_PipelineDoInputByte(benchmark::State& state) {
  pipelineRun(state, 0);
}
// A pop-on caption swapped in: dim, erase, three lines, bright.
void BM_PipelineDoInputRepaint(benchmark::State& state) {
  pipelineRun(state, 1);
}
// A roll-up line finished: bright, then three lines rolled in.
void BM_PipelineDoInputRollIn(benchmark::State& state) {
  pipelineRun(state, 3);
}

void BM_Repaint(benchmark::State& state) {
  FullPage page;
  CountingOutput out;
  BoardProtocol board(out);
  DisplayPipeline p(page, board);
  p.loadCaptionRows();
  for (auto _ : state) p.repaintLines();
  state.SetItemsProcessed(state.iterations());
}

// The same frames read back by the board emulator (the board monitor's cost).
void BM_EmulatorReadsARepaint(benchmark::State& state) {
  FullPage page;
  class Keep : public CountingOutput {
   public:
    void writeText(const std::string& b) override { all += b; }
    std::string all;
  } out;
  BoardProtocol board(out);
  DisplayPipeline p(page, board);
  p.loadCaptionRows();
  p.repaintLines();
  BoardEmulator e;
  for (auto _ : state) {
    e.feed(out.all);
    benchmark::DoNotOptimize(e.row(1).data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.all.size()));
}

// ---- through the window ----

class PageWindow : public forms::Form, public core::InputFilterWindow {
 public:
  explicit PageWindow(core::Nox& nox) : Form(nox.env(), "frmInAscii", "Page") {}
  forms::Form& form() override { return *this; }
  void showForm() override {}
  void hideForm() override {}
  std::string getExternalText(Integer i) override { return page.getExternalText(i); }
  FullPage page;
};

void windowRun(benchmark::State& state, Integer style) {
  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  core::testing::TestNox t(fx.env, store);
  core::Nox& nox = t.nox;
  auto page = forms::makeForm<PageWindow>(nox);
  nox.state().frmInAscii = page;
  nox.state().bIFAscii = true;
  serial::testing::FakeSerialPortFactory ports;
  auto w = forms::makeForm<frmOutDW>(nox, ports);
  w->showForm();
  auto* port = ports.made.back();
  for (auto _ : state) {
    w->doInput(style, {});
    // The fake port keeps what it was given; the real one hands it on.
    if (port->written.size() > (1u << 20)) {
      port->written.clear();
      port->writes.clear();
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_WindowDoInputByte(benchmark::State& state) {
  windowRun(state, 0);
}
void BM_WindowDoInputRepaint(benchmark::State& state) {
  windowRun(state, 1);
}

BENCHMARK(BM_PipelineDoInputByte);
BENCHMARK(BM_PipelineDoInputRepaint);
BENCHMARK(BM_PipelineDoInputRollIn);
BENCHMARK(BM_Repaint);
BENCHMARK(BM_EmulatorReadsARepaint);
BENCHMARK(BM_WindowDoInputByte);
BENCHMARK(BM_WindowDoInputRepaint);

}  // namespace
