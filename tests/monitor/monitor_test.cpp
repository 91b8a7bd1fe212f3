// The board monitor fed by the real output window over fake serial ports:
// every frame the window sends reaches it, with the port open or closed;
// the reflector's view by default, the board's face on request; greyed
// while the port is closed; shown beside the output window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/frmBoardMonitor.h"
#include "tests/display/outdw_fixture.h"

namespace k21::display::testing {
namespace {

class MonitorTest : public OutDWTest {
 protected:
  void SetUp() override {
    st.DoStartupBarker = true;
    st.StartupBarker = "Please adjust<br>your reflector";
    nox.splitStartupBarker();
  }
  frmBoardMonitor& monitor() { return w->monitor(); }
  std::vector<std::string> rows() {
    return {monitor().picBoard.row(1), monitor().picBoard.row(2), monitor().picBoard.row(3)};
  }
  // A row as padded to the board's 32 columns.
  static std::string padded(std::string s) {
    s.resize(32, ' ');
    return s;
  }
  static std::string mirrored(std::string s) { return mirrorRow(padded(std::move(s))); }
};

TEST_F(MonitorTest, FramesSentWithThePortOpenShowTheReflectorsViewBright) {
  switchOn();
  EXPECT_EQ(monitor().shownText(), "Please adjust\nyour reflector\n");
  EXPECT_EQ(rows(),
            (std::vector<std::string>{padded("Please adjust"), padded("your reflector"), padded("")}));
  EXPECT_TRUE(monitor().portOpen());
  EXPECT_FALSE(monitor().picBoard.greyed());
  EXPECT_FALSE(monitor().picBoard.mirrored());
  EXPECT_EQ(monitor().lblView.caption(), frmBoardMonitor::kReflectorNote);
  // What the port carried, read back, is what the monitor shows.
  EXPECT_EQ(board().reflectorTrimmed(), monitor().board().reflectorTrimmed());
  EXPECT_TRUE(monitor().board().errors().empty());

  // The board's face: the same rows in the board's own order, drawn as
  // mirror writing.
  monitor().chkFace.click();
  EXPECT_EQ(rows(),
            (std::vector<std::string>{mirrored("Please adjust"), mirrored("your reflector"), padded("")}));
  EXPECT_TRUE(monitor().picBoard.mirrored());
  EXPECT_EQ(monitor().lblView.caption(), frmBoardMonitor::kFaceNote);
  monitor().chkFace.click();
  EXPECT_EQ(monitor().picBoard.row(1), padded("Please adjust"));
}

TEST_F(MonitorTest, FramesSentWhileThePortIsClosedAreShownGreyed) {
  ports.refuseOpen = true;
  switchOn();
  // The erase and the startup caption were dropped at the port, and shown.
  EXPECT_TRUE(port->written.empty());
  EXPECT_EQ(monitor().shownText(), "Please adjust\nyour reflector\n");
  EXPECT_TRUE(monitor().picBoard.greyed());
  EXPECT_FALSE(monitor().portOpen());
  EXPECT_EQ(monitor().lblView.caption(),
            std::string(frmBoardMonitor::kReflectorNote) + frmBoardMonitor::kClosedNote);

  // The operator's commands go the same way.
  w->tbPending.setText("ON THE BOARD");
  w->cmdSendAt.click();
  EXPECT_EQ(monitor().shownText(), "Please adjust\nyour reflector\nON THE BOARD");
  w->cmdDim.click();
  EXPECT_TRUE(monitor().picBoard.dim());
  w->cmdClearDisplay.click();
  EXPECT_EQ(monitor().shownText(), "\n\n");
  EXPECT_TRUE(monitor().picBoard.greyed());
}

// Without a display the monitor can never be opened: the board gets every
// frame, the monitor reads none of them.
TEST_F(MonitorTest, WithoutADisplayTheBoardGetsTheFramesAndTheMonitorNone) {
  fx.host.windowsShown = false;
  switchOn();
  EXPECT_EQ(board().reflectorTrimmed(), "Please adjust\nyour reflector\n");
  EXPECT_EQ(monitor().board().reflectorTrimmed(), "\n\n");
  EXPECT_EQ(monitor().shownText(), "\n\n");
}

TEST_F(MonitorTest, ThePictureFollowsThePortAsItClosesAndOpens) {
  switchOn();
  ASSERT_FALSE(monitor().picBoard.greyed());
  w->cmdPortOutOpen.click();  // close
  EXPECT_TRUE(monitor().picBoard.greyed());
  EXPECT_EQ(monitor().shownText(), "Please adjust\nyour reflector\n");  // the board keeps what it had
  w->cmdPortOutOpen.click();                                            // open again
  EXPECT_FALSE(monitor().picBoard.greyed());
}

TEST_F(MonitorTest, EveryFrameReachesTheListenerWithThePortsState) {
  std::vector<std::pair<std::string, bool>> heard;
  switchOn();
  w->onFrame = [&](const std::string& frame, bool open) { heard.emplace_back(frame, open); };
  w->cmdBright.click();
  w->cmdPortOutOpen.click();  // close
  w->cmdDim.click();
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard[0], std::make_pair(std::string("\x01\x20\x7F\x20\x01"), true));
  EXPECT_EQ(heard[1], std::make_pair(std::string("\x01\x20\x7F/\x01"), false));
  EXPECT_EQ(port->written.substr(port->written.size() - 5), std::string("\x01\x20\x7F\x20\x01"));
}

TEST_F(MonitorTest, TheMonitorButtonShowsItUnderTheOutputWindowInsideTheScreen) {
  switchOn();
  EXPECT_FALSE(monitor().visible());
  w->cmdMonitor.click();
  ASSERT_TRUE(monitor().visible());
  EXPECT_EQ(monitor().caption(), "Board Monitor");
  EXPECT_EQ(fx.host.shown.back().name, "frmBoardMonitor");
  EXPECT_EQ(fx.host.shown.back().mode, forms::ShowMode::Modeless);
  EXPECT_EQ(fx.host.shown.back().owner, w.get());
  const int screenW = fx.screen.width, screenH = fx.screen.height;
  EXPECT_GE(monitor().left(), 0);
  EXPECT_GE(monitor().top(), w->top() + w->height());
  EXPECT_LE(monitor().left() + monitor().width(), screenW);
  EXPECT_LE(monitor().top() + monitor().height(), screenH);

  // Its close box hides it; the button brings it back, still fed meanwhile.
  monitor().closeRequested();
  EXPECT_FALSE(monitor().visible());
  w->cmdClearDisplay.click();
  w->cmdMonitor.click();
  EXPECT_TRUE(monitor().visible());
  EXPECT_EQ(monitor().shownText(), "\n\n");

  // LED output off: the monitor goes with its window.
  main->outDW.setValue(0);
  EXPECT_FALSE(monitor().visible());
}

struct Placement {
  const char* name;
  forms::Geometry beside;  // the output window
  int screenWidth, screenHeight;
  int left, top;  // where the monitor goes
};

class MonitorPlacement : public ::testing::TestWithParam<Placement> {};

// The monitor is 12060 by 3270 twips.
TEST_P(MonitorPlacement, BesideTheWindowAndInsideTheScreen) {
  const Placement& p = GetParam();
  forms::testing::FakeEnvironment fx;
  fx.screen.width = p.screenWidth;
  fx.screen.height = p.screenHeight;
  core::MemorySettingsStore store;
  Ports ports;
  TestFactory factory{ports};
  core::Nox nox{fx.env, store, factory};
  auto beside = forms::makeForm<TestMainWindow>(nox);
  beside->setGeometry(p.beside);
  auto m = forms::makeForm<frmBoardMonitor>(nox);
  m->showBeside(*beside);
  EXPECT_EQ(m->left(), p.left);
  EXPECT_EQ(m->top(), p.top);
  EXPECT_LE(m->left() + m->width(), p.screenWidth);
  EXPECT_LE(m->top() + m->height(), p.screenHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, MonitorPlacement,
    ::testing::Values(
        Placement{"Below", {6000, 0, 7800, 4740}, 28800, 16200, 6000, 4740},
        Placement{"BelowMovedLeft", {20000, 0, 7800, 4740}, 28800, 16200, 28800 - 12060, 4740},
        Placement{"RightWhenNoRoomBelow", {0, 0, 7800, 14000}, 28800, 16200, 7800, 0},
        Placement{"MovedInWhenNeitherFits", {6000, 0, 7800, 8000}, 14400, 9000, 14400 - 12060, 9000 - 3270},
        Placement{"NarrowedToANarrowScreen", {6000, 0, 7800, 4740}, 9000, 9000, 0, 4740}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k21::display::testing
