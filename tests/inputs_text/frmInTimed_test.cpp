// The timed caption window on the manual clock: a file loaded, the show
// started, paused, nudged, offset and jumped, and the board given each page
// at its time.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "timed_window_rig.h"

namespace k21::inputs {
namespace {

// Four captions: a gap after the first, the third follows the second at
// once, the fourth is too long for one board page.
const char kFilm[] =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>One</i>\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,000\r\n- Two?\r\n- Yes.\r\n\r\n"
    "3\r\n00:00:04,000 --> 00:00:05,000\r\nThree\r\n\r\n"
    "4\r\n00:00:10,000 --> 00:00:14,000\r\n- aaaa\r\n- bbbb\r\n- cccc\r\n- dddd\r\n- eeee\r\n- ffff\r\n";

class Timed : public testing::TimedWindowRig {
 protected:
  Timed() { openTimed(); }

  void key(int code, int shift = 0) { w->onKeyDown(code, shift); }
};

TEST_F(Timed, SelectedFromTheMainWindowAndAFileLoaded) {
  ASSERT_TRUE(w);
  EXPECT_TRUE(st.bIFTimed);
  EXPECT_EQ(w->caption(), "Input: Timed Captions");
  EXPECT_TRUE(w->visible());
  choose(write("film.srt", kFilm));
  EXPECT_EQ(w->lblFileInfo.caption(), "4 captions, 00:00:01.000 to 00:00:14.000");
  EXPECT_EQ(w->tbFile.text(), "film.srt");
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Stopped);
  EXPECT_EQ(w->rtbNext.text(), "00:00:01.000\r\nOne");
  EXPECT_TRUE(out->calls.empty());  // stopped: the board is left alone
}

TEST_F(Timed, AFileWithoutCaptionsIsToldAndTheCaptionsInUseStay) {
  choose(write("film.srt", kFilm));
  choose(write("notes.srt", "just\ntext\n"));
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_NE(fx.messages.shown[0].find("notes.srt\": it holds no caption with times (line 1: text without a time)"),
            std::string::npos)
      << fx.messages.shown[0];
  EXPECT_EQ(w->captions().size(), 4u);
  EXPECT_EQ(w->tbFile.text(), "film.srt");
}

struct Moment {
  std::int64_t clockMs;
  const char* board;
};

TEST_F(Timed, TheShowPutsEachPageOnTheBoardAtItsTime) {
  choose(write("film.srt", kFilm));
  w->cmdStart.click();
  // Caption 4: six rows on a three-row board, two pages sharing its 4 s in
  // proportion to their length (equal here).
  const Moment show[] = {
      {0, "<nothing>"},  {990, "<nothing>"},          {1000, "One"},       {1990, "One"},
      {2000, ""},        {3000, "- Two?|- Yes."},     {4000, "Three"},     {5000, ""},
      {10000, "- aaaa|- bbbb|- cccc"}, {11990, "- aaaa|- bbbb|- cccc"}, {12000, "- dddd|- eeee|- ffff"},
      {14000, ""},
  };
  for (const Moment& m : show) {
    at(m.clockMs);
    EXPECT_EQ(board(), m.board) << "at " << m.clockMs;
  }
  // One pop-on page per state, none repeated while the clock ticks.
  EXPECT_EQ(out->calls.size(), 8u);
  for (const auto& c : out->calls) EXPECT_EQ(c.style, core::stylePage);
  EXPECT_EQ(w->lblClock.caption(), "00:00:14.000");
  EXPECT_EQ(w->lblState.caption(), "Running");
}

TEST_F(Timed, PauseHoldsTheClockAndResumeGoesOnFromThere) {
  choose(write("film.srt", kFilm));
  key(kKeyTimedStart);
  at(1500);
  key(kKeyTimedPause);
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Paused);
  EXPECT_EQ(w->cmdPause.caption(), "Resume  F6");
  at(60000);
  EXPECT_EQ(w->showTimeMs(), 1500);
  EXPECT_EQ(board(), "One");
  key(kKeyTimedPause);
  at(60499);
  EXPECT_EQ(board(), "One");
  at(60500);  // show time 2.000: the first caption ends
  EXPECT_EQ(board(), "");
  EXPECT_EQ(w->lblClock.caption(), "00:00:02.000");
}

