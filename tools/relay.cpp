#include "tools/relay.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <istream>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "core/nox.h"
#include "display/frmOutDW.h"
#include "forms/form.h"
#include "inputs/frmInAscii.h"
#include "inputs/frmInTimed.h"
#include "platform/timed_text_xml.h"
#include "inputs/frmL21Serial.h"
#include "inputs/timed_captions.h"
#include "line21/scc_reader.h"
#include "platform/qt_settings_store.h"
#include "platform/web_board.h"
#include "platform/web_page_control.h"
#include "serial/port_settings.h"
#include "serial/settings_holder.h"
#include "tools/byte_streams.h"
#include "tools/headless_env.h"
#include "ui/frmNox.h"

namespace k21::tools {
namespace {

constexpr const char* kProgram = "kestrova21-relay";

// A burst is what one receive event hands to the input window. It fits the
// queue (1023 pending bytes), so nothing is ever held behind it.
constexpr std::size_t kMaxBurst = core::kQueueSize - 1;
// The bytes of one burst of an .scc file lie within this span. Every timer
// that can change the board runs for this long or more (the shortest, the
// output window's wait for a pause in painted text), so one started while a
// burst drains never falls due before the burst's last byte.
constexpr std::int64_t kBurstSpanMs = display::kPaintPauseMs;
static_assert(kBurstSpanMs <= display::kPaintPauseMs && kBurstSpanMs <= display::kPaintLatestMs &&
              kBurstSpanMs <= display::kRollupPauseMs && kBurstSpanMs <= display::kRollupLatestMs);
// At the end of the input the clock runs on this long (without waiting):
// the roll-up flush, due 5000 ms after the last byte that left a roll-up
// line unfinished, rolls in that line, as in a show. It runs on further
// while the output window waits for a pause in the stream (painted text, a
// page of buffered lines), until that has reached the board.
constexpr std::int64_t kRunOnMs = 5000;
// A live input is looked at least this often (for a stop request).
constexpr int kLiveSliceMs = 200;

std::atomic<bool> gStopRequested{false};

void say(const std::string& text) {
  std::string line = std::string(kProgram) + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool hasExtension(const std::string& path, const char* wanted) {
  if (path.size() < 4) return false;
  std::string ext = path.substr(path.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext == wanted;
}

bool hasSccExtension(const std::string& path) {
  return hasExtension(path, ".scc");
}

// A SubRip, WebVTT or digital-cinema timed text file: by its name, or a file
// of any other name whose first line starts with WEBVTT (after a byte order
// mark).
bool isTimedCaptionFile(const std::string& path) {
  if (hasExtension(path, ".srt") || hasExtension(path, ".vtt") || hasExtension(path, ".xml")) return true;
  std::ifstream f(path, std::ios::binary);
  char head[9] = {};
  f.read(head, sizeof head);
  std::string_view h(head, static_cast<std::size_t>(f.gcount()));
  if (h.substr(0, 3) == "\xEF\xBB\xBF") h.remove_prefix(3);
  return h.substr(0, 6) == "WEBVTT";
}

// The settings store as the relay uses it: read, never written.
class ReadOnlySettings : public core::SettingsStore {
 public:
  explicit ReadOnlySettings(core::SettingsStore& store) : store_(store) {}
  std::string get(const std::string& section, const std::string& key, const std::string& def) override {
    return store_.get(section, key, def);
  }
  void set(const std::string&, const std::string&, const std::string&) override {}
  bool flush() override { return true; }

 private:
  core::SettingsStore& store_;
};

// A serial control of the relay: its settings, and an open state with its
// events; no line of its own to control.
class RelayPort : public serial::SettingsHolder {
 public:
  explicit RelayPort(Long initialPort) : SettingsHolder(initialPort) {}
  Long portOpenState() const override { return open_ ? 1 : 0; }
  Long outputPending() const override { return 0; }
  void closePort() override {
    if (!open_) return;
    open_ = false;
    if (portStateChanged) portStateChanged(0);
  }
  void setLineControl(Long) override {}
  void setCarrierEventsEnabled(bool) override {}
  std::optional<bool> carrierDetect() override { return std::nullopt; }
  void setupDialog() override {}

 protected:
  void markOpen() {
    if (open_) return;
    open_ = true;
    if (portStateChanged) portStateChanged(1);
  }

 private:
  bool open_ = false;
};

// The input window's serial control: the bursts the relay hands it.
class InputPort : public RelayPort {
 public:
  InputPort(Long initialPort, ByteInput& input, std::string& failure)
      : RelayPort(initialPort), input_(input), failure_(failure) {}

  // The port always opens: a device that refuses its framing is reported
  // by the relay as an unreadable input, not as a message box.
  void openPort() override {
    std::string why;
    if (!input_.setFraming(serial::settingsOf(*this), why) && failure_.empty()) failure_ = why;
    markOpen();
  }
  void clearPortBuffers() override { pos_ = burst_.size(); }
  void writeText(const std::string&) override {}
  Long bytesWaiting() const override { return static_cast<Long>(burst_.size() - pos_); }
  Long readByte() override {
    if (pos_ >= burst_.size()) return 0;
    return static_cast<unsigned char>(burst_[pos_++]);
  }

  // Bytes arrive: the receive event is raised once for the whole burst.
  void receive(std::string_view bytes) {
    burst_.assign(bytes.begin(), bytes.end());
    pos_ = 0;
    if (portOpenState() >= 1 && dataReceived) dataReceived();
  }

 private:
  ByteInput& input_;
  std::string& failure_;
  std::string burst_;
  std::size_t pos_ = 0;
};

// The output window's serial control: frames go to the relay's output.
class BoardPort : public RelayPort {
 public:
  BoardPort(Long initialPort, ByteOutput& output) : RelayPort(initialPort), output_(output) {}

  void openPort() override {
    std::string why;
    if (!output_.setFraming(serial::settingsOf(*this), why)) failure = why;
    markOpen();
  }
  void clearPortBuffers() override {}
  void writeText(const std::string& bytes) override {
    if (!muted) output_.write(bytes);
  }
  Long bytesWaiting() const override { return 0; }
  Long readByte() override { return 0; }

  // While set, frames are dropped (the window's own show, before the
  // relay's options are in place).
  bool muted = false;
  std::string failure;

 private:
  ByteOutput& output_;
};

template <class Port>
class OnePortFactory : public serial::SerialPortFactory {
 public:
  explicit OnePortFactory(std::function<std::unique_ptr<Port>(Long)> make) : make_(std::move(make)) {}
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override {
    auto p = make_(initialPort);
    last = p.get();
    return p;
  }
  Port* last = nullptr;
  bool muteNew = false;

 private:
  std::function<std::unique_ptr<Port>(Long)> make_;
};

// The windows of the relay: the main window, the two input windows it can
// use and the output window. Nothing else is ever shown.
class RelayWindows : public core::WindowFactory {
 public:
  RelayWindows(serial::SerialPortFactory& inputs, serial::SerialPortFactory& outputs)
      : inputs_(inputs), outputs_(outputs) {}
  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox& nox) override {
    return forms::makeForm<ui::frmNox>(nox);
  }
  std::shared_ptr<core::L21Window> makeL21Serial(core::Nox& nox) override {
    return forms::makeForm<inputs::frmL21Serial>(nox, inputs_);
  }
  std::shared_ptr<core::L21UsbWindow> makeL21USB(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeAscii(core::Nox& nox) override {
    return forms::makeForm<inputs::frmInAscii>(nox, inputs_);
  }
  std::shared_ptr<core::InputFilterWindow> makeKey(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeTDS(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeTimed(core::Nox& nox) override {
    return forms::makeForm<inputs::frmInTimed>(nox, noTimecode_);
  }
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox& nox) override {
    return forms::makeForm<display::frmOutDW>(nox, outputs_);
  }
  void showAbout(core::Nox&, bool) override {}
  void showPrefs(core::Nox&) override {}
  void openHelp(core::Nox&) override {}
  void showAnsiTable(core::Nox&) override {}

 private:
  serial::SerialPortFactory& inputs_;
  serial::SerialPortFactory& outputs_;
  // No audio: the relay's timed captions run on their own clock.
  inputs::NoTimecodeSource noTimecode_;
};

// The output window as the main module's drain sees it in the relay. A byte
// that finished nothing (style 0) only refreshes the operator's preview,
// unless lines are buffered or something waits for the stream to pause (a
// byte then tells that it has not): without those the next page, painted
// text or line reloads the line buffer from the page before anything is
// sent, so such a byte changes nothing that reaches the board, and its page
// reading (fifteen rows a byte) is left out. Everything else goes to the
// window itself.
class BoardOnlyOutput : public core::OutputWindow {
 public:
  explicit BoardOnlyOutput(std::shared_ptr<display::frmOutDW> w) : w_(std::move(w)) {}
  forms::Form& form() override { return w_->form(); }
  void showForm() override { w_->showForm(); }
  void hideForm() override { w_->hideForm(); }
  void doInput(Integer theStyle, const std::string& theLine) override {
    const bool boardStyle =
        theStyle == core::stylePage || theStyle == core::styleLine || theStyle == display::kStylePaint;
    if (!boardStyle && !w_->displayState().bufferRollup && !w_->boardUpdatePending()) return;
    w_->doInput(theStyle, theLine);
  }
  void showStartupBarker(bool bDoIt) override { w_->showStartupBarker(bDoIt); }
  void DWErase() override { w_->DWErase(); }

 private:
  std::shared_ptr<display::frmOutDW> w_;
};

class Relay {
 public:
  Relay(const RelayOptions& options, ByteInput& input, ByteOutput& output)
      : opt_(options),
        input_(input),
        output_(output),
        inputPorts_([this](Long n) { return std::make_unique<InputPort>(n, input_, inputFailure_); }),
        boardPorts_([this](Long n) {
          auto p = std::make_unique<BoardPort>(n, output_);
          p->muted = boardPorts_.muteNew;
          return p;
        }),
        windows_(inputPorts_, boardPorts_) {}

  int run();

 private:
  using Clock = std::chrono::steady_clock;

  void startProgram();
  void startWeb(const std::shared_ptr<display::frmOutDW>& out);
  void readTimed();
  void playTimed(core::MainWindow& main);
  // The clock on to its next timer, paced when asked; false when none is armed.
  bool timedStep(std::int64_t clockStart);
  void applyOptions(display::frmOutDW& out);
  // One wait of the capture loop: the next burst, the next timer or the end.
  void step();
  void stepScc();
  void stepFile();
  void stepLive();
  // What one read of the input gave: its bytes delivered, or the end begun.
  void onRead(ByteInput::Result r, std::string_view bytes);
  void deliver(std::string_view bytes);
  void beginEnd();
  void endStep();
  void paceTo(std::int64_t t);
  std::int64_t wallMs() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count();
  }
  bool fatal() const { return !inputFailure_.empty() || output_.failed() || boardFailure(); }
  bool boardFailure() const { return boardPorts_.last && !boardPorts_.last->failure.empty(); }

  RelayOptions opt_;
  ByteInput& input_;
  ByteOutput& output_;
  std::string inputFailure_;

  HeadlessEnvironment henv_{kProgram};
  platform::QtSettingsStore store_;
  ReadOnlySettings settings_{store_};
  OnePortFactory<InputPort> inputPorts_;
  OnePortFactory<BoardPort> boardPorts_;
  RelayWindows windows_;
  core::Nox nox_{henv_.env, settings_, windows_};

  // The .scc reader and its one byte of look-ahead.
  std::unique_ptr<InputStreamBuf> sccBuf_;
  std::unique_ptr<std::istream> sccStream_;
  std::unique_ptr<line21::SccReader> scc_;
  line21::SccByte ahead_;
  bool haveAhead_ = false;
  std::optional<std::int64_t> firstMs_;

  // A timed caption file, as read.
  bool timed_ = false;
  inputs::TimedReadResult timedRead_;
  std::size_t timedProblems_ = 0;

  std::string burst_;
  std::vector<std::int64_t> times_;
  Clock::time_point started_ = Clock::now();
  bool paced_ = false;
  bool ending_ = false;
  std::int64_t endAt_ = 0;
  // The output window, for what it waits to paint at the end.
  std::shared_ptr<display::frmOutDW> board_;
  int endSteps_ = 0;
  // The board's web page, when asked for.
  std::unique_ptr<platform::WebBoard> web_;
};

int Relay::run() {
  // With a start time or an offset, an .scc file is played as the timed
  // captions window plays it, the same show as a SubRip file's; without,
  // its bytes go to the decoder at the times of their timecodes.
  const bool showClock = !opt_.start.empty() || !opt_.offset.empty();
  const bool file = input_.kind() == StreamKind::File;
  if (hasSccExtension(opt_.in) && !(showClock && file)) {
    sccBuf_ = std::make_unique<InputStreamBuf>(input_);
    sccStream_ = std::make_unique<std::istream>(sccBuf_.get());
    scc_ = std::make_unique<line21::SccReader>(*sccStream_);
    const std::string name = input_.name();
    scc_->setLineErrorHandler([name](const line21::SccLineError& e) {
      say(name + ":" + std::to_string(e.line) + ": " + cp1252ToUtf8(e.reason));
    });
  } else if (file && (hasSccExtension(opt_.in) || isTimedCaptionFile(opt_.in))) {
    timed_ = true;
    readTimed();
  }
  if (showClock && !timed_) say("--start and --offset are for caption files; " + input_.name() + " is played as it comes");
  // What the file is refused for (unreadable, damaged, far too large, not a
  // file, another user's link), and lines that were skipped.
  if (const std::string why = store_.problem(); !why.empty() && (!store_.readable() || !store_.skippedLines().empty()))
    say(cp1252ToUtf8(why));

  startProgram();

  output_.flush();
  int status = kExitOk;
  if (!inputFailure_.empty()) {
    say("cannot read " + input_.name() + ": " + inputFailure_);
    status = kExitIo;
  }
  if (output_.failed() || boardFailure()) {
    say("cannot write " + output_.name() + ": " +
        (output_.failed() ? output_.error() : boardPorts_.last->failure));
    status = kExitIo;
  }
  if (scc_) {
    const line21::SccCounters& c = scc_->counters();
    if (c.parityErrors > 0)
      say(input_.name() + ": " + std::to_string(c.parityErrors) + (c.parityErrors == 1 ? " word" : " words") +
          " failed the parity check and " + (c.parityErrors == 1 ? "was" : "were") + " skipped");
    if (status == kExitOk && c.lineErrors > 0) status = kExitInputReported;
  }
  if (timed_ && status == kExitOk && timedProblems_ > 0) status = kExitInputReported;
  return status;
}

void Relay::startProgram() {
  core::AppState& st = nox_.state();
  // As the program starts, without its splash.
  st.Obfuscate = false;
  st.ObfuscateType = 0;
  st.NewLine = "\r\n";
  st.l21Channel = 0;
  st.bStopCapture = false;
  nox_.emptyQueue();
  nox_.loadSettings();
  if (opt_.wacky) st.Obfuscate = true;
  if (!opt_.startupCaption) st.DoStartupBarker = false;

  std::shared_ptr<core::MainWindow> main = windows_.makeMainWindow(nox_);
  st.frmNox = main;
  main->form().load();
  main->form().move(0, 0);
  main->form().show(forms::ShowMode::Modeless);

  // LED output on: the output window is shown, opens its port, starts its
  // filter and erases the board. Those frames are held back, and so are
  // those of the relay's options (fewer lines clear the rows no longer used
  // of that show); the same show runs again below with the options in place.
  boardPorts_.muteNew = true;
  main->chkOutDW().setValue(1);
  auto out = std::dynamic_pointer_cast<display::frmOutDW>(st.frmOutDW);
  if (!out || !out->isLinkOpen()) {
    if (boardPorts_.last) boardPorts_.last->muted = false;
    if (boardPorts_.last && boardPorts_.last->failure.empty())
      boardPorts_.last->failure = "the port did not open";
    return;
  }
  applyOptions(*out);
  if (boardPorts_.last) boardPorts_.last->muted = false;
  board_ = out;
  if (opt_.webPort != 0) startWeb(out);
  out->showStartupBarker(false);
  st.frmOutDW = std::make_shared<BoardOnlyOutput>(out);
  if (fatal()) return;

  if (timed_) {
    playTimed(*main);
    return;
  }
  henv_.pump.onWait = [this](int) { step(); };
  if (opt_.source == RelayOptions::Source::L21) {
    // The decoder window's show opens its port and runs the capture loop
    // until the input has ended.
    st.bIFL21Serial = true;
    main->obIFL21Serial().setValue(true);
  } else {
    main->obIFAscii().setValue(true);
    auto ascii = std::dynamic_pointer_cast<inputs::frmInAscii>(st.frmInAscii);
    if (ascii) ascii->cmdPortOpen_Click();
  }
  henv_.pump.onWait = nullptr;
}

// The page only shows the relay: one that cannot be served is told and the
// relay goes on without it.
void Relay::startWeb(const std::shared_ptr<display::frmOutDW>& out) {
  platform::WebSettings web = platform::readWebSettings(store_);
  web.port = opt_.webPort;
  web.network = web.network || opt_.webNetwork;
  web_ = std::make_unique<platform::WebBoard>(nox_, web, false);
  std::string why;
  if (!web_->start(why)) {
    say("board web page not served: " + why);
    web_.reset();
    return;
  }
  web_->attach(out);
  web_->sample();
  say("board web page at " + platform::webPageAddress(web_->port(), web.network));
}

// The whole file is read before the show, its skipped cues told with their
// line numbers.
void Relay::readTimed() {
  InputStreamBuf buf(input_);
  std::istream in(&buf);
  timedRead_ = inputs::readTimedCaptions(in, inputs::timedFormatOfName(opt_.in));
  if (buf.failed()) {
    inputFailure_ = input_.error();
    return;
  }
  const std::string name = input_.name();
  for (const inputs::TimedProblem& p : timedRead_.problems) say(name + ":" + std::to_string(p.line) + ": " + cp1252ToUtf8(p.text));
  timedProblems_ = timedRead_.problems.size();
  if (timedProblems_ >= inputs::kMaxTimedProblems)
    say(name + ": only the first " + std::to_string(inputs::kMaxTimedProblems) + " problems are told");
  if (timedRead_.partial) {
    say(name + ": only the first " + std::to_string(timedRead_.captions.size()) + " captions were read");
    ++timedProblems_;
  }
  if (timedRead_.status == inputs::TimedStatus::NoCaptions) {
    say(name + ": no caption with times in it");
    ++timedProblems_;
  }
}

// The timed caption window plays the file as the operator would: the file
// chosen, the start time and offset typed, Start. Its clock is the relay's:
// pages go to the board as pop-on captions at their times and the board is
// erased at their ends, while the clock runs timer by timer to the last
// board state, paced or as fast as it can go (the same frames either way).
void Relay::playTimed(core::MainWindow& main) {
  auto* nox = dynamic_cast<ui::frmNox*>(&main);
  if (!nox || timedRead_.captions.empty()) return;
  nox->obIFTimed.setValue(true);
  auto w = std::dynamic_pointer_cast<inputs::frmInTimed>(nox_.state().frmInTimed);
  if (!w || !w->loadCaptions(std::move(timedRead_), opt_.in, true)) return;
  w->tbStartAt.setText(opt_.start.empty() ? "00:00:00" : opt_.start);
  w->tbOffset.setText(opt_.offset.empty() ? "0" : opt_.offset);
  w->applyOffset();
  const std::int64_t clockStart = henv_.clock.nowMs();
  w->start();
  while (!fatal() && !gStopRequested.load()) {
    const std::vector<inputs::BoardCue>& cues = w->cues();
    // The state after the one shown (the first when none is).
    const std::size_t next = w->shownCue() + 1;
    if (next >= cues.size() || !timedStep(clockStart)) break;
  }
  // What the output window still waits to paint reaches the board.
  const std::int64_t endAt = henv_.clock.nowMs() + kRunOnMs;
  while (!fatal() && board_ && board_->boardUpdatePending() && henv_.clock.nowMs() < endAt &&
         timedStep(clockStart)) {
  }
  w->hideForm();
}

bool Relay::timedStep(std::int64_t clockStart) {
  const std::optional<std::int64_t> due = henv_.clock.nextDue();
  if (!due) return false;
  paceTo(*due - clockStart);
  henv_.clock.advanceTo(*due);
  return true;
}

// The output window's controls, as an operator would set them.
void Relay::applyOptions(display::frmOutDW& out) {
  out.chkReverse.setValue(opt_.reverse ? 1 : 0);
  // Sunrise sets three lines; a line count given with it comes after.
  out.chkSunrise.setValue(opt_.sunrise ? 1 : 0);
  out.VScrollLines.setValue(opt_.lines);
  out.tbScrollLines.setText(std::to_string(opt_.lines));
  out.chkRollup.setValue(opt_.bufferRollup ? 1 : 0);
}

void Relay::step() {
  if (web_) web_->sampleNow();
  // Outside the capture loop nothing is read.
  if (nox_.captureDepth() == 0) {
    henv_.clock.fireDue();
    return;
  }
  if (ending_) {
    endStep();
    return;
  }
  if (fatal()) {
    // Nothing more can reach the board, or nothing more can be read.
    nox_.stopCapture();
    return;
  }
  if (gStopRequested.load()) {
    beginEnd();
    return;
  }
  if (scc_)
    stepScc();
  else if (input_.kind() == StreamKind::File)
    stepFile();
  else
    stepLive();
}

void Relay::stepScc() {
  if (!haveAhead_) haveAhead_ = scc_->next(ahead_);
  if (!haveAhead_) {
    if (sccBuf_->failed()) inputFailure_ = input_.error();
    beginEnd();
    return;
  }
  if (!firstMs_) firstMs_ = ahead_.timeMs;
  const std::int64_t t = ahead_.timeMs - *firstMs_;
  const std::optional<std::int64_t> due = henv_.clock.nextDue();
  if (due && *due <= t) {
    paceTo(*due);
    henv_.clock.advanceTo(*due);
    return;
  }
  paceTo(t);
  // Paced, a burst is one frame's bytes; read as fast as it can be, all
  // bytes before the next timer within the span.
  std::int64_t last = opt_.realtime ? t : t + kBurstSpanMs - 1;
  if (due) last = std::min(last, *due - 1);
  burst_.clear();
  times_.clear();
  while (haveAhead_ && burst_.size() < kMaxBurst && ahead_.timeMs - *firstMs_ <= last) {
    burst_ += static_cast<char>(ahead_.value);
    times_.push_back(ahead_.timeMs - *firstMs_);
    haveAhead_ = scc_->next(ahead_);
  }
  henv_.clock.advanceTo(t);
  henv_.clock.setBurst(times_, [this] { return nox_.pendingBytes(); });
  deliver(burst_);
}

void Relay::stepFile() {
  char buf[kMaxBurst];
  std::size_t got = 0;
  const ByteInput::Result r = input_.read(buf, sizeof buf, got, -1);
  onRead(r, std::string_view(buf, got));
}

void Relay::stepLive() {
  // Frames go out as they are made.
  output_.flush();
  std::int64_t now = wallMs();
  const std::optional<std::int64_t> due = henv_.clock.nextDue();
  if (due && *due <= now) {
    henv_.clock.advanceTo(now);
    return;
  }
  std::int64_t wait = kLiveSliceMs;
  if (due) wait = std::min<std::int64_t>(wait, *due - now);
  char buf[kMaxBurst];
  std::size_t got = 0;
  const ByteInput::Result r = input_.read(buf, sizeof buf, got, static_cast<int>(wait));
  henv_.clock.advanceTo(wallMs());
  onRead(r, std::string_view(buf, got));
}

void Relay::onRead(ByteInput::Result r, std::string_view bytes) {
  switch (r) {
    case ByteInput::Result::Data:
      deliver(bytes);
      return;
    case ByteInput::Result::Timeout:
      return;
    case ByteInput::Result::End:
      beginEnd();
      return;
    case ByteInput::Result::Failed:
      inputFailure_ = input_.error();
      beginEnd();
      return;
  }
}

void Relay::deliver(std::string_view bytes) {
  if (InputPort* port = inputPorts_.last) port->receive(bytes);
}

void Relay::beginEnd() {
  ending_ = true;
  endAt_ = henv_.clock.nowMs() + kRunOnMs;
  endStep();
}

// The clock runs on to the end of the run-on, a timer at a time (each one's
// bytes are drained before the next); then the capture loop ends.
void Relay::endStep() {
  constexpr int kMaxEndSteps = 1000;
  const std::optional<std::int64_t> due = henv_.clock.nextDue();
  const bool boardWaits = board_ && board_->boardUpdatePending();
  if (!fatal() && due && (*due <= endAt_ || boardWaits) && endSteps_++ < kMaxEndSteps) {
    henv_.clock.advanceTo(*due);
    return;
  }
  nox_.stopCapture();
}

// Paced input waits until its time has come, its frames out before it
// waits.
void Relay::paceTo(std::int64_t t) {
  if (!opt_.realtime) return;
  if (!paced_) {
    paced_ = true;
    started_ = Clock::now();
  }
  output_.flush();
  for (;;) {
    const std::int64_t left = t - wallMs();
    if (left <= 0 || gStopRequested.load()) return;
    if (web_) web_->sampleNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<std::int64_t>(left, kLiveSliceMs)));
  }
}

bool takeValue(std::span<const std::string> args, std::size_t& i, const std::string& name, std::string& value,
               std::string& error) {
  const std::string& a = args[i];
  if (a.size() > name.size() && a.compare(0, name.size(), name) == 0 && a[name.size()] == '=') {
    value = a.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= args.size()) {
    error = name + " needs a value";
    return false;
  }
  value = args[++i];
  return true;
}

bool optionIs(const std::string& a, const std::string& name) {
  return a == name || (a.size() > name.size() && a.compare(0, name.size() + 1, name + "=") == 0);
}

}  // namespace

bool parseRelayArgs(std::span<const std::string> args, RelayOptions& o, std::string& error) {
  bool haveIn = false, haveOut = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (optionIs(a, "--in")) {
      if (!takeValue(args, i, "--in", v, error)) return false;
      if (v.empty()) {
        error = "--in needs a path";
        return false;
      }
      o.in = v;
      haveIn = true;
    } else if (optionIs(a, "--out")) {
      if (!takeValue(args, i, "--out", v, error)) return false;
      if (v.empty()) {
        error = "--out needs a path";
        return false;
      }
      o.out = v;
      haveOut = true;
    } else if (optionIs(a, "--source")) {
      if (!takeValue(args, i, "--source", v, error)) return false;
      if (v == "l21") {
        o.source = RelayOptions::Source::L21;
      } else if (v == "ascii") {
        o.source = RelayOptions::Source::Ascii;
      } else {
        error = "--source must be l21 or ascii, not \"" + v + "\"";
        return false;
      }
    } else if (optionIs(a, "--lines")) {
      if (!takeValue(args, i, "--lines", v, error)) return false;
      if (v != "1" && v != "2" && v != "3") {
        error = "--lines must be 1, 2 or 3, not \"" + v + "\"";
        return false;
      }
      o.lines = v[0] - '0';
    } else if (a == "--no-reverse") {
      o.reverse = false;
    } else if (a == "--sunrise") {
      o.sunrise = true;
    } else if (a == "--buffer-rollup") {
      o.bufferRollup = true;
    } else if (a == "--wacky") {
      o.wacky = true;
    } else if (a == "--no-startup-caption") {
      o.startupCaption = false;
    } else if (a == "--realtime") {
      o.realtime = true;
    } else if (optionIs(a, "--start") || optionIs(a, "--offset")) {
      const std::string name = optionIs(a, "--start") ? "--start" : "--offset";
      if (!takeValue(args, i, name, v, error)) return false;
      std::int64_t ms = 0;
      if (!inputs::parseTypedTime(v, ms) || (name == "--start" && ms < 0)) {
        error = name + (name == "--start" ? " needs a time such as 00:01:30.500" : " needs seconds such as -1.5 or +2") +
                ", not \"" + v + "\"";
        return false;
      }
      (name == "--start" ? o.start : o.offset) = v;
    } else if (optionIs(a, "--web")) {
      if (!takeValue(args, i, "--web", v, error)) return false;
      int port = 0;
      const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), port);
      if (ec != std::errc() || end != v.data() + v.size() || port < 1 || port > 65535) {
        error = "--web needs a port number from 1 to 65535, not \"" + v + "\"";
        return false;
      }
      o.webPort = port;
    } else if (a == "--web-network") {
      o.webNetwork = true;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return false;
    } else {
      error = "unexpected argument \"" + a + "\"";
      return false;
    }
  }
  if (o.help) return true;
  if (!haveIn) {
    error = "--in is missing";
    return false;
  }
  if (!haveOut) {
    error = "--out is missing";
    return false;
  }
  return true;
}

