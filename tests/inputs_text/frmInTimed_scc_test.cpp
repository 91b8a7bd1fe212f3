// The timed captions window on Scenarist files: what loading one tells, and
// the show on the manual clock putting the decoded captions on the board at
// the times of the file's timecodes, roll-up rows included.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "display/pipeline.h"
#include "inputs/timed_scc.h"
#include "timed_window_rig.h"
#include "tests/support/scc_captions.h"

namespace k21::inputs {
namespace {

using namespace test_support::scc;

// Painted text of a Scenarist file reaches the board when the output
// window would show it from a decoder box.
static_assert(kSccPaintPauseMs == display::kPaintPauseMs && kSccPaintLatestMs == display::kPaintLatestMs);

// A board of a chosen number of lines that records what it is asked to show.
class SizedOutput : public testing::RecordingOutput {
 public:
  SizedOutput(core::Nox& nox, int lines) : RecordingOutput(nox), lines_(lines) {}
  int boardLineCount() const override { return lines_; }

 private:
  int lines_;
};

class TimedScc : public testing::TimedWindowRig {
 protected:
  void open(int boardLines) {
    factory.make.outDW = [boardLines](core::Nox& n) -> std::shared_ptr<core::OutputWindow> {
      return forms::makeForm<SizedOutput>(n, boardLines);
    };
    openTimed();
    ASSERT_TRUE(w);
  }
  void choose(const std::string& name, const std::string& bytes) { TimedWindowRig::choose(write(name, bytes)); }
};

// A pop-on caption (end of caption at frame 37, erased at 90), then three
// roll-up lines of three rows (carriage returns at frames 156, 184, 215,
// 244) and an erase at 300.
const std::string kFilm = Captions()
                              .at("00:00:01:00").code(RCL).code(Row15).text("HELLO").code(EOC)
                              .at("00:00:03:00").code(EDM)
                              .at("00:00:05:00").code(RU3).code(Row15).text("ONE").code(CR)
                              .at("00:00:06:00").code(Row15).text("TWO").code(CR)
                              .at("00:00:07:00").code(Row15).text("THREE").code(CR)
                              .at("00:00:08:00").code(Row15).text("FOUR").code(CR)
                              .at("00:00:10:00").code(EDM)
                              .scc();

struct Moment {
  std::int64_t clockMs;
  const char* board;
};

TEST_F(TimedScc, LoadingTellsTheCaptionsAndTheirTimes) {
  open(3);
  choose("film.scc", kFilm);
  EXPECT_EQ(w->lblFileInfo.caption(), "5 captions, 00:00:01.235 to 00:00:10.010");
  EXPECT_EQ(w->tbFile.text(), "film.scc");
  EXPECT_EQ(w->rtbNext.text(), "00:00:01.235\r\nHELLO");
  EXPECT_TRUE(fx.messages.shown.empty());
}

// The panes show a caption's rows as the captioner broke them, as the
// board does: a sound cue stays on its own row, not joined to the words.
TEST_F(TimedScc, ThePanesKeepTheCaptionersRows) {
  open(3);
  choose("film.scc", Captions()
                         .at("00:00:01:00").code(RCL).code(Row14).text("(THUNDER)").code(Row15).text("NOT NOW.").code(EOC)
                         .at("00:00:03:00").code(EDM)
                         .scc());
  EXPECT_EQ(w->rtbNext.text(), "00:00:01.502\r\n(THUNDER)\r\nNOT NOW.");
  w->cmdStart.click();
  at(fx.clock.nowMs() + 2200);
  EXPECT_EQ(w->rtbCurrent.text(), "(THUNDER)\r\nNOT NOW.");
}

TEST_F(TimedScc, TheShowPutsEachCaptionOnTheBoardAtItsFrame) {
  open(2);
  choose("film.scc", kFilm);
  w->cmdStart.click();
  // Two board lines: the roll-up rows come in at the bottom, the oldest
  // goes off the top. Each state is on the board by the clock's next tick
  // (every 10 ms), not before its time.
  const Moment show[] = {
      {1235, "HELLO"},       {3003, ""},           {5205, "ONE"}, {6139, "ONE|TWO"}, {7174, "TWO|THREE"},
      {8141, "THREE|FOUR"}, {10010, ""},
  };
  std::string before = "<nothing>";
  for (const Moment& m : show) {
    at(m.clockMs - 1);
    EXPECT_EQ(board(), before) << "just before " << m.clockMs;
    at(m.clockMs + frmInTimed::kTickMs - 1);
    EXPECT_EQ(board(), m.board) << "at " << m.clockMs;
    before = m.board;
  }
  EXPECT_EQ(out->calls.size(), 7u);  // one page per state
}

TEST_F(TimedScc, ThreeBoardLinesShowTheWholeRollUpWindow) {
  open(3);
  choose("film.scc", kFilm);
  w->cmdStart.click();
  at(7200);
  EXPECT_EQ(board(), "ONE|TWO|THREE");
  at(8200);
  EXPECT_EQ(board(), "TWO|THREE|FOUR");
}

// Files made for tape start at hour one: the start time typed is that hour.
TEST_F(TimedScc, AFileOnItsOwnClockStartsWhereTheOperatorSays) {
  open(3);
  choose("reel.scc",
         Captions().at("01:00:00;00").code(RCL).code(Row15).text("REEL ONE").code(EOC).at("01:00:04;00").code(EDM).scc());
  EXPECT_EQ(w->lblFileInfo.caption(), "1 caption, 01:00:00.263 to 01:00:04.000");
  w->tbStartAt.setText("01:00:01");
  w->cmdStart.click();
  EXPECT_EQ(board(), "REEL ONE");
}

TEST_F(TimedScc, BadLinesAreNamedAndAFileWithoutCaptionsIsRefused) {
  open(3);
  choose("film.scc",
         "Scenarist_SCC V1.0\n\n00:00:01:00 9420 9470 c849 942f\nnot a line\n00:00:02:00 942c\n");
  EXPECT_EQ(w->lblFileInfo.caption(), "1 caption, 00:00:01.101 to 00:00:02.002; 1 skipped, first at line 4: not a "
                                      "timecode: not");
  choose("empty.scc", "Scenarist_SCC V1.0\n\n00:00:01:00 9420 9470 c849\n");
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_NE(fx.messages.shown[0].find("empty.scc\": it holds no caption with times. The captions in use are "
                                      "unchanged."),
            std::string::npos)
      << fx.messages.shown[0];
  EXPECT_EQ(w->tbFile.text(), "film.scc");
}

}  // namespace
}  // namespace k21::inputs
