// The serial control on QSerialPort, over pseudo-terminals: real bytes
// through the program's own port layer.
#include "platform/qt_serial_port.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTimer>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "core/settings_store.h"
#include "platform/qt_serial_setup_dialog.h"
#include "serial/port_settings.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::serial_pty {
namespace {

using platform::QtSerialPort;
using serial::SerialSettings;

// "5:300,m,5,1.5" as a test name: "5_300_m_5_1_5".
std::string testName(std::string text) {
  // googletest rejects punctuation in parameter names. The cast to unsigned char is needed because
  // isalnum is undefined for negative values, which a plain char may hold.
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. The mask lets
// through all 256 values, including zero and control characters that a line in text mode would
// alter.
std::string randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xFF);
  return s;
}

// The store is declared before the port, which is constructed from it, and the port looks devices
// up there by number. The handlers note what the port reports, and the tests compare those notes
// after pumping events.
struct PortOnPty : ::testing::Test {
  static void SetUpTestSuite() { testApp(); }
  void SetUp() override {
    // A failed ASSERT in SetUp makes googletest skip the test body, so no test runs without a
    // pseudo-terminal.
    ASSERT_TRUE(pty.ok());
    store.set("Devices", "COM5", pty.path());
    port.setPort(5);
    port.portStateChanged = [this](Long s) { states.push_back(s); };
    // Takes everything waiting on each call, because one event may stand for many bytes.
    // receiveEvents therefore counts calls, not bytes.
    port.dataReceived = [this] {
      ++receiveEvents;
      while (port.bytesWaiting() >= 1) received += static_cast<char>(port.readByte());
    };
  }
  // Opens the port and waits until the open has been reported. The wait looks for a first entry in
  // states, so on a second use within one test it ends at once and the caller has to pump events
  // itself.
  void openAndSettle() {
    port.openPort();
    ASSERT_EQ(port.portOpenState(), 1) << port.lastError();
    ASSERT_TRUE(pumpUntil([&] { return !states.empty(); }));
  }

  Pty pty;
  core::MemorySettingsStore store;
  QtSerialPort port{store, 1};
  std::vector<Long> states;
  std::string received;
  int receiveEvents = 0;
};

// Without an entry, port n maps to ttyS(n-1): 1 gives /dev/ttyS0 and 8 gives /dev/ttyS7. An entry
// of blanks counts as none, so COM3 still gives /dev/ttyS2, and port 0 has no device at all.
TEST(DeviceNames, PortNumbersMapThroughTheStore) {
  core::MemorySettingsStore store;
  EXPECT_EQ(platform::deviceForPort(store, 1), "/dev/ttyS0");
  EXPECT_EQ(platform::deviceForPort(store, 8), "/dev/ttyS7");
  EXPECT_EQ(platform::deviceForPort(store, 0), "");
  store.set("Devices", "COM2", "/dev/ttyUSB0");
  EXPECT_EQ(platform::deviceForPort(store, 2), "/dev/ttyUSB0");
  store.set("Devices", "COM3", "  ");
  EXPECT_EQ(platform::deviceForPort(store, 3), "/dev/ttyS2");
  EXPECT_EQ(platform::deviceKey(12), "COM12");
}

