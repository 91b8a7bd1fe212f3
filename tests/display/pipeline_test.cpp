#include "display/pipeline.h"

#include <gtest/gtest.h>

#include <array>

#include "display/board_emulator.h"
#include "display/obfuscate.h"
#include "tests/display/bytes.h"
#include "tests/display/recording_output.h"

namespace k21::display {
namespace {

using testing::marked;
using Trace = std::vector<std::string>;

// A filter's caption page, the preview box and the wacky preference.
class FakePage : public DisplayHost {
 public:
  std::string getExternalText(Integer i) override {
    ++reads;
    return i >= 1 && i <= 15 ? rows[static_cast<std::size_t>(i)] : std::string();
  }
  void setPending(const std::string& text) override {
    pending = text;
    ++pendingSets;
  }
  std::string wackyText(const std::string& line) override { return display::wackyText(line, obfuscate, 0); }
  void clear() { rows.fill({}); }

  std::array<std::string, 16> rows;
  std::string pending = "(untouched)";
  int pendingSets = 0;
  int reads = 0;
  bool obfuscate = false;
};

std::string describe(const BoardFrame& f) {
  switch (f.kind) {
    case FrameKind::BoardReset:
      return "board reset";
    case FrameKind::Location:
      return "location";
    case FrameKind::Reset:
      return "reset";
    case FrameKind::Rollup:
      return "rollup";
    case FrameKind::Dim:
      return "dim";
    case FrameKind::Bright:
      return "bright";
    case FrameKind::EraseLine:
      return "erase " + std::to_string(f.row);
    case FrameKind::Text:
      return "text " + std::to_string(f.row) + "@" + std::to_string(f.column) + " " + f.text;
  }
  return "?";
}

class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() {
    p.state.listening = true;
    p.state.filterRunning = true;
    board.options.reverseText = false;
    screen.onFrame = [this](const BoardFrame& f) { trace.push_back(describe(f)); };
  }

  // One drained byte with this style; the board reads what was written.
  void input(Integer style) {
    p.doInput(style, "ignored");
    for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  }
  void page(std::initializer_list<std::pair<int, std::string>> rows) {
    host.clear();
    for (const auto& [i, t] : rows) host.rows[static_cast<std::size_t>(i)] = t;
  }
  Trace take() {
    Trace t;
    t.swap(trace);
    return t;
  }