std::string relayHelp() {
  return R"(Usage: kestrova21-relay --in PATH --out PATH [options]

Relays captions to the LED caption board without a display: the program's
input queue, input filter, caption pipeline and output window, run headless.
It does what the output window does when it is shown with its port open and
its filter started, with the options below in place (erase the board, then
the startup caption), then passes every input byte through the queue, the
input filter and the caption pipeline, and writes the board's frames to the
output.

  --in PATH        where the captions come from:
                     a file ending in .scc: a Scenarist caption file, its
                       bytes at the times of its timecodes (a line whose
                       timecode goes back before the previous line's is
                       reported and follows on right after it); with
                       --start or --offset it is a timed caption file
                       (below): its captions decoded at their timecodes,
                       roll-up rows shown as they roll;
                     a file ending in .srt, .vtt or .xml, or one whose
                       first line starts with WEBVTT: a SubRip, WebVTT or
                       digital-cinema timed text caption file, played as
                       the "Input: Timed Captions" window plays it: each
                       page popped on at its time, the board erased at a
                       caption's end (a cue that cannot be read is
                       reported with its line and skipped);
                     any other file: its bytes as they are;
                     a serial device (e.g. /dev/ttyUSB0): read with the
                       framing of the stored "L21Port" settings ("AsciiPort"
                       with --source ascii);
                     - : standard input, its bytes as they are.
  --out PATH       where the board's frames go: a file, a serial device
                   (framed as the stored "DWPort" settings) or - for
                   standard output.
  --source l21|ascii
                   the input filter: the Line-21 decoder (l21, the default)
                   or the ASCII serial filter (ascii: plain text lines).
  --lines 1|2|3    board lines in use (default 3), as the "Lines:" box.
  --no-reverse     text not mirror-reversed ("Reverse Text" cleared); by
                   default it is reversed, for viewers who read the board
                   in a reflector.
  --sunrise        the Sunrise form of text frames and erasing ("Sunrise";
                   it sets three lines, unless --lines says otherwise).
  --buffer-rollup  roll-up lines collected and painted a page at a time
                   ("Buffer Rollup").
  --wacky          wacky output on, whatever the preferences say.
  --no-startup-caption
                   only erase the board at the start, whatever the
                   DoStartupBarker preference says.
  --realtime       an .scc file is played at the pace of its timecodes
                   (from its first byte on), a timed caption file at its
                   captions' times (from the start time on); without it,
                   either is read as fast as it can be, with the same
                   frames. Other inputs are not paced: a device or a
                   pipe brings its bytes in its own time, a plain file is
                   read at once.
  --start HH:MM:SS.mmm
                   a timed caption file's show starts at this time (default
                   00:00:00): the caption due then is shown at once. The
                   file's times are the show's: an .scc file whose
                   timecodes start at 01:00:00:00 has its first caption
                   an hour into the show.
  --offset [+|-]S  a timed caption file's captions come S seconds later
                   (+) or earlier (-), such as -1.5 or +0:02: the caption
                   due at file time T is shown at show time T + S.
  --web PORT       serve the board's web page on PORT (http://127.0.0.1:PORT/):
                   the board as the audience reads it and the relay's
                   status, live, read-only. Only this machine can open it
                   unless --web-network is given (or the settings' "Web"
                   section has Network=1); the page's room name is its Room.
  --web-network    with --web: listen on every network interface, so that
                   phones on the building's network can open the page.
  --help           this text.

