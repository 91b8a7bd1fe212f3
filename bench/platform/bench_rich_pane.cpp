// What a byte costs in a history pane: appended to the document with one
// widget update per frame, against laying the whole pane out again for each
// byte. Arguments: bytes already in the pane, and the widget (0 QTextEdit, 1
// QPlainTextEdit). The history panes hold at most 30000 characters.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <memory>
#include <string>

#include "forms/form.h"
#include "forms/testing/fake_environment.h"
#include "platform/rich_pane_view.h"

namespace {

using k21::forms::RichTextPane;
using k21::platform::RichPaneView;

struct Pane {
  k21::forms::testing::FakeEnvironment fake;
  std::shared_ptr<k21::forms::Form> form =
      k21::forms::makeForm<k21::forms::Form>(fake.env, "frmBench", "Bench");
  RichTextPane model{*form, "rtbHistory"};
  std::unique_ptr<QWidget> editor;
  std::unique_ptr<RichPaneView> view;

  Pane(std::size_t bytes, bool plain) {
    if (plain)
      editor = std::make_unique<QPlainTextEdit>();
    else
      editor = std::make_unique<QTextEdit>();
    editor->resize(200, 300);
    editor->show();
    std::string line(58, 'x');
    std::string text;
    while (text.size() < bytes) text += line + "\r\n";
    text.resize(bytes);
    model.setText(text);
    start = text;
    view = std::make_unique<RichPaneView>(model, editor.get());
  }
  // Back to the starting size now and then, so the size measured holds.
  void keepSize(benchmark::State& state) {
    if (model.length() < start.size() + 4000) return;
    state.PauseTiming();
    model.setText(start);
    view->flush();
    state.ResumeTiming();
  }
  std::string start;
  void add(std::size_t i) {
    model.setInsertColor(i % 7 == 0 ? k21::forms::kRed : k21::forms::kBlack);
    model.caretToEnd();
    model.insertAtCaret(i % 60 == 59 ? "\r\n" : "b");
  }
};

// Two bytes per 16 ms frame is more than a Line-21 decoder box sends.
void BM_AppendPerFrame(benchmark::State& state) {
  Pane pane(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    pane.add(i);
    pane.view->inserted();
    if (++i % 2 == 0) {
      pane.view->flush();
      pane.keepSize(state);
    }
  }
  pane.view->flush();
  state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

void BM_RedrawPerByte(benchmark::State& state) {
  Pane pane(static_cast<std::size_t>(state.range(0)), state.range(1) != 0);
  std::size_t i = 0;
  for (auto _ : state) {
    pane.add(i++);
    pane.view->textChanged();
    pane.view->flush();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(i));
}

BENCHMARK(BM_AppendPerFrame)->ArgsProduct({{1000, 10000, 29000}, {0, 1}});
BENCHMARK(BM_RedrawPerByte)->ArgsProduct({{1000, 10000, 29000}, {0, 1}})->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
