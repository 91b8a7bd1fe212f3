// The program with every pane live, in this process: its own wiring (main
// module, window factory, the Qt environment, the binder on real widgets
// under the offscreen platform), QSerialPort on two pseudo-terminals, a
// settings file of its own. A thread of this program is the far end of both
// lines: it writes the decoder box's bytes and reads the board's frames into
// the board emulator.
//
//   k21_perf_panes [--bursts 30] [--hours 1]
//
// 1. Bursts: 1023 bytes written at once, ending with a pop-on caption. The
//    time until the board shows that caption and, separately, until every
//    pane (the main window's two history panes, the decoder window's two
//    memory panes) shows its model's whole text.
// 2. A long burst: hours of caption traffic written as fast as the line
//    takes it. Until the program has shown and sent all of it, a probe event
//    is posted every 10 ms, in turn to the main window and the output window; the time until each is handled says
//    how responsive the windows stay. The readable pane's drawings are
//    counted, and at the end every pane's document is compared with its
//    model's text.
//
// Ends with status 0 when the figures meet their goals (bursts under 100 ms,
// probes handled within 100 ms, panes exact), 1 when not, 2 when it could
// not measure.
#include <poll.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QMainWindow>
#include <QTextDocument>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/window_factory.h"
#include "bench/line21/caption_traffic.h"
#include "bench/perf/pty_rig.h"
#include "core/nox.h"
#include "display/board_emulator.h"
#include "inputs/board_library.h"
#include "inputs/frmL21Serial.h"
#include "platform/binder.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "platform/rich_pane_view.h"

namespace k21::perf {
namespace {

const QEvent::Type kProbe = static_cast<QEvent::Type>(QEvent::registerEventType());

struct ProbeEvent : QEvent {
  explicit ProbeEvent(int w) : QEvent(kProbe), window(w), sent(Clock::now()) {}
  int window;
  Clock::time_point sent;
};

// The far end of both lines, on its own thread.
class FarEnd {
 public:
  FarEnd(Pty& in, Pty& out) : in_(in), out_(out) {
    thread_ = std::thread([this] { run(); });
  }
  ~FarEnd() {
    stop_ = true;
    thread_.join();
  }

  // Starts writing `bytes`; `want` is the board's reflector view that ends
  // the measurement.
  void send(std::string bytes, std::string want) {
    std::lock_guard<std::mutex> lock(m_);
    pending_ = std::move(bytes);
    done_ = 0;
    want_ = std::move(want);
    wantSeen_ = {};
    requested_ = Clock::now();
    started_ = {};
    finished_ = {};
  }
  void probeWindows(std::vector<QObject*> targets) {
    std::lock_guard<std::mutex> lock(m_);
    probes_ = std::move(targets);
  }
  bool allSent() {
    std::lock_guard<std::mutex> lock(m_);
    return done_ >= pending_.size();
  }
  Clock::time_point requested() {
    std::lock_guard<std::mutex> lock(m_);
    return requested_;
  }
  Clock::time_point started() {
    std::lock_guard<std::mutex> lock(m_);
    return started_;
  }
  Clock::time_point finished() {
    std::lock_guard<std::mutex> lock(m_);
    return finished_;
  }
  // When the board first showed `want` (the epoch while it has not).
  Clock::time_point wantSeen() {
    std::lock_guard<std::mutex> lock(m_);
    return wantSeen_;
  }
  std::string reflector() {
    std::lock_guard<std::mutex> lock(m_);
    return board_.reflectorTrimmed();
  }
  std::uint64_t boardBytes() {
    std::lock_guard<std::mutex> lock(m_);
    return board_.bytesRead();
  }

