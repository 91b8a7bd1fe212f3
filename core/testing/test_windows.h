// Test doubles for the windows around a real main module: the smallest main
// window the module drives, a window factory that makes each kind of window
// through a hook the test sets, and a main module with its main window in
// place. Tests only; never part of the program.
//
// The window and the factory are defined here in full, so a test that uses
// them through a folder's fixture header links without this library.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/ports.h"

namespace k21::core::testing {

// The controls the main module writes and reads, each wired to the module's
// handler as the program's main window wires it: the GeneralTimer ticks the
// module, the LED output box and the six filter buttons run their handlers.
class TestMainWindow : public forms::Form, public MainWindow {
 public:
  explicit TestMainWindow(Nox& nox) : Form(nox.env(), "frmNox", "Kestrova 21"), nox_(nox) {
    generalTimer.onTimer = [this] { nox_.GeneralTimer_Timer(); };
    outDW.onClick = [this] { nox_.chkOutDW_Click(); };
    l21Serial.onClick = [this] { nox_.selectInputFilter(FilterKind::L21Serial); };
    l21USB.onClick = [this] { nox_.selectInputFilter(FilterKind::L21USB); };
    ascii.onClick = [this] { nox_.selectInputFilter(FilterKind::Ascii); };
    key.onClick = [this] { nox_.selectInputFilter(FilterKind::Key); };
    tds.onClick = [this] { nox_.selectInputFilter(FilterKind::TDS); };
    timed.onClick = [this] { nox_.selectInputFilter(FilterKind::Timed); };
  }

  forms::Form& form() override { return *this; }
  forms::RichTextPane& rtbRawHistory() override { return raw; }
  forms::RichTextPane& rtbReadHistory() override { return readable; }
  forms::TextBox& txtTotChars() override { return totChars; }
  forms::Timer& GeneralTimer() override { return generalTimer; }
  forms::CheckBox& chkOutDW() override { return outDW; }
  forms::OptionButton& obIFL21Serial() override { return l21Serial; }
  forms::OptionButton& obIFL21USB() override { return l21USB; }
  forms::OptionButton& obIFAscii() override { return ascii; }
  forms::OptionButton& obIFKey() override { return key; }
  forms::OptionButton& obIFTDS() override { return tds; }
  void doStatus(const std::string& text) override { lastStatus = text; }

  forms::RichTextPane raw{*this, "rtbRawHistory"};
  forms::RichTextPane readable{*this, "rtbReadHistory"};
  forms::TextBox totChars{*this, "txtTotChars"};
  forms::Timer generalTimer{*this, "GeneralTimer", 0, true};
  forms::CheckBox outDW{*this, "chkOutDW", "Kestrova Display"};
  forms::OptionButton l21Serial{*this, "obIFL21Serial", "Line-21 (Serial)", "filter"};
  forms::OptionButton l21USB{*this, "obIFL21USB", "Line-21 (Adrienne USB)", "filter"};
  forms::OptionButton ascii{*this, "obIFAscii", "Ascii (Serial)", "filter"};
  forms::OptionButton key{*this, "obIFKey", "Ascii (Keyboard)", "filter"};
  forms::OptionButton tds{*this, "obIFTDS", "TDS File", "filter"};
  forms::OptionButton timed{*this, "obIFTimed", "Timed Captions", "filter"};
  std::string lastStatus;

 protected:
  Nox& nox_;
};

// Makes each kind of window with its hook in `make`. The main window without
// a hook is a TestMainWindow; any other kind without one is not made (null).
// The information windows run their hooks when set; help requests are also
// counted.
class TestWindowFactory : public WindowFactory {
 public:
  template <class W>
  using Maker = std::function<std::shared_ptr<W>(Nox&)>;
  TestWindowFactory() = default;
  // Hooks hold on to the test's objects (often the factory itself).
  TestWindowFactory(const TestWindowFactory&) = delete;
  TestWindowFactory& operator=(const TestWindowFactory&) = delete;
  struct Makers {
    Maker<MainWindow> mainWindow;
    Maker<L21Window> l21Serial;
    Maker<L21UsbWindow> l21USB;
    Maker<InputFilterWindow> ascii, key, tds, timed;
    Maker<OutputWindow> outDW;
  };

