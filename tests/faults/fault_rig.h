// The program's parts in one process, as the program assembles them (its
// window factory, the real binder and widgets on the offscreen platform,
// QSerialPort, the settings file), with the decoder box's and the board's
// serial lines on two pseudo-terminals that the settings' "Devices" section
// maps to COM1 and COM2. Only three things differ from the program: message
// boxes are recorded instead of shown (a modal box would stop the test), the
// file dialog answers from the test, and the start-up splash is left out.
//
// A test drives the program with a Script: steps run one per tick of a
// timer, from inside whichever event loop the program is running (its
// capture loops nest), until each says it is done.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/window_factory.h"
#include "core/nox.h"
#include "display/frmOutDW.h"
#include "forms/testing/fake_environment.h"
#include "inputs/board_library.h"
#include "inputs/frmL21Serial.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "tests/l21_e2e/e2e_support.h"
#include "tests/support/board_line.h"
#include "tests/support/caption_bytes.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"

namespace k21::faults {

QApplication& app();

// Built with the address sanitizer: everything runs a few times slower.
bool underSanitizers();
// A time bound of the plain build, stretched under the sanitizers.
int bound(int ms);
// A whole number from the environment, or `def`.
long envNumber(const char* name, long def);
// A name shared by a test and the child it starts (a fresh run of this
// program that inherits the environment): the test's process id, fixed at
// the first call, which must come before the child starts.
std::string parentToken();

// Every byte the program read from its serial ports, in order, and the most
// it read in one receive event.
struct ReceiveTap {
  std::string bytes;
  std::size_t largestBurst = 0;
  std::uint64_t events = 0;
};

// The serial control as the platform makes it, with the tap on its
// receiving side; everything else passes straight through.
class TappedPort : public serial::SerialPortControl {
 public:
  TappedPort(std::unique_ptr<serial::SerialPortControl> inner, ReceiveTap& tap);
  ~TappedPort() override;
  Long port() const override { return inner_->port(); }
  void setPort(Long v) override { inner_->setPort(v); }
  Long baud() const override { return inner_->baud(); }
  void setBaud(Long v) override { inner_->setBaud(v); }
  Long parity() const override { return inner_->parity(); }
  void setParity(Long v) override { inner_->setParity(v); }
  Long dataBits() const override { return inner_->dataBits(); }
  void setDataBits(Long v) override { inner_->setDataBits(v); }
  Long stopBits() const override { return inner_->stopBits(); }
  void setStopBits(Long v) override { inner_->setStopBits(v); }
  Long portOpenState() const override { return inner_->portOpenState(); }
  Long outputPending() const override { return inner_->outputPending(); }
  void openPort() override { inner_->openPort(); }
  void closePort() override { inner_->closePort(); }
  void clearPortBuffers() override { inner_->clearPortBuffers(); }
  void writeText(const std::string& bytes) override { inner_->writeText(bytes); }
  Long bytesWaiting() const override { return inner_->bytesWaiting(); }
  Long readByte() override;
  void setLineControl(Long v) override { inner_->setLineControl(v); }
  void setCarrierEventsEnabled(bool on) override { inner_->setCarrierEventsEnabled(on); }
  std::optional<bool> carrierDetect() override { return inner_->carrierDetect(); }
  void setupDialog() override { inner_->setupDialog(); }
  std::string openFailure() const override { return inner_->openFailure(); }

 private:
  std::unique_ptr<serial::SerialPortControl> inner_;
  ReceiveTap& tap_;
  std::size_t burst_ = 0;
};

class TappedPorts : public serial::SerialPortFactory {
 public:
  explicit TappedPorts(serial::SerialPortFactory& inner) : inner_(inner) {}
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override {
    return std::make_unique<TappedPort>(inner_.create(initialPort), tap);
  }
  ReceiveTap tap;

 private:
  serial::SerialPortFactory& inner_;
};

class RecordedMessages : public forms::MessageBoxes {
 public:
  void message(const std::string& text) override { shown.push_back(text); }
  // How many of the messages contain `text`.
  std::size_t count(const std::string& text) const;
  std::vector<std::string> shown;
};

class WindowsWithoutSplash : public app::ProgramWindows {
 public:
  using ProgramWindows::ProgramWindows;
  void showAbout(core::Nox& nox, bool asSplash) override {
    if (!asSplash) ProgramWindows::showAbout(nox, false);
  }
};

// The program's process: ending it runs `beforeExit` first (a test's last
// checks, made from inside the shut-down), then ends it as the program does.
class RigProcess : public platform::QtProcess {
 public:
  [[noreturn]] void exitNow(int code) override;
  std::function<int(int code)> beforeExit;  // gives the exit code to use
};

class Script {
 public:
  // Called once per tick until it returns true; the next step starts on the
  // following tick. A step that is not done within timeoutMs (stretched
  // under the sanitizers) fails the script.
  using Step = std::function<bool()>;
  void then(std::string what, Step step, int timeoutMs = 10000);
  // An action that is done at once.
  void act(std::string what, std::function<void()> action);

