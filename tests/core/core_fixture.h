// Test doubles for the main module: the shared test main window with what
// these tests log, input and output windows that record what is done to them,
// a window factory, and a fixture that wires them to a fake environment
// whose pump, screen, store and process write into one event log.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/testing/test_windows.h"
#include "forms/testing/fake_environment.h"

namespace k21::core::testing {

// One ordered log of what happened. Consecutive event rounds collapse into
// one entry "pump*N" so a sequence reads as a short list.
struct Log {
  std::vector<std::string> entries;
  void add(const std::string& e);
  bool has(const std::string& e) const;
  // Position of the first entry equal to e, or -1.
  int indexOf(const std::string& e) const;
};

class CountingPump : public forms::EventPump {
 public:
  CountingPump(forms::testing::FakePump& inner, Log& log) : inner_(inner), log_(log) {}
  void processPendingEvents() override;
  void waitForEvents(int timeoutMs) override;
  void post(std::function<void()> task) override { inner_.post(std::move(task)); }
  // Calls of processPendingEvents by the code (the fake's own round inside
  // a wait is not one).
  int processCalls = 0;
  int waits = 0;
  std::vector<int> waitTimeouts;
  bool logRounds = false;

 private:
  forms::testing::FakePump& inner_;
  Log& log_;
};

class LoggingScreen : public forms::Screen {
 public:
  LoggingScreen(forms::testing::FakeScreen& inner, Log& log) : inner_(inner), log_(log) {}
  int widthTwips() const override { return inner_.widthTwips(); }
  int heightTwips() const override { return inner_.heightTwips(); }
  int twipsPerPixelX() const override { return inner_.twipsPerPixelX(); }
  int twipsPerPixelY() const override { return inner_.twipsPerPixelY(); }
  void setMousePointer(forms::MousePointer p) override;

 private:
  forms::testing::FakeScreen& inner_;
  Log& log_;
};

// A memory store that logs every read and write ("get:Key", "set:Key=value").
class RecordingStore : public MemorySettingsStore {
 public:
  explicit RecordingStore(Log& log) : log_(log) {}
  std::string get(const std::string& section, const std::string& key, const std::string& def) override;
  void set(const std::string& section, const std::string& key, const std::string& value) override;
  bool flush() override;
  bool logReads = false;

 private:
  Log& log_;
};

// The shared test main window with the exit button and the status bar, its
// load and its status lines logged, and a close request that runs the
// shutdown sequence.
class LoggingMainWindow : public TestMainWindow {
 public:
  LoggingMainWindow(Nox& nox, Log& log);
  void doStatus(const std::string& text) override;
  std::string status() const { return sbStatus.panelText(1); }

  forms::Button cmdExit{*this, "cmdExit", "E X I T"};
  forms::StatusBar sbStatus{*this, "sbStatus", 1};

 private:
  Log& log_;
};

// An input window that records its calls; hooks script what it does.
template <class Iface>
class TestFilter : public forms::Form, public Iface {
 public:
  TestFilter(Nox& nox, Log& log, std::string name) : Form(nox.env(), name, name), nox_(nox), log_(log) {}
  ~TestFilter() override { log_.add(this->name() + ":destroyed"); }
  forms::Form& form() override { return *this; }
  void showForm() override {
    log_.add(this->name() + ":show");
    flagAtShow = ownFlag();
    stopAtShow = nox_.state().bStopCapture;
    show();
    if (onShow) onShow();
    log_.add(this->name() + ":show-end");
  }
  void hideForm() override {
    log_.add(this->name() + ":hide");
    if (onHide) onHide();
    hide();
  }
  CaptionStyle FilterAscii(const std::string& inString, std::string& outString) override {
    received += inString;
    if (filter) return filter(inString, outString);
    outString.clear();
    return styleNone;
  }
  std::string getExternalText(Integer i) override { return i >= 1 && i <= 15 ? rtrimSpaces(rows[i]) : ""; }
  std::string getExternalTextTrimmed(Integer i) override {
    return i >= 1 && i <= 15 ? trimSpaces(rows[i]) : "";
  }

  // The flag of this window's filter, by its name.
  bool ownFlag() const {
    const AppState& st = nox_.state();
    const std::string& n = this->name();
    if (n == "frmL21Serial") return st.bIFL21Serial;
    if (n == "frmL21USB") return st.bIFL21USB;
    if (n == "frmInAscii") return st.bIFAscii;
    if (n == "frmInKey") return st.bIFKey;
    return st.bIFTDS;
  }

  std::function<void()> onShow;
  std::function<void()> onHide;
  std::function<CaptionStyle(const std::string&, std::string&)> filter;
  std::string received;
  std::array<std::string, 16> rows;
  bool flagAtShow = false;
  bool stopAtShow = false;

