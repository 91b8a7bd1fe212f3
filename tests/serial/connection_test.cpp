/*
 * Drives a Connection over a fake serial port, a fake clock and a fake event pump, so pauses of
 * seconds pass without real waiting. The Fixture owns these parts and hands the Connection a
 * reference to the port plus two hooks that count successful opens and refused dials. The
 * parameterised tests run the same open, close, dial and hang-up checks for each of the three
 * links, comparing the port calls with that link's expected sequence. The tests after them pin
 * single behaviours: draining before close, the timing of the escape sequence, and the queueing of
 * received bytes.
 */
#include "serial/connection.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "forms/testing/fake_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::serial {
namespace {

using forms::testing::FakeEnvironment;
using testing::FakeSerialPort;
using core::testing::TestNox;

// Logs the calls in order, with the time writes are made.
class RecordingPort : public FakeSerialPort {
 public:
  // The clock is held by reference, so it has to outlive the port.
  explicit RecordingPort(forms::TimerScheduler& clock) : clock_(clock) {}
  void openPort() override {
    // Logged before the base class acts, so a refused open still shows up as "open" in the list.
    calls.push_back("open");
    FakeSerialPort::openPort();
  }
  void closePort() override {
    calls.push_back("close");
    FakeSerialPort::closePort();
  }
  void clearPortBuffers() override {
    calls.push_back("clear");
    FakeSerialPort::clearPortBuffers();
  }
  void setLineControl(Long v) override {
    calls.push_back("line" + std::to_string(v));
    FakeSerialPort::setLineControl(v);
  }
  void writeText(const std::string& bytes) override {
    // Writes go to their own list and not into calls, so the open and close sequences can be
    // compared without regard to what was sent.
    timedWrites.emplace_back(clock_.nowMs(), bytes);
    FakeSerialPort::writeText(bytes);
  }
  std::vector<std::string> calls;
  std::vector<std::pair<std::int64_t, std::string>> timedWrites;

