// A real main module over the fake environment, with the smallest main
// window it needs, an output window that records what it is asked to show
// (and reads the active filter's page as the real one does), and a factory
// that makes the real text input windows.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/windows.h"
#include "display/frmOutDW.h"
#include "forms/testing/fake_environment.h"
#include "inputs/frmInAscii.h"
#include "inputs/frmInKey.h"
#include "inputs/frmInTDS.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::inputs::testing {

class RigMain : public forms::Form, public core::MainWindow {
 public:
  explicit RigMain(core::Nox& nox) : Form(nox.env(), "frmNox", "Kestrova 21") {
    setGeometry({0, 0, 9600, 6600});
    GeneralTimer_.onTimer = [&nox] { nox.GeneralTimer_Timer(); };
    ascii.onClick = [&nox] { nox.selectInputFilter(core::FilterKind::Ascii); };
    key.onClick = [&nox] { nox.selectInputFilter(core::FilterKind::Key); };
    tds.onClick = [&nox] { nox.selectInputFilter(core::FilterKind::TDS); };
    outDW.onClick = [&nox] { nox.chkOutDW_Click(); };
  }
  forms::Form& form() override { return *this; }
  forms::RichTextPane& rtbRawHistory() override { return raw; }
  forms::RichTextPane& rtbReadHistory() override { return readable; }
  forms::TextBox& txtTotChars() override { return totChars; }
  forms::Timer& GeneralTimer() override { return GeneralTimer_; }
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
  forms::Timer GeneralTimer_{*this, "GeneralTimer", 0, true};
  forms::CheckBox outDW{*this, "chkOutDW"};
  forms::OptionButton l21{*this, "obIFL21Serial", "", "in"};
  forms::OptionButton usb{*this, "obIFL21USB", "", "in"};
  forms::OptionButton ascii{*this, "obIFAscii", "", "in"};
  forms::OptionButton key{*this, "obIFKey", "", "in"};
  forms::OptionButton tds{*this, "obIFTDS", "", "in"};
  std::string status;
};

// Records every doInput, with the active filter's 15 rows read back through
// the main module's dispatcher at that moment (as the output window reads a
// page).
class RecordingOutput : public forms::Form, public core::OutputWindow {
 public:
  explicit RecordingOutput(core::Nox& nox) : Form(nox.env(), "frmOutDW", "Mirrorscape Display"), nox_(nox) {}
  forms::Form& form() override { return *this; }
  void showForm() override { show(); }
  void hideForm() override { hide(); }
  void doInput(Integer theStyle, const std::string& theLine) override {
    Call c{theStyle, theLine, {}};
    for (Integer i = 1; i <= 15; ++i) c.rows[static_cast<std::size_t>(i - 1)] = nox_.getExternalText(i);
    calls.push_back(c);
  }
  void showStartupBarker(bool) override {}
  void DWErase() override {}

  struct Call {
    Integer style;
    std::string line;
    std::array<std::string, 15> rows;
    // The non-empty rows, joined by "|" (a page at a glance).
    std::string page() const {
      std::size_t last = 0;
      for (std::size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].empty()) last = i + 1;
      std::string s;
      for (std::size_t i = 0; i < last; ++i) s += (i ? "|" : "") + rows[i];
      return s;
    }
  };
  std::vector<Call> calls;

 private:
  core::Nox& nox_;
};

// A fake serial control that also notes when each write went out.
class TimedPort : public serial::testing::FakeSerialPort {
 public:
  TimedPort(Long initialPort, const forms::TimerScheduler& clock)
      : FakeSerialPort(initialPort), clock_(clock) {}
  void writeText(const std::string& bytes) override {
    timedWrites.push_back({clock_.nowMs(), bytes});
    FakeSerialPort::writeText(bytes);
  }
  std::vector<std::pair<std::int64_t, std::string>> timedWrites;

 private:
  const forms::TimerScheduler& clock_;
};

class RigPorts : public serial::SerialPortFactory {
 public:
  explicit RigPorts(const forms::TimerScheduler& clock) : clock_(clock) {}
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override {
    auto p = std::make_unique<TimedPort>(initialPort, clock_);
    made.push_back(p.get());
    return p;
  }
  std::vector<TimedPort*> made;  // not owned

 private:
  const forms::TimerScheduler& clock_;
};

class RigFactory : public core::WindowFactory {
 public:
  explicit RigFactory(serial::SerialPortFactory& ports) : ports_(ports) {}
  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox& nox) override {
    return forms::makeForm<RigMain>(nox);
  }
  std::shared_ptr<core::L21Window> makeL21Serial(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::L21UsbWindow> makeL21USB(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeAscii(core::Nox& nox) override {
    auto w = forms::makeForm<frmInAscii>(nox, ports_);
    ascii = w;
    return w;
  }
  std::shared_ptr<core::InputFilterWindow> makeKey(core::Nox& nox) override {
    auto w = forms::makeForm<frmInKey>(nox);
    key = w;
    return w;
  }
  std::shared_ptr<core::InputFilterWindow> makeTDS(core::Nox& nox) override {
    auto w = forms::makeForm<frmInTDS>(nox);
    tds = w;
    return w;
  }
  // A recording output window, or with `realOutput` the program's own
  // (its port made by the same factory).
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox& nox) override {
    if (realOutput) {
      auto w = forms::makeForm<display::frmOutDW>(nox, ports_);
      board = w;
      return w;
    }
    auto w = forms::makeForm<RecordingOutput>(nox);
    out = w;
    return w;
  }
  void showAbout(core::Nox&, bool) override {}
  void showPrefs(core::Nox&) override {}
  void openHelp(core::Nox&) override { ++helpOpened; }
  void showAnsiTable(core::Nox&) override {}

  std::weak_ptr<frmInAscii> ascii;
  std::weak_ptr<frmInKey> key;
  std::weak_ptr<frmInTDS> tds;
  std::weak_ptr<RecordingOutput> out;
  std::weak_ptr<display::frmOutDW> board;
  bool realOutput = false;
  int helpOpened = 0;

 private:
  serial::SerialPortFactory& ports_;
};

// The main module with its main window up, LED output on (a recording
// output window) and no filter selected.
class Rig : public ::testing::Test {
 protected:
  Rig() {
    st.NewLine = "\r\n";
    nox.emptyQueue();
    main = std::static_pointer_cast<RigMain>(factory.makeMainWindow(nox));
    st.frmNox = main;
    main->show();
  }
  // LED output on, as Main leaves it.
  RecordingOutput& outputOn() {
    auto o = std::static_pointer_cast<RecordingOutput>(factory.makeOutDW(nox));
    st.frmOutDW = o;
    st.bOutDW = true;
    o->showForm();
    return *o;
  }
  // Feeds bytes through the queue and the drain, as the capture loop does.
  void feed(const std::string& bytes) {
    for (unsigned char c : bytes) nox.queueInput(c);
    nox.drainInput();
  }

  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  RigPorts ports{fx.clock};
  RigFactory factory{ports};
  core::Nox nox{fx.env, store, factory};
  core::AppState& st = nox.state();
  std::shared_ptr<RigMain> main;
};

}  // namespace k21::inputs::testing
