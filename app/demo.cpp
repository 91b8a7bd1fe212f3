/*
 * Runs the caption program against a simulated capture board, with its settings held in memory.
 * runDemo builds a Demo, checks the caption file, then starts the program and enters the event
 * loop. From there the program's own polling drives playback: a status read on DemoBoard makes
 * SccPlayer feed the pairs due by the clock before the simulated board answers. DemoPortFactory
 * hands out null ports, except for the output window when a device was named. The parts of a Demo
 * hold references to one another, so the order in which they are declared matters.
 */
#include "app/demo.h"

#include <QApplication>
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "forms/text.h"
#include "inputs/board_registers.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_shutdown_requests.h"

namespace k21::app {

namespace {

constexpr const char* kGeneral = "General";
constexpr const char* kInputFilterType = "InputFilterType";
constexpr int kBoardFilter = 2;

constexpr const char* kNoPortNote =
    "In the demo the board's frames go to the Board Monitor only: no serial port is used.";

// Paths are UTF-8 text.
std::filesystem::path pathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string textOf(const std::filesystem::path& p) {
  const std::u8string s = p.generic_u8string();
  return std::string(s.begin(), s.end());
}

bool isFile(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(pathOf(path), ec);
}

// An empty folder leaves the name relative to the current directory. lexically_normal folds ".."
// by text alone, without asking the disk: "/opt/k/bin" with "../share/kestrova21" gives
// "/opt/k/share/kestrova21".
std::string join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return textOf((pathOf(folder) / pathOf(name)).lexically_normal());
}

}  // namespace

std::string findDemoCaptionFile(const std::string& programFolder) {
  const std::string beside = join(programFolder, kDemoCaptionFile);
  if (isFile(beside)) return beside;
  const std::string installed = join(join(programFolder, kDemoInstalledFolder), kDemoCaptionFile);
  if (isFile(installed)) return installed;
  return beside;
}

// ---- NullSerialPort ----

void NullSerialPort::openPort() {
  if (open_) return;
  // The flag changes before the callback, so a handler that asks portOpenState already gets 1.
  open_ = true;
  if (portStateChanged) portStateChanged(1);
}

void NullSerialPort::closePort() {
  if (!open_) return;
  open_ = false;
  if (portStateChanged) portStateChanged(0);
}

// ---- DemoPortFactory ----

DemoPortFactory::DemoPortFactory(core::SettingsStore& settings, std::string boardDevice,
                                 std::function<void()> setup)
    : settings_(settings), boardDevice_(std::move(boardDevice)), null_(std::move(setup)) {
  // Stored before create can run, because the real port is given just the settings and its port
  // number.
  if (!boardDevice_.empty())
    settings_.set(platform::kDevicesSection, platform::deviceKey(display::frmOutDW::kInitialPort), boardDevice_);
}

std::unique_ptr<serial::SerialPortControl> DemoPortFactory::create(Long initialPort) {
  if (!boardDevice_.empty() && initialPort == display::frmOutDW::kInitialPort)
    return std::make_unique<platform::QtSerialPort>(settings_, initialPort);
  return null_.create(initialPort);
}

// An option is removed together with its device, so {"--demo", "--demo-out", "/dev/ttyUSB1"}
// leaves {"--demo"}; of several, the last wins. On failure the option alone is removed and the
// word after it stays in args.
bool takeDemoOptions(std::vector<std::string>& args, DemoOptions& options, std::string& why) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] != kDemoOutOption) continue;
    if (i + 1 >= args.size() || args[i + 1].empty() || args[i + 1].rfind("--", 0) == 0) {
      why = std::string(kDemoOutOption) + " needs a serial device (for example /dev/ttyUSB1)";
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
      return false;
    }
    options.boardDevice = args[i + 1];
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
    // The erase moved the next argument into slot i, so that slot must be visited again. At i = 0
    // this wraps to the largest size_t and ++i returns it to 0, which is well defined for unsigned
    // types.
    --i;
  }
  return true;
}

// ---- SccPlayer ----

SccPlayer::SccPlayer(std::string path, std::function<std::int64_t()> nowMs)
    : path_(std::move(path)), now_(std::move(nowMs)) {
  // A reader over nothing until the first round begins.
  reader_ = std::make_unique<line21::SccReader>(in_);
}

