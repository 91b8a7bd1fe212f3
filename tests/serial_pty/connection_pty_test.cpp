// The connection procedures on QSerialPort over pseudo-terminals, with the
// main module's waits on real time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <random>

#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "forms/testing/fake_environment.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "serial/connection.h"
#include "serial/port_settings.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::serial_pty {
namespace {

using serial::Connection;
using serial::Link;

struct LinkOnPty : ::testing::Test {
  static void SetUpTestSuite() { testApp(); }
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    store.set("Devices", "COM5", pty.path());
  }
  forms::testing::FakeEnvironment fakes;
  platform::QtEventPump pump;
  platform::QtTimerScheduler timers;
  forms::Environment env{pump,           timers,          fakes.host,   fakes.screen, fakes.messages,
                         fakes.files,    fakes.clipboard, fakes.beeper, fakes.process};
  core::MemorySettingsStore store;
  core::testing::TestNox t{env, store};
  Pty pty;
  platform::QtSerialPort port{store, 2};
};

// A settings file as an operator would write it: the Line-21 link on port
// 5, and port 5 standing for the pseudo-terminal.
TEST_F(LinkOnPty, ASettingsFileOpensTheMappedDevice) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QString path = dir.filePath(QStringLiteral("Kestrova21.ini"));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[Devices]\nCOM5=" + pty.path() + "\n[L21Port]\nport=5\nbaud=1200\nparity=1\ndatabits=7\n").c_str());
  }
  platform::QtSettingsStore file(path);
  platform::QtSerialPort l21(file, 1);
  serial::loadPortSettings(file, fakes.messages, Link::L21Serial, l21);
  EXPECT_EQ(serial::describePort(l21), "5:1200,o,7,1");
  Connection c(t.nox, l21, Link::L21Serial);
  c.openLink();
  ASSERT_TRUE(c.isLinkOpen()) << l21.lastError();
  EXPECT_TRUE(fakes.messages.shown.empty());
  termios tio = pty.slaveSettings();
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B1200));
  c.closeLink();
  EXPECT_FALSE(c.isLinkOpen());
  l21.setBaud(2400);
  serial::savePortSettings(file, Link::L21Serial, l21);
  ASSERT_TRUE(file.flush());
  platform::QtSettingsStore reread(path);
  EXPECT_EQ(reread.get("L21Port", "baud", ""), "2400");
  EXPECT_EQ(reread.get("L21Port", "stopbits", ""), "0");
  EXPECT_EQ(reread.get("Devices", "COM5", ""), pty.path());
}

TEST_F(LinkOnPty, OpenFailureOnAMissingDeviceIsOneMessage) {
  store.set("Devices", "COM4", "/dev/k21-gone");
  port.setPort(4);
  Connection c(t.nox, port, Link::Output);
  c.openLink();
  EXPECT_FALSE(c.isLinkOpen());
  EXPECT_EQ(fakes.messages.shown,
            std::vector<std::string>{"Couldn't open port.\nMirrorscape Display (LED board), COM4: /dev/k21-gone: "
                                     "no such device \x97 map the port in Setup"});
}

// Everything written before the close reaches the far end.
TEST_F(LinkOnPty, OutputCloseWaitsForPendingOutput) {
  port.setPort(5);
  Connection c(t.nox, port, Link::Output);
  c.openLink();
  ASSERT_TRUE(c.isLinkOpen());
  std::mt19937 gen(7);
  std::string frame(250000, '\0');
  for (char& ch : frame) ch = static_cast<char>(gen() & 0xFF);
  FarEndReader far(pty);
  port.writeText(frame);
  ASSERT_GE(port.outputPending(), 1);
  c.closeLink();
  EXPECT_FALSE(c.isLinkOpen());
  far.drain();
  EXPECT_EQ(far.all.size(), frame.size());
  EXPECT_TRUE(far.all == frame);
  EXPECT_TRUE(fakes.messages.shown.empty());
}

