// A real main module over the fake environment, with the interface windows
// made by InfoWindows and small stand-ins for the input and output windows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "core/windows.h"
#include "forms/testing/fake_environment.h"
#include "ui/info_windows.h"

namespace k21::ui::testing {

// Plays the page engine a browser control is bound to: every command is
// recorded; a navigation makes the browser busy until finish().
class FakeBrowserEngine {
 public:
  explicit FakeBrowserEngine(forms::Browser& b);
  void finish(const std::string& name);
  struct Command {
    forms::Browser::Command command;
    std::string arg;
  };
  std::vector<Command> commands;
  std::string pendingUrl;

 private:
  forms::Browser& browser_;
};

// The window host of the fake environment, which also binds every browser
// control to a FakeBrowserEngine when its window loads.
class EngineHost : public forms::testing::FakeHost {
 public:
  void attach(forms::Form& f) override;
  FakeBrowserEngine* engineOf(const forms::Form& f) const;

 private:
  std::vector<std::pair<const forms::Form*, std::unique_ptr<FakeBrowserEngine>>> engines_;
};

class StubOutput : public forms::Form, public core::OutputWindow {
 public:
  explicit StubOutput(core::Nox& nox) : Form(nox.env(), "frmOutDW", "Mirrorscape Display") {}
  forms::Form& form() override { return *this; }
  void showForm() override {
    log.push_back("showForm");
    show();
  }
  void hideForm() override {
    log.push_back("hideForm");
    hide();
  }
  void doInput(Integer, const std::string&) override {}
  void showStartupBarker(bool bDoIt) override { log.push_back(bDoIt ? "showStartupBarker(True)" : "showStartupBarker(False)"); }
  void DWErase() override { log.push_back("DWErase"); }
  std::vector<std::string> log;
};

class StubL21 : public forms::Form, public core::L21UsbWindow {
 public:
  StubL21(core::Nox& nox, const std::string& name) : Form(nox.env(), name, name) {}
  forms::Form& form() override { return *this; }
  void showForm() override { show(); }
  void hideForm() override { hide(); }
  void showMemoryPanes() override {}
  void restartFlushTimer() override {}
  void cmdShowDM_Click() override {}
  void cmdShowNM_Click() override {}
  void USB_ReadAndQueueData() override {}
};

class StubInput : public forms::Form, public core::InputFilterWindow {
 public:
  StubInput(core::Nox& nox, const std::string& name) : Form(nox.env(), name, name) {}
  forms::Form& form() override { return *this; }
  void showForm() override { show(); }
  void hideForm() override { hide(); }
};

// The interface windows from InfoWindows and stand-ins for the others, each
// one made noted in `made`.
class UiFactory : public core::testing::TestWindowFactory {
 public:
  UiFactory();
  InfoWindows info;
  std::vector<std::string> made;
  std::weak_ptr<StubOutput> out;

 private:
  template <class Stub>
  std::shared_ptr<Stub> stub(core::Nox& nox, const std::string& name);
};

// A fresh folder under the system's temporary folder, removed afterwards.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  void write(const std::string& name, const std::string& bytes) const;

 private:
  std::filesystem::path path_;
};

class UiTest : public ::testing::Test {
 protected:
  UiTest();
  ~UiTest() override;

  // The main window, made and shown as the start-up does (without the rest
  // of the start-up), so the windows it opens can be placed from it.
  frmNox& mainWindow();
  // LED output on, with the stand-in output window.
  StubOutput& ledOutputOn();
  // Runs fn, which must end the process.
  template <class Fn>
  void expectExit(Fn fn) {
    EXPECT_THROW(fn(), forms::testing::ProcessExited);
  }

  forms::testing::FakeEnvironment fx;
  EngineHost host;
  forms::Environment env{fx.pump, fx.clock, host, fx.screen, fx.messages, fx.files, fx.clipboard, fx.beeper,
                         fx.process};
  core::MemorySettingsStore store;
  UiFactory factory;
  core::Nox nox{env, store, factory};
};

}  // namespace k21::ui::testing