// Opens a stream and reader of its own, so a check does not disturb the round being played.
bool SccPlayer::check(std::string& error) const {
  std::ifstream in(pathOf(path_), std::ios::binary);
  if (!in) {
    error = "cannot read " + path_;
    return false;
  }
  line21::SccReader reader(in);
  line21::SccByte b;
  if (!reader.next(b) || !reader.headerSeen()) {
    error = path_ + " holds no captions of the Scenarist format";
    return false;
  }
  return true;
}

bool SccPlayer::startRound(std::int64_t at) {
  in_.close();
  in_.clear();
  in_.open(pathOf(path_), std::ios::binary);
  line21::SccReader::Options options;
  options.keepNulls = true;  // both bytes of every word, so the words pair up again
  reader_ = std::make_unique<line21::SccReader>(in_, options);
  held_.reset();
  Pair first;
  if (!in_ || !nextPair(first)) {
    // An empty next_ tells feedDue that no round is in progress, so it tries again after the
    // pause.
    next_.reset();
    return false;
  }
  ++rounds_;
  roundStart_ = at;
  fileStart_ = first.timeMs;
  next_ = first;
  return true;
}

// The two bytes of one frame. A word whose other byte was skipped (its
// parity failed) leaves a byte alone in its frame: it goes with a null.
bool SccPlayer::nextPair(Pair& out) {
  // If frame 10 yields one byte 0x94 and frame 11 yields 0x20 and 0x41, the first call returns
  // 0x94 with a null and holds 0x20; the second call starts from the held byte and returns 0x20
  // with 0x41.
  for (;;) {
    line21::SccByte a;
    if (held_) {
      a = *held_;
      held_.reset();
    } else if (!reader_->next(a)) {
      return false;
    }
    out = Pair{a.value, 0, a.timeMs};
    line21::SccByte b;
    if (reader_->next(b)) {
      if (b.frame == a.frame)
        out.second = b.value;
      else
        held_ = b;
    }
    if (out.first != 0 || out.second != 0) return true;
  }
}

void SccPlayer::feedDue(inputs::SimulatedBoard::Board& board) {
  const std::int64_t now = now_();
  if (!started_) {
    started_ = true;
    lastDue_ = now;
    if (!startRound(now + kLeadInMs)) return;
  }
  for (;;) {
    if (!next_) {
      // The file has played: again, after the pause (a file gone meanwhile
      // is tried again a pause later).
      if (now < lastDue_ + kLoopPauseMs) return;
      // Past the check above, the new round is anchored at now, so its first pair is due within
      // this same call. A long gap between polls therefore shifts the next round instead of making
      // it start late.
      if (!startRound(std::max(lastDue_ + kLoopPauseMs, now))) {
        lastDue_ = now;
        return;
      }
      continue;
    }
    // File time is moved onto the clock: with the first pair at 2000 ms in the file and the round
    // begun at 10500, a pair at 3500 is due at 12000. Overdue pairs are fed in file order until
    // one lies in the future.
    const std::int64_t due = roundStart_ + (next_->timeMs - fileStart_);
    if (due > now) return;
    board.feedPair(next_->first, next_->second);
    ++pairsFed_;
    lastDue_ = due;
    Pair p;
    if (nextPair(p))
      next_ = p;
    else
      next_.reset();
  }
}

// ---- DemoBoard ----

DemoBoard::DemoBoard(std::string captionFile, std::function<std::int64_t()> nowMs)
    : captionFile_(std::move(captionFile)), board_(sim_.addPciBoard(kAddress)), player_(captionFile_, nowMs) {
  // The player took its copy of nowMs in the initializer list, so the original can be moved here.
  // That list also relies on sim_ being declared before board_, which refers into it.
  sim_.pacePerFrame(std::move(nowMs));
}

inputs::BoardStatus DemoBoard::AEC_PCTC_CHECK_BOARD(inputs::BoardAddress& address) {
  return sim_.AEC_PCTC_CHECK_BOARD(address);
}

inputs::BoardStatus DemoBoard::AEC_PCTC_GET_DLL_INFO(inputs::DllInfo& info) {
  return sim_.AEC_PCTC_GET_DLL_INFO(info);
}

// A read cycle starts with the status register: the pairs due by now are
// fed first, and the board latches them frame by frame.
inputs::BoardStatus DemoBoard::AEC_PCTC_READ_1BYTE(std::uint8_t& value, inputs::RegisterOffset& offset,
                                                   inputs::BoardAddress& address) {
  // Feeding comes before the read so that the status returned can already reflect the new pairs.
  // While capture is off nothing is fed, and the player's clock does not start until the first
  // status read with capture on.
  if (offset == inputs::board::kRegStatus && address == kAddress && board_.captureOn())
    player_.feedDue(board_);
  return sim_.AEC_PCTC_READ_1BYTE(value, offset, address);
}