 protected:
  Nox& nox_;
  Log& log_;
};

using TestInputWindow = TestFilter<InputFilterWindow>;

template <class Iface>
class TestDecoderFilter : public TestFilter<Iface> {
 public:
  using TestFilter<Iface>::TestFilter;
  void showMemoryPanes() override { ++panesShown; }
  void restartFlushTimer() override { ++flushRestarts; }
  void cmdShowDM_Click() override {}
  void cmdShowNM_Click() override {}
  int panesShown = 0;
  int flushRestarts = 0;
};

using TestL21Window = TestDecoderFilter<L21Window>;

class TestUsbWindow : public TestDecoderFilter<L21UsbWindow> {
 public:
  using TestDecoderFilter<L21UsbWindow>::TestDecoderFilter;
  // Queues the next scripted batch (if any) on each read.
  void USB_ReadAndQueueData() override;
  bool readsBoard() const override { return boardSelected; }
  std::deque<std::string> batches;
  int reads = 0;
  bool boardSelected = true;
};

class TestOutputWindow : public forms::Form, public OutputWindow {
 public:
  TestOutputWindow(Nox& nox, Log& log) : Form(nox.env(), "frmOutDW", "Mirrorscape Display"), nox_(nox), log_(log) {}
  ~TestOutputWindow() override { log_.add("frmOutDW:destroyed"); }
  forms::Form& form() override { return *this; }
  void showForm() override {
    log_.add("frmOutDW:show");
    outputOnAtShow = nox_.state().bOutDW;
    show();
  }
  // As the real window: the main window's box is unticked first thing.
  void hideForm() override;
  void doInput(Integer theStyle, const std::string& theLine) override { inputs.push_back({theStyle, theLine}); }
  void showStartupBarker(bool bDoIt) override {
    log_.add(std::string("frmOutDW:showStartupBarker(") + (bDoIt ? "True" : "False") + ")");
  }
  void DWErase() override { log_.add("frmOutDW:DWErase"); }

  struct Input {
    Integer style;
    std::string line;
    bool operator==(const Input&) const = default;
  };
  std::vector<Input> inputs;
  bool outputOnAtShow = false;

 private:
  Nox& nox_;
  Log& log_;
};

class TestFactory : public WindowFactory {
 public:
  TestFactory(Log& log, forms::testing::FakeEnvironment& fx) : log_(log), fx_(fx) {}
  std::shared_ptr<MainWindow> makeMainWindow(Nox& nox) override;
  std::shared_ptr<L21Window> makeL21Serial(Nox& nox) override;
  std::shared_ptr<L21UsbWindow> makeL21USB(Nox& nox) override;
  std::shared_ptr<InputFilterWindow> makeAscii(Nox& nox) override;
  std::shared_ptr<InputFilterWindow> makeKey(Nox& nox) override;
  std::shared_ptr<InputFilterWindow> makeTDS(Nox& nox) override;
  std::shared_ptr<InputFilterWindow> makeTimed(Nox& nox) override;
  std::shared_ptr<OutputWindow> makeOutDW(Nox& nox) override;
  void showAbout(Nox& nox, bool asSplash) override;
  void showPrefs(Nox&) override { log_.add("showPrefs"); }
  void openHelp(Nox&) override { log_.add("openHelp"); }
  void showAnsiTable(Nox&) override { log_.add("showAnsiTable"); }

  // Run on every new window of the kind, before it is handed out.
  std::function<void(LoggingMainWindow&)> onMain;
  std::function<void(TestL21Window&)> onL21Serial;
  std::function<void(TestUsbWindow&)> onL21USB;
  std::function<void(TestInputWindow&)> onAscii, onKey, onTDS, onTimed;

  // The last window made of each kind (weak: the module owns them).
  std::weak_ptr<LoggingMainWindow> main;
  std::weak_ptr<TestL21Window> l21Serial;
  std::weak_ptr<TestUsbWindow> l21USB;
  std::weak_ptr<TestInputWindow> ascii, key, tds, timed;
  std::weak_ptr<TestOutputWindow> out;
  int made = 0;
  // When the splash closed, on the manual clock.
  std::int64_t splashClosedAt = -1;

 private:
  std::shared_ptr<TestInputWindow> makeText(Nox& nox, const std::string& name,
                                            const std::function<void(TestInputWindow&)>& hook,
                                            std::weak_ptr<TestInputWindow>& last);
  Log& log_;
  forms::testing::FakeEnvironment& fx_;
  std::shared_ptr<forms::Form> splash_;
};

class CoreTest : public ::testing::Test {
 protected:
  CoreTest();
  // The main window as Main leaves it, without the rest of Main: initial
  // values set, the queue emptied.
  void openMainWindow();
  // Runs fn once when the manual clock reaches `when` (ms).
  void at(std::int64_t when, std::function<void()> fn);
  // Stops every capture loop at `when`.
  void stopAt(std::int64_t when) {
    at(when, [this] { nox.stopCapture(); });
  }
  void queue(const std::string& bytes) {
    for (unsigned char c : bytes) nox.queueInput(c);
  }

  forms::testing::FakeEnvironment fx;
  Log log;
  CountingPump pump{fx.pump, log};
  LoggingScreen screen{fx.screen, log};
  forms::Environment env{pump, fx.clock, fx.host, screen, fx.messages, fx.files, fx.clipboard, fx.beeper, fx.process};
  RecordingStore store{log};
  TestFactory factory{log, fx};
  Nox nox{env, store, factory};
  AppState& st = nox.state();
  std::shared_ptr<LoggingMainWindow> main;
};

}  // namespace k21::core::testing