  // Runs before every step, every tick (reading the lines, say).
  std::function<void()> everyTick;
  // Runs when the script ends, passed or failed, from inside the program's
  // loops (a test stops the capture there).
  std::function<void()> atEnd;

  void start(int tickMs = 5);
  bool finished() const { return next_ >= steps_.size() || !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  std::size_t stepsDone() const { return next_; }

  // The longest time between two ticks while `measuring` is on: how long
  // the program kept its event loop from running.
  bool measuring = false;
  std::int64_t longestGapMs() const { return longestGap_; }

 private:
  struct Entry {
    std::string what;
    Step step;
    int timeoutMs;
  };
  void tick();
  std::vector<Entry> steps_;
  std::size_t next_ = 0;
  std::string failure_;
  QTimer timer_;
  QElapsedTimer sinceStep_;
  QElapsedTimer sinceTick_;
  std::int64_t longestGap_ = 0;
  bool ended_ = false;
};

class Rig {
 public:
  // Writes the settings file (the default: Line-21 serial as the input
  // filter and the "Devices" of the two lines), then assembles the parts.
  // `prepare` may write the file instead (rig.settingsFile), given the
  // "[Devices]" section text; the lines exist by then.
  using Prepare = std::function<void(Rig& rig, const std::string& devices)>;
  explicit Rig(const std::string& name, Prepare prepare = {});
  ~Rig();

  // Runs the program (Main) with the script started, then, as the program
  // does once Main has returned, the event loop until the script has ended.
  // The script's atEnd must stop the capture loops.
  void run(Script& script);

  std::shared_ptr<inputs::frmL21Serial> serialWindow() const;
  std::shared_ptr<display::frmOutDW> outWindow() const;
  // The decoder box's port is open and its capture loop runs.
  bool capturing() const;
  // Clicks a window's button through its widget, after the current handler
  // has returned (a click may run a capture loop of its own).
  void clickLater(forms::Form& form, const std::string& control);
  // Reads what the board's line carried so far into `board`.
  void pullBoard() {
    if (outLine) board.pull(*outLine);
  }
  bool boardShows(const std::string& text) const {
    return board.board.reflectorTrimmed().find(text) != std::string::npos;
  }
  // The device on a line is unplugged: its far end goes away.
  static void unplug(std::unique_ptr<test_support::Pty>& line) { line.reset(); }
  // It is plugged in again, at a new device name under the same port
  // number (the settings' "Devices" entry follows it).
  void plugIn(std::unique_ptr<test_support::Pty>& line, int comNumber);

  test_support::TempFolder dir;
  std::filesystem::path settingsFile;
  std::unique_ptr<test_support::Pty> inLine;   // COM1: the decoder box
  std::unique_ptr<test_support::Pty> outLine;  // COM2: the LED board
  test_support::BoardReader board;

  platform::QtEnvironment qt;
  RecordedMessages messages;
  forms::testing::FakeFiles files;
  RigProcess process;
  forms::Environment env;
  std::unique_ptr<platform::QtSettingsStore> settings;
  std::unique_ptr<platform::QtSerialPortFactory> qtPorts;
  std::unique_ptr<TappedPorts> ports;
  inputs::NoBoardLibrary noBoard;
  std::unique_ptr<WindowsWithoutSplash> windows;
  std::unique_ptr<core::Nox> nox;
};

// A device at the far end of a line: writes a byte stream from its own
// thread, in bursts of 1 to `largestBurst` bytes, pausing after each as long
// as the burst takes at `bytesPerSecond`. A burst that the line cannot take
// at once waits until it can (the program reads it).
class LineWriter {
 public:
  LineWriter(int fd, std::string stream, std::size_t largestBurst, double bytesPerSecond, unsigned seed);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  std::size_t written() const { return written_.load(); }
  bool done() const { return done_.load(); }
  const std::string& stream() const { return stream_; }

 private:
  void run(std::size_t largestBurst, double bytesPerSecond, unsigned seed);
  int fd_;
  std::string stream_;
  std::atomic<std::size_t> written_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Removes the lock files a program of root's that ended without closing a
// port (one killed by another test) left for `device`. A program that is
// no longer root cannot remove them, and the serial port will not open
// past them; the line was made just now, so no live process holds it.
void removeStaleLocks(const std::string& device);

// Random bytes, 0 to 255.
std::string randomBytes(std::size_t n, unsigned seed);

// Calls `seen` on every change of the control, before its widget hears of
// it. Set once the window is shown (its widget bound).
void watch(forms::Control& control, std::function<void(forms::Prop)> seen);

// Caption bytes of a pop-on caption, as the decoder box sends them.
inline std::string popOn(const std::vector<std::string>& rows) {
  return test_support::cc::popOn(rows);
}

}  // namespace k21::faults