  testing::RecordingOutput out;
  BoardProtocol board{out};
  FakePage host;
  DisplayPipeline p{host, board};
  BoardEmulator screen;
  Trace trace;
  std::size_t fed = 0;
};

TEST_F(PipelineTest, NotListeningDoesNothingAtAll) {
  p.state.listening = false;
  page({{1, "HELLO"}});
  input(1);
  input(3);
  EXPECT_EQ(host.reads, 0);
  EXPECT_EQ(host.pending, "(untouched)");
  EXPECT_TRUE(out.events.empty());
}

TEST_F(PipelineTest, StoppedFilterPreviewsButSendsNothing) {
  p.state.filterRunning = false;
  page({{14, "FIRST"}, {15, "SECOND"}});
  input(3);
  EXPECT_EQ(host.pending, "FIRST\r\nSECOND");
  input(1);
  EXPECT_TRUE(out.events.empty());
}

TEST_F(PipelineTest, EveryByteReadsTheWholePageAndRefreshesThePreview) {
  page({{15, "TYP"}});
  input(0);
  EXPECT_EQ(host.reads, 15);
  EXPECT_EQ(host.pending, "TYP");
  page({{15, "TYPING"}});
  input(2);  // not a style: as 0
  EXPECT_EQ(host.pending, "TYPING");
  EXPECT_TRUE(out.writes.empty());
}

TEST_F(PipelineTest, EmptyPageErasesTheBoard) {
  input(1);
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3"}));
  board.options.sunrise = true;
  board.options.lineCount = 1;
  input(1);
  EXPECT_EQ(take(),
            (Trace{"dim", "text 1@1 " + std::string(32, ' '), "text 1@1 " + std::string(32, ' '),
                   "text 1@1 " + std::string(32, ' '), "text 1@1 " + std::string(32, ' '), "bright"}));
}

TEST_F(PipelineTest, PageRepaintsDimEraseRowsBright) {
  page({{3, "UPPER"}, {12, "LOWER"}});
  input(1);
  EXPECT_EQ(take(),
            (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 UPPER", "text 2@1 LOWER", "bright"}));
  EXPECT_EQ(host.pending, "UPPER\r\nLOWER");
}

TEST_F(PipelineTest, RowsBelowTheLineCountAreIgnored) {
  board.options.lineCount = 2;
  page({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
  input(1);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "text 1@1 A", "text 2@1 B", "bright"}));
  EXPECT_EQ(p.state.bufferedCount, 2);
}

TEST_F(PipelineTest, FinishedLineRollsInAtTheBottomRow) {
  page({{15, "HELLO"}});
  input(3);
  EXPECT_EQ(take(), (Trace{"bright", "rollup", "text 3@1 HELLO"}));
  page({{14, "ONE"}, {15, "TWO"}});
  input(3);
  EXPECT_EQ(take(), (Trace{"bright", "rollup", "text 3@1 ONE", "rollup", "text 3@1 TWO"}));
}

TEST_F(PipelineTest, ClosedPortSendsAndReportsNothing) {
  out.open = false;
  page({{1, "HELLO"}});
  input(1);
  input(3);
  EXPECT_TRUE(out.events.empty());
  EXPECT_EQ(host.pending, "HELLO");
}

TEST_F(PipelineTest, BufferRollupPaintsAPageOfFinishedLinesAtATime) {
  p.state.bufferRollup = true;
  page({{15, "LINE 1"}});
  input(3);
  page({{15, "LI"}});
  input(0);  // the next line in progress shows in its slot
  EXPECT_EQ(host.pending, "LINE 1\r\nLI");
  page({{15, "LINE 2"}});
  input(3);
  EXPECT_EQ(host.pending, "LINE 1\r\nLINE 2");
  EXPECT_TRUE(take().empty());
  page({{15, "LINE 3"}});
  input(3);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 LINE 1", "text 2@1 LINE 2",
                           "text 3@1 LINE 3", "bright"}));
  EXPECT_EQ(p.state.bufferedCount, 0);
  EXPECT_EQ(p.state.nextRow, 1);
  page({{15, "LINE 4"}});
  input(3);
  EXPECT_EQ(host.pending, "LINE 4");
  EXPECT_EQ(p.state.lineBuffer[1], "LINE 4");
  EXPECT_TRUE(take().empty());
}

TEST_F(PipelineTest, BufferRollupPaintsAPageChangeAtOnce) {
  p.state.bufferRollup = true;
  page({{1, "POP"}});
  input(1);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 POP", "bright"}));
}

TEST_F(PipelineTest, WackyOutputChangesTheBoardNotThePreview) {
  host.obfuscate = true;
  page({{1, "This ain't rocket science"}});
  input(1);
  EXPECT_EQ(host.pending, "This ain't rocket science");
  EXPECT_EQ(rtrimSpaces(screen.row(1)), "Dis ain't wocket science");
  input(3);
  EXPECT_EQ(rtrimSpaces(screen.row(3)), "Dis ain't wocket science");
}

TEST_F(PipelineTest, StartupBarkerErasesAndWritesTheCaptionUntransformed) {
  std::array<std::string, 2> lines{"Adjust your", "reflector"};
  host.obfuscate = true;
  p.showStartupBarker(false, false, lines);
  for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3"}));
  p.showStartupBarker(false, true, lines);
  for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3", "text 1@1 Adjust your", "text 2@1 reflector"}));
  p.showStartupBarker(true, false, lines);
  for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  EXPECT_EQ(screen.faceTrimmed(), "Adjust your\nreflector\n");
}

// ---- what the audience reads in the reflector ----

class ReflectorTest : public PipelineTest {
 protected:
  ReflectorTest() { board.options.reverseText = true; }
  void lineDone(const std::string& text) {
    page({{15, text}});
    input(3);
  }
};

