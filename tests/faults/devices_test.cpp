// Devices that go away while captions flow: the decoder box's adapter is
// pulled and plugged in again, then the same for the board's. The program
// must notice once, keep running, and work again after "Open".
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

// The steps are noted down in order and carried out by rig.run(s), so the lambdas use these locals
// by reference long after the lines that define them. An act() does something once, and a then()
// waits for its condition. The pull has to show as a single change of the button to "Open".
TEST(DeviceFaults, TheDecoderBoxVanishesAndComesBack) {
  // What the test sees lives longer than the program's parts, whose
  // windows still report while they go.
  std::vector<std::string> captions;  // the Open button's captions, as they change
  std::size_t messagesBefore = 0;
  int depthBefore = 0;
  Rig rig("k21_fault_input");
  Script s;
  // Takes in what has reached the board's end of the line, so that the boardShows() conditions see
  // new output while they wait.
  s.everyTick = [&] { rig.pullBoard(); };
  s.then(
      "the decoder box's port open and its capture loop running", [&] { return rig.capturing(); }, 15000);
  s.act("a caption comes in", [&] {
    auto w = rig.serialWindow();
    // The callback gets a plain pointer, copied by value: the local shared pointer ends with this
    // step, and a shared one kept in the window's own control would hold the window alive.
    watch(w->cmdPortOpen, [&, w = w.get()](forms::Prop p) {
      if (p == forms::Prop::Caption) captions.push_back(w->cmdPortOpen.caption());
    });
    rig.inLine->send(popOn({"BEFORE THE FAULT"}));
  });
  s.then("it reaches the board", [&] { return rig.boardShows("BEFORE THE FAULT"); });
  s.act("the adapter is pulled", [&] {
    messagesBefore = rig.messages.shown.size();
    depthBefore = rig.nox->captureDepth();
    Rig::unplug(rig.inLine);
  });
  s.then("the port closes", [&] { return rig.serialWindow()->SerialPort.portOpenState() < 1; });
  QElapsedTimer quiet;
  s.act("a while with the line gone", [&] { quiet.start(); });
  // The 500 ms count from the step after the port closed. They give a repeated notice time to
  // appear before the next step checks that there was just one.
  s.then("the program runs on", [&] { return quiet.elapsed() > 500; });
  s.act("the adapter is back; the operator presses Open", [&] {
    EXPECT_EQ(captions, std::vector<std::string>{"Open"});  // told once
    EXPECT_EQ(rig.messages.shown.size(), messagesBefore);   // and without a message box
    EXPECT_TRUE(rig.boardShows("BEFORE THE FAULT"));        // the board keeps its caption
    rig.plugIn(rig.inLine, 1);
    // The click is left for later, so this step can return before Open starts capturing.
    rig.clickLater(*rig.serialWindow(), "cmdPortOpen");
  });
  s.then("the port is open again and captures", [&] {
    // The depth is compared with its value before the pull and not with zero, because a capture
    // loop that was already running then would satisfy a test for zero.
    return rig.serialWindow()->SerialPort.portOpenState() >= 1 && rig.nox->captureDepth() > depthBefore;
  });
  s.act("a caption comes in on the new line", [&] { rig.inLine->send(popOn({"AFTER THE FAULT"})); });
  s.then("it reaches the board", [&] { return rig.boardShows("AFTER THE FAULT"); });
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);

  EXPECT_EQ(s.failure(), "") << rig.board.board.reflector();
  EXPECT_EQ(captions, (std::vector<std::string>{"Open", "Close"}));
  // The streamed front() is evaluated only when the check fails, and then the list has at least
  // one entry.
  EXPECT_EQ(rig.messages.shown, std::vector<std::string>{}) << rig.messages.shown.front();
  EXPECT_TRUE(rig.board.board.errors().empty());
}