TEST_F(PortOnPty, OpenIsReportedInsideEventProcessingOnly) {
  port.openPort();
  EXPECT_EQ(port.portOpenState(), 1) << port.lastError();
  // The port is already open, but its report waits for the event loop. A caller that needs the
  // answer straight away has to ask portOpenState.
  EXPECT_TRUE(states.empty());
  QCoreApplication::processEvents();
  EXPECT_EQ(states, std::vector<Long>{1});
  port.closePort();
  EXPECT_EQ(port.portOpenState(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(states, (std::vector<Long>{1, 0}));
  // Closing a closed port reports nothing.
  port.closePort();
  QCoreApplication::processEvents();
  EXPECT_EQ(states.size(), 2u);
}

struct FramingCase {
  SerialSettings s;
  speed_t speed;
  // Whether CSTOPB is expected on the line. That flag knows only one or two stop bits, so the row
  // with code 1 (1.5) expects it set.
  bool twoStop;
};

// PortOnPty already derives from Test, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class Framing : public PortOnPty, public ::testing::WithParamInterface<FramingCase> {};

// A pseudo-terminal keeps the speed and the stop bits it is given; it has
// no parity and always 8 data bits, so those are asked for and cannot be
// refused (a real device that refuses them does not open).
TEST_P(Framing, SettingsReachTheLine) {
  const FramingCase& c = GetParam();
  // Settings are applied while the port is closed, so this checks that the open passes them on to
  // the line.
  serial::applySettings(c.s, port, true);
  openAndSettle();
  termios t = pty.slaveSettings();
  EXPECT_EQ(cfgetospeed(&t), c.speed);
  EXPECT_EQ(cfgetispeed(&t), c.speed);
  EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStop);
  // Hardware flow control must stay off.
  EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
  // The control goes on reporting what it was asked for, including parity and data bits that the
  // pseudo-terminal does not keep.
  EXPECT_EQ(serial::settingsOf(port), c.s);
}

INSTANTIATE_TEST_SUITE_P(Table, Framing,
                         ::testing::Values(FramingCase{{5, 9600, 0, 8, 0}, B9600, false},
                                           FramingCase{{5, 1200, 1, 7, 0}, B1200, false},
                                           FramingCase{{5, 19200, 2, 6, 2}, B19200, true},
                                           FramingCase{{5, 300, 3, 5, 1}, B300, true},
                                           FramingCase{{5, 115200, 4, 8, 2}, B115200, true}),
                         [](const auto& info) { return testName(serial::describeSettings(info.param.s)); });

TEST_F(PortOnPty, SettingsUnusableByTheLineKeepThePortClosed) {
  // One value is out of range in each entry: data bits 9, parity 6, baud 0, stop code 3 and port
  // 0. The same port object is used throughout, so one refusal must not affect the next attempt.
  for (auto bad : {SerialSettings{5, 9600, 0, 9, 0}, SerialSettings{5, 9600, 6, 8, 0}, SerialSettings{5, 0, 0, 8, 0},
                   SerialSettings{5, 9600, 0, 8, 3}, SerialSettings{0, 9600, 0, 8, 0}}) {
    serial::applySettings(bad, port, true);
    port.openPort();
    EXPECT_EQ(port.portOpenState(), 0) << serial::describeSettings(bad);
    EXPECT_FALSE(port.lastError().empty());
  }
  QCoreApplication::processEvents();
  // A refused open is not a change of state, so nothing is reported even after events have run.
  EXPECT_TRUE(states.empty());
}

TEST_F(PortOnPty, AMissingDeviceDoesNotOpen) {
  const std::string device = test_support::missingDevice();
  store.set("Devices", "COM6", device);
  port.setPort(6);
  port.openPort();
  EXPECT_EQ(port.portOpenState(), 0);
  EXPECT_NE(port.lastError().find(device), std::string::npos);
  port.writeText("x");  // not served, not reported
  QCoreApplication::processEvents();
  EXPECT_TRUE(states.empty());
}

TEST_F(PortOnPty, AMissingDeviceSaysSoAndWhatToDo) {
  const std::string device = test_support::missingDevice();
  store.set("Devices", "COM6", device);
  port.setPort(6);
  port.openPort();
  // The text is in a single-byte character set: \x97 is the long dash of Windows-1252, not UTF-8.
  // A display that expects UTF-8 has to convert it.
  EXPECT_EQ(port.openFailure(), device + ": no such device \x97 map the port in Setup");
}

TEST_F(PortOnPty, ALineAnotherPortHoldsIsInUse) {
  QtSerialPort first{store, 5};
  first.openPort();
  ASSERT_EQ(first.portOpenState(), 1) << first.lastError();
  port.openPort();
  EXPECT_EQ(port.portOpenState(), 0);
  // rfind with position 0 can match only at the start, so this tests the beginning of the text and
  // leaves its ending open.
  EXPECT_EQ(port.openFailure().rfind(pty.path() + ": in use by another program", 0), 0u) << port.openFailure();
  first.closePort();
  port.openPort();
  EXPECT_EQ(port.portOpenState(), 1) << port.lastError();
  // A successful open clears the text left by the earlier failure.
  EXPECT_EQ(port.openFailure(), "");
}

// A line this user may not open. Root may open anything, so a test run as
// root gives root up (to nobody) in a child first; the line is left to its
// owner alone.
TEST_F(PortOnPty, ALineThisUserMayNotOpenAsksAboutTheDialoutGroup) {
  // In this style the child starts the test program again and runs this test from the beginning,
  // rather than going on from a bare fork. It therefore makes its own pseudo-terminal, and the
  // pattern below accepts any number after /dev/pts/.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_EQ(::chmod(pty.path().c_str(), 0), 0);
  // The group is given up before the user, since a process that is no longer root may not change
  // its group. Exit code 3 marks a failure to give up root, 1 a port that opened after all, and 0
  // the expected refusal. The dash byte is replaced by "--" so that the pattern can stay plain
  // ASCII.
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::geteuid() == 0)) std::_Exit(3);
        port.openPort();
        std::string said = port.openFailure();
        for (auto at = said.find('\x97'); at != std::string::npos; at = said.find('\x97')) said.replace(at, 1, "--");
        std::fprintf(stderr, "[%s]\n", said.c_str());
        std::_Exit(port.portOpenState() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "\\[/dev/pts/[0-9]+: permission denied -- is this user in the dialout group\\?\\]");
}

