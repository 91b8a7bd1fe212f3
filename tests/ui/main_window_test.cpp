// The main window: its controls where the operator finds them, the load and
// resize rules, and where its events go.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace k21::ui::testing {
namespace {

using forms::Geometry;

// One expected row. The control name is the key handed to find(), so it must match the name the
// control has in the window, and geometry is in the order left, top, width, height.
struct Placed {
  const char* control;
  Geometry geometry;
  bool visible;
  bool enabled;
};

// After load: positions in twips (inside a frame: within the frame). The
// right column is wider than first designed, so that its captions fit at
// a readable 8 points.
const Placed kLayout[] = {
    {"Label1", {120, 120, 2655, 255}, true, true},
    {"rtbReadHistory", {120, 360, 2655, 3065}, true, true},  // down to 100 above the status bar
    {"Label5", {2880, 120, 1155, 375}, true, true},
    {"txtTotChars", {4080, 120, 1545, 375}, true, false},
    {"Frame1", {2880, 720, 2745, 1080}, true, true},
    {"obIFL21Serial", {120, 240, 2565, 255}, true, true},
    {"obIFL21USB", {120, 480, 2565, 255}, true, true},
    {"obIFTimed", {120, 720, 2565, 255}, true, true},
    {"obIFAscii", {120, 1080, 2565, 255}, true, true},
    {"obIFKey", {120, 1200, 2565, 255}, false, false},
    {"obIFTDS", {120, 1320, 2565, 255}, false, false},
    {"cmdExit", {3720, 2690, 1455, 735}, true, true},  // 100 above the status bar
    {"sbStatus", {0, 3525, 5745, 255}, true, true},
    {"Frame2", {3240, 1800, 1935, 615}, false, true},
    {"chkOutDW", {120, 240, 1695, 255}, true, false},
    {"Label2", {120, 3720, 2775, 255}, false, true},
    {"rtbRawHistory", {120, 3960, 3855, 735}, false, true},
    {"lblControlCodes", {3240, 2400, 2415, 255}, false, true},
};

class MainWindowTest : public UiTest {};

// Walks kLayout and compares each row with the live control. The rows are tied together by sums:
// rtbReadHistory ends at 360 + 3065 = 3425 and cmdExit at 2690 + 735 = 3425, both 100 above the
// status bar at 3525. Moving the bar means changing those heights and tops too.
TEST_F(MainWindowTest, AfterLoadEveryControlSitsWhereTheWindowPutsIt) {
  frmNox& w = mainWindow();
  EXPECT_EQ(w.caption(), "Kestrova 21");
  EXPECT_EQ(w.scaleWidth(), 5745);
  // The status bar closes the client area: 3525 + 255 = 3780. The hidden Label2 at 3720 and
  // rtbRawHistory at 3960 reach below that edge.
  EXPECT_EQ(w.scaleHeight(), 3780);
  for (const Placed& p : kLayout) {
    SCOPED_TRACE(p.control);
    forms::Control* c = w.find(p.control);
    // A fatal check, because the lines after it dereference c; a misspelt name ends the test here,
    // with the name in the trace.
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->geometry(), p.geometry);
    EXPECT_EQ(c->visible(), p.visible);
    EXPECT_EQ(c->enabled(), p.enabled);
  }
  EXPECT_EQ(w.lblControlCodes.foreColor(), forms::kRed);
  EXPECT_EQ(w.rtbReadHistory.font().name, "MS Gothic");
  EXPECT_TRUE(w.txtTotChars.text().empty());
  EXPECT_TRUE(w.keyPreview);
}

// Being visible is not enough to be seen: a button must also end inside the frame, which is 1080
// high. obIFTimed ends at 720 + 255 = 975 and counts. obIFAscii is marked visible but starts at
// 1080 and ends at 1335, so the frame cuts it off. obIFKey and obIFTDS drop out through their
// visible flag.
TEST_F(MainWindowTest, OnlyTheLine21AndTimedCaptionOptionsCanBeSeenInTheInputFrame) {
  frmNox& w = mainWindow();
  std::vector<std::string> seen;
  for (forms::OptionButton* o : {&w.obIFL21Serial, &w.obIFL21USB, &w.obIFTimed, &w.obIFAscii, &w.obIFKey, &w.obIFTDS})
    if (o->visible() && o->top() + o->height() <= w.Frame1.height()) seen.push_back(o->caption());
  EXPECT_EQ(seen, (std::vector<std::string>{"Line-21 (Serial)", "Line-21 (Adrienne USB)", "Timed Captions"}));
}

