#include <gtest/gtest.h>

#include "display/readable.h"
#include "tests/display/bytes.h"
#include "tests/display/outdw_fixture.h"

namespace k21::display::testing {
namespace {

using forms::testing::FakeBeeper;
using Frames = std::vector<std::string>;

const std::string kErase3 = bytes("01 20 20 20 0F 01 01 20 21 20 0F 01 01 20 22 20 0F 01");

TEST_F(OutDWTest, SwitchingOnWithAPortThatOpensStartsTheFilterAndErasesTheBoard) {
  st.DoStartupBarker = false;
  main->move(300, 450);
  switchOn();
  EXPECT_TRUE(st.bOutDW);
  EXPECT_EQ(w->caption(), "Mirrorscape Display");
  EXPECT_EQ(w->left(), 300 + main->width());
  EXPECT_EQ(w->top(), 0);
  ASSERT_FALSE(fx.host.shown.empty());
  EXPECT_EQ(fx.host.shown.back().name, "frmOutDW");
  EXPECT_EQ(fx.host.shown.back().mode, forms::ShowMode::Modeless);
  EXPECT_EQ(fx.host.shown.back().owner, main.get());

  EXPECT_EQ(ports.initialPorts, std::vector<Long>{2});
  EXPECT_EQ(port->port(), 2);
  EXPECT_EQ(w->cmdPortOutSetup.caption(), "2:9600,n,8,1");
  EXPECT_EQ(w->cmdPortOutOpen.caption(), "Close");
  EXPECT_EQ(w->chkFilter.caption(), "Stop Filter");
  EXPECT_EQ(w->chkFilter.foreColor(), forms::kRed);
  EXPECT_EQ(port->written, kErase3);
  EXPECT_EQ(notices(), 0);

  const DisplayState& d = w->displayState();
  EXPECT_TRUE(d.listening);
  EXPECT_TRUE(d.filterRunning);
  EXPECT_FALSE(d.bufferRollup);
  EXPECT_EQ(d.bufferedCount, 0);
  EXPECT_EQ(d.nextRow, 1);
  EXPECT_EQ(w->options().lineCount, 3);
  EXPECT_FALSE(w->options().sunrise);
  EXPECT_TRUE(w->options().reverseText);
  EXPECT_TRUE(w->options().boardAtFront);
  EXPECT_TRUE(w->reverseOnCarrier());
  EXPECT_TRUE(port->carrierEvents);
  EXPECT_EQ(w->tbScrollLines.text(), "3");
  EXPECT_EQ(w->VScrollLines.value(), 3);
}

TEST_F(OutDWTest, StartupCaptionIsWrittenWhenThePreferenceIsOn) {
  st.DoStartupBarker = true;
  st.StartupBarker = "Please adjust<br>your reflector";
  nox.splitStartupBarker();
  switchOn();
  EXPECT_EQ(board().reflectorTrimmed(), "Please adjust\nyour reflector\n");
  EXPECT_TRUE(board().errors().empty());
  EXPECT_EQ(port->writes.size(), 5u);  // three erase frames, two lines
}

TEST_F(OutDWTest, StoredPortSettingsAreAppliedAndStoredBack) {
  store.set("DWPort", "port", "3");
  store.set("DWPort", "baud", "19200");
  switchOn();
  EXPECT_EQ(w->cmdPortOutSetup.caption(), "3:19200,n,8,1");
  port->onSetup = [](serial::testing::FakeSerialPort& p) { p.setBaud(2400); };
  w->cmdPortOutSetup.click();
  EXPECT_EQ(w->cmdPortOutSetup.caption(), "3:2400,n,8,1");
  main->outDW.setValue(0);
  EXPECT_EQ(store.get("DWPort", "baud", ""), "2400");
  EXPECT_EQ(store.get("DWPort", "port", ""), "3");
}

// Switching LED output on (at start-up, say) with a port that does not
// open: the operator is told in a box that does not wait and in the
// window's status bar, once; "Start Filter" and the erase frames refused
// add no further notice. A later click on "Open" that fails waits for OK.
TEST_F(OutDWTest, PortThatDoesNotOpenLeavesAUsableWindow) {
  ports.refuseOpen = true;
  st.DoStartupBarker = false;
  switchOn();
  ASSERT_EQ(fx.messages.notified.size(), 1u);
  EXPECT_EQ(fx.messages.notified[0].rfind("Couldn't open port.\nMirrorscape Display (LED board), COM", 0), 0u)
      << fx.messages.notified[0];
  EXPECT_TRUE(fx.messages.shown.empty());
  EXPECT_EQ(w->cmdPortOutOpen.caption(), "Open");
  EXPECT_EQ(w->chkFilter.value(), 0);
  EXPECT_EQ(w->chkFilter.caption(), "Start Filter");
  EXPECT_FALSE(w->displayState().filterRunning);
  EXPECT_EQ(status().rfind("Couldn't open port. Mirrorscape Display (LED board), COM2: ", 0), 0u) << status();
  EXPECT_EQ(notices(), 1);
  EXPECT_EQ(fx.beeper.tones[0], (FakeBeeper::Tone{740, 250}));
  EXPECT_EQ(fx.beeper.tones[1], (FakeBeeper::Tone{400, 250}));
  EXPECT_TRUE(port->written.empty());

  w->cmdPortOutOpen.click();
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_EQ(fx.messages.shown[0].rfind("Couldn't open port.\nMirrorscape Display (LED board), COM2: ", 0), 0u);
  port->refuseOpen = false;
  w->cmdPortOutOpen.click();
  EXPECT_EQ(w->cmdPortOutOpen.caption(), "Close");
  EXPECT_EQ(status(), "");
  w->chkFilter.click();
  EXPECT_TRUE(w->displayState().filterRunning);
  EXPECT_EQ(w->chkFilter.caption(), "Stop Filter");
}

TEST_F(OutDWTest, StartFilterWithThePortClosedIsRefusedWithANotice) {
  switchOn();
  w->cmdPortOutOpen.click();  // closes, and stops the filter first
  EXPECT_EQ(w->cmdPortOutOpen.caption(), "Open");
  EXPECT_EQ(w->chkFilter.caption(), "Start Filter");
  EXPECT_EQ(w->chkFilter.foreColor(), forms::kBlack);
  EXPECT_FALSE(port->portOpenState() >= 1);
  int before = notices();
  w->chkFilter.click();
  EXPECT_EQ(w->chkFilter.value(), 0);
  EXPECT_FALSE(w->displayState().filterRunning);
  EXPECT_EQ(status(), "Open port first.");
  EXPECT_EQ(notices(), before + 1);
}

// One action, one notice, however many frames it would have sent with the
// port closed (Sunrise sends each line four times, between dim and bright).
struct ClosedPortAction {
  const char* what;
  bool sunrise;
  std::function<void(frmOutDW&)> act;
};

class ClosedPortNotice : public OutDWTest, public ::testing::WithParamInterface<ClosedPortAction> {};

TEST_P(ClosedPortNotice, OneActionGivesOneNotice) {
  st.DoStartupBarker = true;
  st.StartupLines[1] = "WELCOME";
  st.StartupLines[2] = "ADJUST YOUR REFLECTOR";
  st.StartupLineCount = 2;
  switchOn();
  w->cmdPortOutOpen.click();
  w->chkSunrise.setValue(GetParam().sunrise ? 1 : 0);
  fx.clock.advance(6000);  // earlier notices gone
  int before = notices();
  GetParam().act(*w);
  EXPECT_EQ(notices(), before + 1);
  EXPECT_EQ(status(), "Open port first.");
  // The next action is told again.
  GetParam().act(*w);
  EXPECT_EQ(notices(), before + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, ClosedPortNotice,
    ::testing::Values(ClosedPortAction{"ClearDisplay", false, [](frmOutDW& w) { w.cmdClearDisplay.click(); }},
                      ClosedPortAction{"ClearDisplaySunrise", true, [](frmOutDW& w) { w.cmdClearDisplay.click(); }},
                      ClosedPortAction{"StartupMessageSunrise", true, [](frmOutDW& w) { w.cmdSendTest.click(); }},
                      ClosedPortAction{"SendAtSunrise", true, [](frmOutDW& w) { w.cmdSendAt.click(); }},
                      ClosedPortAction{"ExitTaskStartupCaption", false, [](frmOutDW& w) { w.showStartupBarker(true); }},
                      ClosedPortAction{"ExitTaskErase", true, [](frmOutDW& w) { w.DWErase(); }}),
    [](const ::testing::TestParamInfo<ClosedPortAction>& i) { return std::string(i.param.what); });

TEST_F(OutDWTest, NoticeGoesAfterFiveSeconds) {
  switchOn();
  w->cmdPortOutOpen.click();
  // The beep plays on its own: no time passes while it sounds.
  w->cmdDim.click();
  EXPECT_EQ(fx.clock.nowMs(), 0);
  EXPECT_EQ(status(), "Open port first.");
  fx.clock.advance(4900);
  EXPECT_EQ(status(), "Open port first.");
  w->cmdDim.click();  // a new notice starts the five seconds again
  fx.clock.advance(4900);
  EXPECT_EQ(status(), "Open port first.");
  fx.clock.advance(100);
  EXPECT_EQ(status(), "");
  EXPECT_FALSE(w->timerDummyMsg.timerEnabled());
}

// The board's device goes away while the filter runs: the notice stays
// past its five seconds and the filter indicator, still engaged so that
// captions resume, says the board is lost instead of "Stop Filter"; both
// return to normal once the port is open again.
TEST_F(OutDWTest, ALostBoardShowsUntilThePortIsOpenAgain) {
  switchOn();
  ASSERT_EQ(w->chkFilter.caption(), "Stop Filter");
  const int before = notices();
  port->vanish();
  EXPECT_TRUE(w->portLost());
  EXPECT_EQ(status(), frmOutDW::kPortLostNotice);
  EXPECT_EQ(w->chkFilter.value(), 1);
  EXPECT_EQ(w->chkFilter.caption(), frmOutDW::kBoardLostCaption);
  EXPECT_EQ(w->chkFilter.foreColor(), forms::kRed);
  fx.clock.advance(6000);
  EXPECT_EQ(status(), frmOutDW::kPortLostNotice);
  EXPECT_EQ(notices(), before + 1);  // one beep for the loss, none for keeping it

  // Stopping the filter meanwhile reads as ever; starting it again is
  // refused while the port is closed.
  w->chkFilter.setValue(0);
  EXPECT_EQ(w->chkFilter.caption(), "Start Filter");
  w->chkFilter.setValue(1);
  EXPECT_EQ(w->chkFilter.value(), 0);
  w->chkFilter.setValue(0);

  // Open again, filter engaged: back to normal.
  w->cmdPortOutOpen.click();
  ASSERT_TRUE(w->isLinkOpen());
  w->chkFilter.setValue(1);
  EXPECT_EQ(w->chkFilter.caption(), "Stop Filter");
  EXPECT_FALSE(w->portLost());
  EXPECT_EQ(status(), "");
  fx.clock.advance(6000);
  EXPECT_EQ(status(), "");

  // Lost with the filter engaged, then opened again: the indicator follows.
  port->vanish();
  EXPECT_EQ(w->chkFilter.caption(), frmOutDW::kBoardLostCaption);
  w->cmdPortOutOpen.click();
  EXPECT_EQ(w->chkFilter.caption(), "Stop Filter");
  EXPECT_EQ(w->chkFilter.value(), 1);
}

struct ButtonCase {
  const char* name;
  forms::Button frmOutDW::*button;
  const char* frame;
};

// Found by argument lookup beside the case type, so the test names read.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class OutDWButtons : public OutDWTest, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(OutDWButtons, SendTheirFrame) {
  switchOn();
  port->writes.clear();
  ((*w).*(GetParam().button)).click();
  EXPECT_EQ(hexAll(port->writes), Frames{GetParam().frame});
}

INSTANTIATE_TEST_SUITE_P(
    Table, OutDWButtons,
    ::testing::Values(ButtonCase{"board reset", &frmOutDW::cmdBoardReset, "01 20 7F 7E 20 01"},
                      ButtonCase{"front, reversed", &frmOutDW::cmdBoardFront, "01 20 7F 7E 27 01"},
                      ButtonCase{"rear, reversed", &frmOutDW::cmdBoardRear, "01 20 7F 7E 28 01"},
                      ButtonCase{"reset", &frmOutDW::cmdReset, "01 20 7F 45 20 20 01"},
                      ButtonCase{"rollup", &frmOutDW::cmdRollup, "01 20 7F 46 20 20 01"},
                      ButtonCase{"dim", &frmOutDW::cmdDim, "01 20 7F 2F 01"},
                      ButtonCase{"bright", &frmOutDW::cmdBright, "01 20 7F 20 01"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(OutDWTest, FrontFollowsReverseText) {
  switchOn();
  w->chkReverse.click();
  port->writes.clear();
  w->cmdBoardFront.click();
  w->cmdErase.click();
  EXPECT_EQ(hexAll(port->writes),
            (Frames{"01 20 7F 7E 25 01", "01 20 20 20 0F 01", "01 20 21 20 0F 01", "01 20 22 20 0F 01"}));
}

struct LinesCase {
  const char* typed;
  const char* shown;
  Integer lineCount;
};

// Found by argument lookup beside the case type, so the test names read.
void PrintTo(const LinesCase& c, std::ostream* os) { *os << c.typed; }

class LineCountBox : public OutDWTest, public ::testing::WithParamInterface<LinesCase> {};

TEST_P(LineCountBox, KeepsOneToThree) {
  switchOn();
  w->tbScrollLines.setText(GetParam().typed);
  EXPECT_EQ(w->tbScrollLines.text(), GetParam().shown);
  EXPECT_EQ(w->options().lineCount, GetParam().lineCount);
  EXPECT_EQ(w->VScrollLines.value(), 3);  // the scroll bar does not follow typing
}

INSTANTIATE_TEST_SUITE_P(Table, LineCountBox,
                         ::testing::Values(LinesCase{"7", "3", 3}, LinesCase{"0", "1", 1},
                                           LinesCase{"word", "1", 1}, LinesCase{"2", "2", 2},
                                           LinesCase{"1", "1", 1}, LinesCase{"-5", "1", 1},
                                           LinesCase{"2.5", "2.5", 2}, LinesCase{"3.6", "3", 3},
                                           LinesCase{"", "1", 1}, LinesCase{" 2", " 2", 2}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(OutDWTest, ScrollBarWritesTheLineCount) {
  switchOn();
  w->VScrollLines.setValue(1);
  EXPECT_EQ(w->tbScrollLines.text(), "1");
  EXPECT_EQ(w->options().lineCount, 1);
  port->writes.clear();
  w->cmdClearDisplay.click();
  EXPECT_EQ(hexAll(port->writes), Frames{"01 20 20 20 0F 01"});
}

TEST_F(OutDWTest, SunriseSetsThreeLines) {
  switchOn();
  w->VScrollLines.setValue(1);
  w->chkSunrise.click();
  EXPECT_TRUE(w->options().sunrise);
  EXPECT_EQ(w->options().lineCount, 3);
  EXPECT_EQ(w->VScrollLines.value(), 3);
  // Also when only the box was typed down to 1 and the scroll bar stayed at 3.
  w->chkSunrise.click();
  w->tbScrollLines.setText("1");
  w->chkSunrise.click();
  EXPECT_EQ(w->options().lineCount, 3);
  EXPECT_EQ(w->tbScrollLines.text(), "3");
}

TEST_F(OutDWTest, SendTakesTheBoxAsReadableNotationOnlyWhileTheFilterRuns) {
  switchOn();
  port->writes.clear();
  w->tbPending.setText(marked("^01"));
  w->cmdSendIt.click();
  EXPECT_EQ(hexAll(port->writes), Frames{"01"});
  w->chkFilter.click();  // stop
  w->cmdSendIt.click();
  w->tbPending.setText("");
  w->chkFilter.click();
  w->cmdSendIt.click();
  EXPECT_EQ(port->writes.size(), 1u);
  EXPECT_EQ(notices(), 0);
}

TEST_F(OutDWTest, SendAtPutsTheBoxAsACaptionLineAtTheBottomRow) {
  switchOn();
  w->chkFilter.click();  // sent whether or not the filter runs
  port->writes.clear();
  w->tbPending.setText(marked("GO ^41\r\nX"));
  w->cmdSendAt.click();
  // Reversed at row 3; the mark and its digits are three characters, the
  // line break two blanks.
  EXPECT_EQ(hexAll(port->writes), Frames{"01 20 22 37 58 20 20 31 34 FB 20 4F 47 01"});
  EXPECT_EQ(board().reflectorTrimmed(), "\n\nGO \u00FB41  X");
}

TEST_F(OutDWTest, ToReadAndFromReadConvertTheClipboard) {
  switchOn();
  fx.clipboard.content = "\r\n";
  w->cmdToReadable.click();
  EXPECT_EQ(w->tbPending.text(), marked("^0D^0A"));
  fx.clipboard.content = marked("^41^42C");
  w->cmdFromReadable.click();
  EXPECT_EQ(w->tbPending.text(), "ABC");
}

TEST_F(OutDWTest, MarkButtonTypesTheMarkAtTheCaretAndGivesTheBoxTheFocus) {
  switchOn();
  w->tbPending.setText("0120");
  w->tbPending.setSelection(2, 0);
  w->cmdLuckyCharm.click();
  EXPECT_EQ(w->tbPending.text(), marked("01^20"));
  EXPECT_EQ(fx.host.focus[w.get()], "tbPending");
  w->tbPending.setSelection(0, 2);
  w->cmdLuckyCharm.click();
  EXPECT_EQ(w->tbPending.text(), marked("^^20"));
}

TEST_F(OutDWTest, CarrierChangeTogglesTheBoardAtMostOnceASecond) {
  switchOn();
  port->writes.clear();
  port->carrierChange();  // raised
  EXPECT_EQ(status(), "Toggle front/back");
  EXPECT_FALSE(port->carrierEvents);
  EXPECT_EQ(hexAll(port->writes), Frames{"01 20 7F 7E 28 01"});
  fx.clock.advance(500);
  port->carrierChange();  // dropped again: no event during the pause
  port->carrierChange();  // and raised: where the board was toggled for
  EXPECT_EQ(port->writes.size(), 1u);
  fx.clock.advance(500);
  EXPECT_TRUE(port->carrierEvents);
  EXPECT_FALSE(w->timerDebounceCD.timerEnabled());
  EXPECT_EQ(port->writes.size(), 1u);
  port->carrierChange();
  EXPECT_EQ(hexAll(port->writes), (Frames{"01 20 7F 7E 28 01", "01 20 7F 7E 27 01"}));
  EXPECT_TRUE(w->options().boardAtFront);
}

// A carrier that goes up and back down within the pause: the board was
// toggled for "up", the line is "down" again when the pause ends, so the
// board follows it back, and a new pause starts. From then on the board
// keeps mirroring the line.
TEST_F(OutDWTest, CarrierThatChangesBackDuringThePauseIsFollowedWhenThePauseEnds) {
  switchOn();
  port->writes.clear();
  port->carrierChange();  // up: rear
  fx.clock.advance(300);
  port->carrierChange();  // down again, unseen
  fx.clock.advance(699);
  EXPECT_EQ(hexAll(port->writes), Frames{"01 20 7F 7E 28 01"});
  fx.clock.advance(1);  // the pause ends: the line is not where the board is
  EXPECT_EQ(hexAll(port->writes), (Frames{"01 20 7F 7E 28 01", "01 20 7F 7E 27 01"}));
  EXPECT_TRUE(w->options().boardAtFront);
  EXPECT_FALSE(port->carrierEvents);
  EXPECT_TRUE(w->timerDebounceCD.timerEnabled());
  fx.clock.advance(1000);  // steady since: events again, nothing sent
  EXPECT_TRUE(port->carrierEvents);
  EXPECT_EQ(port->writes.size(), 2u);
  port->carrierChange();  // up: rear, as the line says
  EXPECT_EQ(port->writes.back(), std::string("\x01\x20\x7F\x7E\x28\x01", 6));
  EXPECT_FALSE(w->options().boardAtFront);
  EXPECT_TRUE(port->carrier);
}

// A line that cannot report carrier detect (a pseudo-terminal, many USB
// adapters): the operator hears of it once, "RevOnCD" is greyed; a port
// that can report makes it usable again.
TEST_F(OutDWTest, APortThatCannotReportCarrierIsToldOnceAndRevOnCDIsGreyed) {
  switchOn();
  int before = notices();
  port->carrierLost();
  EXPECT_EQ(status(), frmOutDW::kNoCarrierNotice);
  EXPECT_EQ(notices(), before + 1);
  EXPECT_FALSE(w->chkRevOnCD.enabled());
  w->cmdPortOutOpen.click();  // closed
  w->cmdPortOutOpen.click();  // opened on the same line: told already
  port->carrierLost();
  EXPECT_EQ(notices(), before + 1);
  EXPECT_FALSE(w->chkRevOnCD.enabled());
  port->carrierKnown = true;  // another device behind the port
  w->cmdPortOutOpen.click();
  w->cmdPortOutOpen.click();
  EXPECT_TRUE(w->chkRevOnCD.enabled());
  port->carrierLost();
  EXPECT_EQ(notices(), before + 2);
}

TEST_F(OutDWTest, ClearingRevOnCDDuringThePauseKeepsTheEventOff) {
  switchOn();
  port->carrierChange();
  fx.clock.advance(300);
  w->chkRevOnCD.click();
  EXPECT_FALSE(w->reverseOnCarrier());
  fx.clock.advance(2000);
  EXPECT_FALSE(port->carrierEvents);
  w->chkRevOnCD.click();
  EXPECT_TRUE(port->carrierEvents);
}

TEST_F(OutDWTest, CloseBoxIsRefusedAndTheSizeIsKept) {
  switchOn();
  w->closeRequested();
  EXPECT_TRUE(w->visible());
  EXPECT_TRUE(w->loaded());
  EXPECT_TRUE(st.bOutDW);

  forms::Geometry g = w->geometry();
  EXPECT_EQ(w->loadWidth(), g.width);
  w->viewGeometryChanged({g.left + 15, g.top, g.width + 600, g.height - 300}, forms::WindowState::Normal);
  EXPECT_EQ(w->width(), g.width);
  EXPECT_EQ(w->height(), g.height);
  EXPECT_EQ(w->left(), g.left + 15);  // moving is allowed
  w->viewGeometryChanged({0, 0, 2000, 400}, forms::WindowState::Minimized);
  EXPECT_EQ(w->width(), 2000);
}

TEST_F(OutDWTest, F1OpensHelp) {
  switchOn();
  EXPECT_TRUE(w->keyDown(forms::kKeyF1, 0));
  EXPECT_EQ(factory.helpOpened, 1);
  EXPECT_FALSE(w->keyDown('A', 0));
}

TEST_F(OutDWTest, DialAndHangUp) {
  switchOn();
  port->writes.clear();
  w->tbOutDial.setText("123");
  w->cmdPortOutDial.click();
  EXPECT_EQ(port->writes, std::vector<std::string>{"atdt123\r"});
  w->cmdPortOutOpen.click();
  int before = notices();
  w->cmdPortOutDial.click();
  EXPECT_EQ(notices(), before + 1);
  EXPECT_EQ(status(), "Open port first.");
  w->cmdPortOutHangup.click();  // closed: nothing, silently
  EXPECT_EQ(notices(), before + 1);
  EXPECT_EQ(port->writes.size(), 1u);
}

// Board frames made while the modem escape runs (a caption page drained in
// a guard time, a button) are held and follow "ATH" CR, in order.
TEST_F(OutDWTest, FramesDuringHangUpFollowTheEscape) {
  TestPage& p = usePage();
  switchOn();
  port->writes.clear();
  p.rows[15] = "HELLO";
  int n = 0;
  fx.clock.start(700, [&] {
    if (++n == 1) nox.queueInput('\f');  // a page, drained in the first guard time
    if (n == 3) w->cmdBoardFront.click();  // in the second
  });
  w->cmdPortOutHangup.click();
  EXPECT_FALSE(w->hangingUp());
  ASSERT_GE(port->writes.size(), 2u);
  EXPECT_EQ(port->writes[0], "+++");
  EXPECT_EQ(port->writes[1], "ATH\r");
  // Everything after is the held frames in one write: the page, then Front.
  ASSERT_EQ(port->writes.size(), 3u);
  EXPECT_NE(port->writes[2].find("OLLEH"), std::string::npos);  // mirrored
  EXPECT_EQ(port->writes[2].substr(port->writes[2].size() - 6), std::string("\x01\x20\x7F\x7E\x27\x01", 6));
  BoardEmulator after;
  after.feed(port->writes[2]);
  EXPECT_TRUE(after.errors().empty());
  EXPECT_NE(after.reflectorTrimmed().find("HELLO"), std::string::npos) << after.reflector();
}

TEST_F(OutDWTest, SwitchingOffClosesThePortAfterItsOutputHasGoneAndDropsTheWindow) {
  switchOn();
  std::weak_ptr<frmOutDW> weak = w;
  port->pendingOutput = 3;
  fx.pump.onProcess = [this] {
    if (port->pendingOutput > 0) --port->pendingOutput;
  };
  main->outDW.setValue(0);
  EXPECT_FALSE(st.bOutDW);
  EXPECT_FALSE(st.frmOutDW);
  EXPECT_EQ(port->closeCalls, 1);
  EXPECT_EQ(port->closedWithPending, 0);
  EXPECT_EQ(store.get("DWPort", "port", ""), "2");
  EXPECT_EQ(store.get("DWPort", "databits", ""), "8");
  EXPECT_EQ(fx.host.hidden.back(), "frmOutDW");
  fx.pump.onProcess = nullptr;
  port = nullptr;  // goes with the window
  w.reset();
  EXPECT_TRUE(weak.expired());
}

TEST_F(OutDWTest, HideFormFromTheWindowUnticksTheMainWindowsBox) {
  switchOn();
  port->refuseClose = true;
  w->hideForm();
  EXPECT_EQ(main->outDW.value(), 0);
  EXPECT_FALSE(st.bOutDW);
  EXPECT_FALSE(st.frmOutDW);
  EXPECT_FALSE(w->visible());
  // The close is tried once, and its failure reported once.
  EXPECT_EQ(port->closeCalls, 1);
  EXPECT_EQ(fx.messages.shown, std::vector<std::string>{"Couldn't close port."});
}

TEST_F(OutDWTest, BufferRollupClickStartsCollectingAgain) {
  switchOn();
  TestPage& p = usePage();
  w->chkRollup.click();
  p.rows[15] = "FIRST";
  nox.queueInput('\r');
  nox.drainInput();
  EXPECT_EQ(w->displayState().bufferedCount, 1);
  EXPECT_EQ(w->displayState().nextRow, 2);
  w->chkRollup.click();
  EXPECT_EQ(w->displayState().bufferedCount, 0);
  EXPECT_EQ(w->displayState().nextRow, 1);
  EXPECT_FALSE(w->displayState().bufferRollup);
}

TEST_F(OutDWTest, ListenOffLeavesThePreviewAlone) {
  switchOn();
  TestPage& p = usePage();
  w->chkInput.click();
  p.rows[1] = "HELLO";
  nox.queueInput('\f');
  nox.drainInput();
  EXPECT_EQ(w->tbPending.text(), frmOutDW::kRuler);
}

TEST_F(OutDWTest, CaptionsFromTheQueueReachTheBoardAsTheAudienceReadsThem) {
  st.DoStartupBarker = false;
  st.Obfuscate = true;
  switchOn();
  TestPage& p = usePage();
  p.rows[14] = "This is rocket";
  p.rows[15] = marked("\x95 science ^41");
  nox.queueInput('x');
  nox.queueInput('\f');
  nox.drainInput();
  EXPECT_EQ(w->tbPending.text(), marked("This is rocket\r\n\x95 science ^41"));
  EXPECT_EQ(board().reflectorTrimmed(), "Dis is wocket\n\u266A science \u00FB41\n");
  EXPECT_TRUE(board().errors().empty());

  p.rows.fill({});
  p.rows[15] = "DONE";
  nox.queueInput('\r');
  nox.drainInput();
  EXPECT_EQ(board().reflectorTrimmed(), "\u266A science \u00FB41\n\nDONE");
}

// ---- paint-on, Buffer Rollup and the rows in use ----

TEST_F(OutDWTest, PaintedTextReachesTheBoardOnceTheStreamPauses) {
  st.DoStartupBarker = false;
  switchOn();
  TestPage& p = usePage();
  p.rows[15] = "PAINTED";
  nox.queueInput(0x0E);
  nox.drainInput();
  EXPECT_EQ(board().reflectorTrimmed(), "\n\n");
  EXPECT_TRUE(w->timerBoardPause.timerEnabled());
  EXPECT_TRUE(w->timerBoardLatest.timerEnabled());
  EXPECT_TRUE(w->boardUpdatePending());
  fx.clock.advance(kPaintPauseMs);
  EXPECT_EQ(board().reflectorTrimmed(), "PAINTED\n\n");
  EXPECT_FALSE(w->timerBoardPause.timerEnabled());
  EXPECT_FALSE(w->timerBoardLatest.timerEnabled());
  EXPECT_FALSE(w->boardUpdatePending());
  EXPECT_TRUE(board().errors().empty());
}

TEST_F(OutDWTest, PaintingThatGoesOnReachesTheBoardAtLeastEvery400ms) {
  st.DoStartupBarker = false;
  switchOn();
  TestPage& p = usePage();
  std::string text;
  for (int i = 0; i < 24; ++i) {  // 24 characters 20 ms apart: no pause
    text += static_cast<char>('A' + i);
    p.rows[15] = text;
    nox.queueInput(0x0E);
    nox.drainInput();
    // 400 ms after the first character, the row as it stood then
    if (i == 19) {
      EXPECT_EQ(board().reflectorTrimmed(), "\n\n");
    } else if (i == 20) {
      EXPECT_EQ(board().reflectorTrimmed(), "ABCDEFGHIJKLMNOPQRST\n\n");
    }
    fx.clock.advance(20);
  }
  fx.clock.advance(kPaintPauseMs);
  EXPECT_EQ(board().reflectorTrimmed(), "ABCDEFGHIJKLMNOPQRSTUVWX\n\n");
}

TEST_F(OutDWTest, AfterAnOperatorsEraseThePaintedRowsAreWrittenAgain) {
  st.DoStartupBarker = false;
  switchOn();
  TestPage& p = usePage();
  p.rows[14] = "FIRST ROW";
  nox.queueInput(0x0E);
  nox.drainInput();
  fx.clock.advance(kPaintPauseMs);
  w->cmdErase.click();
  EXPECT_EQ(board().reflectorTrimmed(), "\n\n");
  p.rows[15] = "SECOND ROW";
  nox.queueInput(0x0E);
  nox.drainInput();
  fx.clock.advance(kPaintPauseMs);
  EXPECT_EQ(board().reflectorTrimmed(), "FIRST ROW\nSECOND ROW\n");
}

TEST_F(OutDWTest, BufferRollupPaintsThePartialPageOnceTheStreamPauses) {
  st.DoStartupBarker = false;
  switchOn();
  TestPage& p = usePage();
  w->chkRollup.click();
  for (const char* line : {"", "ONE", "", "TWO"}) {
    p.rows[15] = line;
    nox.queueInput('\r');
    nox.drainInput();
  }
  EXPECT_EQ(board().reflectorTrimmed(), "\n\n");
  EXPECT_EQ(w->tbPending.text(), "ONE\r\nTWO");
  fx.clock.advance(kRollupPauseMs);
  EXPECT_EQ(board().reflectorTrimmed(), "ONE\nTWO\n");
  p.rows[15] = "THREE";
  nox.queueInput('\r');
  nox.drainInput();
  EXPECT_EQ(board().reflectorTrimmed(), "ONE\nTWO\nTHREE");
}

TEST_F(OutDWTest, LoweringTheLinesClearsTheRowsNoLongerUsed) {
  st.DoStartupBarker = true;
  st.StartupBarker = "ONE<br>TWO<br>THREE";
  nox.splitStartupBarker();
  switchOn();
  EXPECT_EQ(board().reflectorTrimmed(), "ONE\nTWO\nTHREE");
  w->VScrollLines.setValue(2);
  EXPECT_EQ(board().reflectorTrimmed(), "ONE\nTWO\n");
  w->tbScrollLines.setText("0");  // read as 1
  EXPECT_EQ(board().reflectorTrimmed(), "ONE\n\n");
  EXPECT_EQ(notices(), 0);
}

TEST_F(OutDWTest, WithOneLineTheStartupMessageGoesWithTheNextCaption) {
  st.DoStartupBarker = false;
  st.StartupBarker = "ONE<br>TWO<br>THREE";
  nox.splitStartupBarker();
  switchOn();
  w->VScrollLines.setValue(1);
  w->cmdSendTest.click();
  EXPECT_EQ(board().reflectorTrimmed(), "ONE\nTWO\nTHREE");
  TestPage& p = usePage();
  p.rows[15] = "CAPTION";
  nox.queueInput('\r');
  nox.drainInput();
  EXPECT_EQ(board().reflectorTrimmed(), "CAPTION\n\n");
}

TEST_F(OutDWTest, LoweringTheLinesWithThePortClosedSendsNothing) {
  st.DoStartupBarker = false;
  switchOn();
  w->cmdPortOutOpen.click();
  ASSERT_FALSE(w->isLinkOpen());
  port->writes.clear();
  w->VScrollLines.setValue(1);
  EXPECT_TRUE(port->writes.empty());
  EXPECT_EQ(notices(), 0);
}

TEST_F(OutDWTest, StartupMessageButtonWritesTheCaptionEvenWithThePreferenceOff) {
  st.DoStartupBarker = false;
  st.StartupBarker = "Kestrova<br>ready<br>to roll<br>extra";
  nox.splitStartupBarker();
  switchOn();
  EXPECT_EQ(board().reflectorTrimmed(), "\n\n");
  w->cmdSendTest.click();
  EXPECT_EQ(board().reflectorTrimmed(), "Kestrova\nready\nto roll");
}

}  // namespace
}  // namespace k21::display::testing

namespace k21::display::testing {
namespace {

struct ExitCase {
  Integer task;
  std::string board;  // the reflector view as the program ends
};

// Found by argument lookup beside the case type, so the test names read.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << "task " << c.task; }

class ExitDisplayTask : public OutDWTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitDisplayTask, RunsOnTheBoardThenThePortClosesAndItsSettingsAreStored) {
  st.DoStartupBarker = false;
  st.StartupBarker = "Good night";
  nox.splitStartupBarker();
  switchOn();
  usePage().rows[1] = "LAST CAPTION";
  nox.queueInput('\f');
  nox.drainInput();
  ASSERT_EQ(board().reflectorTrimmed(), "LAST CAPTION\n\n");
  st.ExitDisplayTask = GetParam().task;
  EXPECT_THROW(nox.shutDown(), forms::testing::ProcessExited);
  EXPECT_EQ(board().reflectorTrimmed(), GetParam().board);
  EXPECT_TRUE(board().errors().empty());
  EXPECT_EQ(port->portOpenState(), 0);
  EXPECT_EQ(store.get("DWPort", "port", ""), "2");
}

INSTANTIATE_TEST_SUITE_P(Tasks, ExitDisplayTask,
                         ::testing::Values(ExitCase{0, "LAST CAPTION\n\n"}, ExitCase{1, "Good night\n\n"},
                                           ExitCase{2, "\n\n"}),
                         [](const auto& info) { return "task" + std::to_string(info.param.task); });

}  // namespace
}  // namespace k21::display::testing
