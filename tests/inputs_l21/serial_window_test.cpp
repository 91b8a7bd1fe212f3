// The Line-21 decoder box window over a fake serial control, a real main
// module and the real decoder.
#include <gtest/gtest.h>

#include "line21/in_l21.h"
#include "serial/frmSerialConfig.h"
#include "tests/inputs_l21/l21_fixture.h"

namespace k21::inputs::testing {
namespace {

using serial::testing::FakeSerialPort;

class SerialWindowTest : public L21Test {
 protected:
  // Selects the serial filter as the main window's option does; the
  // window's showForm runs the capture loop until `stop` ms have passed.
  std::shared_ptr<frmL21Serial> selectSerial(std::int64_t stop) {
    stopAfter(stop);
    nox.selectInputFilter(core::FilterKind::L21Serial);
    return factory.serial.lock();
  }
};

TEST_F(SerialWindowTest, EmptyStoreOpensPortOneAt1200Odd7AndCaptures) {
  FakeSerialPort* port = nullptr;
  bool capturing = false;
  after(10, [&] {
    port = &lastPort();
    capturing = nox.captureDepth() == 1;
  });
  auto w = selectSerial(20);
  ASSERT_TRUE(w);
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(capturing);
  EXPECT_EQ(port->port(), 1);
  EXPECT_EQ(port->baud(), 1200);
  EXPECT_EQ(port->parity(), serial::kParityOdd);
  EXPECT_EQ(port->dataBits(), 7);
  EXPECT_EQ(port->stopBits(), serial::kStopOne);
  EXPECT_EQ(w->cmdPortSetup.caption(), "1:1200,o,7,1");
  EXPECT_EQ(w->cmdPortOpen.caption(), "Close");
  EXPECT_EQ(port->lineControl, std::vector<Long>{1});
  EXPECT_EQ(st.InputFilterType, 1);
  EXPECT_EQ(st.l21Channel, 0);
  EXPECT_EQ(w->lbChannel.listIndex(), 0);
  EXPECT_TRUE(w->visible());
  ASSERT_FALSE(fx.host.shown.empty());
  EXPECT_EQ(fx.host.shown.back().owner, &main->form());
  // Placed under the main window, at its left edge.
  EXPECT_EQ(w->left(), main->left());
  EXPECT_EQ(w->top(), main->height());
  // Opening showed both memories in their panes.
  EXPECT_EQ(w->rtbDM.text(), memoryText(nox.l21().DM()));
  EXPECT_EQ(w->rtbNM.text(), memoryText(nox.l21().NM()));
}

TEST_F(SerialWindowTest, StoredSettingsAreAppliedAndSavedOnHide) {
  store.set("L21Port", "port", "3");
  store.set("L21Port", "baud", "9600");
  store.set("L21Port", "parity", "2");
  store.set("L21Port", "databits", "8");
  store.set("L21Port", "stopbits", "2");
  auto w = selectSerial(10);
  EXPECT_EQ(w->cmdPortSetup.caption(), "3:9600,e,8,2");
  w->SerialPort.setPort(5);
  w->hideForm();
  EXPECT_EQ(store.get("L21Port", "port", ""), "5");
  EXPECT_EQ(store.get("L21Port", "stopbits", ""), "2");
  EXPECT_EQ(lastPort().portOpenState(), 0);
  EXPECT_FALSE(w->visible());
  EXPECT_TRUE(st.bStopCapture);
}

TEST_F(SerialWindowTest, BurstOfFiveIsQueuedInArrivalOrderWithinOneEvent) {
  std::string queuedInEvent;
  after(10, [&] {
    lastPort().receive("\x14\x20\x11\x40H");
    queuedInEvent = takeQueued();
  });
  selectSerial(20);
  EXPECT_EQ(queuedInEvent, std::string("\x14\x20\x11\x40H"));
}

TEST_F(SerialWindowTest, ReceivedCaptionReachesTheOutputSide) {
  outputOn();
  after(10, [&] { lastPort().receive(cc::popOn({"HELLO", "WORLD"})); });
  selectSerial(20);
  EXPECT_EQ(out->events(), std::vector<std::string>{"P:HELLO|WORLD"});
  EXPECT_EQ(nox.getExternalText(14), "HELLO");
  EXPECT_EQ(nox.getExternalText(15), "WORLD");
}

TEST_F(SerialWindowTest, OpenWhileOpenClosesEndsCaptureAndCaptionReturns) {
  std::shared_ptr<frmL21Serial> w;
  after(10, [&] {
    w = factory.serial.lock();
    w->cmdPortOpen.click();
  });
  // No stop: the click alone must end the loop, or the fake pump would hang.
  stopAfter(60000);
  nox.selectInputFilter(core::FilterKind::L21Serial);
  ASSERT_TRUE(w);
  EXPECT_LT(fx.clock.nowMs(), 1000);
  EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
  EXPECT_EQ(lastPort().portOpenState(), 0);
  EXPECT_EQ(lastPort().lineControl, (std::vector<Long>{1, 0}));
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_NE(main->raw.text().find("[*** END CAPTURE ***]"), std::string::npos);

  // Reopening starts a new loop with an emptied queue.
  nox.queueInput('Z');
  std::size_t pendingAtStart = 99;
  after(10, [&] { pendingAtStart = nox.pendingBytes(); });
  stopAfter(20);
  w->cmdPortOpen.click();
  EXPECT_EQ(pendingAtStart, 0u);
  EXPECT_EQ(w->cmdPortOpen.caption(), "Close");
}

TEST_F(SerialWindowTest, OpenFailureShowsOneMessageAndStartsNoCapture) {
  ports.made.clear();
  auto w = std::static_pointer_cast<frmL21Serial>(factory.makeL21Serial(nox));
  static_cast<FakeSerialPort&>(w->SerialPort).refuseOpen = true;
  st.frmL21Serial = w;
  st.bIFL21Serial = true;
  w->showForm();  // returns at once: no loop
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_EQ(fx.messages.shown[0].rfind("Couldn't open port.\nLine-21 Decoder (decoder box), COM", 0), 0u)
      << fx.messages.shown[0];
  EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_TRUE(w->visible());
}

// Occurrences of a byte string in another.
std::size_t count(const std::string& in, const std::string& what) {
  std::size_t n = 0;
  for (auto at = in.find(what); at != std::string::npos; at = in.find(what, at + 1)) ++n;
  return n;
}

TEST_F(SerialWindowTest, FlushFinishesAPausedRollUpLineOnceAndQueuesNothing) {
  outputOn();
  // Roll-up: a line, then a line that pauses unfinished.
  const std::string stream = cc::RU2() + cc::PAC(15) + "FIRST" + cc::CR() + cc::PAC(15) + "SECOND";
  after(10, [&] { lastPort().receive(stream); });
  std::vector<std::string> before, afterDue;
  bool timerOnAfter = true;
  after(5000, [&] { before = out->events(); });
  after(5020, [&] {
    afterDue = out->events();
    timerOnAfter = factory.serial.lock()->TimerFlushTimer.timerEnabled();
  });
  selectSerial(30000);
  // 5 s after SECOND's last byte (at 10) the line is finished, once.
  EXPECT_EQ(before, (std::vector<std::string>{"P:", "L:FIRST"}));
  EXPECT_EQ(afterDue, (std::vector<std::string>{"P:", "L:FIRST", "L:SECOND"}));
  EXPECT_FALSE(timerOnAfter);
  EXPECT_EQ(out->events(), afterDue);
  // The flush is no byte: the drain saw the stream's two carriage returns only.
  EXPECT_EQ(count(main->raw.text(), "\x14\x2D"), 2u);
  EXPECT_EQ(nox.l21().getExternalTextL21(15), "SECOND");  // erased only by the next byte
}

TEST_F(SerialWindowTest, BytesQueuedWhenTheFlushFallsDueGoFirstAndPutItOff) {
  outputOn();
  after(10, [&] { lastPort().receive(cc::RU2() + cc::PAC(15) + "ABC"); });
  // Received in the flush's own event round, just before it falls due.
  after(5010, [&] { lastPort().receive("DEF"); });
  std::vector<std::string> at6000;
  after(6000, [&] { at6000 = out->events(); });
  selectSerial(20000);
  EXPECT_EQ(at6000, std::vector<std::string>{"P:"});
  EXPECT_EQ(out->events(), (std::vector<std::string>{"P:", "L:ABCDEF"}));
}

TEST_F(SerialWindowTest, PopOnCaptionsAfterAPausedRollUpLineAreAllKept) {
  outputOn();
  // Roll-up that ends unfinished, then twenty pop-on captions over about
  // 40 s, a byte every 8 ms (ticks of a flush timer would fall anywhere in
  // them, between the bytes of pairs and the copies of doubled codes).
  const std::string stream = cc::RU2() + cc::PAC(15) + "ROLL" + cc::CR() + cc::PAC(15) + "TAIL";
  std::vector<std::string> expected{"P:", "L:ROLL", "L:TAIL"};
  std::string popOns;
  for (int i = 1; i <= 20; ++i) {
    const std::string caption = "CAPTION " + std::to_string(i);
    popOns += cc::popOn({caption}) + std::string(200, '\0');
    expected.push_back("P:" + caption);
  }
  after(10, [&] { lastPort().receive(stream); });
  // The pop-on captions start long after the flush has finished TAIL.
  const std::int64_t start = 8000;
  for (std::size_t i = 0; i < popOns.size(); ++i)
    after(start + 8 * static_cast<std::int64_t>(i), [&, c = popOns[i]] { lastPort().receive(std::string(1, c)); });
  // The flush timer stays off while the pop-on captions flow.
  int timerOnAt = -1;
  for (int t = 1; t <= 40; ++t)
    after(start + 1000 * t, [&, t] {
      if (timerOnAt < 0 && factory.serial.lock()->TimerFlushTimer.timerEnabled()) timerOnAt = t;
    });
  selectSerial(start + 8 * static_cast<std::int64_t>(popOns.size()) + 10000);
  EXPECT_EQ(out->events(), expected);
  EXPECT_EQ(timerOnAt, -1);
}

TEST_F(SerialWindowTest, DroppedWindowIsDestroyedAndItsFlushTimerStops) {
  after(10, [&] { lastPort().receive(cc::RU2() + "LINE" + cc::CR()); });
  bool timerWasOn = false, portClosed = false;
  after(20, [&] {
    timerWasOn = factory.serial.lock()->TimerFlushTimer.timerEnabled();
    main->l21USB.click();  // selects the board filter inside the serial loop
    portClosed = lastPort().portOpenState() == 0;
  });
  selectSerial(60000);
  EXPECT_TRUE(timerWasOn);
  EXPECT_TRUE(portClosed);  // hideForm closed it
  EXPECT_TRUE(factory.serial.expired());
  EXPECT_FALSE(st.bIFL21Serial);
  EXPECT_TRUE(st.bIFL21USB);
  // No carriage return arrives from the dropped window's timer.
  nox.emptyQueue();
  fx.clock.advance(20000);
  EXPECT_EQ(nox.pendingBytes(), 0u);
}

TEST_F(SerialWindowTest, DroppedWindowKeptAliveByANestedLoopDoesNotFlush) {
  outputOn();
  // A roll-up line left unfinished arms the serial window's flush (due at 5010).
  const std::string line = cc::RU2() + "LINE";
  after(10, [&] { lastPort().receive(line); });
  after(20, [&] {
    main->l21USB.click();
    // The board window becomes active at once: its capture loop runs nested
    // inside the serial window's, which stays on the stack meanwhile.
    factory.usb.lock()->activated();
  });
  bool serialAlive = false;
  Long bytesSeen = -1;
  after(8000, [&] {
    serialAlive = !factory.serial.expired();
    bytesSeen = st.totChars;
    nox.stopCapture();
  });
  selectSerial(60000);
  EXPECT_TRUE(serialAlive);
  // Only the received bytes, and no line: the serial window's flush stayed quiet.
  EXPECT_EQ(bytesSeen, static_cast<Long>(line.size()));
  EXPECT_EQ(out->events(), std::vector<std::string>{"P:"});
  EXPECT_TRUE(factory.serial.expired());
}

TEST_F(SerialWindowTest, FillThenShowAndTheDecoderShowsThePanes) {
  auto w = activeSerialWindow();
  const std::string design = w->rtbDM.text();
  w->cmdFillDM.click();
  EXPECT_EQ(w->rtbDM.text(), design);  // Fill does not refresh
  w->cmdShowDM.click();
  EXPECT_EQ(w->rtbDM.text(), memoryText(nox.l21().DM()));
  EXPECT_EQ(nox.l21().row(nox.l21().DM(), 1), std::string(32, '1'));

  w->cmdFillNM.click();
  EXPECT_EQ(w->rtbNM.text(), design);
  // A decoded byte while the gate is open shows both memories, on the next
  // event round.
  decode(cc::RCL());
  EXPECT_TRUE(w->panesStale());
  EXPECT_EQ(w->rtbNM.text(), design);
  fx.pump.processPendingEvents();
  fx.clock.advance(kPaneRefreshMs);
  EXPECT_FALSE(w->panesStale());
  EXPECT_EQ(w->rtbNM.text(), memoryText(nox.l21().NM()));
  EXPECT_EQ(w->rtbDM.text(), memoryText(nox.l21().DM()));
}

TEST_F(SerialWindowTest, FlipSwapsAndReShowsEraseAndInitDoNot) {
  auto w = activeSerialWindow();
  w->cmdFillDM.click();
  w->cmdFlip.click();
  EXPECT_EQ(nox.l21().DM(), 2);
  EXPECT_EQ(w->rtbNM.text(), memoryText(1));
  EXPECT_EQ(w->rtbDM.text(), memoryText(2));
  const std::string shownNM = w->rtbNM.text();
  w->cmdENM.click();
  EXPECT_EQ(w->rtbNM.text(), shownNM);
  EXPECT_EQ(nox.l21().row(1, 1), std::string(32, ' '));
  w->cmdFillDM.click();  // memory 2 is displayed now: "2"s
  EXPECT_EQ(nox.l21().row(2, 1), std::string(32, '2'));
  w->cmdInit.click();
  EXPECT_EQ(nox.l21().DM(), 1);
  EXPECT_EQ(w->rtbNM.text(), shownNM);
}

TEST_F(SerialWindowTest, PanesFilledOnceForABurstAndEqualTheMemories) {
  auto w = activeSerialWindow();
  int dmTexts = 0;
  w->rtbDM.view = [&](forms::Control&, forms::Prop p) {
    if (p == forms::Prop::Text) ++dmTexts;
  };
  decode(cc::RU2() + cc::PAC(15) + "ONE TWO THREE");
  EXPECT_EQ(dmTexts, 0);
  fx.clock.advance(kPaneRefreshMs);
  EXPECT_EQ(dmTexts, 1);
  EXPECT_EQ(w->rtbDM.text(), memoryText(nox.l21().DM()));
  EXPECT_NE(w->rtbDM.text().find("ONE TWO THREE"), std::string::npos);
  // A button reads the panes as the last byte left them, before it acts.
  decode("!");
  w->cmdEDM.click();
  EXPECT_NE(w->rtbDM.text().find("ONE TWO THREE!"), std::string::npos);
}

// Without a display the panes are not filled as captions are decoded, not
// even when the memories flip; a test button first brings them up to date.
TEST_F(SerialWindowTest, WithoutADisplayThePanesWaitForATestButton) {
  fx.host.windowsShown = false;
  auto w = activeSerialWindow();
  const std::string design = w->rtbDM.text();
  decode(cc::popOn({"ONE TWO"}));
  fx.pump.processPendingEvents();
  fx.clock.advance(10 * kPaneRefreshMs);
  EXPECT_NE(nox.l21().memoryText(nox.l21().DM()).find("ONE TWO"), std::string::npos);
  EXPECT_EQ(w->rtbDM.text(), design);
  EXPECT_EQ(w->rtbNM.text(), design);
  EXPECT_TRUE(w->panesStale());
  w->cmdEDM.click();
  EXPECT_NE(w->rtbDM.text().find("ONE TWO"), std::string::npos);
  EXPECT_EQ(w->rtbNM.text(), memoryText(nox.l21().NM()));
}

TEST_F(SerialWindowTest, Command1WritesTwoTestRows) {
  auto w = activeSerialWindow();
  w->Command1.click();
  EXPECT_EQ(nox.l21().row(1, 1), "this is line 1" + std::string(18, ' '));
  EXPECT_EQ(nox.l21().row(1, 2), "this is line 2" + std::string(18, ' '));
  EXPECT_FALSE(w->Command1.visible());
}

TEST_F(SerialWindowTest, ResizeSnapsBackCloseBoxDoesNothingF1OpensHelp) {
  auto w = activeSerialWindow();
  const forms::Geometry designed = w->geometry();
  w->viewGeometryChanged({designed.left, designed.top, 4000, 3000}, forms::WindowState::Normal);
  EXPECT_EQ(w->width(), designed.width);
  EXPECT_EQ(w->height(), designed.height);
  w->viewGeometryChanged({designed.left, designed.top, 900, 300}, forms::WindowState::Minimized);
  EXPECT_EQ(w->width(), 900);

  w->show();
  w->closeRequested();
  EXPECT_TRUE(w->visible());
  EXPECT_TRUE(w->loaded());

  EXPECT_TRUE(w->keyPreview);
  w->keyDown(forms::kKeyF1, 0);
  EXPECT_EQ(factory.helpOpened, 1);
}

TEST_F(SerialWindowTest, SetupDialogEditsThisWindowsPort) {
  auto w = selectSerial(10);
  w->cmdPortSetup.click();
  ASSERT_EQ(fx.host.shown.back().name, "frmSerialConfig");
  EXPECT_EQ(fx.host.shown.back().mode, forms::ShowMode::Modeless);
  EXPECT_EQ(fx.host.shown.back().owner, w.get());
  // The dialog is the form attached last (when it loaded).
  auto& cfg = static_cast<serial::frmSerialConfig&>(*fx.host.attached.back());
  cfg.cmbPort.setListIndex(2);  // COM3:
  cfg.cmdOK.click();
  EXPECT_EQ(w->SerialPort.port(), 3);
  EXPECT_EQ(w->cmdPortSetup.caption(), "3:1200,o,7,1");
  w->hideForm();
  EXPECT_EQ(store.get("L21Port", "port", ""), "3");
}

TEST_F(SerialWindowTest, DialAndHangWithThePortClosed) {
  auto w = activeSerialWindow();
  w->tbDial.setText("123");
  w->cmdPortDial.click();
  EXPECT_TRUE(w->lblOpenPortDummy.visible());
  EXPECT_TRUE(lastPort().written.empty());
  w->cmdPortHangup.click();
  EXPECT_TRUE(lastPort().written.empty());
}

TEST_F(SerialWindowTest, DialWithThePortOpenSendsAndHidesTheHint) {
  after(10, [&] {
    auto w = factory.serial.lock();
    w->tbDial.setText("555-1212");
    w->cmdPortDial.click();
  });
  auto w = selectSerial(20);
  EXPECT_EQ(lastPort().written, "atdt555-1212\r");
  EXPECT_FALSE(w->lblOpenPortDummy.visible());
}

}  // namespace
}  // namespace k21::inputs::testing