 private:
  void run() {
    auto nextProbe = Clock::now();
    int probeTurn = 0;
    while (!stop_) {
      bool writing;
      {
        std::lock_guard<std::mutex> lock(m_);
        writing = done_ < pending_.size();
      }
      pollfd p[2] = {{out_.master(), POLLIN, 0}, {in_.master(), static_cast<short>(writing ? POLLOUT : 0), 0}};
      ::poll(p, 2, 1);
      std::string got = out_.take();
      std::lock_guard<std::mutex> lock(m_);
      if (!got.empty()) {
        board_.feed(got);
        if (!want_.empty() && wantSeen_ == Clock::time_point{} && board_.reflectorTrimmed() == want_)
          wantSeen_ = Clock::now();
      }
      if (done_ < pending_.size()) {
        if (done_ == 0) started_ = Clock::now();
        done_ += in_.sendSome(std::string_view(pending_).substr(done_));
        if (done_ >= pending_.size()) finished_ = Clock::now();
      }
      if (!probes_.empty() && Clock::now() >= nextProbe) {
        const int w = probeTurn++ % static_cast<int>(probes_.size());
        QCoreApplication::postEvent(probes_[static_cast<std::size_t>(w)], new ProbeEvent(w));
        nextProbe += std::chrono::milliseconds(10);
      }
    }
  }

  Pty& in_;
  Pty& out_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex m_;
  std::string pending_;
  std::size_t done_ = 0;
  std::string want_;
  Clock::time_point wantSeen_{}, requested_{}, started_{}, finished_{};
  std::vector<QObject*> probes_;
  display::BoardEmulator board_;
};

// Records how long each probe event waited.
class ProbeSink : public QObject {
 public:
  std::vector<double> waited[2];
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() != kProbe) return false;
    auto* p = static_cast<ProbeEvent*>(e);
    waited[p->window].push_back(msBetween(p->sent, Clock::now()));
    return true;
  }
};

struct Options {
  int bursts = 30;
  double hours = 1;
};

class Driver {
 public:
  Driver(core::Nox& nox, platform::QtEnvironment& platform, FarEnd& far, const Options& o)
      : nox_(nox), platform_(platform), far_(far), options_(o) {}

