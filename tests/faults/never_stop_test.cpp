// Ordinary things the operator or the machine does mid-show must not stop
// the captions: a modal window held open, a notice with the board's port
// closed, a modem hang-up on the board's line. The program's parts over two
// pseudo-terminals, captions flowing from the decoder box's line to the
// board's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/qt_services.h"
#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

// How a modal window comes up from a handler inside the capture loop.
struct ModalCase {
  const char* name;
  std::function<void(Rig&)> open;
};

class ModalWindow : public ::testing::TestWithParam<ModalCase> {};

// While the window is up (as long as the operator leaves it), a caption sent
// by the decoder box reaches the board; the window is still up when it does.
TEST_P(ModalWindow, DoesNotHoldTheCaptions) {
  Rig rig("k21_fault_modal");
  QElapsedTimer sent;
  std::int64_t delayMs = -1;
  auto modalUp = [] { return QApplication::activeModalWidget() != nullptr; };

  Script s;
  s.everyTick = [&] { rig.pullBoard(); };
  s.then("the decoder box's port captures", [&] { return rig.capturing(); }, 15000);
  s.act("a first caption", [&] { rig.inLine->send(popOn({"BEFORE"})); });
  s.then("the board shows it", [&] { return rig.boardShows("BEFORE"); });
  s.act("the modal window opens", [&] { GetParam().open(rig); });
  s.then("it is up", modalUp);
  s.then("and stays up a while", [&, since = QElapsedTimer()]() mutable {
    if (!since.isValid()) since.start();
    return modalUp() && since.elapsed() >= 1000;
  });
  s.act("a caption while it is up", [&] {
    sent.start();
    rig.inLine->send(popOn({"WHILE UP"}));
  });
  s.then(
      "the board shows it while the window is still up",
      [&] {
        if (!modalUp()) return false;
        if (!rig.boardShows("WHILE UP")) return false;
        delayMs = sent.elapsed();
        return true;
      },
      5000);
  s.act("the window is closed", [&] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
  });
  s.then("it is gone", [&] { return !modalUp(); });
  s.act("a caption after", [&] { rig.inLine->send(popOn({"AFTER"})); });
  s.then("the board shows it", [&] { return rig.boardShows("AFTER"); });
  s.atEnd = [&] {
    if (QWidget* w = QApplication::activeModalWidget()) w->close();
    rig.nox->stopCapture();
  };
  rig.run(s);
  EXPECT_EQ(s.failure(), "") << rig.board.board.reflector();
  EXPECT_TRUE(rig.board.board.errors().empty());
  std::printf("[ modal window ] %s: caption on the board %lld ms after it was sent\n", GetParam().name,
              static_cast<long long>(delayMs));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ModalWindow,
    ::testing::Values(
        // The board's Setup button: the serial control's own dialog.
        ModalCase{"BoardSetupDialog", [](Rig& rig) { rig.clickLater(*rig.outWindow(), "cmdPortOutSetup"); }},
        // A message box, as any handler shows one.
        ModalCase{"MessageBox",
                  [](Rig&) {
                    QTimer::singleShot(0, [] { platform::QtMessageBoxes().message("Held open by the test."); });
                  }}),
    [](const ::testing::TestParamInfo<ModalCase>& i) { return std::string(i.param.name); });

