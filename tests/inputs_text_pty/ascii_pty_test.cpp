// A serial text stream through a pseudo-terminal into the ASCII serial
// window: QSerialPort, the Qt event loop and timers, the main module's
// queue and capture loop, the window's filter, and what the output side
// is handed.
#include <gtest/gtest.h>

#include <QTimer>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "forms/testing/fake_environment.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_serial_port.h"
#include "tests/inputs_text/rig.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::inputs {
namespace {

using serial_pty::Pty;

class AsciiOnPty : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { serial_pty::testApp(); }
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    // As an operator sets it up: port 5 is the device, the ASCII link on port 5.
    store.set("Devices", "COM5", pty.path());
    store.set("AsciiPort", "port", "5");
    store.set("AsciiPort", "baud", "9600");
    main = core::testing::openMainWindow<testing::RigMain>(nox);
    main->show();
    out = std::static_pointer_cast<testing::RecordingOutput>(factory.makeOutDW(nox));
    st.frmOutDW = out;
    st.bOutDW = true;
    main->ascii.click();
    w = factory.ascii.lock();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (const auto& c : out->calls)
      if (c.style == core::styleLine) v.push_back(rtrimSpaces(c.line));
    return v;
  }
  // Opens the port with its button; `far` runs once the capture loop is
  // running. The port is closed with the button once `done` holds (or
  // after `ms`), which ends the loop and the click.
  void runOpen(const std::function<void()>& far, const std::function<bool()>& done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      if (done() || t.elapsed() > ms) {
        poll.stop();
        w->cmdPortOpen.click();
      }
    });
    QTimer::singleShot(0, [&] {
      far();
      poll.start();
    });
    w->cmdPortOpen.click();
  }

  forms::testing::FakeEnvironment fakes;
  platform::QtEventPump pump;
  platform::QtTimerScheduler timers;
  forms::Environment env{pump,        timers,          fakes.host,   fakes.screen, fakes.messages,
                         fakes.files, fakes.clipboard, fakes.beeper, fakes.process};
  core::MemorySettingsStore store;
  platform::QtSerialPortFactory ports{store};
  testing::RigFactory factory{ports};
  core::Nox nox{env, store, factory};
  core::AppState& st = nox.state();
  Pty pty;
  std::shared_ptr<testing::RigMain> main;
  std::shared_ptr<testing::RecordingOutput> out;
  std::shared_ptr<frmInAscii> w;
};

TEST_F(AsciiOnPty, TextLinesFromTheLineBecomeFinishedLines) {
  EXPECT_EQ(w->cmdPortSetup.caption(), "5:9600,n,8,1");
  runOpen([&] { pty.send("WHERE ARE YOU GOING?\r\nHOME.\n\rLAST\r"); }, [&] { return lines().size() >= 3; });
  EXPECT_TRUE(fakes.messages.shown.empty()) << fakes.messages.shown.front();
  EXPECT_EQ(lines(), (std::vector<std::string>{"WHERE ARE YOU GOING?", "HOME.", "LAST"}));
  EXPECT_FALSE(w->isLinkOpen());
  EXPECT_EQ(nox.captureDepth(), 0);
  // The control reports the closed port through an event of its own.
  EXPECT_TRUE(serial_pty::pumpUntil([&] { return w->cmdPortOpen.caption() == "Open"; }));
  EXPECT_EQ(w->rtbDM.text(), w->pageText());
  EXPECT_EQ(main->readable.text().find("WHERE ARE YOU GOING?MJHOME.JMLASTM") != std::string::npos, true)
      << main->readable.text();
}

// A long stream in one go, far more than the queue holds, with every kind
// of line end: every line arrives, in order.
TEST_F(AsciiOnPty, ABurstOfManyLinesLosesNothing) {
  std::string stream;
  std::vector<std::string> expected;
  const char* ends[] = {"\r\n", "\n", "\r", "\n\r", "\r\n\r\n"};
  for (int i = 0; i < 600; ++i) {
    std::string line = "CAPTION LINE " + std::to_string(i);
    expected.push_back(line);
    stream += line + ends[i % 5];
  }
  ASSERT_GT(stream.size(), 10000u);
  runOpen([&] { pty.send(stream); }, [&] { return lines().size() >= expected.size(); }, 15000);
  EXPECT_EQ(lines(), expected);
  EXPECT_EQ(st.totChars, static_cast<Long>(stream.size()));
}

// A line longer than the board's row arrives as rows, broken at a space,
// every character kept.
TEST_F(AsciiOnPty, ALongLineBecomesRowsWithNothingLost) {
  const std::string words = "AND NOW FOR SOMETHING COMPLETELY DIFFERENT: A MAN WITH THREE BUTTOCKS";
  runOpen([&] { pty.send(words + "\r\n" + std::string(40, 'z') + "\n"); },
          [&] { return lines().size() >= 5; });
  EXPECT_EQ(lines(),
            (std::vector<std::string>{"AND NOW FOR SOMETHING COMPLETELY", "DIFFERENT: A MAN WITH THREE",
                                      "BUTTOCKS", std::string(32, 'z'), std::string(8, 'z')}));
}

TEST_F(AsciiOnPty, DialGoesOutOnTheLine) {
  serial_pty::FarEndReader far(pty);
  w->tbDial.setText("555-0199");
  runOpen([&] { w->cmdPortDial.click(); }, [&] { return far.all.size() >= 13; });
  EXPECT_EQ(far.all, "atdt555-0199\r");
  EXPECT_FALSE(w->lblOpenPortDummy.visible());
}

TEST_F(AsciiOnPty, AMissingDeviceIsReportedAndStartsNoLoop) {
  const std::string device = test_support::missingDevice();
  store.set("Devices", "COM5", device);
  w->cmdPortOpen.click();
  EXPECT_EQ(fakes.messages.shown, std::vector<std::string>{"Couldn't open port.\nInput: Ascii (Serial), COM5: " + device +
                                                           ": no such device \x97 map the port in Setup"});
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
}

}  // namespace
}  // namespace k21::inputs