 private:
  forms::TimerScheduler& clock_;
};

// Member order matters: t is built from fx.env and store, and port from fx.clock, so fx and store
// have to come first. The hooks made in make() capture this, so a Fixture must stay in place while
// its Connection lives.
struct Fixture {
  FakeEnvironment fx;
  core::MemorySettingsStore store;
  TestNox t{fx.env, store};
  RecordingPort port{fx.clock};
  int afterOpen = 0, dialRefused = 0;
  Connection make(Link link) {
    return Connection(t.nox, port, link, {[this] { ++afterOpen; }, [this] { ++dialRefused; }});
  }
};

// One link with the exact port calls, in order, that opening and closing it should produce.
struct VariantCase {
  Link link;
  std::vector<std::string> openCalls;
  std::vector<std::string> closeCalls;
};

class Variant : public ::testing::TestWithParam<VariantCase> {};

TEST_P(Variant, OpenRunsTheLinksSteps) {
  Fixture f;
  Connection c = f.make(GetParam().link);
  // The pump count is compared as a difference, so rounds run during construction don't count.
  // L21Serial pumps kL21OpenPumpRounds rounds while opening, the other two links none.
  int pumpedBefore = f.fx.pump.processCount();
  c.openLink();
  EXPECT_TRUE(c.isLinkOpen());
  EXPECT_EQ(f.port.calls, GetParam().openCalls);
  EXPECT_EQ(f.afterOpen, 1);
  EXPECT_TRUE(f.fx.messages.shown.empty());
  EXPECT_EQ(f.fx.pump.processCount() - pumpedBefore, GetParam().link == Link::L21Serial ? kL21OpenPumpRounds : 0);

  // Open again: nothing.
  c.openLink();
  EXPECT_EQ(f.port.openCalls, 1);
  EXPECT_EQ(f.afterOpen, 1);
}

TEST_P(Variant, OpenFailureSaysSoOnceAndLeavesThePortClosed) {
  Fixture f;
  f.port.refuseOpen = true;
  // Port 3 is what has to come out as "COM3" in the message.
  f.port.setPort(3);
  f.port.refuseReason = "/dev/ttyUSB0: permission denied \x97 is this user in the dialout group?";
  Connection c = f.make(GetParam().link);
  c.openLink();
  EXPECT_FALSE(c.isLinkOpen());
  // The system's words first, then which window's link, which port and why.
  const char* title = GetParam().link == Link::Output      ? "Mirrorscape Display (LED board)"
                      : GetParam().link == Link::L21Serial ? "Line-21 Decoder (decoder box)"
                                                           : "Input: Ascii (Serial)";
  EXPECT_EQ(f.fx.messages.shown,
            std::vector<std::string>{std::string("Couldn't open port.\n") + title +
                                     ", COM3: /dev/ttyUSB0: permission denied \x97 is this user in the dialout group?"});
  // After a refusal nothing else touches the port: no buffer clear, no line control, no close. The
  // list holds a single "open", so L21Serial does not retry the open while it pumps.
  EXPECT_EQ(f.port.calls, std::vector<std::string>{"open"});
  EXPECT_EQ(f.afterOpen, 0);
}

TEST(OpenFailure, EachReasonNamesTheDeviceAndWhatToDo) {
  EXPECT_EQ(describeOpenFailure("/dev/ttyS1", OpenFailure::NoSuchDevice, "No such file or directory"),
            "/dev/ttyS1: no such device \x97 map the port in Setup");
#ifndef _WIN32
  // The dialout hint belongs to Unix-like systems, so this wording is expected outside Windows
  // builds.
  EXPECT_EQ(describeOpenFailure("/dev/ttyUSB0", OpenFailure::PermissionDenied, "Permission denied"),
            "/dev/ttyUSB0: permission denied \x97 is this user in the dialout group?");
#endif
  // Busy keeps the system's own words in brackets after the plain explanation, while NoSuchDevice
  // replaces them. Other has no explanation to give and passes the system's text through as it is.
  EXPECT_EQ(describeOpenFailure("/dev/ttyUSB0", OpenFailure::Busy, "Permission error while locking the device"),
            "/dev/ttyUSB0: in use by another program (Permission error while locking the device)");
  EXPECT_EQ(describeOpenFailure("/dev/ttyUSB0", OpenFailure::Other, "Input/output error"),
            "/dev/ttyUSB0: Input/output error");
  // A control that cannot tell why still names the link and the port.
  FakeSerialPort quiet(2);
  // No refuseReason is set here, which is what brings out the general wording at the end of the
  // message.
  quiet.refuseOpen = true;
  EXPECT_EQ(openFailureMessage(Link::Output, quiet),
            "Couldn't open port.\nMirrorscape Display (LED board), COM2: the port did not open");
}

TEST_P(Variant, CloseRunsTheLinksSteps) {
  Fixture f;
  Connection c = f.make(GetParam().link);
  c.openLink();
  // Drops the calls logged while opening, so the comparison covers the close steps alone.
  f.port.calls.clear();
  c.closeLink();
  EXPECT_FALSE(c.isLinkOpen());
  EXPECT_EQ(f.port.calls, GetParam().closeCalls);
  EXPECT_TRUE(f.fx.messages.shown.empty());
  // Closed already: nothing.
  f.port.calls.clear();
  c.closeLink();
  EXPECT_TRUE(f.port.calls.empty());
}

TEST_P(Variant, CloseFailureSaysSo) {
  Fixture f;
  Connection c = f.make(GetParam().link);
  c.openLink();
  f.port.refuseClose = true;
  c.closeLink();
  // A refused close leaves the link reported as open, so isLinkOpen() follows the port and not the
  // request.
  EXPECT_TRUE(c.isLinkOpen());
  EXPECT_EQ(f.fx.messages.shown, std::vector<std::string>{"Couldn't close port."});
}

TEST_P(Variant, DialSendsTheCommandOrCallsTheClosedPortHook) {
  Fixture f;
  Connection c = f.make(GetParam().link);
  // On a closed port dial() sends nothing and shows no message of its own; telling the user is
  // left to the second hook.
  c.dial("123");
  EXPECT_TRUE(f.port.written.empty());
  EXPECT_EQ(f.dialRefused, 1);
  EXPECT_TRUE(f.fx.messages.shown.empty());

  c.openLink();
  c.dial("123");
  // The command is "atdt", the number and a carriage return. The refusal count stays at 1, so the
  // hook ran for the first dial alone.
  EXPECT_EQ(f.port.written, "atdt123\r");
  EXPECT_EQ(f.dialRefused, 1);
}

TEST_P(Variant, HangUpOnAClosedPortDoesNothing) {
  Fixture f;
  Connection c = f.make(GetParam().link);
  c.hangUp();
  EXPECT_TRUE(f.port.written.empty());
  EXPECT_TRUE(f.fx.messages.shown.empty());
  // Time still at 0 shows that hangUp() returned before starting its guard pause.
  EXPECT_EQ(f.fx.clock.nowMs(), 0);
  EXPECT_FALSE(f.t.main->generalTimer.timerEnabled() && f.t.main->generalTimer.interval() > 0);
}

// Hang-up: 1.5 s of silence, "+++", 1.5 s of silence, "ATH" CR; bytes
// arriving meanwhile are queued and drained.
TEST_P(Variant, HangUpPausesAroundTheEscapeWhileInputFlows) {
  Fixture f;
  Connection c = f.make(GetParam().link);
  // The test connects the arrival event to receive() itself, so bytes coming in during the pauses
  // of hangUp() reach the input queue.
  f.port.dataReceived = [&] { c.receive(); };
  c.openLink();
  std::int64_t start = f.fx.clock.nowMs();

  // Something arrives every 100 ms of the wait.
  int sent = 0;
  std::function<void()> trickle = [&] {
    ++sent;
    f.port.receive("k");
  };
  auto id = f.fx.clock.start(100, trickle);
  c.hangUp();
  // The timer calls a local function that captures sent by reference, so it is stopped before the
  // checks compare the count.
  f.fx.clock.cancel(id);

  ASSERT_EQ(f.port.timedWrites.size(), 2u);
  EXPECT_EQ(f.port.timedWrites[0].second, "+++");
  EXPECT_EQ(f.port.timedWrites[0].first - start, 1500);
  EXPECT_EQ(f.port.timedWrites[1].second, "ATH\r");
  EXPECT_EQ(f.port.timedWrites[1].first - start, 3000);
  // A 3000 ms wait with a tick every 100 ms gives 30 ticks; 29 is accepted because the last one
  // falls on the very end of the wait.
  EXPECT_GE(sent, 29);
  // The total equals the number sent, so no byte was lost or counted twice while hangUp() was
  // waiting.
  EXPECT_EQ(f.t.nox.state().totChars, sent);
  EXPECT_EQ(f.t.nox.pendingBytes(), 0u);  // drained during the waits
  EXPECT_EQ(f.t.main->readable.text(), std::string(static_cast<std::size_t>(sent), 'k'));
}

// Output closes without "clear", since its pending bytes are to be sent and not thrown away. The
// input links discard their buffers first, and L21Serial also sets line control to 1 after opening
// and back to 0 before closing.
INSTANTIATE_TEST_SUITE_P(
    Links, Variant,
    ::testing::Values(VariantCase{Link::Output, {"open", "clear"}, {"close"}},
                      VariantCase{Link::Ascii, {"open", "clear"}, {"clear", "close"}},
                      VariantCase{Link::L21Serial, {"open", "clear", "line1"}, {"line0", "clear", "close"}}),
    [](const auto& info) {
      // The returned text becomes the end of the test name, as in
      // "Links/Variant.CloseFailureSaysSo/Ascii", so it must be unique per link and made of
      // letters, digits or underscores.
      switch (info.param.link) {
        case Link::Output:
          return std::string("Output");
        case Link::Ascii:
          return std::string("Ascii");
        case Link::L21Serial:
          break;
      }
      return std::string("L21Serial");
    });

TEST(Connection, L21LinkAcceptsAPortThatOpensWhileEventsArePumped) {
  Fixture f;
  // The port reports open only after some event rounds.
  f.port.refuseOpen = true;
  // The port opens from inside a pump round, after the first open call was refused. The test
  // passes as long as openLink() pumps up to round 400 and looks at the port again before
  // reporting failure.
  f.fx.pump.onProcess = [&] {
    if (f.fx.pump.processCount() == 400) {
      f.port.refuseOpen = false;
      // The qualified call goes to the base class directly, so this late opening is not logged as
      // a call made by the Connection.
      f.port.FakeSerialPort::openPort();
    }
  };
  Connection c = f.make(Link::L21Serial);
  c.openLink();
  EXPECT_TRUE(c.isLinkOpen());
  EXPECT_TRUE(f.fx.messages.shown.empty());
  // Line control is set once, and for a late opening too.
  EXPECT_EQ(f.port.lineControl, std::vector<Long>{1});
}

TEST(Connection, OutputCloseWaitsUntilPendingOutputHasGone) {
  Fixture f;
  Connection c = f.make(Link::Output);
  c.openLink();
  f.port.pendingOutput = 5;
  int rounds = 0;
  f.fx.pump.onProcess = [&] {
    ++rounds;
    // One byte leaves per pump round, so 5 pending bytes need at least 5 rounds. Closing earlier
    // would leave closedWithPending above 0.
    if (f.port.pendingOutput > 0) --f.port.pendingOutput;
  };
  c.closeLink();
  EXPECT_FALSE(c.isLinkOpen());
  EXPECT_EQ(f.port.closedWithPending, 0);
  EXPECT_GE(rounds, 5);
}

TEST(Connection, InputLinksCloseWithoutWaitingForOutput) {
  for (Link link : {Link::Ascii, Link::L21Serial}) {
    Fixture f;
    Connection c = f.make(link);
    c.openLink();
    f.port.pendingOutput = 5;
    int before = f.fx.pump.processCount();
    c.closeLink();
    EXPECT_FALSE(c.isLinkOpen());
    // All 5 bytes are still pending at the close and the pump has not run, so these links do not
    // wait at all.
    EXPECT_EQ(f.port.closedWithPending, 5);
    EXPECT_EQ(f.fx.pump.processCount(), before);
  }
}

TEST(Connection, OutputCloseGivesUpOnAStalledDevice) {
  Fixture f;
  Connection c = f.make(Link::Output);
  c.openLink();
  f.port.pendingOutput = 1;  // never drains
  std::int64_t start = f.fx.clock.nowMs();
  c.closeLink();
  EXPECT_FALSE(c.isLinkOpen());
  // The drain ends once kCloseDrainStallMs has passed without progress, with less than 100 ms of
  // overrun allowed. The port is then closed without a message.
  EXPECT_GE(f.fx.clock.nowMs() - start, kCloseDrainStallMs);
  EXPECT_LT(f.fx.clock.nowMs() - start, kCloseDrainStallMs + 100);
  EXPECT_TRUE(f.fx.messages.shown.empty());
}

TEST(Connection, OutputCloseEndsQuietlyWhenTheDeviceVanishesWhileDraining) {
  Fixture f;
  Connection c = f.make(Link::Output);
  c.openLink();
  f.port.pendingOutput = 1;
  // The port goes away in the first drain round. The wait has to notice this and return without
  // calling closePort(), hence closeCalls of 0.
  f.fx.pump.onProcess = [&] { f.port.vanish(); };
  c.closeLink();
  EXPECT_FALSE(c.isLinkOpen());
  EXPECT_EQ(f.port.closeCalls, 0);
  EXPECT_TRUE(f.fx.messages.shown.empty());
}

TEST(Connection, HangUpStopsWhenThePortClosesDuringAPause) {
  Fixture f;
  Connection c = f.make(Link::Ascii);
  c.openLink();
  f.fx.clock.start(700, [&] { f.port.vanish(); });
  c.hangUp();
  EXPECT_TRUE(f.port.written.empty());
  // The port is gone at 700 ms, yet the first pause runs its full 1500 ms. The port is checked
  // after the pause, before "+++" would be written.
  EXPECT_EQ(f.fx.clock.nowMs(), 1500);
}

// The guard times are silence on the line: what the window writes during
// the escape (board frames made from captions, a dial) waits and goes out
// after "ATH" CR, in the order written; a second Hang Up meanwhile is not a
// second escape.
TEST(Connection, WritesDuringTheEscapeAreHeldAndSentAfterItInOrder) {
  Fixture f;
  Connection c = f.make(Link::Output);
  c.openLink();
  int n = 0;
  // The timer repeats, so call n comes at n times 500 ms: call 4 at 2000 and call 5 at 2500.
  f.fx.clock.start(500, [&] {
    switch (++n) {
      case 1:  // 500: before "+++"
        c.write("F1");
        EXPECT_TRUE(c.escaping());
        break;
      case 4:  // 2000: between "+++" and "ATH"
        c.write("F2");
        c.hangUp();
        break;
      case 5:  // 2500
        c.dial("9");
        break;
      default:
        break;
    }
  });
  c.hangUp();
  EXPECT_FALSE(c.escaping());
  using W = std::pair<std::int64_t, std::string>;
  // The held writes go out joined as one, at the same 3000 ms as "ATH" and with no further pause.
  // A second escape from the nested hangUp() would show up here as another "+++".
  EXPECT_EQ(f.port.timedWrites, (std::vector<W>{{1500, "+++"}, {3000, "ATH\r"}, {3000, "F1F2atdt9\r"}}));
  c.write("F3");  // after it: straight out
  EXPECT_EQ(f.port.timedWrites.back(), (W{3000, "F3"}));
}

// Bytes still going out when Hang Up is pressed: the first guard time starts
// when the line has fallen silent.
TEST(Connection, TheFirstGuardTimeStartsWhenEarlierOutputHasGoneOut) {
  Fixture f;
  Connection c = f.make(Link::Output);
  c.openLink();
  f.port.pendingOutput = 1;
  f.fx.clock.start(200, [&] { f.port.pendingOutput = 0; });
  c.hangUp();
  ASSERT_EQ(f.port.timedWrites.size(), 2u);
  // The output is gone at 200 ms, and 200 + 1500 gives 1700; the extra 10 ms leaves room for the
  // interval at which the wait looks at the port. The second pause has nothing to wait for and is
  // exactly 1500.
  EXPECT_GE(f.port.timedWrites[0].first, 1700);
  EXPECT_LE(f.port.timedWrites[0].first, 1710);
  EXPECT_EQ(f.port.timedWrites[1].first - f.port.timedWrites[0].first, 1500);
}

TEST(Connection, WritesHeldWhenThePortClosesDuringTheEscapeAreDropped) {
  Fixture f;
  Connection c = f.make(Link::Output);
  c.openLink();
  f.fx.clock.start(300, [&] { c.write("F1"); });
  f.fx.clock.start(1800, [&] { f.port.vanish(); });
  c.hangUp();
  // The port vanishes at 1800, between "+++" at 1500 and "ATH" at 3000, so neither "ATH" nor the
  // held "F1" is written.
  EXPECT_EQ(f.port.written, "+++");
  // The escape state has to be reset on this early exit too, or later writes would go on being
  // held.
  EXPECT_FALSE(c.escaping());
}

TEST(Connection, ReceiveQueuesAWholeBurstInOrder) {
  Fixture f;
  Connection c = f.make(Link::L21Serial);
  int events = 0;
  f.port.dataReceived = [&] {
    ++events;
    c.receive();
  };
  c.openLink();
  // The literal is split because A and B are hex digits and would otherwise be read as part of
  // \x2c. The length of 5 is given because the last byte is zero, at which a plain C string would
  // end.
  f.port.receive(std::string("\x94\x2c" "AB\x00", 5));
  EXPECT_EQ(events, 1);
  EXPECT_EQ(f.port.bytesWaiting(), 0);
  ASSERT_EQ(f.t.nox.pendingBytes(), 5u);
  // The queue is filled from index 1, not 0. The bytes are stored as unsigned values: 0x94 reads
  // back as 148, not as a negative number.
  const auto& q = f.t.nox.state().inputQueue;
  EXPECT_EQ(q[1], 0x94);
  EXPECT_EQ(q[2], 0x2c);
  EXPECT_EQ(q[3], 'A');
  EXPECT_EQ(q[4], 'B');
  EXPECT_EQ(q[5], 0x00);
}

TEST(Connection, SetupWithTheControlsDialogRefreshesTheCaption) {
  Fixture f;
  Connection c = f.make(Link::Output);
  auto window = forms::makeForm<forms::Form>(f.fx.env, "frmOutDW", "Mirrorscape Display");
  forms::Button setup(*window, "cmdPortOutSetup", "Setup");
  f.port.setPort(2);
  // Plays the user's part in the control's own dialog. The port number and the data bits are left
  // alone, so the caption takes 2 and 8 from the port as it was.
  f.port.onSetup = [](FakeSerialPort& p) {
    p.setBaud(2400);
    p.setParity(kParityEven);
    p.setStopBits(kStopTwo);
  };
  c.setupWithControlDialog(setup);
  EXPECT_EQ(f.port.setupCalls, 1);
  EXPECT_EQ(setup.caption(), "2:2400,e,8,2");
}

// Any of the values above zero tried here counts as open; zero and the negative value both give
// "Open".
TEST(Connection, OpenButtonCaption) {
  EXPECT_STREQ(Connection::openButtonCaption(0), "Open");
  EXPECT_STREQ(Connection::openButtonCaption(-1), "Open");
  EXPECT_STREQ(Connection::openButtonCaption(1), "Close");
  EXPECT_STREQ(Connection::openButtonCaption(3), "Close");
}

}  // namespace
}  // namespace k21::serial