TEST_F(MainWindowTest, MenusSitInTheirParentsWithTheirCaptions) {
  frmNox& w = mainWindow();
  // The parent is given by the name of the menu item, and an empty name marks a top-level menu.
  struct Menu {
    forms::MenuItem* item;
    const char* caption;
    const char* parent;
  };
  for (const Menu& m : {Menu{&w.mnuMenuFile, "&File", ""}, Menu{&w.mnuFilePrefs, "&Preferences", "mnuMenuFile"},
                        Menu{&w.mnuFileExit, "E&xit", "mnuMenuFile"}, Menu{&w.mnuMenuHelp, "&Help", ""},
                        Menu{&w.mnuHelpHelp, "&Help Contents               F1", "mnuMenuHelp"},
                        Menu{&w.mnuHelpSep1, "-", "mnuMenuHelp"},
                        Menu{&w.mnuHelpAbout, "&About Lumaquill", "mnuMenuHelp"}}) {
    EXPECT_EQ(m.item->caption(), m.caption);
    EXPECT_EQ(m.item->parent(), m.parent);
  }
  EXPECT_TRUE(w.mnuHelpSep1.isSeparator());
}

// Plays the view reporting new geometry to the form. In the normal state the position is accepted
// but the size goes back to what it was at load; while minimised the size is taken as it comes.
TEST_F(MainWindowTest, ResizingInTheNormalStateSnapsBackMinimisingDoesNot) {
  frmNox& w = mainWindow();
  const int width = w.width(), height = w.height();
  EXPECT_EQ(w.loadedWidth(), width);
  EXPECT_EQ(w.loadedHeight(), height);

  // The window is 600 wider and 300 lower than at load, so both dimensions must be put back while
  // the new position 30, 45 stays.
  w.viewGeometryChanged({30, 45, width + 600, height - 300}, forms::WindowState::Normal);
  EXPECT_EQ(w.geometry(), (Geometry{30, 45, width, height}));

  w.viewGeometryChanged({30, 45, 2400, 400}, forms::WindowState::Minimized);
  EXPECT_EQ(w.width(), 2400);  // left alone while minimised
  // Restoring after the minimised size of 2400 by 400 must end at the loaded size, so the small
  // size may not replace the remembered one.
  w.viewGeometryChanged({30, 45, width, height}, forms::WindowState::Normal);
  EXPECT_EQ(w.geometry(), (Geometry{30, 45, width, height}));
}

// Panels are counted from 1. An empty status must clear the panel and not leave the previous
// message standing.
TEST_F(MainWindowTest, StatusGoesToTheFirstPanel) {
  frmNox& w = mainWindow();
  nox.doStatus("null byte");
  EXPECT_EQ(w.sbStatus.panelText(1), "null byte");
  nox.doStatus("");
  EXPECT_EQ(w.sbStatus.panelText(1), "");
}

// Help windows are not single instances: F1 and the menu item add one each, so the list grows to
// two. The return value of keyDown tells whether the window used up the key.
TEST_F(MainWindowTest, F1AndHelpContentsEachOpenAHelpWindow) {
  frmNox& w = mainWindow();
  EXPECT_TRUE(w.keyDown(forms::kKeyF1, 0));
  w.mnuHelpHelp.click();
  EXPECT_EQ(factory.info.helpWindows().size(), 2u);
  EXPECT_FALSE(w.keyDown('A', 0));  // other keys are the controls'
  EXPECT_EQ(factory.info.helpWindows().size(), 2u);
}

TEST_F(MainWindowTest, MenusAndTheCodeLabelOpenTheirWindows) {
  frmNox& w = mainWindow();
  w.mnuFilePrefs.click();
  ASSERT_NE(factory.info.prefs(), nullptr);
  EXPECT_TRUE(factory.info.prefs()->visible());

  w.mnuHelpAbout.click();
  ASSERT_NE(factory.info.about(), nullptr);
  EXPECT_TRUE(factory.info.about()->visible());
  // From the menu the about box is modeless, unlike the same form at start-up, where it is shown
  // modally.
  EXPECT_FALSE(factory.info.about()->isModal());

  w.lblControlCodes.click();
  ASSERT_NE(factory.info.ansiTable(), nullptr);
  EXPECT_TRUE(factory.info.ansiTable()->visible());
}

// The fake process reports its end by throwing ProcessExited, so each of the three ways needs a
// fresh program. n2 is declared last and therefore destroyed first, before the environment,
// factory and store it was built with.
TEST_F(MainWindowTest, ExitButtonMenuAndCloseBoxEachShutDown) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    forms::testing::FakeEnvironment fx2;
    UiFactory f2;
    core::MemorySettingsStore s2;
    core::Nox n2{fx2.env, s2, f2};
    n2.state().frmNox = f2.makeMainWindow(n2);
    // The window belongs to the state of n2 and is still there after the exception, so the status
    // text can be read afterwards.
    auto& w = static_cast<frmNox&>(n2.state().frmNox->form());
    w.show();
    EXPECT_THROW(way == 0   ? w.cmdExit.click()
                 : way == 1 ? w.mnuFileExit.click()
                            : w.closeRequested(),
                 forms::testing::ProcessExited);
    EXPECT_EQ(w.sbStatus.panelText(1), "Closing input filter. Stand by...");
    EXPECT_EQ(s2.flushes, 1);  // the settings were written before the end
  }
}