inputs::BoardStatus DemoBoard::AEC_PCTC_READ_4BYTES(std::uint32_t& value, inputs::RegisterOffset& offset,
                                                    inputs::BoardAddress& address) {
  return sim_.AEC_PCTC_READ_4BYTES(value, offset, address);
}

inputs::BoardStatus DemoBoard::AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, inputs::RegisterOffset& offset,
                                                    inputs::BoardAddress& address) {
  return sim_.AEC_PCTC_WRITE_1BYTE(value, offset, address);
}

inputs::BoardStatus DemoBoard::AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, inputs::RegisterOffset& offset,
                                                     inputs::BoardAddress& address) {
  return sim_.AEC_PCTC_WRITE_4BYTES(value, offset, address);
}

inputs::BoardStatus DemoBoard::AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                                     inputs::BoardAddress& address) {
  return sim_.AEC_PCTC_SEND_COMMAND(command, second, address);
}

// ---- DemoWindows ----

std::shared_ptr<core::OutputWindow> DemoWindows::makeOutDW(core::Nox& nox) {
  std::shared_ptr<core::OutputWindow> w = ProgramWindows::makeOutDW(nox);
  if (auto out = std::dynamic_pointer_cast<display::frmOutDW>(w)) {
    // The base class has already run onOutputMade by now, so that callback sees the window before
    // this flag is set. out_ is weak and does not keep a closed window alive.
    out->showMonitorWithWindow = true;
    out_ = out;
  }
  return w;
}

void DemoWindows::showAbout(core::Nox& nox, bool asSplash) {
  if (asSplash && !splash_) return;
  ProgramWindows::showAbout(nox, asSplash);
}

// ---- Demo ----

void seedDemoSettings(core::MemorySettingsStore& settings) {
  writeInteger(settings, kGeneral, kInputFilterType, kBoardFilter);
}

Demo::Demo(platform::QtEnvironment& platform, DemoOptions options)
    : platform_(platform),
      captionFile_(options.captionFile.empty() ? findDemoCaptionFile(platform.process.programFolder())
                                               : options.captionFile),
      ports_(settings_, options.boardDevice, [&platform] { platform.messages.message(kNoPortNote); }),
      board_(captionFile_, [&platform] { return platform.timers.nowMs(); }),
      windows_(ports_, board_, options.splash) {
  // ports_ may already have written the board device into settings_; seeding sets a different key
  // and leaves it in place.
  seedDemoSettings(settings_);
  nox_ = std::make_unique<core::Nox>(platform_.env, settings_, windows_);
}

// The windows go before the parts they use.
Demo::~Demo() {
  // This body runs while every member is still alive, so the windows released here can still reach
  // nox_, the board and the ports. Capture is told to stop before the first of them goes.
  core::AppState& st = nox_->state();
  st.bStopCapture = true;
  st.frmL21USB.reset();
  st.frmL21Serial.reset();
  st.frmOutDW.reset();
  st.frmNox.reset();
}

bool Demo::check(std::string& error) const {
  return board_.player().check(error);
}

void Demo::start() {
  // The web page is attached to output windows as they are made, so it has to be hooked in before
  // Main creates them.
  webPage_ = startWebPage(*nox_, windows_, display::readWebPageSettings(settings_), web_);
  nox_->Main();
}

display::frmBoardMonitor* Demo::monitor() const {
  std::shared_ptr<display::frmOutDW> out = windows_.outputWindow();
  return out ? &out->monitor() : nullptr;
}

int runDemo(platform::QtEnvironment& platform, DemoOptions options, const display::WebPageCommandLine& web) {
  Demo demo(platform, std::move(options));
  demo.serveWeb(web);
  std::string error;
  if (!demo.check(error)) {
    std::cerr << "kestrova21 " << kDemoOption << ": " << error << std::endl;
    platform.messages.message("The demo cannot start: " + utf8ToCp1252(error));
    return 2;
  }
  // A kill, a hang-up or Ctrl+C ends the demo as its exit button does: a
  // board on the demo's output line gets the exit display task.
  platform::ShutdownRequests requests([&demo] { demo.nox().shutDownUnattended(); }, [] {});
  // requests is declared after demo and so is destroyed first, which keeps its callback from
  // outliving the Demo it refers to. Its second callback is empty because these settings are not
  // saved to a file.
  demo.start();
  return QApplication::exec();
}

}  // namespace k21::app