// "Hang Up" on the board's line while captions flow: the line carries
// nothing for 1.5 s, then "+++", nothing for 1.5 s, then "ATH" CR; the
// frames of the captions that came meanwhile follow, in order.
TEST(HangUp, TheBoardLineCarriesExactlyTheEscapeAndTheFramesFollowIt) {
  Rig rig("k21_fault_hangup");
  struct Chunk {
    std::int64_t ms;
    std::string bytes;
  };
  std::vector<Chunk> chunks;
  QElapsedTimer clock;
  std::string quietBoard;

  Script s;
  s.everyTick = [&] {
    if (!clock.isValid()) {
      rig.pullBoard();
      return;
    }
    std::string got = rig.outLine->take();
    if (!got.empty()) chunks.push_back({clock.elapsed(), got});
  };
  s.then("the decoder box's port captures", [&] { return rig.capturing(); }, 15000);
  s.act("a first caption", [&] { rig.inLine->send(popOn({"BEFORE"})); });
  s.then("the board shows it", [&] { return rig.boardShows("BEFORE"); });
  s.then("the board's line is quiet", [&, since = QElapsedTimer()]() mutable {
    if (!since.isValid()) since.start();
    return since.elapsed() >= 300;
  });
  s.act("Hang Up", [&] {
    clock.start();
    rig.clickLater(*rig.outWindow(), "cmdPortOutHangup");
  });
  s.then("the escape runs", [&] { return rig.outWindow()->hangingUp(); });
  s.then("half a second in", [&] { return clock.elapsed() >= 500; });
  s.act("a caption in the first guard time", [&] { rig.inLine->send(popOn({"DURING ONE"})); });
  s.then("two seconds in", [&] { return clock.elapsed() >= 2000; });
  s.act("a caption in the second", [&] { rig.inLine->send(popOn({"DURING TWO"})); });
  s.then("the escape is over", [&] { return !rig.outWindow()->hangingUp(); }, 10000);
  s.then("the frames have come", [&, since = QElapsedTimer()]() mutable {
    if (!since.isValid()) since.start();
    return since.elapsed() >= 500;
  });
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);
  ASSERT_EQ(s.failure(), "");

  std::string all;
  std::int64_t plusAt = -1, athAt = -1;
  for (const Chunk& c : chunks) {
    if (plusAt < 0 && (all + c.bytes).find("+++") != std::string::npos) plusAt = c.ms;
    if (athAt < 0 && (all + c.bytes).find("ATH\r") != std::string::npos) athAt = c.ms;
    all += c.bytes;
  }
  ASSERT_EQ(all.substr(0, 7), "+++ATH\r") << "nothing before, between or in the escape";
  // The guard times, from the press and from "+++" (the pause timer's own
  // accuracy is a few ms; a frame inside them would come far earlier).
  EXPECT_GE(plusAt, 1450);
  EXPECT_GE(athAt - plusAt, 1450);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.front().bytes.substr(0, 3), "+++") << "the first bytes after the press";
  // Then the frames of both captions, in order.
  rig.board.board.feed(all.substr(7));
  EXPECT_TRUE(rig.board.board.errors().empty());
  EXPECT_TRUE(rig.boardShows("DURING TWO")) << rig.board.board.reflector();
  const std::string frames = all.substr(7);
  EXPECT_LT(frames.find("ENO GNIRUD"), frames.find("OWT GNIRUD")) << "in the order they came";
  std::printf("[ hang up ] +++ at %lld ms, ATH at %lld ms after the press; %zu bytes of frames after it\n",
              static_cast<long long>(plusAt), static_cast<long long>(athAt), frames.size());
}

// With the board's port closed, actions that send many frames (Clear
// Display and Startup Message in Sunrise form, 14 and 26 frames) are told,
// and the program goes on running its events meanwhile: the notice's beep
// does not hold it. (That each gives one notice is counted in the window's
// own tests.)
TEST(Notices, ClosedPortActionsHoldNothing) {
  Rig rig("k21_fault_notices");
  Script s;
  s.everyTick = [&] { rig.pullBoard(); };
  s.then("the decoder box's port captures", [&] { return rig.capturing(); }, 15000);
  s.act("the board's port is closed and Sunrise set", [&] {
    auto out = rig.outWindow();
    rig.clickLater(*out, "cmdPortOutOpen");
    out->chkSunrise.setValue(1);
  });
  s.then("closed", [&] { return !rig.outWindow()->isLinkOpen(); });
  s.act("Clear Display, Startup Message", [&] {
    auto out = rig.outWindow();
    s.measuring = true;
    rig.clickLater(*out, "cmdClearDisplay");
    rig.clickLater(*out, "cmdSendTest");
  });
  s.then("a while later", [&, since = QElapsedTimer()]() mutable {
    if (!since.isValid()) since.start();
    return since.elapsed() >= 1000;
  });
  s.atEnd = [&] {
    s.measuring = false;
    rig.nox->stopCapture();
  };
  rig.run(s);
  ASSERT_EQ(s.failure(), "");
  EXPECT_EQ(rig.outWindow()->sbStatus.panelText(1), "Open port first.");
  // Each beep held the program for half a second: 20 s for the two, 7 s
  // and more for either click. The longest the event loop was kept from
  // running stays far below that, with a margin that holds under the
  // sanitizers on a busy machine.
  EXPECT_LT(s.longestGapMs(), 5000);
  std::printf("[ notices ] longest time the event loop was held: %lld ms\n",
              static_cast<long long>(s.longestGapMs()));
}

}  // namespace
}  // namespace k21::faults