TEST_F(ReflectorTest, PopOnCaptionReadsRightInTheMirror) {
  page({{13, "WHERE ARE YOU GOING?"}, {14, "HOME."}});
  input(1);
  EXPECT_EQ(screen.reflectorTrimmed(),
            "WHERE ARE YOU GOING?\n"
            "HOME.\n");
  EXPECT_EQ(screen.faceTrimmed(),
            std::string(12, ' ') + "?GNIOG UOY ERA EREHW\n" + std::string(27, ' ') + ".EMOH\n");
  EXPECT_FALSE(screen.dim());
  EXPECT_TRUE(screen.errors().empty());

  page({{1, "ONE"}, {2, "TWO"}, {3, "THREE"}});
  input(1);
  EXPECT_EQ(screen.reflectorTrimmed(), "ONE\nTWO\nTHREE");
  page({{7, "JUST ONE"}});
  input(1);
  EXPECT_EQ(screen.reflectorTrimmed(), "JUST ONE\n\n");
  page({});
  input(1);
  EXPECT_EQ(screen.reflectorTrimmed(), "\n\n");
}

TEST_F(ReflectorTest, RollUpLinesClimbTheBoard) {
  lineDone("ONE");
  EXPECT_EQ(screen.reflectorTrimmed(), "\n\nONE");
  lineDone("TWO");
  lineDone("THREE");
  EXPECT_EQ(screen.reflectorTrimmed(), "ONE\nTWO\nTHREE");
  lineDone("FOUR");
  EXPECT_EQ(screen.reflectorTrimmed(), "TWO\nTHREE\nFOUR");
}

TEST_F(ReflectorTest, RollUpOnTwoLines) {
  board.options.lineCount = 2;
  lineDone("ONE");
  EXPECT_EQ(screen.reflectorTrimmed(), "\nONE\n");
  lineDone("TWO");
  lineDone("THREE");
  EXPECT_EQ(screen.reflectorTrimmed(), "TWO\nTHREE\n");
}

TEST_F(ReflectorTest, RollUpOnOneLine) {
  board.options.lineCount = 1;
  lineDone("ONE");
  lineDone("TWO");
  EXPECT_EQ(screen.reflectorTrimmed(), "TWO\n\n");
}

TEST_F(ReflectorTest, SunriseFormShowsTheSameCaption) {
  board.options.sunrise = true;
  page({{14, "RISE AND"}, {15, "SHINE"}});
  input(1);
  EXPECT_EQ(screen.reflectorTrimmed(), "RISE AND\nSHINE\n");
  EXPECT_FALSE(screen.dim());
  lineDone("AGAIN");
  EXPECT_EQ(screen.reflectorTrimmed(), "SHINE\n\nAGAIN");
  EXPECT_TRUE(screen.errors().empty());
}

TEST_F(ReflectorTest, BufferRollupShowsThreeLinesAtOnce) {
  p.state.bufferRollup = true;
  lineDone("FIRST");
  lineDone("SECOND");
  EXPECT_EQ(screen.reflectorTrimmed(), "\n\n");
  lineDone("THIRD");
  EXPECT_EQ(screen.reflectorTrimmed(), "FIRST\nSECOND\nTHIRD");
  lineDone("FOURTH");
  lineDone("FIFTH");
  EXPECT_EQ(screen.reflectorTrimmed(), "FIRST\nSECOND\nTHIRD");
  lineDone("SIXTH");
  EXPECT_EQ(screen.reflectorTrimmed(), "FOURTH\nFIFTH\nSIXTH");
}

TEST_F(ReflectorTest, CaptionWithTheMarkAndTheMusicNoteShowsBoth) {
  page({{1, "\x95 LA LA \x95"}, {2, marked("BOX ^41 ^01 END")}});
  input(1);
  EXPECT_TRUE(screen.errors().empty());
  EXPECT_EQ(screen.reflectorTrimmed(),
            "\u266A LA LA \u266A\n"
            "BOX \u00FB41 \u00FB01 END\n");
}

TEST_F(ReflectorTest, LongLineShowsItsFirst32Characters) {
  host.obfuscate = true;
  page({{1, "The plan is to run the town."}});  // 43 characters after the transform
  input(1);
  EXPECT_TRUE(screen.errors().empty());
  EXPECT_EQ(mirrorRow(screen.row(1)), "De pwan is to wun de town, uh-ha");
}

}  // namespace
}  // namespace k21::display
