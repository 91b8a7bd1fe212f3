// `kestrova21 --demo`: the program as it runs in a screening, on any
// machine. Its Line-21 input is the capture board filter, fed by a
// simulated board that plays the caption file shipped with the program
// (demo/demo.scc beside it) in real time, one caption pair per frame at the
// file's timecodes, over and over. The output window's port is a null
// device that opens and sends nothing anywhere; the board monitor shows the
// board instead. With `--demo-out DEVICE` the output window's port is that
// serial line instead (a real board to rehearse with, or a line a test
// reads): the board there shows what the monitor shows. A kill, a hang-up
// or Ctrl+C ends the demo as its exit button does. The settings live
// in memory, seeded with the defaults: the user's settings file is neither
// read nor written.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/window_factory.h"
#include "core/nox.h"
#include "core/settings_store.h"
#include "display/frmBoardMonitor.h"
#include "display/frmOutDW.h"
#include "inputs/board_simulated.h"
#include "line21/scc_reader.h"
#include "serial/serial_port_control.h"
#include "serial/settings_holder.h"
#include "platform/web_page_control.h"

namespace k21::platform {
struct QtEnvironment;
}

namespace k21::app {

inline constexpr const char* kDemoOption = "--demo";
// `--demo-out DEVICE`: the board's frames go to DEVICE too.
inline constexpr const char* kDemoOutOption = "--demo-out";
// The caption file, relative to the program's folder.
inline constexpr const char* kDemoCaptionFile = "demo/demo.scc";
// Where the program's data sits once installed, relative to its folder.
inline constexpr const char* kDemoInstalledFolder = "../share/kestrova21";

// The caption file of the demo: beside the program, else in the installed
// data folder; the one beside the program when neither exists.
std::string findDemoCaptionFile(const std::string& programFolder);

// A serial port that opens, takes every byte and sends it nowhere.
class NullSerialPort final : public serial::SettingsHolder {
 public:
  explicit NullSerialPort(Long initialPort, std::function<void()> setup = {})
      : SettingsHolder(initialPort), setup_(std::move(setup)) {}

  Long portOpenState() const override { return open_ ? 1 : 0; }
  Long outputPending() const override { return 0; }
  void openPort() override;
  void closePort() override;
  void clearPortBuffers() override {}
  void writeText(const std::string& bytes) override { discarded_ += bytes.size(); }
  Long bytesWaiting() const override { return 0; }
  Long readByte() override { return 0; }
  void setLineControl(Long) override {}
  void setCarrierEventsEnabled(bool) override {}
  std::optional<bool> carrierDetect() override { return std::nullopt; }
  void setupDialog() override {
    if (setup_) setup_();
  }

  // Bytes written and thrown away.
  std::uint64_t discarded() const { return discarded_; }

 private:
  bool open_ = false;
  std::uint64_t discarded_ = 0;
  std::function<void()> setup_;
};

class NullSerialPortFactory final : public serial::SerialPortFactory {
 public:
  // `setup` runs when the operator asks for a port's settings dialog.
  explicit NullSerialPortFactory(std::function<void()> setup = {}) : setup_(std::move(setup)) {}
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override {
    return std::make_unique<NullSerialPort>(initialPort, setup_);
  }

 private:
  std::function<void()> setup_;
};

// The demo's ports: null ones, except the output window's when `boardDevice`
// names a serial line; that one is a real port on it (the device is the
// output window's port number's in `settings`).
class DemoPortFactory final : public serial::SerialPortFactory {
 public:
  DemoPortFactory(core::SettingsStore& settings, std::string boardDevice, std::function<void()> setup = {});
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override;

 private:
  core::SettingsStore& settings_;
  std::string boardDevice_;
  NullSerialPortFactory null_;
};

// Plays a caption file into a simulated board: every caption pair whose
// time has come is fed when the board's status is read, so the board
// latches it in its frame. Null pairs carry nothing and are left out. At the
// end of the file it starts again after a pause.
class SccPlayer {
 public:
  static constexpr std::int64_t kLeadInMs = 500;
  static constexpr std::int64_t kLoopPauseMs = 5000;

  SccPlayer(std::string path, std::function<std::int64_t()> nowMs);
  // Whether the file can be read and starts with the header; `error` says why not.
  bool check(std::string& error) const;
  // Feeds `board` every pair due by now. The clock starts at the first call.
  void feedDue(inputs::SimulatedBoard::Board& board);

  std::uint64_t pairsFed() const { return pairsFed_; }
  // Plays of the file begun so far.
  int rounds() const { return rounds_; }
  // The reader of the current round's line and parity reports.
  const line21::SccCounters& counters() const { return reader_->counters(); }

 private:
  struct Pair {
    std::uint8_t first = 0, second = 0;
    std::int64_t timeMs = 0;  // in the file
  };
  bool startRound(std::int64_t at);
  bool nextPair(Pair& out);

