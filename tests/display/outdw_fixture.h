// A real main module with the output window under test: the shared test
// main window (sized here), a window factory that makes the output window
// over fake serial ports, and a text filter whose caption page a test fills.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "core/windows.h"
#include "display/board_emulator.h"
#include "display/frmOutDW.h"
#include "forms/testing/fake_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::display::testing {

// The shared main window, as tall as the output window placed beside it.
class TestMainWindow : public core::testing::TestMainWindow {
 public:
  explicit TestMainWindow(core::Nox& nox) : core::testing::TestMainWindow(nox) {
    setGeometry({0, 0, 6015, 7200});
  }
};

// A text filter: its page is what the test puts in `rows`; a carriage
// return finishes a line (style 3), a form feed swaps in a page (style 1),
// a shift-out paints (style 2, as the decoder in paint-on mode).
class TestPage : public forms::Form, public core::InputFilterWindow {
 public:
  explicit TestPage(core::Nox& nox) : Form(nox.env(), "frmInAscii", "Page") {}
  forms::Form& form() override { return *this; }
  void showForm() override {}
  void hideForm() override {}
  core::CaptionStyle FilterAscii(const std::string& in, std::string& out) override {
    out.clear();
    if (in == "\r") return core::styleLine;
    if (in == "\f") return core::stylePage;
    if (in == "\x0E") return kStylePaint;
    return core::styleNone;
  }
  std::string getExternalText(Integer i) override {
    return i >= 1 && i <= 15 ? rtrimSpaces(rows[static_cast<std::size_t>(i)]) : std::string();
  }
  std::array<std::string, 16> rows;
};

// Fake serial ports that can be told to refuse opening before the window
// that asks for them exists.
class Ports : public serial::SerialPortFactory {
 public:
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override {
    auto p = std::make_unique<serial::testing::FakeSerialPort>(initialPort);
    p->refuseOpen = refuseOpen;
    made.push_back(p.get());
    initialPorts.push_back(initialPort);
    return p;
  }
  bool refuseOpen = false;
  std::vector<serial::testing::FakeSerialPort*> made;
  std::vector<Long> initialPorts;
};

// Makes the main window above and the output window over the fake ports
// (counted); nothing else.
class TestFactory : public core::testing::TestWindowFactory {
 public:
  explicit TestFactory(Ports& ports) {
    make.mainWindow = [](core::Nox& nox) { return forms::makeForm<TestMainWindow>(nox); };
    make.outDW = [this, &ports](core::Nox& nox) {
      ++outMade;
      return forms::makeForm<frmOutDW>(nox, ports);
    };
  }
  int outMade = 0;
};

class OutDWTest : public ::testing::Test {
 protected:
  OutDWTest() {
    main = core::testing::openMainWindow<TestMainWindow>(nox);
    main->show();
  }

  // LED output on, as the main window's box does it.
  void switchOn() {
    main->outDW.setValue(1);
    w = std::dynamic_pointer_cast<frmOutDW>(st.frmOutDW);
    ASSERT_TRUE(w);
    port = ports.made.back();
  }
  // A text filter as the active one, with its page.
  TestPage& usePage() {
    page = forms::makeForm<TestPage>(nox);
    st.frmInAscii = page;
    st.bIFAscii = true;
    return *page;
  }
  // The board as the port's bytes have made it.
  BoardEmulator& board() {
    screen.feed(std::string_view(port->written).substr(screenFed));
    screenFed = port->written.size();
    return screen;
  }
  // Each notice sounds two tones.
  int notices() const { return static_cast<int>(fx.beeper.tones.size()) / 2; }
  std::string status() const { return w->sbStatus.panelText(1); }

  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  Ports ports;
  TestFactory factory{ports};
  core::Nox nox{fx.env, store, factory};
  core::AppState& st = nox.state();
  std::shared_ptr<TestMainWindow> main;
  std::shared_ptr<frmOutDW> w;
  std::shared_ptr<TestPage> page;
  serial::testing::FakeSerialPort* port = nullptr;
  BoardEmulator screen;
  std::size_t screenFed = 0;
};

}  // namespace k21::display::testing
