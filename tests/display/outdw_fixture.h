// A real main module with the output window under test: a main window with
// the controls the module drives (its LED output box wired to the module),
// a window factory that makes the output window over fake serial ports, and
// a text filter whose caption page a test fills.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/windows.h"
#include "display/board_emulator.h"
#include "display/frmOutDW.h"
#include "forms/testing/fake_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::display::testing {

class TestMainWindow : public forms::Form, public core::MainWindow {
 public:
  explicit TestMainWindow(core::Nox& nox) : Form(nox.env(), "frmNox", "Kestrova21") {
    setGeometry({0, 0, 6015, 7200});
    generalTimer.onTimer = [&nox] { nox.GeneralTimer_Timer(); };
    outDW.onClick = [&nox] { nox.chkOutDW_Click(); };
  }
  forms::Form& form() override { return *this; }
  forms::RichTextPane& rtbRawHistory() override { return raw; }
  forms::RichTextPane& rtbReadHistory() override { return readable; }
  forms::TextBox& txtTotChars() override { return totChars; }
  forms::Timer& GeneralTimer() override { return generalTimer; }
  forms::CheckBox& chkOutDW() override { return outDW; }
  forms::OptionButton& obIFL21Serial() override { return l21; }
  forms::OptionButton& obIFL21USB() override { return usb; }
  forms::OptionButton& obIFAscii() override { return ascii; }
  forms::OptionButton& obIFKey() override { return key; }
  forms::OptionButton& obIFTDS() override { return tds; }
  void doStatus(const std::string& text) override { status = text; }

  forms::RichTextPane raw{*this, "rtbRawHistory"};
  forms::RichTextPane readable{*this, "rtbReadHistory"};
  forms::TextBox totChars{*this, "txtTotChars"};
  forms::Timer generalTimer{*this, "GeneralTimer", 0, true};
  forms::CheckBox outDW{*this, "chkOutDW", "Kestrova Display"};
  forms::OptionButton l21{*this, "obIFL21Serial", "", "in"};
  forms::OptionButton usb{*this, "obIFL21USB", "", "in"};
  forms::OptionButton ascii{*this, "obIFAscii", "", "in"};
  forms::OptionButton key{*this, "obIFKey", "", "in"};
  forms::OptionButton tds{*this, "obIFTDS", "", "in"};
  std::string status;
};

// A text filter: its page is what the test puts in `rows`; a carriage
// return finishes a line (style 3), a form feed swaps in a page (style 1).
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

class TestFactory : public core::WindowFactory {
 public:
  explicit TestFactory(Ports& ports) : ports_(ports) {}
  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox& nox) override {
    return forms::makeForm<TestMainWindow>(nox);
  }
  std::shared_ptr<core::L21Window> makeL21Serial(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::L21UsbWindow> makeL21USB(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeAscii(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeKey(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeTDS(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox& nox) override {
    ++outMade;
    return forms::makeForm<frmOutDW>(nox, ports_);
  }
  void showAbout(core::Nox&, bool) override {}
  void showPrefs(core::Nox&) override {}
  void openHelp(core::Nox&) override { ++helpOpened; }
  void showAnsiTable(core::Nox&) override {}
  int helpOpened = 0;
  int outMade = 0;

 private:
  Ports& ports_;
};

class OutDWTest : public ::testing::Test {
 protected:
  OutDWTest() {
    main = std::static_pointer_cast<TestMainWindow>(factory.makeMainWindow(nox));
    st.frmNox = main;
    st.NewLine = "\r\n";
    nox.emptyQueue();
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