  std::string path_;
  std::function<std::int64_t()> now_;
  std::ifstream in_;
  std::unique_ptr<line21::SccReader> reader_;
  std::optional<line21::SccByte> held_;
  std::optional<Pair> next_;
  bool started_ = false;
  std::int64_t roundStart_ = 0;  // clock time of the round's first pair
  std::int64_t fileStart_ = 0;   // file time of the round's first pair
  std::int64_t lastDue_ = 0;
  std::uint64_t pairsFed_ = 0;
  int rounds_ = 0;
};

// The board library of the demo: a simulated PCI board at 0x300 that the
// player feeds, paced at the frame rate of the program's clock.
class DemoBoard final : public inputs::BoardLibrary {
 public:
  static constexpr inputs::BoardAddress kAddress = 0x300;

  DemoBoard(std::string captionFile, std::function<std::int64_t()> nowMs);

  SccPlayer& player() { return player_; }
  const SccPlayer& player() const { return player_; }
  inputs::SimulatedBoard& simulated() { return sim_; }

  inputs::BoardStatus AEC_PCTC_CHECK_BOARD(inputs::BoardAddress& address) override;
  inputs::BoardStatus AEC_PCTC_GET_DLL_INFO(inputs::DllInfo& info) override;
  inputs::BoardStatus AEC_PCTC_READ_1BYTE(std::uint8_t& value, inputs::RegisterOffset& offset,
                                          inputs::BoardAddress& address) override;
  inputs::BoardStatus AEC_PCTC_READ_4BYTES(std::uint32_t& value, inputs::RegisterOffset& offset,
                                           inputs::BoardAddress& address) override;
  inputs::BoardStatus AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, inputs::RegisterOffset& offset,
                                           inputs::BoardAddress& address) override;
  inputs::BoardStatus AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, inputs::RegisterOffset& offset,
                                            inputs::BoardAddress& address) override;
  inputs::BoardStatus AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                            inputs::BoardAddress& address) override;
  std::string description() const override { return "simulated board playing " + captionFile_; }

 private:
  std::string captionFile_;
  inputs::SimulatedBoard sim_;
  inputs::SimulatedBoard::Board& board_;
  SccPlayer player_;
};

// The program's windows for the demo: the output window shows its board
// monitor with it; the splash may be left out.
class DemoWindows : public ProgramWindows {
 public:
  DemoWindows(serial::SerialPortFactory& ports, inputs::BoardLibrary& board, bool splash)
      : ProgramWindows(ports, board), splash_(splash) {}
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox& nox) override;
  void showAbout(core::Nox& nox, bool asSplash) override;

  // The output window last made (while it lives).
  std::shared_ptr<display::frmOutDW> outputWindow() const { return out_.lock(); }

 private:
  bool splash_;
  std::weak_ptr<display::frmOutDW> out_;
};

// The settings of a demo run: the defaults, with the capture board as the
// Line-21 input (InputFilterType 2).
void seedDemoSettings(core::MemorySettingsStore& settings);

struct DemoOptions {
  std::string captionFile;  // empty: findDemoCaptionFile
  bool splash = true;
  std::string boardDevice;  // empty: the board is the monitor's only
};

// "--demo-out DEVICE" among `args` (taken out of it); false with the reason
// when the device is missing.
bool takeDemoOptions(std::vector<std::string>& args, DemoOptions& options, std::string& why);

// Every part of a demo run, made as the program makes its own.
class Demo {
 public:
  Demo(platform::QtEnvironment& platform, DemoOptions options);
  ~Demo();

  // Whether the caption file can be played; `error` says why not.
  bool check(std::string& error) const;
  // Starts the program (the main module's start-up). Returns once the
  // windows are up; the event loop runs the rest.
  void start();
  // Before start(): what the command line sets for the board's web page
  // (port 0: what the settings say, none in a demo until Preferences asks).
  void serveWeb(const display::WebPageCommandLine& web) { web_ = web; }

  core::Nox& nox() { return *nox_; }
  core::MemorySettingsStore& settings() { return settings_; }
  DemoBoard& board() { return board_; }
  // The board monitor of the output window; null while there is none.
  display::frmBoardMonitor* monitor() const;
  const std::string& captionFile() const { return captionFile_; }

 private:
  platform::QtEnvironment& platform_;
  std::string captionFile_;
  core::MemorySettingsStore settings_;
  DemoPortFactory ports_;
  DemoBoard board_;
  DemoWindows windows_;
  display::WebPageCommandLine web_;
  std::unique_ptr<core::Nox> nox_;
  std::unique_ptr<platform::QtWebPageControl> webPage_;
};

// `kestrova21 --demo` after the QApplication is made: runs the demo until
// the program ends. 2 when the caption file cannot be played.
int runDemo(platform::QtEnvironment& platform, DemoOptions options = {}, const display::WebPageCommandLine& web = {});

}  // namespace k21::app