  std::shared_ptr<MainWindow> makeMainWindow(Nox& nox) override {
    return make.mainWindow ? make.mainWindow(nox) : forms::makeForm<TestMainWindow>(nox);
  }
  std::shared_ptr<L21Window> makeL21Serial(Nox& nox) override { return build(make.l21Serial, nox); }
  std::shared_ptr<L21UsbWindow> makeL21USB(Nox& nox) override { return build(make.l21USB, nox); }
  std::shared_ptr<InputFilterWindow> makeAscii(Nox& nox) override { return build(make.ascii, nox); }
  std::shared_ptr<InputFilterWindow> makeKey(Nox& nox) override { return build(make.key, nox); }
  std::shared_ptr<InputFilterWindow> makeTDS(Nox& nox) override { return build(make.tds, nox); }
  std::shared_ptr<InputFilterWindow> makeTimed(Nox& nox) override { return build(make.timed, nox); }
  std::shared_ptr<OutputWindow> makeOutDW(Nox& nox) override { return build(make.outDW, nox); }
  void showAbout(Nox& nox, bool asSplash) override {
    if (onAbout) onAbout(nox, asSplash);
  }
  void showPrefs(Nox& nox) override {
    if (onPrefs) onPrefs(nox);
  }
  void openHelp(Nox& nox) override {
    ++helpOpened;
    if (onHelp) onHelp(nox);
  }
  void showAnsiTable(Nox& nox) override {
    if (onAnsiTable) onAnsiTable(nox);
  }

  // The main window and the information windows from `info`: anything that
  // makes and shows them with the factory's own calls (the interface's
  // InfoWindows).
  template <class Info>
  void useInfoWindows(Info& info) {
    make.mainWindow = [&info](Nox& nox) { return info.makeMainWindow(nox); };
    onAbout = [&info](Nox& nox, bool asSplash) { info.showAbout(nox, asSplash); };
    onPrefs = [&info](Nox& nox) { info.showPrefs(nox); };
    onHelp = [&info](Nox& nox) { info.openHelp(nox); };
    onAnsiTable = [&info](Nox& nox) { info.showAnsiTable(nox); };
  }

  Makers make;
  std::function<void(Nox&, bool asSplash)> onAbout;
  std::function<void(Nox&)> onPrefs, onHelp, onAnsiTable;
  int helpOpened = 0;

 private:
  template <class W>
  static std::shared_ptr<W> build(const Maker<W>& maker, Nox& nox) {
    return maker ? maker(nox) : nullptr;
  }
};

// Notes `w` in `last` and hands it on: for a maker whose window the test
// reaches afterwards (the main module owns it).
template <class W>
std::shared_ptr<W> remember(std::weak_ptr<W>& last, std::shared_ptr<W> w) {
  last = w;
  return w;
}

// The factory's main window put in place as the start-up leaves it, without
// the rest of Main: frmNox set, lines ending in "\r\n", the queue empty, no
// filter selected. Not shown.
template <class W = TestMainWindow>
std::shared_ptr<W> openMainWindow(Nox& nox) {
  auto w = std::static_pointer_cast<W>(nox.windows().makeMainWindow(nox));
  nox.state().frmNox = w;
  nox.state().NewLine = "\r\n";
  nox.emptyQueue();
  return w;
}

// A main module over `env` and `store` with its main window in place
// (openMainWindow) and no other window; `windows` makes the rest once a
// test sets its hooks.
struct TestNox {
  TestNox(forms::Environment& env, SettingsStore& store);
  TestWindowFactory windows;
  Nox nox;
  std::shared_ptr<TestMainWindow> main;
};

}  // namespace k21::core::testing
