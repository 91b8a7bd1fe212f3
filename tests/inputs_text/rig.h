// A real main module over the fake environment, with the shared test main
// window, an output window that records what it is asked to show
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
#include "core/testing/test_windows.h"
#include "core/windows.h"
#include "display/frmOutDW.h"
#include "forms/testing/fake_environment.h"
#include "inputs/frmInAscii.h"
#include "inputs/frmInKey.h"
#include "inputs/frmInTDS.h"
#include "inputs/frmInTimed.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::inputs::testing {

// The shared main window, sized as the input windows are placed from it.
class RigMain : public core::testing::TestMainWindow {
 public:
  explicit RigMain(core::Nox& nox) : TestMainWindow(nox) { setGeometry({0, 0, 9600, 6600}); }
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

// Makes the main window above and the real text input windows; the output
// window records, or with `realOutput` is the program's own (its port made
// by the same factory).
class RigFactory : public core::testing::TestWindowFactory {
 public:
  explicit RigFactory(serial::SerialPortFactory& ports) {
    using core::testing::remember;
    make.mainWindow = [](core::Nox& nox) { return forms::makeForm<RigMain>(nox); };
    make.ascii = [this, &ports](core::Nox& nox) {
      return remember(ascii, forms::makeForm<frmInAscii>(nox, ports));
    };
    make.key = [this](core::Nox& nox) { return remember(key, forms::makeForm<frmInKey>(nox)); };
    make.tds = [this](core::Nox& nox) { return remember(tds, forms::makeForm<frmInTDS>(nox)); };
    make.timed = [this](core::Nox& nox) { return remember(timed, forms::makeForm<frmInTimed>(nox)); };
    make.outDW = [this, &ports](core::Nox& nox) -> std::shared_ptr<core::OutputWindow> {
      if (realOutput) return remember(board, forms::makeForm<display::frmOutDW>(nox, ports));
      return remember(out, forms::makeForm<RecordingOutput>(nox));
    };
  }

  std::weak_ptr<frmInAscii> ascii;
  std::weak_ptr<frmInKey> key;
  std::weak_ptr<frmInTDS> tds;
  std::weak_ptr<frmInTimed> timed;
  std::weak_ptr<RecordingOutput> out;
  std::weak_ptr<display::frmOutDW> board;
  bool realOutput = false;
};

// The main module with its main window up, LED output on (a recording
// output window) and no filter selected.
class Rig : public ::testing::Test {
 protected:
  Rig() {
    main = core::testing::openMainWindow<RigMain>(nox);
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