Preferences (startup caption, wacky output) and port settings come from the
settings store, the file named by KESTROVA21_SETTINGS or else the user's
Kestrova21 settings file. The relay only reads it; it never writes it.

Timers run on the input's time: the timecodes of an .scc file (paced or
not, the same frames come out; played as a timed caption file, its show
clock, from the start time on), the clock for a device or a pipe; a plain
file of bytes has no time, so its timers (such as the roll-up flush, 5 s
after a finished roll-up line, or the short wait for a pause before painted
text goes to the board) do not fire while it is read. At the end of
the input the clock runs on 5 s without waiting, so a roll-up line that the
stream left unfinished is flushed to the board as in a show, and on until
painted text or a page of buffered lines that waits for a pause in the
stream has been painted; then every queued byte is drained and the relay
stops. The exit display task of the program is not run. SIGINT, SIGTERM or
SIGHUP ends the input (the way a device input ends) and the relay stops as
at the end of any input.

Exit status:
  0  the input was relayed to its end;
  1  the same, but lines of the .scc file or cues of the timed caption
     file were reported on standard error (each with its line number; an
     .scc file played as a timed caption file also reports each line with
     a word that failed the parity check), or the timed caption file held
     no caption with times;
  2  the input could not be read or the output could not be written (a
     one-line message names the path), or the command line is wrong.
)";
}

int runRelay(const RelayOptions& options) {
  platform::installTimedTextReaders();
  std::string why;
  std::unique_ptr<ByteInput> input = ByteInput::open(options.in, why);
  if (!input) {
    say("cannot read " + inputName(options.in) + ": " + why);
    return kExitIo;
  }
  std::unique_ptr<ByteOutput> output = ByteOutput::open(options.out, why);
  if (!output) {
    say("cannot write " + outputName(options.out) + ": " + why);
    return kExitIo;
  }
  Relay relay(options, *input, *output);
  return relay.run();
}

void requestRelayStop() {
  gStopRequested.store(true);
}

}  // namespace k21::tools
