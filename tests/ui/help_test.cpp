// The help viewer: where it opens, what it opens, and its titles while a
// page loads.
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace k21::ui::testing {
namespace {

using Cmd = forms::Browser::Command;

// Windows are opened through the factory with no real browser: a fake engine per window records
// the commands it gets, and a test calls finish() to end a page load. Timer polling moves only
// when the test advances the fake clock, so titles can be checked tick by tick.
class HelpTest : public UiTest {
 protected:
  // The newest window is last in the list. The list holds shared pointers, so the returned
  // reference survives later openings but not the closing of that window.
  frmHelp& openOne() {
    factory.openHelp(nox);
    return *factory.info.helpWindows().back();
  }
  FakeBrowserEngine& engine(frmHelp& w) { return *host.engineOf(w); }
};

TEST_F(HelpTest, EachRequestOpensANewWindowModelessWithoutOwner) {
  frmNox& main = mainWindow();
  EXPECT_TRUE(main.keyDown(forms::kKeyF1, 0));
  EXPECT_TRUE(main.keyDown(forms::kKeyF1, 0));
  const auto& windows = factory.info.helpWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_NE(windows[0].get(), windows[1].get());
  for (const auto& w : windows) {
    EXPECT_TRUE(w->visible());
    EXPECT_EQ(w->caption(), "Lumaquill - Help");
  }
  int helpShows = 0;
  for (const auto& s : host.shown) {
    // Other windows, such as the main one, may be in the same record, so only help windows are
    // counted.
    if (s.name != "frmHelp") continue;
    ++helpShows;
    EXPECT_EQ(s.mode, forms::ShowMode::Modeless);
    EXPECT_EQ(s.owner, nullptr);
  }
  EXPECT_EQ(helpShows, 2);
}

// The two folders differ so that a path built from the current folder would fail. Both are set
// before opening, because the start address is worked out then.
TEST_F(HelpTest, OpensTheStartPageUnderTheProgramFolderWhateverTheCurrentFolder) {
  fx.process.programDir = "/opt/kestrova21/bin";
  fx.process.currentDir = "/srv/elsewhere";
  frmHelp& w = openOne();
  const std::string start = "/opt/kestrova21/bin/HelpFiles/index.htm";
  EXPECT_EQ(w.StartingAddress, start);
  EXPECT_EQ(w.cboAddress.text(), start);
  EXPECT_EQ(w.cboAddress.items(), (std::vector<std::string>{start}));
  ASSERT_EQ(engine(w).commands.size(), 1u);
  EXPECT_EQ(engine(w).commands[0].command, Cmd::Navigate);
  EXPECT_EQ(engine(w).commands[0].arg, start);
}

// The program asks for index.htm and lq_topics.htm in lower case. On a case-sensitive file system
// these files are found only by a search that ignores case, and the window keeps the spelling
// found on disk.
TEST_F(HelpTest, StartPageIsFoundWhateverTheCaseOfItsFileName) {
  TempDir tmp;
  tmp.write("HelpFiles/Index.htm", "<html></html>");
  tmp.write("HelpFiles/LQ_Topics.htm", "<html></html>");
  const auto& dir = tmp.path();
  fx.process.programDir = tmp.str();
  frmHelp& w = openOne();
  EXPECT_EQ(w.StartingAddress, (dir / "HelpFiles" / "Index.htm").string());
  EXPECT_EQ(w.searchPage, (dir / "HelpFiles" / "LQ_Topics.htm").string());
}

TEST_F(HelpTest, PlacedBesideTheMainWindowOverHalfTheScreen) {
  frmNox& main = mainWindow();
  main.move(0, 600);
  fx.screen.width = 1280 * 15;
  fx.screen.height = 1024 * 15;
  frmHelp& w = openOne();
  // With a screen 19200 wide and 15360 high, the window is 9600 wide, half the screen, and takes
  // the full height. Its left edge is 9600 - 100 = 9500, and its top is the main window's 600.
  EXPECT_EQ(w.geometry(), (forms::Geometry{640 * 15 - 100, 600, 640 * 15, 1024 * 15}));
  // The address box sits under its label; address box and page follow the width.
  EXPECT_EQ(w.cboAddress.left(), 50);
  EXPECT_EQ(w.cboAddress.top(), w.lblAddress.top() + w.lblAddress.height() + 15);
  // The controls are laid out in the area inside the frame, so the frame is taken off first. The
  // 100 subtracted from the width leaves a margin of 50 on each side, matching the address box's
  // left of 50.
  const int innerW = 640 * 15 - frmHelp::kFrameWidth, innerH = 1024 * 15 - frmHelp::kFrameHeight;
  EXPECT_EQ(w.cboAddress.width(), innerW - 100);
  EXPECT_EQ(w.brwWebBrowser.width(), innerW - 100);
  EXPECT_EQ(w.brwWebBrowser.height(), innerH - (w.picAddress.top() + w.picAddress.height()) - 100);

  // A resize reported by the view must lay the controls out again: an inner width of 6000 gives a
  // browser 5900 wide.
  w.viewGeometryChanged({10, 10, 6000 + frmHelp::kFrameWidth, 5000 + frmHelp::kFrameHeight},
                        forms::WindowState::Normal);
  EXPECT_EQ(w.brwWebBrowser.width(), 5900);
  EXPECT_EQ(w.brwWebBrowser.height(), 5000 - (w.picAddress.top() + w.picAddress.height()) - 100);
}

TEST_F(HelpTest, TitleReadsWorkingWhileBusyThenThePageName) {
  frmHelp& w = openOne();
  EXPECT_TRUE(w.timTimer.timerEnabled());
  EXPECT_EQ(w.timTimer.interval(), 5);
  fx.clock.advance(5);
  EXPECT_EQ(w.caption(), "Working...");
  // Ten more intervals pass with the page still loading, so polling must go on without changing
  // the title.
  fx.clock.advance(50);
  EXPECT_EQ(w.caption(), "Working...");

  engine(w).finish("Kestrova21 Help");
  EXPECT_EQ(w.caption(), "Kestrova21 Help");  // download complete
  // The finished load has already set the right title. Overwriting it proves that the next tick
  // writes the page name itself before it switches the timer off.
  w.setCaption("stale");
  fx.clock.advance(5);
  EXPECT_EQ(w.caption(), "Kestrova21 Help");  // the poll ends on the name
  EXPECT_FALSE(w.timTimer.timerEnabled());
  fx.clock.advance(100);
  EXPECT_EQ(w.caption(), "Kestrova21 Help");
}

TEST_F(HelpTest, StopEndsThePollingAtOnceWithTheLocationName) {
  frmHelp& w = openOne();
  engine(w).finish("Start");
  // Refresh starts a load that is never finished, so only Stop can end the busy state. The clock
  // is not advanced between Stop and the title check, which shows that the title does not wait for
  // a tick.
  w.tbToolBar.clickButton("Refresh");  // busy again
  fx.clock.advance(5);
  EXPECT_EQ(w.caption(), "Working...");
  w.tbToolBar.clickButton("Stop");
  EXPECT_EQ(w.caption(), "Start");
  EXPECT_FALSE(w.timTimer.timerEnabled());
  fx.clock.advance(100);
  EXPECT_EQ(w.caption(), "Start");
  EXPECT_EQ(engine(w).commands.back().command, Cmd::Stop);
}

TEST_F(HelpTest, ToolbarButtonsDriveTheBrowserAndRestartThePolling) {
  frmHelp& w = openOne();
  // Opening the window starts a load and the timer. Finishing the load and letting one tick pass
  // turns the timer off, which the loop requires before each click.
  engine(w).finish("Start");
  fx.clock.advance(5);
  struct Case {
    const char* key;
    Cmd command;
    std::string arg;
  };
  const std::string folder = "/opt/kestrova21/bin/HelpFiles/";
  for (const Case& c : {Case{"Back", Cmd::Back, ""}, Case{"Forward", Cmd::Forward, ""},
                        Case{"Refresh", Cmd::Refresh, ""}, Case{"Home", Cmd::Navigate, folder + "index.htm"},
                        Case{"Search", Cmd::Navigate, folder + "lq_topics.htm"}}) {
    SCOPED_TRACE(c.key);
    ASSERT_FALSE(w.timTimer.timerEnabled());
    w.tbToolBar.clickButton(c.key);
    EXPECT_TRUE(w.timTimer.timerEnabled());
    EXPECT_EQ(engine(w).commands.back().command, c.command);
    EXPECT_EQ(engine(w).commands.back().arg, c.arg);
    // This brings the window back to idle, so the next button is seen to restart the timer by
    // itself.
    engine(w).finish("Page");
    fx.clock.advance(5);
  }
}

TEST_F(HelpTest, EnterOrAChosenEntryInTheAddressBoxNavigatesThereWithoutAddingToTheList) {
  frmHelp& w = openOne();
  engine(w).finish("Start");
  fx.clock.advance(5);
  w.cboAddress.setText("/opt/kestrova21/bin/HelpFiles/lq_over_faq.htm");
  int code = forms::kKeyReturn;
  w.cboAddress.onKeyDown(code, 0);
  EXPECT_EQ(engine(w).commands.back().arg, "/opt/kestrova21/bin/HelpFiles/lq_over_faq.htm");
  EXPECT_TRUE(w.timTimer.timerEnabled());
  // The one entry is the start page added at opening; the typed address is visited but not listed.
  EXPECT_EQ(w.cboAddress.listCount(), 1);

  // Choosing an entry navigates without the Enter key and replaces the typed text with that entry.
  w.cboAddress.setListIndex(0);
  EXPECT_EQ(engine(w).commands.back().arg, w.StartingAddress);
  EXPECT_EQ(w.cboAddress.text(), w.StartingAddress);
}

// An address the platform will not open is answered at once: the operator
// is told why, the browser is not asked, the page and the list stay.
TEST_F(HelpTest, ARefusedAddressIsToldAndNotOpened) {
  // The hook returns the reason for refusing an address, or an empty string to let it through.
  // Here it refuses only /dev/zero.
  factory.info.refuseHelpAddress = [](const std::string& address) {
    return address == "/dev/zero" ? std::string("\"/dev/zero\" is not opened: it is not a file") : std::string();
  };
  frmHelp& w = openOne();
  engine(w).finish("Start");
  fx.clock.advance(5);
  // The start page has already been requested, so a refusal is shown by this count staying the
  // same.
  const std::size_t asked = engine(w).commands.size();
  w.cboAddress.setText("/dev/zero");
  int code = forms::kKeyReturn;
  w.cboAddress.onKeyDown(code, 0);
  EXPECT_EQ(engine(w).commands.size(), asked);
  // No load begins, so polling must stay off; a running timer could replace the title of the page
  // still shown.
  EXPECT_FALSE(w.timTimer.timerEnabled());
  EXPECT_EQ(w.caption(), "Start");
  ASSERT_EQ(fx.messages.notified.size(), 1u);
  EXPECT_EQ(fx.messages.notified[0], "\"/dev/zero\" is not opened: it is not a file");

  // Any other address goes to the browser as before.
  w.cboAddress.setText("/opt/kestrova21/bin/HelpFiles/lq_over_faq.htm");
  w.cboAddress.onKeyDown(code, 0);
  EXPECT_EQ(engine(w).commands.back().arg, "/opt/kestrova21/bin/HelpFiles/lq_over_faq.htm");
}

TEST_F(HelpTest, AClosedWindowIsLetGoTheOthersStay) {
  openOne();
  frmHelp& second = openOne();
  // A weak pointer does not keep the window alive, so its expiry proves that closing released the
  // last owner. The reference named second must not be used after that.
  std::weak_ptr<frmHelp> watch = factory.info.helpWindows().back();
  second.closeRequested();
  EXPECT_EQ(factory.info.helpWindows().size(), 1u);
  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(factory.info.helpWindows().front()->visible());
}

}  // namespace
}  // namespace k21::ui::testing