TEST_F(PortOnPty, BurstsBothWaysArriveWhole) {
  openAndSettle();
  FarEndReader far(pty);
  const std::string out = randomBytes(20000, 1);
  port.writeText(out);
  // Waits for at least the full length, not the exact one, so that surplus bytes are left for the
  // comparison to find.
  ASSERT_TRUE(pumpUntil([&] { return far.all.size() >= out.size(); }));
  EXPECT_EQ(far.all, out);

  // Another seed than for the outgoing bytes, so data echoed back from the first transfer could
  // not pass for this one.
  const std::string in = randomBytes(20000, 2);
  pty.send(in);
  ASSERT_TRUE(pumpUntil([&] { return received.size() >= in.size(); }));
  EXPECT_EQ(received, in);
  EXPECT_GE(receiveEvents, 1);
  EXPECT_EQ(port.bytesWaiting(), 0);
  // An empty port gives 0, which is also a valid byte. Readers must ask bytesWaiting first, as the
  // fixture's handler does.
  EXPECT_EQ(port.readByte(), 0);  // nothing left
}

TEST_F(PortOnPty, ClearPortBuffersDropsWaitingInput) {
  openAndSettle();
  // The fixture's handler would read the bytes as they come, and nothing would be left waiting to
  // be cleared.
  port.dataReceived = nullptr;
  pty.send("stale bytes");
  ASSERT_TRUE(pumpUntil([&] { return port.bytesWaiting() > 0; }));
  port.clearPortBuffers();
  EXPECT_EQ(port.bytesWaiting(), 0);
  EXPECT_EQ(port.outputPending(), 0);
}

TEST_F(PortOnPty, OutputPendingCountsBytesNotYetGone) {
  openAndSettle();
  // More than the pseudo-terminal holds while nobody reads the far end.
  port.writeText(randomBytes(300000, 3));
  pumpFor(100);
  // The line has taken what it can hold and the rest is still counted as pending. The reader is
  // created only after this check, because it would empty the line.
  EXPECT_GE(port.outputPending(), 1);
  FarEndReader far(pty);
  ASSERT_TRUE(pumpUntil([&] { return port.outputPending() == 0; }, 10000));
  EXPECT_EQ(port.outputPending(), 0);
}

TEST_F(PortOnPty, LineControlOnALineWithoutDtrIsHarmless) {
  openAndSettle();
  port.setLineControl(1);
  port.setLineControl(0);
  pumpFor(50);
  // A request that the line cannot carry out must neither close the port nor count as a change of
  // state.
  EXPECT_EQ(port.portOpenState(), 1);
  EXPECT_EQ(states, std::vector<Long>{1});
}

