// The ASCII serial window: its port through the serial control, receive,
// the capture loop of the Open button, dial and hang-up, setup and the
// stored settings.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rig.h"

namespace k21::inputs {
namespace {

// Fixture that selects the serial window through the main window's menu and keeps handles to the
// window, its fake port and the recorded output. The raw `port` pointer must be fetched again
// whenever a test selects the window anew, since a new port is then made.
class Ascii : public testing::Rig {
 protected:
  Ascii() {
    out = &outputOn();
    // The output is switched on first, so whatever the window sends from here on is recorded.
    main->ascii.click();  // the selection: a fresh window, shown
    w = factory.ascii.lock();
    port = ports.made.back();
  }
  // Runs `inside` within the capture loop of the Open button, then closes
  // the port with the button (which stops the loop).
  void whileOpen(const std::function<void()>& inside) {
    // The work has to be queued before the click below, because that click does not return until
    // the capture loop ends. `inside` runs first and only then queues the second click, so
    // anything it posts itself runs before the port closes.
    fx.pump.post([&, inside] {
      inside();
      fx.pump.post([&] { w->cmdPortOpen.click(); });
    });
    w->cmdPortOpen.click();
  }

  testing::RecordingOutput* out = nullptr;
  std::shared_ptr<frmInAscii> w;
  testing::TimedPort* port = nullptr;
};

TEST_F(Ascii, SelectionShowsTheWindowWithItsPortClosed) {
  ASSERT_TRUE(w);
  EXPECT_TRUE(st.bIFAscii);
  EXPECT_EQ(st.InputFilterType, 3);
  EXPECT_EQ(w->caption(), "Input: Ascii (Serial)");
  EXPECT_EQ(w->left(), main->left());
  EXPECT_EQ(w->top(), main->height());
  EXPECT_EQ(w->owner(), main.get());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(port->openCalls, 0);
  EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
  EXPECT_EQ(w->cmdPortSetup.caption(), "1:9600,n,8,1");
  EXPECT_FALSE(w->lblOpenPortDummy.visible());
  EXPECT_EQ(nox.captureDepth(), 0);
}

TEST_F(Ascii, ShowFormAppliesTheStoredAsciiPortSettings) {
  // The stored values must be changed after this click: hiding the window writes its own settings
  // and would overwrite them.
  main->tds.click();  // hiding the first window stores its settings
  // The "-" is the fallback for an absent key, so reading 9600 proves that hiding wrote it.
  EXPECT_EQ(store.get("AsciiPort", "baud", "-"), "9600");
  store.values[{"AsciiPort", "port"}] = "3";
  store.values[{"AsciiPort", "baud"}] = "2400";
  store.values[{"AsciiPort", "parity"}] = "2";
  store.values[{"AsciiPort", "databits"}] = "7";
  store.values[{"AsciiPort", "stopbits"}] = "2";  // not this link's key
  main->ascii.click();
  // Both handles still refer to the first window and its port, so they are fetched again before
  // checking.
  w = factory.ascii.lock();
  port = ports.made.back();
  // The caption reads port:baud,parity,data bits,stop bits. Parity 2 shows as e, and the stored
  // stop bits of 2 are ignored, so the last figure stays 1.
  EXPECT_EQ(w->cmdPortSetup.caption(), "3:2400,e,7,1");
  EXPECT_EQ(port->port(), 3);
  EXPECT_EQ(port->stopBits(), serial::kStopOne);
}

TEST_F(Ascii, ReceivedTextIsFilteredIntoLinesWhileThePortIsOpen) {
  std::vector<std::string> panes;
  whileOpen([&] {
    EXPECT_EQ(w->cmdPortOpen.caption(), "Close");
    EXPECT_EQ(nox.captureDepth(), 1);
    port->receive("HELLO\r\nWORLD\n");
  });
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
  // HELLO, CR, LF, WORLD and LF make 5 + 2 + 5 + 1 = 13 calls. Only two of them carry a line, so
  // the CR LF pair counts as one line end.
  ASSERT_EQ(out->calls.size(), 13u);  // every drained byte reaches the output
  std::vector<std::string> lines;
  for (const auto& c : out->calls) {
    if (c.style == core::styleLine)
      lines.push_back(c.line);
    else
      EXPECT_EQ(c.style, core::styleNone);
  }
  EXPECT_EQ(lines, (std::vector<std::string>{padOrCut("HELLO", 32), padOrCut("WORLD", 32)}));
  // Call 4 is the O of HELLO, the fifth byte, so the page is already complete before the line end
  // arrives.
  EXPECT_EQ(out->calls[4].page(), "HELLO");  // row 1 as the line goes out
  // Row 1 holds WORLD because the page starts over after a finished line instead of moving down to
  // row 2.
  EXPECT_EQ(w->getExternalTextAsc(1), "WORLD");
  EXPECT_EQ(w->rtbDM.text(), w->pageText());
  EXPECT_EQ(st.totChars, 13);
}

TEST_F(Ascii, OpeningEmptiesTheQueueAndClosingClearsAndClosesThePort) {
  // The stale byte must be thrown away, not processed: the queue is empty inside the loop and the
  // output has no calls at the end.
  nox.queueInput('x');  // left over from before
  whileOpen([&] { EXPECT_EQ(nox.pendingBytes(), 0u); });
  EXPECT_TRUE(out->calls.empty());
  EXPECT_EQ(port->openCalls, 1);
  EXPECT_EQ(port->closeCalls, 1);
  EXPECT_EQ(port->clearCalls, 2);  // after opening, before closing
  EXPECT_FALSE(w->isLinkOpen());
}

TEST_F(Ascii, APortThatWillNotOpenIsReportedAndRunsNoLoop) {
  port->refuseOpen = true;
  w->cmdPortOpen.click();
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  // rfind with position 0 is a prefix test, so the rest of the message is free to vary.
  EXPECT_EQ(fx.messages.shown[0].rfind("Couldn't open port.\nInput: Ascii (Serial), COM", 0), 0u)
      << fx.messages.shown[0];
  EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
  EXPECT_EQ(nox.captureDepth(), 0);
}

// The hint is cleared by a successful open, not by the attempt: it stays through the refused open
// and is gone once the loop runs.
TEST_F(Ascii, DialingWithThePortClosedShowsTheHintUntilTheNextOpen) {
  w->tbDial.setText("555-1234");
  w->cmdPortDial.click();
  EXPECT_TRUE(w->lblOpenPortDummy.visible());
  EXPECT_EQ(w->lblOpenPortDummy.caption(), "Open the port, dummy!");
  EXPECT_EQ(w->lblOpenPortDummy.foreColor(), forms::kRed);
  EXPECT_TRUE(port->written.empty());

  port->refuseOpen = true;  // a failed open leaves it
  w->cmdPortOpen.click();
  EXPECT_TRUE(w->lblOpenPortDummy.visible());
  port->refuseOpen = false;

  whileOpen([&] {
    EXPECT_FALSE(w->lblOpenPortDummy.visible());
    w->tbDial.setText("123");
    w->cmdPortDial.click();
  });
  // The exact match also shows that the number dialed while the port was closed was dropped, not
  // kept and sent later.
  EXPECT_EQ(port->written, "atdt123\r");
}

// A modem takes +++ as an escape only when it is surrounded by silence, hence 1500 ms before it
// and 1500 ms after it, with ATH following at 3000 ms. With the port closed there is nothing to
// write, and no time is spent waiting.
TEST_F(Ascii, HangUpPausesAroundTheEscapeAndNeedsAnOpenPort) {
  w->cmdPortHangup.click();
  EXPECT_TRUE(port->written.empty());
  EXPECT_EQ(fx.clock.nowMs(), 0);

  std::int64_t start = -1;
  whileOpen([&] {
    start = fx.clock.nowMs();
    // The timer repeats every 500 ms, so it delivers several bytes during the 3000 ms of pauses.
    // Their arrival at the output shows that the waits keep the program running instead of
    // blocking it.
    auto trickle = fx.clock.start(500, [&] { port->receive("k"); });
    w->cmdPortHangup.click();
    fx.clock.cancel(trickle);
  });
  ASSERT_EQ(port->timedWrites.size(), 2u);
  EXPECT_EQ(port->timedWrites[0].second, "+++");
  EXPECT_EQ(port->timedWrites[0].first - start, 1500);
  EXPECT_EQ(port->timedWrites[1].second, "ATH\r");
  EXPECT_EQ(port->timedWrites[1].first - start, 3000);
  EXPECT_GE(out->calls.size(), 5u);  // bytes kept flowing during the pauses
}

TEST_F(Ascii, SetupUsesTheControlsOwnDialogAndRefreshesTheCaption) {
  // The callback plays the operator changing values in the dialog; the window must read them back
  // from the port to build its new caption.
  port->onSetup = [](serial::testing::FakeSerialPort& p) {
    p.setBaud(19200);
    p.setStopBits(serial::kStopTwo);
  };
  w->cmdPortSetup.click();
  EXPECT_EQ(port->setupCalls, 1);
  EXPECT_EQ(w->cmdPortSetup.caption(), "1:19200,n,8,2");
}

TEST_F(Ascii, HideFormClosesThePortAndSavesFourKeys) {
  port->onSetup = [](serial::testing::FakeSerialPort& p) {
    p.setPort(4);
    p.setBaud(4800);
  };
  w->cmdPortSetup.click();
  // The window is hidden from inside its own capture loop, then the loop is stopped so that the
  // click below can return.
  fx.pump.post([&] {
    w->hideForm();
    nox.stopCapture();
  });
  w->cmdPortOpen.click();
  EXPECT_FALSE(w->isLinkOpen());
  EXPECT_FALSE(w->visible());
  EXPECT_EQ(store.get("AsciiPort", "port", "-"), "4");
  EXPECT_EQ(store.get("AsciiPort", "baud", "-"), "4800");
  EXPECT_EQ(store.get("AsciiPort", "parity", "-"), "0");
  EXPECT_EQ(store.get("AsciiPort", "databits", "-"), "8");
  // Getting the fallback back means that the key was never written; stop bits are left out of both
  // saving and loading.
  EXPECT_EQ(store.get("AsciiPort", "stopbits", "none"), "none");
}

TEST_F(Ascii, TheCloseBoxIsRefusedAndF1OpensHelp) {
  w->closeRequested();
  EXPECT_TRUE(w->visible());
  EXPECT_TRUE(w->keyDown(forms::kKeyF1, 0));
  EXPECT_EQ(factory.helpOpened, 1);
}

TEST_F(Ascii, APortThatVanishesShowsOpenAgain) {
  // The caption must change as soon as the port is lost, while the loop is still running, so it is
  // checked before the stop.
  fx.pump.post([&] {
    port->vanish();
    EXPECT_EQ(w->cmdPortOpen.caption(), "Open");
    nox.stopCapture();
  });
  w->cmdPortOpen.click();
  EXPECT_EQ(nox.captureDepth(), 0);
}

// The keyboard filter selected while the port's loop runs: its loop nests
// inside, and one stop ends both.
TEST_F(Ascii, TheKeyboardLoopNestsInsideThePortsLoop) {
  int deepest = 0;
  fx.pump.post([&] {
    // This task is queued before the keyboard filter is selected, because that selection runs a
    // loop of its own and does not return until it is stopped. The task therefore runs in the
    // inner loop and sees a depth of 2.
    fx.pump.post([&] {
      deepest = nox.captureDepth();
      nox.stopCapture();
    });
    main->key.click();
  });
  w->cmdPortOpen.click();
  EXPECT_EQ(deepest, 2);
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_TRUE(st.bIFKey);
  EXPECT_FALSE(st.bIFAscii);
  // The expiry check comes first so that lock() is not dereferenced on a window that is gone.
  EXPECT_TRUE(factory.ascii.expired() || !factory.ascii.lock()->isLinkOpen());
}

}  // namespace
}  // namespace k21::inputs