  void start() {
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [this] { idle(); });
    tick_.setInterval(5);
    QObject::connect(&tick_, &QTimer::timeout, [this] { step(); });
    tick_.start();
    QTimer::singleShot(600000, [this] { finish("the measurement did not end within ten minutes", 2); });
  }

 private:
  enum class Phase { Starting, Settling, Burst, Pause, LongBurst, Done };

  struct Pane {
    std::string name;
    forms::RichTextPane* model = nullptr;
    platform::RichPaneView* view = nullptr;
  };

  bool findPanes() {
    auto& st = nox_.state();
    if (!st.frmNox || !st.frmL21Serial || !st.frmOutDW) return false;
    auto* mainBinding = platform_.host.binding(st.frmNox->form());
    auto* l21Binding = platform_.host.binding(st.frmL21Serial->form());
    auto* outBinding = platform_.host.binding(st.frmOutDW->form());
    if (!mainBinding || !l21Binding || !outBinding) return false;
    panes_.clear();
    for (auto [binding, form, name] :
         {std::tuple{mainBinding, &st.frmNox->form(), "rtbReadHistory"},
          std::tuple{mainBinding, &st.frmNox->form(), "rtbRawHistory"},
          std::tuple{l21Binding, &st.frmL21Serial->form(), "rtbDM"},
          std::tuple{l21Binding, &st.frmL21Serial->form(), "rtbNM"}}) {
      Pane p{name, dynamic_cast<forms::RichTextPane*>(form->find(name)), binding->pane(name)};
      if (!p.model || !p.view) return false;
      panes_.push_back(p);
    }
    windows_ = {mainBinding->window(), outBinding->window()};
    for (QObject* w : windows_) w->installEventFilter(&sink_);
    return true;
  }

  // Every pane shows its model's whole text, and the decoder window's
  // memory panes were filled from the memories.
  bool panesCurrent() const {
    auto* l21 = dynamic_cast<inputs::frmL21Serial*>(nox_.state().frmL21Serial.get());
    if (l21 && l21->panesStale()) return false;
    for (const Pane& p : panes_)
      if (p.view->pending() || p.view->shownLength() != p.model->length()) return false;
    return true;
  }
  bool panesExact(std::string& which) const {
    for (const Pane& p : panes_) {
      if (p.view->document()->toPlainText() != platform::RichPaneView::plainTextOf(*p.model)) {
        which += " " + p.name;
      }
    }
    return which.empty();
  }
  int readableRenders() const { return panes_[0].view->appends() + panes_[0].view->fullRenders(); }

  // The event loop is about to wait: everything pending has been done.
  void idle() {
    if (phase_ != Phase::Burst || shownAt_ != Clock::time_point{}) return;
    const auto& text = panes_[0].model->text();
    if (nox_.pendingBytes() == 0 && text.size() >= tail_.size() &&
        text.compare(text.size() - tail_.size(), tail_.size(), tail_) == 0 && panesCurrent())
      shownAt_ = Clock::now();
  }

  void step() {
    switch (phase_) {
      case Phase::Starting:
        if (nox_.captureDepth() >= 1 && far_.reflector().find("Welcome") != std::string::npos && findPanes()) {
          phase_ = Phase::Settling;
          until_ = Clock::now() + std::chrono::milliseconds(1500);
        }
        return;
      case Phase::Settling:
      case Phase::Pause:
        if (Clock::now() < until_) return;
        if (burst_ < options_.bursts) nextBurst();
        else startLongBurst();
        return;
      case Phase::Burst: {
        const auto seen = far_.wantSeen();
        if (seen == Clock::time_point{} || shownAt_ == Clock::time_point{}) {
          if (msBetween(far_.requested(), Clock::now()) > 5000) {
            ++missed_;
            std::printf("  burst %d: not complete after 5 s (board: %s)\n", burst_, far_.reflector().c_str());
            phase_ = Phase::Pause;
            until_ = Clock::now() + std::chrono::milliseconds(500);
          }
          return;
        }
        const auto t0 = far_.started();
        board_.push_back(msBetween(t0, seen));
        shown_.push_back(msBetween(t0, shownAt_));
        total_.push_back(std::max(board_.back(), shown_.back()));
        phase_ = Phase::Pause;
        until_ = Clock::now() + std::chrono::milliseconds(200);
        return;
      }
      case Phase::LongBurst:
        longBurstStep();
        return;
      case Phase::Done:
        return;
    }
  }

  void nextBurst() {
    const std::vector<std::string> last = {"LAST OF BURST " + std::to_string(burst_),
                                           "ALL SHOWN " + std::to_string(burst_)};
    // The readable pane ends with the caption's last row and its two
    // end-of-caption pairs (control bytes as red letters).
    tail_ = last[1] + "T/T/";
    shownAt_ = {};
    phase_ = Phase::Burst;
    far_.send(cc::burst1023(burst_, last), last[0] + "\n" + last[1] + "\n");
    ++burst_;
  }

  void startLongBurst() {
    bench::TrafficMix mix;
    mix.seconds = options_.hours * 3600;
    const auto traffic = bench::captionTraffic(mix);
    // The board's last view is not known beforehand: the end is when the
    // queue is empty, the panes are current and the line has been quiet.
    longBytes_ = traffic.size();
    rendersBefore_ = readableRenders();
    longStart_ = Clock::now();
    far_.probeWindows(windows_);
    far_.send(std::string(traffic.begin(), traffic.end()), "");
    phase_ = Phase::LongBurst;
  }

  void longBurstStep() {
    if (!far_.allSent()) return;
    if (quietSince_ == Clock::time_point{}) {
      quietSince_ = Clock::now();
      lastBoardBytes_ = far_.boardBytes();
      return;
    }
    if (far_.boardBytes() != lastBoardBytes_ || nox_.pendingBytes() > 0 || !panesCurrent()) {
      lastBoardBytes_ = far_.boardBytes();
      quietSince_ = Clock::now();
      return;
    }
    if (msBetween(quietSince_, Clock::now()) < 500) return;
    far_.probeWindows({});
    longEnd_ = quietSince_;
    report();
  }

  void report() {
    phase_ = Phase::Done;
    const double written = msBetween(longStart_, far_.finished()) / 1000.0;
    const double seconds = msBetween(longStart_, longEnd_) / 1000.0;
    const int renders = readableRenders() - rendersBefore_;
    std::printf("The program with every pane live (in-process, real binder, offscreen, QSerialPort on ptys)\n");
    std::printf("  load average %s, %u CPUs\n", loadAverage().c_str(), std::thread::hardware_concurrency());
    std::printf("Bursts of 1023 bytes (%zu measured, %d not complete):\n", total_.size(), missed_);
    std::printf("  on the board:  ");
    printSummary(summarize(board_));
    std::printf("  panes current: ");
    printSummary(summarize(shown_));
    std::printf("  both (goal < 100 ms): ");
    const Summary all = summarize(total_);
    printSummary(all);
    std::printf("Long burst: %.2f hours of traffic, %zu bytes, written in %.1f s, all shown and on the board after "
                "%.1f s (%.0f bytes/s)\n",
                options_.hours, longBytes_, written, seconds, static_cast<double>(longBytes_) / seconds);
    const Summary mainProbe = summarize(sink_.waited[0]);
    const Summary outProbe = summarize(sink_.waited[1]);
    std::printf("  probe events handled by the main window:   ");
    printSummary(mainProbe);
    std::printf("  probe events handled by the output window: ");
    printSummary(outProbe);
    std::printf("  readable pane drawn %d times in %.1f s (%.1f a second; a screen frame is 16 ms)\n", renders,
                seconds, renders / seconds);
    std::string wrong;
    const bool exact = panesExact(wrong);
    std::printf("  every pane shows its model's whole text at the end: %s%s\n", exact ? "yes" : "NO:",
                wrong.c_str());
    const bool ok = all.max < 100 && missed_ == 0 && mainProbe.max < 100 && outProbe.max < 100 && exact &&
                    !total_.empty();
    finish("", ok ? 0 : 1);
  }

  static void printSummary(const Summary& s) {
    std::printf("median %.2f ms  p99 %.2f ms  max %.2f ms  (%zu)\n", s.median, s.p99, s.max, s.count);
  }

  void finish(const std::string& why, int status) {
    if (!why.empty()) std::fprintf(stderr, "k21_perf_panes: %s\n", why.c_str());
    std::fflush(stdout);
    // The capture loop never returns: end the process here, as the
    // program's own shut-down does.
    std::_Exit(status);
  }

  core::Nox& nox_;
  platform::QtEnvironment& platform_;
  FarEnd& far_;
  Options options_;
  QTimer tick_;
  ProbeSink sink_;
  Phase phase_ = Phase::Starting;
  Clock::time_point until_;
  std::vector<Pane> panes_;
  std::vector<QObject*> windows_;
  int burst_ = 0;
  int missed_ = 0;
  std::string tail_;
  Clock::time_point shownAt_{};
  std::vector<double> board_, shown_, total_;
  std::size_t longBytes_ = 0;
  int rendersBefore_ = 0;
  Clock::time_point longStart_, longEnd_, quietSince_{};
  std::uint64_t lastBoardBytes_ = 0;
};

}  // namespace
}  // namespace k21::perf