TEST_F(Timed, NudgesAndATypedOffsetMoveTheCaptions) {
  choose(write("film.srt", kFilm));
  w->tbStartAt.setText("00:00:00.5");
  w->cmdStart.click();
  EXPECT_EQ(w->showTimeMs(), 500);
  key(kKeyTimedLater, forms::kShiftMask);  // +1 s
  key(kKeyTimedLater);                     // +0.1 s
  w->cmdEarlier01.click();                 // -0.1 s
  w->cmdLater01.click();                   // +0.1 s
  EXPECT_EQ(w->offsetMs(), 1100);
  EXPECT_EQ(w->tbOffset.text(), "+1.100");
  at(1599);  // show 2.099 is file 0.999
  EXPECT_EQ(board(), "<nothing>");
  at(1600);
  EXPECT_EQ(board(), "One");
  w->tbOffset.setText("-0.5");
  w->cmdOffset.click();  // show 2.100 is now file 2.600: between captions
  EXPECT_EQ(w->offsetMs(), -500);
  EXPECT_EQ(board(), "");
  key(kKeyTimedEarlier, forms::kShiftMask);  // file 3.600
  EXPECT_EQ(board(), "- Two?|- Yes.");
  w->tbOffset.setText("soon");
  w->cmdOffset.click();
  EXPECT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_EQ(w->offsetMs(), -1500);
  EXPECT_EQ(w->tbOffset.text(), "-1.500");
}

TEST_F(Timed, PreviousAndNextJumpToCaptionStarts) {
  choose(write("film.srt", kFilm));
  w->cmdStart.click();
  key(forms::kKeyPageDown);  // to caption 1
  EXPECT_EQ(w->showTimeMs(), 1000);
  EXPECT_EQ(board(), "One");
  key(forms::kKeyPageDown);
  key(forms::kKeyPageDown);
  EXPECT_EQ(w->showTimeMs(), 4000);
  EXPECT_EQ(board(), "Three");
  EXPECT_EQ(w->rtbCurrent.text(), "Three");
  EXPECT_EQ(w->rtbNext.text(), "00:00:10.000\r\n- aaaa\r\n- bbbb\r\n- cccc\r\n- dddd\r\n- eeee\r\n- ffff");
  at(500);  // the clock runs on from the jump: show 4.500
  EXPECT_EQ(w->showTimeMs(), 4500);
  key(forms::kKeyPageUp);  // back to the caption before the current one
  EXPECT_EQ(w->showTimeMs(), 3000);
  EXPECT_EQ(board(), "- Two?|- Yes.");
  w->cmdPrev.click();
  w->cmdPrev.click();
  EXPECT_EQ(w->showTimeMs(), 1000);
  // With an offset the jump lands where the caption is shown.
  w->tbOffset.setText("2");
  w->cmdOffset.click();
  w->cmdNext.click();
  EXPECT_EQ(w->showTimeMs(), 3000);  // caption 1 at file 1.000, shown at 3.000
  EXPECT_EQ(board(), "One");
}

TEST_F(Timed, AStartTimeThatIsNoTimeIsToldAndNothingStarts) {
  choose(write("film.srt", kFilm));
  w->tbStartAt.setText("half past");
  w->cmdStart.click();
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Stopped);
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_NE(fx.messages.shown[0].find("is not a time"), std::string::npos);
}

TEST_F(Timed, FileStartTimeAndOffsetAreKeptForTheNextShow) {
  std::string path = write("film.vtt", "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n");
  choose(path);
  w->tbStartAt.setText("01:00:00");
  w->tbOffset.setText("-2.25");
  w->cmdOffset.click();
  main->ascii.click();  // another filter: this window goes
  EXPECT_FALSE(st.bIFTimed);
  EXPECT_EQ(store.get("TimedCaptions", "File", ""), path);
  EXPECT_EQ(store.get("TimedCaptions", "Offset", ""), "-2.250");
  main->timed.click();
  auto again = factory.timed.lock();
  ASSERT_NE(again, w);
  EXPECT_EQ(again->tbStartAt.text(), "01:00:00");
  EXPECT_EQ(again->offsetMs(), -2250);
  EXPECT_EQ(again->captions().size(), 1u);
  EXPECT_EQ(again->lblFileInfo.caption(), "1 caption, 00:00:01.000 to 00:00:02.000");
}

TEST_F(Timed, F1OpensHelpAndOtherKeysGoToTheControls) {
  int code = forms::kKeyF1;
  w->onKeyDown(code, 0);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(factory.helpOpened, 1);
  code = 'A';
  w->onKeyDown(code, 0);
  EXPECT_EQ(code, 'A');
}

}  // namespace
}  // namespace k21::inputs