// 1.5 s of silence, "+++", 1.5 s of silence, "ATH" CR, with the far end
// sending all the while.
TEST_F(LinkOnPty, HangUpOnRealTime) {
  port.setPort(5);
  Connection c(t.nox, port, Link::Ascii);
  port.dataReceived = [&] { c.receive(); };
  c.openLink();
  ASSERT_TRUE(c.isLinkOpen());
  FarEndReader far(pty);
  int sent = 0;
  QTimer talker;
  QObject::connect(&talker, &QTimer::timeout, [&] {
    pty.send("c");
    ++sent;
  });
  talker.start(50);
  std::int64_t start = far.elapsed();
  c.hangUp();
  talker.stop();
  ASSERT_TRUE(pumpUntil([&] { return far.all.size() >= 7; }));

  ASSERT_FALSE(far.chunks.empty());
  EXPECT_EQ(far.all, "+++ATH\r");
  std::int64_t plus = -1, ath = -1;
  std::string seen;
  for (const auto& chunk : far.chunks) {
    std::size_t before = seen.size();
    seen += chunk.bytes;
    if (plus < 0 && seen.size() >= 1 && before < 1) plus = chunk.atMs - start;
    if (ath < 0 && seen.size() >= 4 && before < 4) ath = chunk.atMs - start;
  }
  RecordProperty("plusAfterMs", static_cast<int>(plus));
  RecordProperty("athAfterPlusMs", static_cast<int>(ath - plus));
  // Each pause lasts its 1.5 s, never less; the upper margin holds on a
  // busy machine under the sanitizers (the pause's length to the
  // millisecond is checked on the manual clock in tests/serial/).
  constexpr std::int64_t kMargin = 5000;
  EXPECT_GE(plus, 1490);
  EXPECT_LT(plus, 1500 + kMargin);
  EXPECT_GE(ath - plus, 1490);
  EXPECT_LT(ath - plus, 1500 + kMargin);
  // The input kept flowing into the queue and was drained during the
  // pauses (the far end talks every 50 ms; a busy machine skips some of
  // its ticks): every byte arrives, and most were drained while the
  // escape ran; bytes that came in after the last pause's drain (a busy
  // machine can deliver several at once) wait for the capture loop's next
  // pass.
  EXPECT_GE(sent, 10);
  EXPECT_TRUE(pumpUntil([&] { return t.nox.state().totChars >= sent; }));
  EXPECT_EQ(t.nox.state().totChars, sent);
  EXPECT_LT(t.nox.pendingBytes(), static_cast<std::size_t>(sent / 2));
  t.nox.drainInput();
  EXPECT_EQ(t.nox.pendingBytes(), 0u);
}

TEST_F(LinkOnPty, AVanishedDeviceLeavesTheLinkClosedAndReopenable) {
  port.setPort(5);
  std::vector<Long> states;
  port.portStateChanged = [&](Long s) { states.push_back(s); };
  Connection c(t.nox, port, Link::L21Serial);
  c.openLink();  // pumps events: the open is reported inside
  ASSERT_TRUE(c.isLinkOpen());
  pty.closeMaster();
  ASSERT_TRUE(pumpUntil([&] { return states.size() >= 2; }));
  EXPECT_FALSE(c.isLinkOpen());
  c.hangUp();  // nothing
  c.dial("555-0100");
  c.closeLink();
  EXPECT_TRUE(fakes.messages.shown.empty());
  pumpFor(50);
  EXPECT_EQ(states, (std::vector<Long>{1, 0}));

  Pty back;
  store.set("Devices", "COM5", back.path());
  c.openLink();
  EXPECT_TRUE(c.isLinkOpen());
  FarEndReader far(back);
  c.dial("555-0100");
  ASSERT_TRUE(pumpUntil([&] { return far.all.size() >= 13; }));
  EXPECT_EQ(far.all, "atdt555-0100\r");
}

}  // namespace
}  // namespace k21::serial_pty
