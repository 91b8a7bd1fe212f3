// What one screen frame of Line-21 input costs in the main window's history
// panes: the decoder box's two bytes of a frame appended as drainInput
// appends them (control bytes as red letters in the readable pane), then
// the pane brought up to date. Line-21 traffic has no line breaks, so the
// history is one paragraph of up to 30000 characters in alternating colours.
// Arguments: characters already in the pane; whether the pane is shown (the
// readable pane is, the raw pane is not).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontDatabase>
#include <QTextEdit>
#include <memory>
#include <string>

#include "bench/line21/caption_traffic.h"
#include "forms/form.h"
#include "forms/testing/fake_environment.h"
#include "platform/rich_pane_view.h"

namespace {

using k21::forms::RichTextPane;
using k21::platform::RichPaneView;

// The caption bytes of an hour of traffic (null bytes never reach the panes).
const std::string& captionBytes() {
  static const std::string bytes = [] {
    std::string s;
    for (std::uint8_t b : k21::bench::captionTraffic({}))
      if (b != 0) s.push_back(static_cast<char>(b));
    return s;
  }();
  return bytes;
}

struct HistoryPane {
  k21::forms::testing::FakeEnvironment fake;
  std::shared_ptr<k21::forms::Form> form =
      k21::forms::makeForm<k21::forms::Form>(fake.env, "frmBench", "Bench");
  RichTextPane model{*form, "rtbReadHistory"};
  QWidget window;
  QTextEdit* editor = new QTextEdit(&window);
  std::unique_ptr<RichPaneView> view;
  std::size_t next = 0;
  std::size_t startLength;

  HistoryPane(std::size_t length, bool shown) : startLength(length) {
    // The main window's readable pane: 185 x 204 pixels, in the fixed-pitch
    // face the binder falls back to when the machine lacks the pane's font.
    window.resize(400, 300);
    editor->setGeometry(8, 24, 185, 204);
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(8.25);
    editor->setFont(f);
    if (shown) window.show();
    fill();
    view = std::make_unique<RichPaneView>(model, editor);
    view->flush();
  }
  void fill() {
    model.setText("");
    next = 0;
    while (model.length() < startLength) add();
  }
  // One byte as drainInput puts it in the readable pane.
  void add() {
    const std::string& bytes = captionBytes();
    const auto b = static_cast<unsigned char>(bytes[next++ % bytes.size()]);
    if (b < 32) {
      model.setInsertColor(k21::forms::kRed);
      model.insertAtCaret(std::string(1, static_cast<char>(b + 64)));
    } else {
      model.setInsertColor(k21::forms::kBlack);
      model.insertAtCaret(std::string(1, static_cast<char>(b)));
    }
    model.caretToEnd();
  }
};

void BM_HistoryFrame(benchmark::State& state) {
  HistoryPane pane(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  long frames = 0;
  for (auto _ : state) {
    pane.add();
    pane.add();
    pane.view->inserted();
    pane.view->flush();
    QApplication::processEvents();  // the widget's own repaint
    if (++frames % 500 == 0) {
      // Back to the starting length, so the length measured holds.
      state.PauseTiming();
      pane.fill();
      pane.view->textChanged();
      pane.view->flush();
      QApplication::processEvents();
      state.ResumeTiming();
    }
  }
  state.SetItemsProcessed(frames);
}

BENCHMARK(BM_HistoryFrame)
    ->ArgsProduct({{1000, 10000, 29000}, {1, 0}})
    ->ArgNames({"chars", "shown"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