// The far end goes away in the middle of a transfer: the port closes by
// itself, says so once, and opens again once a device is there.
TEST_F(PortOnPty, FarEndClosedMidTransferIsSurvivedAndReportedOnce) {
  openAndSettle();
  {
    // The reader lives only in this block: it is stopped and destroyed before closeMaster takes
    // away the descriptor its notifier watches.
    FarEndReader far(pty);
    port.writeText(randomBytes(200000, 4));
    pty.send(randomBytes(2000, 5));
    // About 10000 of the 200000 bytes are enough to show that the transfer is running while much
    // of it is still to come.
    ASSERT_TRUE(pumpUntil([&] { return far.all.size() > 10000; }));
    far.stop();
  }
  pty.closeMaster();
  ASSERT_TRUE(pumpUntil([&] { return states.size() >= 2; }));
  pumpFor(200);  // any further error reports would arrive here
  EXPECT_EQ(states, (std::vector<Long>{1, 0}));
  EXPECT_EQ(port.portOpenState(), 0);
  // Output that can no longer be delivered is dropped, so a caller waiting for zero is not held up
  // by a lost device.
  EXPECT_EQ(port.outputPending(), 0);
  // These four calls reach a port that has closed by itself. They must do nothing and add no
  // second report, because a window may still make them before it has heard of the loss.
  port.writeText("into the void");
  port.setLineControl(0);
  port.clearPortBuffers();
  port.closePort();
  pumpFor(50);
  EXPECT_EQ(states.size(), 2u);

  // The device is back (here: a new pseudo-terminal under the same number).
  Pty again;
  ASSERT_TRUE(again.ok());
  // The number stays 5 and only its device changes; the port looks the mapping up again when it
  // opens.
  store.set("Devices", "COM5", again.path());
  port.openPort();
  ASSERT_EQ(port.portOpenState(), 1) << port.lastError();
  ASSERT_TRUE(pumpUntil([&] { return states.size() == 3; }));
  EXPECT_EQ(states.back(), 1);
  FarEndReader far(again);
  port.writeText("hello again");
  ASSERT_TRUE(pumpUntil([&] { return far.all.size() >= 11; }));
  EXPECT_EQ(far.all, "hello again");
}

TEST_F(PortOnPty, CloseWhileTheLossIsBeingReportedReportsOnce) {
  openAndSettle();
  pty.closeMaster();
  // Let the device error arrive, then close before its report is delivered.
  ASSERT_TRUE(pumpUntil([&] { return port.portOpenState() == 0; }));
  port.closePort();
  port.openPort();  // the device is gone for good: stays closed
  EXPECT_EQ(port.portOpenState(), 0);
  pumpFor(100);
  EXPECT_EQ(states, (std::vector<Long>{1, 0}));
}

// Puts a variable in place of the carrier pin, so tests can set the level. An empty optional
// stands for a line that cannot tell.
struct CarrierOnPty : PortOnPty {
  void SetUp() override {
    PortOnPty::SetUp();
    port.setCarrierProbe([this]() -> std::optional<bool> { return carrier; });
    port.carrierChanged = [this] { ++carrierEvents; };
  }
  // The level is polled, so three intervals are allowed for a change to be seen. It needs a known
  // level: it must not be called after carrier.reset(), as it reads the value inside.
  void flip() {
    carrier = !*carrier;
    pumpFor(3 * platform::kCarrierPollMs);
  }
  std::optional<bool> carrier = false;
  int carrierEvents = 0;
};

TEST_F(CarrierOnPty, ChangesAreEventsOnlyWhileEnabled) {
  port.setCarrierEventsEnabled(true);  // before the open, as the output window does
  openAndSettle();
  pumpFor(3 * platform::kCarrierPollMs);
  EXPECT_EQ(carrierEvents, 0);  // the state found at open is no change
  flip();
  EXPECT_EQ(carrierEvents, 1);
  flip();
  EXPECT_EQ(carrierEvents, 2);

  port.setCarrierEventsEnabled(false);
  // Here the level goes from false to true unnoticed. Enabling events takes true as the starting
  // point, so only the next flip, back to false, is counted as the third change.
  flip();
  EXPECT_EQ(carrierEvents, 2);
  // Enabled again: the line as it is now is the starting point.
  port.setCarrierEventsEnabled(true);
  pumpFor(3 * platform::kCarrierPollMs);
  EXPECT_EQ(carrierEvents, 2);
  flip();
  EXPECT_EQ(carrierEvents, 3);

  port.closePort();
  // Closing ends the carrier events although they are still enabled.
  flip();
  EXPECT_EQ(carrierEvents, 3);
}