TEST(DeviceFaults, TheBoardsLineVanishesAndComesBack) {
  std::vector<std::string> notices;  // the output window's status notices
  // Counts frames the output window reports with its port closed. It must stay 0: captions are
  // still decoded while the board is gone, but no frame is made for them.
  int framesWhileGone = 0;
  std::size_t messagesBefore = 0;
  Rig rig("k21_fault_output");
  Script s;
  s.everyTick = [&] { rig.pullBoard(); };
  s.then(
      "both ports open, capture running", [&] { return rig.capturing() && rig.outWindow()->isLinkOpen(); },
      15000);
  s.act("a caption comes in", [&] {
    auto w = rig.outWindow();
    watch(w->sbStatus, [&, w = w.get()](forms::Prop p) {
      // The panels also change when the notice is cleared, so empty texts are left out and each
      // entry is a notice shown.
      if (p == forms::Prop::Panels && !w->sbStatus.panelText(1).empty())
        notices.push_back(w->sbStatus.panelText(1));
    });
    w->onFrame = [&](const std::string&, bool portOpen) {
      if (!portOpen) ++framesWhileGone;
    };
    rig.inLine->send(popOn({"ONE"}));
  });
  s.then("it reaches the board", [&] { return rig.boardShows("ONE"); });
  s.act("the board's adapter is pulled", [&] {
    messagesBefore = rig.messages.shown.size();
    Rig::unplug(rig.outLine);
  });
  s.then("the output port closes", [&] {
    auto w = rig.outWindow();
    return !w->isLinkOpen() && w->cmdPortOutOpen.caption() == "Open";
  });
  s.act("captions go on coming in", [&] {
    rig.inLine->send(popOn({"TWO"}));
    rig.inLine->send(popOn({"THREE"}));
  });
  // THREE was sent after TWO, so finding it in the decoder shows that decoding went on past both
  // with no board attached.
  s.then("they are decoded", [&] { return rig.nox->l21().getExternalTextTrimmedL21(15) == "THREE"; });
  s.act("the adapter is back; the operator presses Open", [&] {
    EXPECT_EQ(notices, std::vector<std::string>{display::frmOutDW::kPortLostNotice});
    EXPECT_EQ(framesWhileGone, 0);
    EXPECT_EQ(rig.messages.shown.size(), messagesBefore);
    EXPECT_EQ(rig.outWindow()->chkFilter.value(), 1);  // still engaged: captions resume on Open
    // and saying that the board is lost
    EXPECT_EQ(rig.outWindow()->chkFilter.caption(), display::frmOutDW::kBoardLostCaption);
    rig.plugIn(rig.outLine, 2);
    // A fresh reader forgets the old line, including ONE and any half-received frame, so what it
    // shows next comes from the new line alone. It is replaced before the click so that nothing
    // sent after reopening is lost.
    rig.board = e2e::BoardReader{};
    rig.clickLater(*rig.outWindow(), "cmdPortOutOpen");
  });
  s.then("the output port is open again, the filter indicator back to normal", [&] {
    return rig.outWindow()->isLinkOpen() && rig.outWindow()->chkFilter.caption() == "Stop Filter";
  });
  // The test asks only for a caption sent after reopening; it makes no demand that TWO or THREE be
  // shown late.
  s.act("the next caption", [&] { rig.inLine->send(popOn({"FOUR"})); });
  s.then("reaches the board", [&] { return rig.boardShows("FOUR"); });
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);

  EXPECT_EQ(s.failure(), "") << rig.board.board.reflector();
  // Checked again at the end, since reopening the port must not add a second notice.
  EXPECT_EQ(notices, std::vector<std::string>{display::frmOutDW::kPortLostNotice});
  EXPECT_EQ(framesWhileGone, 0);
  EXPECT_TRUE(rig.messages.shown.empty()) << rig.messages.shown.front();
  EXPECT_TRUE(rig.board.board.errors().empty());
}

}  // namespace
}  // namespace k21::faults
