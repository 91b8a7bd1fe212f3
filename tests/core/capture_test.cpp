// The drain into the history panes, the filters and the output window; the
// capture loop with its nesting, markers and waiting; the pause timer.
#include "tests/core/core_fixture.h"

namespace k21::core::testing {
namespace {

const std::string kStart = "\r\n[*** START CAPTURE ***]\r\n";
const std::string kEnd = "\r\n[*** END CAPTURE ***]\r\n";

class CaptureTest : public CoreTest {
 protected:
  void SetUp() override { openMainWindow(); }
  // LED output on, as Main leaves it.
  std::shared_ptr<TestOutputWindow> outputOn() {
    main->outDW.setValue(1);
    return factory.out.lock();
  }
  const forms::RichTextPane::Run& lastRun(const forms::RichTextPane& p) { return p.runs().back(); }
};

// ---- drainInput ----

TEST_F(CaptureTest, AZeroByteEndsThePassAndIsConsumedTheRestComesNextPass) {
  queue(std::string("AB\0CD", 5));
  nox.drainInput();
  EXPECT_EQ(main->readable.text(), "AB");
  EXPECT_EQ(main->status(), "null byte");
  EXPECT_EQ(nox.pendingBytes(), 2u);
  nox.drainInput();
  EXPECT_EQ(main->readable.text(), "ABCD");
  EXPECT_EQ(main->raw.text(), "ABCD");
  EXPECT_EQ(main->status(), "");
}

struct Readable {
  int byte;
  std::string shown;
  forms::Color color;
};

class ReadablePane : public CaptureTest, public ::testing::WithParamInterface<Readable> {};

TEST_P(ReadablePane, ControlBytesShowAsARedLetterOthersAsThemselvesInBlack) {
  const Readable& c = GetParam();
  nox.queueInput(c.byte);
  nox.drainInput();
  EXPECT_EQ(main->readable.text(), c.shown);
  ASSERT_EQ(main->readable.runs().size(), 1u);
  EXPECT_EQ(lastRun(main->readable).color, c.color);
  // The raw pane holds the byte itself, in black.
  EXPECT_EQ(main->raw.text(), oneByte(c.byte));
  ASSERT_EQ(main->raw.runs().size(), 1u);
  EXPECT_EQ(lastRun(main->raw).color, forms::kBlack);
  EXPECT_EQ(main->readable.caret(), main->readable.length());
}

INSTANTIATE_TEST_SUITE_P(Bytes, ReadablePane,
                         ::testing::Values(Readable{1, "A", forms::kRed}, Readable{10, "J", forms::kRed},
                                           Readable{13, "M", forms::kRed}, Readable{26, "Z", forms::kRed},
                                           Readable{27, "[", forms::kRed}, Readable{28, "\\", forms::kRed},
                                           Readable{31, "_", forms::kRed}, Readable{32, " ", forms::kBlack},
                                           Readable{127, "\x7f", forms::kBlack},
                                           Readable{128, "\x80", forms::kBlack},
                                           Readable{255, "\xff", forms::kBlack}));

TEST_F(CaptureTest, APaneOverTheLimitIsEmptiedBeforeTheNextByteAndTheRawOneResetsTheCount) {
  main->raw.setText(std::string(kHistoryLimit, 'r'));
  main->readable.setText(std::string(kHistoryLimit + 1, 'h'));
  main->raw.caretToEnd();
  main->readable.caretToEnd();
  queue("1");
  nox.drainInput();
  // Exactly at the limit is kept; above it is emptied.
  EXPECT_EQ(main->raw.length(), kHistoryLimit + 1);
  EXPECT_EQ(main->readable.text(), "1");
  EXPECT_EQ(st.totChars, 1);  // the readable pane leaves the count alone

  queue("2");
  nox.drainInput();
  EXPECT_EQ(main->raw.text(), "2");
  EXPECT_EQ(st.totChars, 0);
  EXPECT_EQ(main->totChars.text(), "2");  // shown anew only by the next byte
  queue("3");
  EXPECT_EQ(main->totChars.text(), "1");
}

TEST_F(CaptureTest, WithNoFilterEachByteReachesTheOutputWithStyle0AndAnEmptyLine) {
  auto out = outputOn();
  queue("xyz");
  nox.drainInput();
  EXPECT_EQ(out->inputs, (std::vector<TestOutputWindow::Input>{{0, ""}, {0, ""}, {0, ""}}));
}

TEST_F(CaptureTest, AByteNoFilterTakesPassesOnWhatThePreviousByteOfThePassLeft) {
  auto out = outputOn();
  factory.onAscii = [&](TestInputWindow& w) {
    w.filter = [&](const std::string&, std::string& line) {
      line = "LINE";
      st.bIFAscii = false;  // the filter goes away between two bytes
      return styleLine;
    };
  };
  main->ascii.setValue(true);
  queue("ab");
  nox.drainInput();
  EXPECT_EQ(out->inputs, (std::vector<TestOutputWindow::Input>{{3, "LINE"}, {3, "LINE"}}));
  queue("c");
  nox.drainInput();  // a new pass starts from style 0 and no line
  EXPECT_EQ(out->inputs.back(), (TestOutputWindow::Input{0, ""}));
}

TEST_F(CaptureTest, TheFirstActiveFlagInTheFixedOrderTakesTheByte) {
  auto out = outputOn();
  main->ascii.setValue(true);
  auto ascii = factory.ascii.lock();
  auto key = forms::makeForm<TestInputWindow>(nox, log, "frmInKey");
  st.frmInKey = key;
  st.bIFKey = true;
  ascii->filter = [](const std::string& in, std::string& line) {
    line = "A:" + in;
    return styleNone;
  };
  queue("q");
  nox.drainInput();
  EXPECT_EQ(ascii->received, "q");
  EXPECT_EQ(key->received, "");
  EXPECT_EQ(out->inputs.back(), (TestOutputWindow::Input{0, "A:q"}));
}

// A Line-21 filter's bytes go to the decoder, not to a window: a pop-on
// caption (load, text, end of caption) comes out as a new page.
TEST_F(CaptureTest, ALine21FilterDrainsIntoTheDecoder) {
  auto out = outputOn();
  main->l21Serial.setValue(true);
  auto w = factory.l21Serial.lock();
  queue(std::string("\x14\x20HI\x14\x2f", 6));
  nox.drainInput();
  EXPECT_EQ(w->received, "");
  ASSERT_EQ(out->inputs.size(), 6u);
  EXPECT_EQ(out->inputs.back().style, stylePage);
  EXPECT_EQ(nox.getExternalText(1), "HI");
  EXPECT_GT(w->panesShown, 0);
}

// Without a display the bytes reach the decoder and the output as ever; the
// counter box, the status line and the history panes, which nobody can
// read, are left as they were.
TEST_F(CaptureTest, WithoutADisplayOnlyTheFilterAndTheOutputTakeTheBytes) {
  auto out = outputOn();
  main->l21Serial.setValue(true);
  fx.host.windowsShown = false;
  const std::string countShown = main->txtTotChars().text();
  const std::string statusShown = main->status();
  queue(std::string("\x14\x20HI\x14\x2f\0", 7));
  nox.drainInput();
  ASSERT_EQ(out->inputs.size(), 6u);
  EXPECT_EQ(out->inputs.back().style, stylePage);
  EXPECT_EQ(nox.getExternalText(1), "HI");
  EXPECT_EQ(st.totChars, 7);
  EXPECT_EQ(main->txtTotChars().text(), countShown);
  EXPECT_EQ(main->status(), statusShown);
  EXPECT_EQ(main->raw.text(), "");
  EXPECT_EQ(main->readable.text(), "");
}

// ---- runCapture ----

TEST_F(CaptureTest, ALoopDrainsWhatArrivesAndWritesItsMarkers) {
  at(10, [&] { queue("ab"); });
  at(20, [&] { queue("c"); });
  stopAt(30);
  nox.runCapture();
  EXPECT_EQ(main->raw.text(), kStart + "abc" + kEnd);
  EXPECT_EQ(main->readable.text(), kStart + "abc" + kEnd);
  EXPECT_TRUE(st.bStopCapture);
  EXPECT_EQ(nox.captureDepth(), 0);
}

TEST_F(CaptureTest, TheEndMarkerTakesThePanesCurrentInsertionColour) {
  at(10, [&] { queue("\r"); });
  stopAt(20);
  nox.runCapture();
  EXPECT_EQ(lastRun(main->readable).color, forms::kRed);
  EXPECT_EQ(main->readable.text(), kStart + "M" + kEnd);
}

// A loop started by a handler inside a running loop clears the stop flag;
// one stop then ends both, innermost first, and each writes its end marker.
TEST_F(CaptureTest, NestedLoopsEndTogetherOnOneStop) {
  std::vector<int> depths;
  at(10, [&] {
    queue("1");
    nox.runCapture();
    depths.push_back(nox.captureDepth());
    queue("3");
  });
  at(20, [&] {
    depths.push_back(nox.captureDepth());
    queue("2");
  });
  stopAt(30);
  nox.runCapture();
  EXPECT_EQ(depths, (std::vector<int>{2, 1}));
  // "1" was queued before the inner loop started; "3" after it ended, by
  // the handler of the outer loop, which then drained it once.
  EXPECT_EQ(main->raw.text(), kStart + kStart + "12" + kEnd + "3" + kEnd);
  EXPECT_EQ(nox.captureDepth(), 0);
}

// With nothing to drain and no board to poll, a cycle waits for the next
// event: a minute of quiet line costs a couple of waits, not a spin.
TEST_F(CaptureTest, AQuietLoopBlocksInTheWaitInsteadOfSpinning) {
  stopAt(60000);
  // A spinning loop never moves the manual clock: end it after many rounds
  // so the test fails instead of hanging.
  int rounds = 0;
  fx.pump.onProcess = [&] {
    if (++rounds > 1000) nox.stopCapture();
  };
  nox.runCapture();
  EXPECT_LE(rounds, 2);
  EXPECT_EQ(pump.processCalls, 0);
  EXPECT_LE(pump.waits, 2);
  for (int t : pump.waitTimeouts) EXPECT_EQ(t, -1);
  EXPECT_EQ(fx.clock.nowMs(), 60000);
}

TEST_F(CaptureTest, EveryPostedBurstWakesTheLoopOnce) {
  int bursts = 0;
  std::function<void()> burst = [&] {
    queue("xy");
    if (++bursts < 5) fx.pump.post(burst);
    else nox.stopCapture();
  };
  fx.pump.post(burst);
  nox.runCapture();
  EXPECT_EQ(main->raw.text(), kStart + "xyxyxyxyxy" + kEnd);
  EXPECT_EQ(pump.waits, 5);
  EXPECT_EQ(pump.processCalls, 0);
}

// Bytes left behind a zero byte are drained at once, without waiting.
TEST_F(CaptureTest, BytesLeftQueuedAreDrainedWithoutWaiting) {
  queue(std::string("\0A", 2));
  nox.pumpInput();
  nox.pumpInput();
  EXPECT_EQ(pump.waits, 0);
  EXPECT_EQ(pump.processCalls, 2);
  EXPECT_EQ(main->readable.text(), "A");
}

// The board is read on every cycle; with its filter active a cycle waits
// only briefly, so the board is polled many times per video frame.
TEST_F(CaptureTest, WithTheBoardFilterTheLoopPollsTheBoardAtAShortInterval) {
  auto out = outputOn();
  factory.onL21USB = [](TestUsbWindow& w) {
    w.batches = {std::string("\x14\x20", 2), "HI", std::string("\x14\x2f", 2)};
  };
  main->l21USB.setValue(true);
  auto usb = factory.l21USB.lock();
  pump.waitTimeouts.clear();
  stopAt(100);
  nox.runCapture();
  EXPECT_GE(usb->reads, 100 / kBoardPollMs);
  for (int t : pump.waitTimeouts) EXPECT_EQ(t, kBoardPollMs);
  EXPECT_EQ(out->inputs.back().style, stylePage);
  EXPECT_EQ(nox.getExternalTextTrimmed(1), "HI");
}

// With no board that is read ("No Board Currently Selected") the board
// filter's loop waits for events like the others instead of waking to poll.
TEST_F(CaptureTest, WithNoBoardSelectedTheBoardFiltersLoopWaitsForEvents) {
  outputOn();
  factory.onL21USB = [](TestUsbWindow& w) { w.boardSelected = false; };
  main->l21USB.setValue(true);
  pump.waitTimeouts.clear();
  pump.waits = 0;
  at(40, [&] { queue("x"); });
  stopAt(100);
  nox.runCapture();
  for (int t : pump.waitTimeouts) EXPECT_EQ(t, -1);
  EXPECT_LE(pump.waits, 3);  // one wait per event, none to poll
  EXPECT_EQ(main->raw.text(), kStart + "x" + kEnd);
  EXPECT_EQ(fx.clock.armedCount(), 0u);
}

// A handler inside the capture loop waits in a modal window's loop (a
// setup dialog, a message box) for as long as the operator likes. Bytes
// that arrive meanwhile are drained, decoded and handed to the output
// window as they arrive, not when the window closes.
TEST_F(CaptureTest, AModalWindowInsideTheLoopDoesNotHoldTheDrain) {
  auto out = outputOn();
  auto dialog = forms::makeForm<forms::Form>(fx.env, "frmDialog", "Setup");
  std::size_t drainedWhileUp = 0;
  bool upAtCheck = false;
  at(100, [&] { dialog->show(forms::ShowMode::Modal); });
  at(5000, [&] { fx.pump.post([&] { queue("AB"); }); });  // a receive event
  at(5001, [&] {
    upAtCheck = dialog->visible();
    drainedWhileUp = out->inputs.size();
  });
  at(60000, [&] { dialog->hide(); });
  stopAt(61000);
  nox.runCapture();
  EXPECT_TRUE(upAtCheck);
  EXPECT_EQ(drainedWhileUp, 2u);
  EXPECT_EQ(main->raw.text(), kStart + "AB" + kEnd);
}

// The board, too, is read while the loop waits under a modal window.
TEST_F(CaptureTest, TheBoardIsReadWhileAModalWindowIsUp) {
  outputOn();
  main->l21USB.setValue(true);
  auto usb = factory.l21USB.lock();
  auto dialog = forms::makeForm<forms::Form>(fx.env, "frmDialog", "Setup");
  int readsBefore = 0;
  std::string seenWhileUp;
  at(10, [&] {
    readsBefore = usb->reads;
    usb->batches = {"", "", "CD"};
    dialog->show(forms::ShowMode::Modal);
  });
  at(500, [&] { seenWhileUp = main->raw.text(); });
  at(1000, [&] { dialog->hide(); });
  stopAt(1010);
  nox.runCapture();
  EXPECT_EQ(seenWhileUp, kStart + "CD");
  EXPECT_GE(usb->reads - readsBefore, 1000 / kBoardWatchMs / 2);
}

// ---- pauses ----

TEST_F(CaptureTest, APauseFiresOnceAndInputKeepsFlowingMeanwhile) {
  main->generalTimer.setInterval(0);  // at rest: enabled, interval 0
  nox.startPause(1500);
  EXPECT_FALSE(st.pauseElapsed);
  EXPECT_EQ(main->generalTimer.interval(), 1500);
  EXPECT_TRUE(main->generalTimer.timerEnabled());
  at(700, [&] { queue("p"); });
  while (!st.pauseElapsed) nox.pumpInput();
  EXPECT_EQ(fx.clock.nowMs(), 1500);
  EXPECT_EQ(main->raw.text(), "p");
  EXPECT_EQ(main->generalTimer.interval(), 0);
  EXPECT_FALSE(main->generalTimer.timerEnabled());
  EXPECT_EQ(fx.clock.armedCount(), 0u);
}

// A pause taken by a handler inside a running capture loop: the loop's
// bytes keep flowing, and the loop goes on after the pause.
TEST_F(CaptureTest, APauseInsideACaptureLoop) {
  std::int64_t pauseEnded = -1;
  at(100, [&] {
    nox.startPause(1500);
    while (!st.pauseElapsed) nox.pumpInput();
    pauseEnded = fx.clock.nowMs();
  });
  at(900, [&] { queue("d"); });
  stopAt(2000);
  nox.runCapture();
  EXPECT_EQ(pauseEnded, 1600);
  EXPECT_EQ(main->raw.text(), kStart + "d" + kEnd);
  EXPECT_EQ(fx.clock.nowMs(), 2000);
}

}  // namespace
}  // namespace k21::core::testing