int main(int argc, char** argv) {
  using namespace k21;
  perf::Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string k = argv[i];
    if (k == "--bursts") o.bursts = std::atoi(argv[i + 1]);
    else if (k == "--hours") o.hours = std::atof(argv[i + 1]);
    else {
      std::fprintf(stderr, "usage: k21_perf_panes [--bursts N] [--hours H]\n");
      return 2;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);

  perf::TempFolder dir("k21_perf_panes");
  perf::Pty in, out;
  if (!in.ok() || !out.ok()) {
    std::fprintf(stderr, "k21_perf_panes: no pseudo-terminal\n");
    return 2;
  }
  const QString settingsPath = QString::fromStdString((dir.path / "settings.ini").string());
  {
    FILE* f = std::fopen(settingsPath.toLocal8Bit().constData(), "w");
    const std::string text = perf::lineSettings(in.path(), out.path());
    if (!f || std::fwrite(text.data(), 1, text.size(), f) != text.size()) return 2;
    std::fclose(f);
  }
  platform::QtEnvironment platform;
  platform::QtSettingsStore settings(settingsPath);
  platform::QtSerialPortFactory ports(settings);
  inputs::NoBoardLibrary board;
  app::ProgramWindows windows(ports, board);
  core::Nox nox(platform.env, settings, windows);

  perf::FarEnd far(in, out);
  perf::Driver driver(nox, platform, far, o);
  driver.start();
  nox.Main();
  QApplication::exec();
  return 2;
}