TEST_F(CarrierOnPty, AHandlerThatTurnsEventsOffStopsThem) {
  port.carrierChanged = [this] {
    ++carrierEvents;
    // Events are switched off from inside the handler the port is calling, so the port has to cope
    // with its own setting changing during the call. The second flip then goes unseen.
    port.setCarrierEventsEnabled(false);
  };
  port.setCarrierEventsEnabled(true);
  openAndSettle();
  flip();
  flip();
  EXPECT_EQ(carrierEvents, 1);
}

// A line that cannot tell: no carrier events, the level reads as unknown,
// and the window hears of it once per open (a second look changes nothing).
TEST_F(CarrierOnPty, ALineThatCannotTellGivesNoEventsAndIsReportedOncePerOpen) {
  int unavailable = 0;
  port.carrierUnavailable = [&] { ++unavailable; };
  // From here on the probe gives no answer, which is different from answering that there is no
  // carrier.
  carrier.reset();
  port.setCarrierEventsEnabled(true);
  openAndSettle();
  pumpFor(3 * platform::kCarrierPollMs);
  EXPECT_EQ(carrierEvents, 0);
  EXPECT_EQ(port.portOpenState(), 1);
  EXPECT_EQ(port.carrierDetect(), std::nullopt);
  // Switching events off and on again within one open does not repeat the notice; the close and
  // new open below do, which makes two.
  port.setCarrierEventsEnabled(false);
  port.setCarrierEventsEnabled(true);
  pumpFor(3 * platform::kCarrierPollMs);
  EXPECT_EQ(unavailable, 1);
  port.closePort();
  openAndSettle();
  pumpFor(3 * platform::kCarrierPollMs);
  EXPECT_EQ(unavailable, 2);
}

TEST_F(CarrierOnPty, TheLevelCanBeReadWhileOpen) {
  EXPECT_EQ(port.carrierDetect(), std::nullopt);  // closed
  openAndSettle();
  EXPECT_EQ(port.carrierDetect(), std::optional<bool>(false));
  // Read without pumping events and with carrier events not enabled, so carrierDetect asks the
  // probe itself instead of returning the last polled level.
  carrier = true;
  EXPECT_EQ(port.carrierDetect(), std::optional<bool>(true));
}

// A pseudo-terminal has no carrier-detect line: no events, the port stays
// open, and the line is reported as one that cannot tell.
TEST_F(PortOnPty, TheRealCarrierPinOfAPseudoTerminalIsReportedAsUnavailable) {
  // This test uses the plain fixture, which sets no probe, so the port has to ask the
  // pseudo-terminal itself.
  int events = 0, unavailable = 0;
  port.carrierChanged = [&] { ++events; };
  port.carrierUnavailable = [&] { ++unavailable; };
  port.setCarrierEventsEnabled(true);
  openAndSettle();
  pumpFor(4 * platform::kCarrierPollMs);
  EXPECT_EQ(events, 0);
  EXPECT_EQ(unavailable, 1);
  EXPECT_EQ(port.portOpenState(), 1);
  EXPECT_EQ(states, std::vector<Long>{1});
}

TEST_F(PortOnPty, HandlersClearedByTheWindowAreNotCalled) {
  openAndSettle();
  // Cleared while the port is open, as by a window that goes away first. Later input and the close
  // must find the empty handlers and skip them, so states keeps only the open.
  port.dataReceived = nullptr;
  port.portStateChanged = nullptr;
  pty.send("abc");
  pumpFor(50);
  port.closePort();
  pumpFor(20);
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(states, std::vector<Long>{1});
}

TEST_F(PortOnPty, ADestroyedPortDeliversNothingLater) {
  bool called = false;
  {
    // The fixture's own port has not been opened, so this second one can take COM5. It is
    // destroyed before any event runs, with its open report still queued.
    QtSerialPort doomed(store, 5);
    doomed.portStateChanged = [&](Long) { called = true; };
    doomed.openPort();
    ASSERT_EQ(doomed.portOpenState(), 1);
  }  // goes with its queued report
  pumpFor(50);
  EXPECT_FALSE(called);
}

