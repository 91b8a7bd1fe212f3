// A real main module and decoder over the fake environment, with the two
// real Line-21 windows made by the window factory (serial ports from the
// fake serial factory, the board from a simulated board), the shared test
// main window and an output window that records what reaches it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "forms/testing/fake_environment.h"
#include "inputs/board_simulated.h"
#include "inputs/frmL21Serial.h"
#include "inputs/frmL21USB.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::inputs::testing {

// The shared main window, sized as the Line-21 windows are placed from it.
class TestMainWindow : public core::testing::TestMainWindow {
 public:
  explicit TestMainWindow(core::Nox& nox) : core::testing::TestMainWindow(nox) {
    setGeometry({0, 0, 9000, 4200});
  }
};

// Records every doInput with the rows the output side would read.
class RecordingOutput : public forms::Form, public core::OutputWindow {
 public:
  explicit RecordingOutput(core::Nox& nox) : Form(nox.env(), "frmOutDW", "Mirrorscape Display"), nox_(nox) {}
  forms::Form& form() override { return *this; }
  void showForm() override { show(); }
  void hideForm() override { hide(); }
  void doInput(Integer theStyle, const std::string& theLine) override;
  void showStartupBarker(bool) override {}
  void DWErase() override {}

  struct Input {
    Integer style;
    std::string line;
    // For style 1: the displayed rows 1..15 (trimmed of trailing spaces),
    // non-empty ones only, joined with '|'.
    std::string page;
  };
  std::vector<Input> inputs;
  // Lines of style 3 and pages of style 1, in order ("L:text", "P:rows").
  std::vector<std::string> events() const;

 private:
  core::Nox& nox_;
};

// Makes the main window above, the two real Line-21 windows and the
// recording output window.
class Factory : public core::testing::TestWindowFactory {
 public:
  Factory(serial::SerialPortFactory& ports, BoardLibrary& board);
  std::weak_ptr<frmL21Serial> serial;
  std::weak_ptr<frmL21USB> usb;
};

class L21Test : public ::testing::Test {
 protected:
  L21Test();
  ~L21Test() override;

  // Runs fn once when the manual clock reaches `when` (ms from now).
  void after(std::int64_t ms, std::function<void()> fn);
  // Stops every capture loop `ms` from now.
  void stopAfter(std::int64_t ms) {
    after(ms, [this] { nox.stopCapture(); });
  }
  // The LED output on, recording.
  void outputOn();
  // Bytes into the queue and one drain pass, as the capture loop would.
  void decode(const std::string& bytes);
  // Every byte pending in the queue, taken out.
  std::string takeQueued();
  // The window of the serial filter, made but not shown, marked active.
  std::shared_ptr<frmL21Serial> activeSerialWindow();
  serial::testing::FakeSerialPort& lastPort() { return *ports.made.back(); }
  std::string memoryText(Integer m) { return nox.l21().memoryText(m); }

  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  serial::testing::FakeSerialPortFactory ports;
  SimulatedBoard board;
  Factory factory{ports, board};
  core::Nox nox{fx.env, store, factory};
  core::AppState& st = nox.state();
  std::shared_ptr<TestMainWindow> main;
  std::shared_ptr<RecordingOutput> out;
};

// Caption byte streams, as a decoder box sends them (channel 1, pairs doubled
// the way encoders send control codes).
namespace cc {
std::string pair(int a, int b);
std::string ctrl(int a, int b);  // a control pair, sent twice
inline std::string RCL() {
  return ctrl(0x14, 0x20);
}
inline std::string EOC() {
  return ctrl(0x14, 0x2F);
}
inline std::string ENM() {
  return ctrl(0x14, 0x2E);
}
inline std::string EDM() {
  return ctrl(0x14, 0x2C);
}
inline std::string RU2() {
  return ctrl(0x14, 0x25);
}
inline std::string CR() {
  return ctrl(0x14, 0x2D);
}
// Preamble address code: row 1..15, column 1.
std::string PAC(int row);
// Text with a pad byte when odd, as text travels in pairs.
std::string text(const std::string& t);
// A whole pop-on caption of the given rows (from row 15 - n + 1 down).
std::string popOn(const std::vector<std::string>& rows);
}  // namespace cc

}  // namespace k21::inputs::testing