// Choosing a filter clears the flag of the one before, as the Serial flag shows after the USB
// click. The factory log proves that each click made just one filter form, in click order. obIFTDS
// is hidden from the operator but still works when clicked from code.
TEST_F(MainWindowTest, OptionButtonsSelectTheirFilters) {
  frmNox& w = mainWindow();
  w.obIFL21Serial.click();
  EXPECT_TRUE(nox.state().bIFL21Serial);
  w.obIFL21USB.click();
  EXPECT_FALSE(nox.state().bIFL21Serial);
  EXPECT_TRUE(nox.state().bIFL21USB);
  w.obIFAscii.click();
  EXPECT_TRUE(nox.state().bIFAscii);
  w.obIFTDS.click();
  EXPECT_TRUE(nox.state().bIFTDS);
  EXPECT_EQ(factory.made, (std::vector<std::string>{"frmL21Serial", "frmL21USB", "frmInAscii", "frmInTDS"}));
}

TEST_F(MainWindowTest, OutputBoxesDriveTheOutputFlags) {
  frmNox& w = mainWindow();
  // ledOutputOn() ticks chkOutDW, which makes the output form; the log then holds nothing but the
  // request to show it.
  StubOutput& out = ledOutputOn();
  EXPECT_TRUE(nox.state().bOutDW);
  EXPECT_EQ(out.log, (std::vector<std::string>{"showForm"}));
  w.chkOutDW.setValue(0);
  EXPECT_FALSE(nox.state().bOutDW);

  w.chkOutQT.click();
  w.chkOutRT.click();
  w.chkOutWT.click();
  EXPECT_TRUE(nox.state().bOutQT && nox.state().bOutRT && nox.state().bOutWT);
  // The declick methods untick a box from code, and the matching output flag must fall with it.
  w.declickQT();
  w.declickReal();
  w.declickWimp();
  EXPECT_FALSE(nox.state().bOutQT || nox.state().bOutRT || nox.state().bOutWT);
  EXPECT_EQ(w.chkOutQT.value(), 0);
}

// An interval of 0 means that no pause is running, even while the timer is enabled.
// startPause(1500) must not end at 1499 ms but exactly at 1500. Afterwards the interval is 0 again
// and the timer is disabled, so the pause cannot end twice.
TEST_F(MainWindowTest, GeneralTimerEndsAPauseOnce) {
  frmNox& w = mainWindow();
  EXPECT_TRUE(w.GeneralTimer.timerEnabled());
  EXPECT_EQ(w.GeneralTimer.interval(), 0);
  nox.startPause(1500);
  fx.clock.advance(1499);
  EXPECT_FALSE(nox.state().pauseElapsed);
  fx.clock.advance(1);
  EXPECT_TRUE(nox.state().pauseElapsed);
  EXPECT_EQ(w.GeneralTimer.interval(), 0);
  EXPECT_FALSE(w.GeneralTimer.timerEnabled());
}

// Runs the whole start-up on the fake clock. The modal splash lets that clock run for its full
// time, and the clock stands at exactly kSplashMs afterwards, so no other step of the start-up may
// wait.
TEST_F(MainWindowTest, StartUpShowsTheSplashForFiveSecondsThenTheMainWindowAtTheTopLeft) {
  fx.process.programDir = "/opt/k21";
  nox.Main();
  ASSERT_GE(host.shown.size(), 2u);
  EXPECT_EQ(host.shown[0].name, "frmSplash");
  EXPECT_EQ(host.shown[0].mode, forms::ShowMode::Modal);
  EXPECT_EQ(host.shown[1].name, "frmNox");
  EXPECT_EQ(fx.clock.nowMs(), frmSplash::kSplashMs);
  EXPECT_FALSE(factory.info.about()->visible());
  // Main() has built the window itself, so it is taken from the state and not made by the fixture.
  frmNox& w = static_cast<frmNox&>(nox.state().frmNox->form());
  EXPECT_EQ(w.left(), 0);
  EXPECT_EQ(w.top(), 0);
  EXPECT_EQ(w.rtbReadHistory.height(), 3065);
  EXPECT_EQ(w.chkOutDW.value(), 1);  // LED output on
  EXPECT_TRUE(w.obIFL21Serial.value());  // the default filter
}

}  // namespace
}  // namespace k21::ui::testing
