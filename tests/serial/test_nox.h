// A real main module over the fake environment, with the smallest main
// window it needs (history panes, counter, GeneralTimer) and a window
// factory that makes nothing else.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::serial::testing {

class TestMainWindow : public forms::Form, public core::MainWindow {
 public:
  // The controls are members and exist before this body runs, so the timer can be wired here. The
  // handler holds nox by reference, so the module must still be there whenever the timer fires.
  TestMainWindow(core::Nox& nox) : Form(nox.env(), "frmNox", "Kestrova21") {
    timer.onTimer = [&nox] { nox.GeneralTimer_Timer(); };
  }
  forms::Form& form() override { return *this; }
  forms::RichTextPane& rtbRawHistory() override { return raw; }
  forms::RichTextPane& rtbReadHistory() override { return readable; }
  forms::TextBox& txtTotChars() override { return totChars; }
  forms::Timer& GeneralTimer() override { return timer; }
  forms::CheckBox& chkOutDW() override { return outDW; }
  forms::OptionButton& obIFL21Serial() override { return l21; }
  forms::OptionButton& obIFL21USB() override { return usb; }
  forms::OptionButton& obIFAscii() override { return ascii; }
  forms::OptionButton& obIFKey() override { return key; }
  forms::OptionButton& obIFTDS() override { return tds; }
  // Keeps only the latest text; an earlier status is overwritten.
  void doStatus(const std::string& text) override { status = text; }

  // The controls are built on this form, whose base is constructed first. The accessors above
  // return references to them, which stay valid only as long as the window does.
  forms::RichTextPane raw{*this, "rtbRawHistory"};
  forms::RichTextPane readable{*this, "rtbReadHistory"};
  forms::TextBox totChars{*this, "txtTotChars"};
  forms::Timer timer{*this, "GeneralTimer", 0, true};
  forms::CheckBox outDW{*this, "chkOutDW"};
  forms::OptionButton l21{*this, "obIFL21Serial", "", "in"};
  forms::OptionButton usb{*this, "obIFL21USB", "", "in"};
  forms::OptionButton ascii{*this, "obIFAscii", "", "in"};
  forms::OptionButton key{*this, "obIFKey", "", "in"};
  forms::OptionButton tds{*this, "obIFTDS", "", "in"};
  std::string status;
};

// Code that asks for a window other than the main one gets a null pointer, so a test that goes
// down such a path has to allow for that.
class NoWindows : public core::WindowFactory {
 public:
  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox& nox) override {
    return forms::makeForm<TestMainWindow>(nox);
  }
  std::shared_ptr<core::L21Window> makeL21Serial(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::L21UsbWindow> makeL21USB(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeAscii(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeKey(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeTDS(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox&) override { return nullptr; }
  void showAbout(core::Nox&, bool) override {}
  void showPrefs(core::Nox&) override {}
  void openHelp(core::Nox&) override {}
  void showAnsiTable(core::Nox&) override {}
};

// A main module with its main window in place, the queue empty and no
// filter selected.
struct TestNox {
  explicit TestNox(forms::Environment& env, core::SettingsStore& store) : nox(env, store, windows) {
    // The window needs a finished nox, so it is made in the body and not in the initializer list.
    // The cast holds because NoWindows builds a TestMainWindow.
    main = std::static_pointer_cast<TestMainWindow>(windows.makeMainWindow(nox));
    nox.state().frmNox = main;
    nox.state().NewLine = "\r\n";
    nox.emptyQueue();
  }
  // Declared before nox because members are constructed in this order and nox is given a reference
  // to it.
  NoWindows windows;
  core::Nox nox;
  // The same object as state().frmNox under its concrete type, so tests can reach members such as
  // raw and status directly.
  std::shared_ptr<TestMainWindow> main;
};

}  // namespace k21::serial::testing