TEST_F(PortOnPty, FactoryMakesPortsWithTheStartingSettings) {
  platform::QtSerialPortFactory factory(store);
  // The number passed to create becomes the port number; the other settings start as 9600,n,8,1
  // for both.
  auto out = factory.create(2);
  EXPECT_EQ(serial::describePort(*out), "2:9600,n,8,1");
  auto in = factory.create(1);
  EXPECT_EQ(serial::describePort(*in), "1:9600,n,8,1");
  // Shows that the factory's port uses the same store, since COM5 is mapped to the pseudo-terminal
  // only there.
  in->setPort(5);
  in->openPort();
  EXPECT_EQ(in->portOpenState(), 1);
  in->closePort();
}

// ---- the control's own setup dialog ----

void answerDialog(std::function<void(platform::QtSerialSetupDialog&)> answer) {
  QTimer::singleShot(0, [answer] {
    auto* d = qobject_cast<platform::QtSerialSetupDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    answer(*d);
  });
}

TEST_F(PortOnPty, SetupDialogShowsTheMappingAndSetsTheChoice) {
  serial::applySettings({5, 1200, 1, 7, 0}, port, true);
  // Filled while the dialog is open and compared after it has closed, when its widgets can no
  // longer be asked.
  QString portItem, deviceText, baudText;
  answerDialog([&](platform::QtSerialSetupDialog& d) {
    portItem = d.portBox()->currentText();
    deviceText = d.deviceBox()->currentText();
    baudText = d.baudBox()->currentText();
    // The port is chosen before the device is typed, because the device belongs to the chosen
    // port: COM3 gets /dev/ttyUSB7 and COM5 keeps its mapping. Position 2 is COM3, as positions
    // count from 0.
    d.portBox()->setCurrentIndex(2);  // COM3
    d.deviceBox()->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
    d.baudBox()->setCurrentText(QStringLiteral("2400"));
    d.parityBox()->setCurrentIndex(2);
    // The fourth entry of 5, 6, 7, 8 is 8 data bits; for parity and stop bits the position equals
    // the code, 2 in both cases.
    d.dataBitsBox()->setCurrentIndex(3);
    d.stopBitsBox()->setCurrentIndex(2);
    d.buttons()->button(QDialogButtonBox::Ok)->click();
  });
  port.setupDialog();
  EXPECT_TRUE(portItem.startsWith(QStringLiteral("COM5:"))) << portItem.toStdString();
  EXPECT_TRUE(portItem.contains(QString::fromStdString(pty.path()))) << portItem.toStdString();
  EXPECT_EQ(deviceText.toStdString(), pty.path());
  EXPECT_EQ(baudText, QStringLiteral("1200"));
  EXPECT_EQ(serial::settingsOf(port), (SerialSettings{3, 2400, 2, 8, 2}));
  EXPECT_EQ(store.get("Devices", "COM3", ""), "/dev/ttyUSB7");
  EXPECT_EQ(store.get("Devices", "COM5", ""), pty.path());
}

TEST_F(PortOnPty, SetupDialogCancelChangesNothing) {
  serial::applySettings({5, 1200, 1, 7, 0}, port, true);
  answerDialog([](platform::QtSerialSetupDialog& d) {
    d.portBox()->setCurrentIndex(0);
    d.deviceBox()->setCurrentText(QStringLiteral("/dev/ttyACM0"));
    d.baudBox()->setCurrentText(QStringLiteral("300"));
    d.buttons()->button(QDialogButtonBox::Cancel)->click();
  });
  port.setupDialog();
  EXPECT_EQ(serial::settingsOf(port), (SerialSettings{5, 1200, 1, 7, 0}));
  // "none" is what get returns for a missing entry, so the device typed for COM1 was not stored
  // either.
  EXPECT_EQ(store.get("Devices", "COM1", "none"), "none");
}

TEST_F(PortOnPty, SetupDialogRefusesABaudTextThatIsNoNumber) {
  bool okEnabled = true;
  answerDialog([&](platform::QtSerialSetupDialog& d) {
    // An empty text is no baud, so OK must be disabled at once, before anything is clicked.
    d.baudBox()->setCurrentText(QString());
    okEnabled = d.buttons()->button(QDialogButtonBox::Ok)->isEnabled();
    // Closes the dialog without OK; until then setupDialog would not return. The baud therefore
    // stays at its starting value of 9600.
    d.reject();
  });
  port.setupDialog();
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(port.baud(), 9600);
}

}  // namespace
}  // namespace k21::serial_pty
