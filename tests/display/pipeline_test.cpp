/*
 * Runs the display pipeline end to end against fakes and checks what a caption board would show. A
 * test puts caption rows into the fake host and feeds in a style byte; the pipeline reads the
 * rows, updates the preview and writes through the board protocol into a recording output. The
 * fixture then replays the recorded writes into a board emulator, which yields a trace of frames
 * and the visible rows. Timers run on a manual clock, so delayed painting happens when a test
 * advances it. A test that calls the pipeline directly must replay the writes before it looks at
 * the screen or the trace.
 */
#include "display/pipeline.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "display/board_emulator.h"
#include "display/obfuscate.h"
#include "forms/testing/fake_environment.h"
#include "tests/display/bytes.h"
#include "tests/display/recording_output.h"

namespace k21::display {
namespace {

using testing::marked;
using Trace = std::vector<std::string>;

// A filter's caption page, the preview box, the wacky preference and the
// window's two timers on a manual clock.
class FakePage : public DisplayHost {
 public:
  // Starting a timer that already runs cancels the earlier one first, so each of the two slots
  // holds at most one live id and an overwritten id can never fire later.
  void startTimer(BoardTimer which, int ms) override {
    stopTimer(which);
    ids[index(which)] = clock.start(ms, [this, which] {
      // The slot is emptied before the handler runs. The handler may start the same timer again;
      // stopping afterwards would cancel that new timer, and armed() would report a timer that has
      // already fired.
      stopTimer(which);
      if (fired) fired(which);
    });
  }
  void stopTimer(BoardTimer which) override {
    auto& id = ids[index(which)];
    // Id 0 stands for no timer, so stopping an idle timer does nothing and armed() needs no flag
    // of its own.
    if (id) clock.cancel(id);
    id = 0;
  }
  bool armed(BoardTimer which) const { return ids[index(which)] != 0; }
  static std::size_t index(BoardTimer which) { return which == BoardTimer::Pause ? 0 : 1; }
  forms::testing::ManualClock clock;
  std::array<forms::TimerScheduler::Id, 2> ids{};
  std::function<void(BoardTimer)> fired;

  // Counts each read, even one out of range, so a test can tell how often the page was scanned.
  // Rows are numbered 1 to 15; slot 0 of the array is never returned, and any other index gives an
  // empty string.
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
  // A start value no caption uses, so a test can tell a preview that was never set from one set to
  // empty text.
  std::string pending = "(untouched)";
  int pendingSets = 0;
  int reads = 0;
  bool obfuscate = false;
};

// Rows and columns are spelled out for erase and text frames; the other kinds shrink to their
// name. A text frame at row 2, column 1 holding LOWER becomes "text 2@1 LOWER", which is the form
// the expected traces use.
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
  // Starts from a listening, running pipeline with unmirrored text, so the traces read left to
  // right. A test that wants another state changes it after this constructor has run.
  PipelineTest() {
    p.state.listening = true;
    p.state.filterRunning = true;
    board.options.reverseText = false;
    screen.onFrame = [this](const BoardFrame& f) { trace.push_back(describe(f)); };
    // Closes the timer loop: an expired timer of the host goes back into the pipeline, which may
    // then write to the board with no byte arriving.
    host.fired = [this](BoardTimer which) { p.timerFired(which); };
  }

  // One drained byte with this style; the board reads what was written.
  void input(Integer style) {
    // The caption comes from the host's rows, not from the second argument, so page() has to be
    // called before input(). Rows stay as they are until the next page(), so repeated inputs see
    // the same page.
    p.doInput(style, "ignored");
    sync();
  }
  // Time passes without a byte; timers fire as they fall due.
  void wait(std::int64_t ms) {
    // Each timer that falls due within the span runs inside advance(); the emulator gets the
    // resulting writes afterwards, in one go. A callback on the screen therefore sees the clock at
    // the end of the span, not at the moment the timer fired.
    host.clock.advance(ms);
    sync();
  }
  void sync() {
    // The position in the recording is kept between calls, so each write is fed exactly once. It
    // is never set back, so a test must not clear the recorded writes.
    for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  }
  // As the output window is shown: the board erased, and nothing in the trace.
  void boardErased() {
    // Besides blanking the screen this lets the pipeline know that the rows are blank. Tests that
    // start here can expect a painted row to go out as a bare text frame, with no erase before it.
    p.showStartupBarker(false, false, {});
    sync();
    take();
  }
  // What the audience reads in the reflector (or on the face when text is
  // not reversed), one string per row, trailing blanks removed.
  std::vector<std::string> shows() const {
    // Returns three rows whatever the line count, so leftovers on rows that are not in use fail
    // the comparison as well.
    std::vector<std::string> rows;
    for (int r = 1; r <= 3; ++r)
      rows.push_back(rtrimSpaces(board.options.reverseText ? mirrorRow(screen.row(r)) : screen.row(r)));
    return rows;
  }
  void page(std::initializer_list<std::pair<int, std::string>> rows) {
    // Rows that are not listed must become empty, or text from the previous page would leak into
    // this one.
    host.clear();
    for (const auto& [i, t] : rows) host.rows[static_cast<std::size_t>(i)] = t;
  }
  Trace take() {
    Trace t;
    // Swapping empties the recorded trace, so each call returns just the frames since the last
    // one. Tests also call it and drop the result to skip setup traffic.
    t.swap(trace);
    return t;
  }

  // Members are built in the order they are declared: the output and the host have to exist before
  // the board and the pipeline that are constructed from them. Moving p above host or board would
  // hand it an object that is not built yet.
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
  // Zero reads shows that the page is not even looked at, which is stricter than finding no
  // output.
  EXPECT_EQ(host.reads, 0);
  EXPECT_EQ(host.pending, "(untouched)");
  EXPECT_TRUE(out.events.empty());
}

TEST_F(PipelineTest, StoppedFilterPreviewsButSendsNothing) {
  p.state.filterRunning = false;
  page({{14, "FIRST"}, {15, "SECOND"}});
  input(3);
  // The preview joins the non-empty rows with CR LF. Rows 1 to 13 are empty and leave no blank
  // lines in front of FIRST.
  EXPECT_EQ(host.pending, "FIRST\r\nSECOND");
  input(1);
  EXPECT_TRUE(out.events.empty());
}

TEST_F(PipelineTest, EveryByteReadsTheWholePageAndRefreshesThePreview) {
  page({{15, "TYP"}});
  input(0);
  // One pass over rows 1 to 15 makes 15 reads, so three bytes add up to 45. The count holds for
  // style 0, for an unknown style and for painting alike.
  EXPECT_EQ(host.reads, 15);
  EXPECT_EQ(host.pending, "TYP");
  page({{15, "TYPING"}});
  input(7);  // not a style: as 0
  EXPECT_EQ(host.reads, 30);
  EXPECT_EQ(host.pending, "TYPING");
  page({{15, "TYPING ON"}});
  input(kStylePaint);  // painted: the board waits for a pause
  EXPECT_EQ(host.reads, 45);
  EXPECT_EQ(host.pending, "TYPING ON");
  // The clock has not moved since the painted byte, so its delayed update cannot have gone out
  // yet.
  EXPECT_TRUE(out.writes.empty());
}

TEST_F(PipelineTest, EmptyPageErasesTheBoard) {
  // An empty page is sent as plain erases, without the dim and bright that frame a page with text.
  input(1);
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3"}));
  // In sunrise form no erase frame appears: blanking is done by writing 32 spaces, the full row
  // width, between dim and bright. With a line count of 1 the test still expects four such writes.
  board.options.sunrise = true;
  board.options.lineCount = 1;
  input(1);
  EXPECT_EQ(take(),
            (Trace{"dim", "text 1@1 " + std::string(32, ' '), "text 1@1 " + std::string(32, ' '),
                   "text 1@1 " + std::string(32, ' '), "text 1@1 " + std::string(32, ' '), "bright"}));
}

TEST_F(PipelineTest, PageRepaintsDimEraseRowsBright) {
  // Empty caption rows are skipped, so page rows 3 and 12 land on board rows 1 and 2. The position
  // on the caption page does not carry over to the board.
  page({{3, "UPPER"}, {12, "LOWER"}});
  input(1);
  EXPECT_EQ(take(),
            (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 UPPER", "text 2@1 LOWER", "bright"}));
  EXPECT_EQ(host.pending, "UPPER\r\nLOWER");
}

// The row the board does not use is cleared as well, as what it shows is
// not known; once it is known blank it is left alone.
TEST_F(PipelineTest, RowsBelowTheLineCountAreIgnored) {
  board.options.lineCount = 2;
  page({{1, "A"}, {2, "B"}, {3, "C"}, {4, "D"}});
  input(1);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 A", "text 2@1 B", "bright"}));
  // Four rows hold text but two lines are in use, so C and D are dropped before they are counted
  // and do not wait for a later page.
  EXPECT_EQ(p.state.bufferedCount, 2);
  input(1);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "text 1@1 A", "text 2@1 B", "bright"}));
}

TEST_F(PipelineTest, FinishedLineRollsInAtTheBottomRow) {
  // The bottom row is the one given by the line count, 3 here. Each non-empty row needs a rollup
  // of its own, or the second text would overwrite the first; bright is sent once per byte, not
  // once per line.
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
  // The preview does not depend on the port, so it is still updated while nothing can be sent.
  EXPECT_EQ(host.pending, "HELLO");
}

TEST_F(PipelineTest, BufferRollupPaintsAPageOfFinishedLinesAtATime) {
  // The clock stands still in this test, so the pause timer cannot paint a partial page. The paint
  // below is caused by the third line filling the page and by nothing else.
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
  // A page change replaces the whole board, so it goes out without being collected, even though
  // one row does not fill a page of three.
  page({{1, "POP"}});
  input(1);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 POP", "bright"}));
}

TEST_F(PipelineTest, WackyOutputChangesTheBoardNotThePreview) {
  host.obfuscate = true;
  page({{1, "This ain't rocket science"}});
  input(1);
  // The preview keeps the host's text and the transform is applied on the way to the board. Both
  // the page path and the roll-up path are checked, as each sends its text by a different sequence
  // of frames.
  EXPECT_EQ(host.pending, "This ain't rocket science");
  EXPECT_EQ(rtrimSpaces(screen.row(1)), "Dis ain't wocket science");
  input(3);
  EXPECT_EQ(rtrimSpaces(screen.row(3)), "Dis ain't wocket science");
}

TEST_F(PipelineTest, StartupBarkerErasesAndWritesTheCaptionUntransformed) {
  std::array<std::string, 2> lines{"Adjust your", "reflector"};
  // The transform would change the l and r in "reflector", so finding the word intact shows that
  // the startup text bypasses it.
  host.obfuscate = true;
  p.showStartupBarker(false, false, lines);
  for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3"}));
  // With both flags false the lines are passed but not written; setting either flag writes them.
  // The board is erased first in each of the traced calls.
  p.showStartupBarker(false, true, lines);
  for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3", "text 1@1 Adjust your", "text 2@1 reflector"}));
  p.showStartupBarker(true, false, lines);
  for (; fed < out.writes.size(); ++fed) screen.feed(out.writes[fed]);
  EXPECT_EQ(screen.faceTrimmed(), "Adjust your\nreflector\n");
}

// ---- what the audience reads, as time goes by ----

using Board = std::vector<std::string>;

// One step of a stream: time passes, then the page is as given and a byte
// of the style arrives; or (style -1) time passes and nothing arrives.
struct Step {
  // Time passes before the byte and the check comes last, so the expected rows describe the board
  // right after this step's byte. A step with no byte ignores its rows and leaves the host's page
  // as it was.
  int ms;
  Integer style;
  std::vector<std::pair<int, std::string>> rows = {};
  // What the audience reads after the step; empty: not checked.
  Board shows = {};
};
constexpr Integer kNoByte = -1;

struct StreamCase {
  // Becomes part of the generated test's name, so it must be unique within the table and consist
  // of letters, digits and underscores.
  const char* name;
  bool bufferRollup;
  Integer lineCount;
  std::vector<Step> steps;
};

class Streams : public PipelineTest, public ::testing::WithParamInterface<StreamCase> {
 public:
  friend void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }
};

TEST_P(Streams, TheBoardShowsWhatTheCaptionSays) {
  const StreamCase& c = GetParam();
  // All the cases run mirrored, and shows() mirrors the rows back, so the table can hold plain
  // text while the mirrored output is tested too.
  board.options.reverseText = true;
  board.options.lineCount = c.lineCount;
  // The mode is set before the erase, so the first step starts from a blank board, an empty trace
  // and an empty collection.
  p.setBufferRollup(c.bufferRollup);
  boardErased();
  int n = 0;
  for (const Step& step : c.steps) {
    ++n;
    wait(step.ms);
    if (step.style != kNoByte) {
      host.clear();
      for (const auto& [i, t] : step.rows) host.rows[static_cast<std::size_t>(i)] = t;
      input(step.style);
    }
    if (!step.shows.empty()) {
      EXPECT_EQ(shows(), step.shows) << "after step " << n;
    }
  }
  EXPECT_TRUE(screen.errors().empty());
}

// Three empty strings are a checked expectation, unlike an empty Board, which skips the check for
// that step.
const Board kBlank = {"", "", ""};

// Delays are measured from the step before. A wait of the pause less 1 ms followed by a wait of 1
// ms pins the exact moment a timer fires. With painting at 0, 150 and 300 ms the pause never
// elapses, so the latest-time limit counted from the first byte shows ABC. With three collected
// lines ONE, TWO and THREE the page is painted at once, while FOUR opens a new page and waits for
// the roll-up pause. Empty finished lines take no slot.
INSTANTIATE_TEST_SUITE_P(
    Table, Streams,
    ::testing::Values(
        // ---- paint-on captions reach the board ----
        StreamCase{"PaintedTextShowsOnceTheStreamPauses",
                   false,
                   3,
                   {{0, kStylePaint, {{15, "H"}}, kBlank},
                    {17, kStylePaint, {{15, "HI"}}, kBlank},
                    {17, kStylePaint, {{15, "HI!"}}, kBlank},
                    {kPaintPauseMs - 1, kNoByte, {}, kBlank},
                    {1, kNoByte, {}, {"HI!", "", ""}}}},
        StreamCase{"PaintingThatGoesOnShowsAtLeastEvery400ms",
                   false,
                   3,
                   {{0, kStylePaint, {{15, "A"}}},
                    {150, kStylePaint, {{15, "AB"}}},
                    {150, kStylePaint, {{15, "ABC"}}, kBlank},
                    {kPaintLatestMs - 300, kNoByte, {}, {"ABC", "", ""}},
                    {50, kStylePaint, {{15, "ABCD"}}, {"ABC", "", ""}},
                    {kPaintPauseMs, kNoByte, {}, {"ABCD", "", ""}}}},
        StreamCase{"BytesOfAnotherChannelDoNotHoldPaintedTextBack",
                   false,
                   3,
                   {{0, kStylePaint, {{15, "CC1"}}},
                    {100, kStyleNone, {{15, "CC1"}}},
                    {100, kStyleNone, {{15, "CC1"}}},
                    {100, kStyleNone, {{15, "CC1"}}, kBlank},
                    {100, kStyleNone, {{15, "CC1"}}, {"CC1", "", ""}}}},
        StreamCase{"APaintedCaptionOverAPopOnCaption",
                   false,
                   3,
                   {{0, kStylePage, {{14, "POP"}}, {"POP", "", ""}},
                    {100, kStylePaint, {{14, "POP"}, {15, "PAINT"}}, {"POP", "", ""}},
                    {kPaintPauseMs, kNoByte, {}, {"POP", "PAINT", ""}},
                    {100, kStylePaint, {{14, "POP"}, {15, "PAIN"}}},  // a backspace
                    {kPaintPauseMs, kNoByte, {}, {"POP", "PAIN", ""}},
                    {100, kStylePaint, {{15, "PAIN"}}},  // delete to end of row on row 14
                    {kPaintPauseMs, kNoByte, {}, {"PAIN", "", ""}}}},
        StreamCase{"PaintedTextGoesOutBeforeThePageThatErasesIt",
                   false,
                   3,
                   {{0, kStylePaint, {{15, "BYE"}}, kBlank}, {50, kStylePage, {}, kBlank}}},
        StreamCase{
            "PaintOnOnOneLine",
            false,
            1,
            {{0, kStylePaint, {{14, "TOP"}, {15, "BOTTOM"}}}, {kPaintPauseMs, kNoByte, {}, {"TOP", "", ""}}}},
        StreamCase{"PaintOnWithBufferRollup",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ROLLED"}}, kBlank},
                    {100, kStylePaint, {{15, "P"}}, {"ROLLED", "", ""}},
                    {kPaintPauseMs, kNoByte, {}, {"P", "", ""}}}},

        // ---- roll-up entered from another mode erases the board ----
        StreamCase{"RollUpAfterPopOnErasesTheBoard",
                   false,
                   3,
                   {{0, kStylePage, {{14, "OLD"}, {15, "CAPTION"}}, {"OLD", "CAPTION", ""}},
                    {1000, kStylePage, {}, kBlank},
                    {100, kStyleLine, {{15, "FIRST"}}, {"", "", "FIRST"}}}},
        StreamCase{"RollUpAfterPaintOnErasesTheBoard",
                   false,
                   2,
                   {{0, kStylePaint, {{15, "PAINTED"}}},
                    {kPaintPauseMs, kNoByte, {}, {"PAINTED", "", ""}},
                    {1000, kStylePage, {}, kBlank},
                    {100, kStyleLine, {{15, "FIRST"}}, {"", "FIRST", ""}}}},
        StreamCase{"RollUpAfterPopOnErasesTheBoardWithBufferRollup",
                   true,
                   3,
                   {{0, kStylePage, {{14, "OLD"}, {15, "CAPTION"}}, {"OLD", "CAPTION", ""}},
                    {1000, kStylePage, {}, kBlank}}},

        // ---- Buffer Rollup loses no line ----
        StreamCase{"AnOpeningEmptyLineMovesNothing",
                   true,
                   3,
                   {{0, kStyleLine, {}},
                    {100, kStyleLine, {{15, "ONE"}}},
                    {100, kStyleLine, {{15, "TWO"}}, kBlank},
                    {100, kStyleLine, {{15, "THREE"}}, {"ONE", "TWO", "THREE"}}}},
        StreamCase{"EmptyLinesBetweenMoveNothing",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ONE"}}},
                    {100, kStyleLine, {}},
                    {100, kStyleLine, {}},
                    {100, kStyleLine, {}},
                    {100, kStyleLine, {{15, "TWO"}}},
                    {100, kStyleLine, {}},
                    {100, kStyleLine, {{15, "THREE"}}, {"ONE", "TWO", "THREE"}}}},
        StreamCase{"TheLastPartialPageShowsWhenTheStreamPauses",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ONE"}}},
                    {100, kStyleLine, {{15, "TWO"}}},
                    {100, kStyleLine, {{15, "THREE"}}},
                    {100, kStyleLine, {{15, "FOUR"}}, {"ONE", "TWO", "THREE"}},
                    {kRollupPauseMs - 1, kNoByte, {}, {"ONE", "TWO", "THREE"}},
                    {1, kNoByte, {}, {"FOUR", "", ""}}}},
        StreamCase{"APartialPageGrowsAfterAPauseAndAFullOneStartsAgain",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ONE"}}},
                    {kRollupPauseMs, kNoByte, {}, {"ONE", "", ""}},
                    {500, kStyleLine, {{15, "TWO"}}, {"ONE", "", ""}},
                    {kRollupPauseMs, kNoByte, {}, {"ONE", "TWO", ""}},
                    {500, kStyleLine, {{15, "THREE"}}, {"ONE", "TWO", "THREE"}},
                    {500, kStyleLine, {{15, "FOUR"}}, {"ONE", "TWO", "THREE"}},
                    {kRollupPauseMs, kNoByte, {}, {"FOUR", "", ""}}}},
        StreamCase{"TypingTheNextLineHoldsThePartialPageBack",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ONE"}}},
                    {1500, kStyleNone, {{15, "T"}}},
                    {1500, kStyleNone, {{15, "TW"}}, kBlank},
                    {1500, kStyleLine, {{15, "TWO"}}, kBlank},
                    {kRollupPauseMs, kNoByte, {}, {"ONE", "TWO", ""}}}},
        StreamCase{"APartialPageWaitsFiveSecondsAtMost",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ONE"}}},
                    {1000, kStyleNone, {}},
                    {1000, kStyleNone, {}},
                    {1000, kStyleNone, {}},
                    {1000, kStyleNone, {}, kBlank},
                    {1000, kStyleNone, {}, {"ONE", "", ""}}}},
        StreamCase{"TheFlushLineAfterAPause",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "FIRST"}}},
                    {100, kStyleNone, {{15, "SECOND"}}},
                    {kRollupPauseMs, kNoByte, {}, {"FIRST", "", ""}},
                    // five seconds after the stream paused, the flush finishes the line
                    {5000 - kRollupPauseMs, kStyleLine, {{15, "SECOND"}}, {"FIRST", "", ""}},
                    {kRollupPauseMs, kNoByte, {}, {"FIRST", "SECOND", ""}},
                    // and a flush of nothing moves nothing
                    {5000, kStyleLine, {}},
                    {100, kStyleLine, {{15, "THIRD"}}, {"FIRST", "SECOND", "THIRD"}}}},
        StreamCase{"TwoLinesAPage",
                   true,
                   2,
                   {{0, kStyleLine, {}},
                    {100, kStyleLine, {{15, "ONE"}}},
                    {100, kStyleLine, {{15, "TWO"}}, {"ONE", "TWO", ""}},
                    {100, kStyleLine, {{15, "THREE"}}, {"ONE", "TWO", ""}},
                    {kRollupPauseMs, kNoByte, {}, {"THREE", "", ""}}}},
        StreamCase{"OneLineAPage",
                   true,
                   1,
                   {{0, kStyleLine, {{15, "ONE"}}, {"ONE", "", ""}},
                    {100, kStyleLine, {}, {"ONE", "", ""}},
                    {100, kStyleLine, {{15, "TWO"}}, {"TWO", "", ""}}}},
        StreamCase{"APopOnCaptionAfterAPartialPageShowsItFirst",
                   true,
                   3,
                   {{0, kStyleLine, {{15, "ROLLED"}}, kBlank},
                    {100, kStylePage, {{15, "POPPED"}}, {"POPPED", "", ""}},
                    {kRollupPauseMs, kNoByte, {}, {"POPPED", "", ""}},
                    {100, kStyleLine, {{15, "AGAIN"}}, {"POPPED", "", ""}},
                    {kRollupPauseMs, kNoByte, {}, {"AGAIN", "", ""}}}},

        // ---- nothing stale when fewer lines are in use ----
        StreamCase{"ErasingWithOneLineLeavesNothing",
                   false,
                   1,
                   {{0, kStylePage, {{15, "ONE"}}, {"ONE", "", ""}}, {100, kStylePage, {}, kBlank}}},
        StreamCase{"RollUpOnOneLine",
                   false,
                   1,
                   {{0, kStyleLine, {{15, "ONE"}}, {"ONE", "", ""}},
                    {100, kStyleLine, {{15, "TWO"}}, {"TWO", "", ""}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Every finished line reaches the board, in order, whatever the pauses and
// empty lines between them: the lines the board shows, in the order they
// first appear, are the lines of the stream.
TEST_F(PipelineTest, BufferRollupShowsEveryLineInOrder) {
  p.setBufferRollup(true);
  board.options.reverseText = true;
  boardErased();
  std::vector<std::string> sent, seen;
  // Called on each change of the board, so a line is noted even if a later page replaces it before
  // the wait ends. Each line carries its own number, so keeping just the first sighting of a row
  // loses nothing.
  auto look = [&] {
    for (const std::string& row : shows())
      if (!row.empty() && std::find(seen.begin(), seen.end(), row) == seen.end()) seen.push_back(row);
  };
  screen.onChange = look;
  // A fixed seed gives the same pauses and empty lines on each run, so a failure can be repeated.
  std::uint32_t rnd = 2024;
  auto next = [&rnd](std::uint32_t n) {
    // The multiplication wraps at 32 bits, which is well defined for unsigned values. The low bits
    // of such a generator repeat after few steps, so the lowest 8 are dropped before the remainder
    // is taken.
    rnd = rnd * 1664525u + 1013904223u;
    return (rnd >> 8) % n;
  };
  for (int i = 0; i < 200; ++i) {
    if (next(4) == 0) {
      page({});
      input(kStyleLine);  // an empty line
    }
    std::string line = "LINE " + std::to_string(i);
    sent.push_back(line);
    page({{15, line}});
    input(kStyleLine);
    page({});
    // An idle byte on an empty page follows each line, as if the next one were about to start. It
    // must neither lose the collected line nor use up a slot.
    input(kStyleNone);
    // About one wait in three is 100 to 4099 ms, so some pages are shown partly filled and grow
    // later; the others are 50 ms.
    wait(next(3) == 0 ? 100 + next(4000) : 50);
  }
  wait(kRollupLatestMs);
  EXPECT_EQ(seen, sent);
  EXPECT_TRUE(screen.errors().empty());
}

// A page that grows after a pause keeps its rows: only the new row is
// written, and the board is not dimmed.
TEST_F(PipelineTest, APartialPageThatGrowsWritesOnlyTheNewRow) {
  p.setBufferRollup(true);
  boardErased();
  page({{15, "ONE"}});
  input(kStyleLine);
  wait(kRollupPauseMs);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 ONE", "bright"}));
  page({{15, "TWO"}});
  input(kStyleLine);
  wait(kRollupPauseMs);
  // The rows already shown count as part of the same page, so TWO is added below ONE without dim
  // or erase.
  EXPECT_EQ(take(), (Trace{"text 2@1 TWO"}));
  page({{15, "THREE"}});
  input(kStyleLine);
  // No wait is needed: THREE fills the page and goes out at once. FOUR then opens a new page,
  // which is why the next trace is a full repaint.
  EXPECT_EQ(take(), (Trace{"text 3@1 THREE"}));
  page({{15, "FOUR"}});
  input(kStyleLine);
  wait(kRollupPauseMs);
  EXPECT_EQ(take(), (Trace{"dim", "erase 1", "erase 2", "erase 3", "text 1@1 FOUR", "bright"}));
}

TEST_F(PipelineTest, AnEmptyLineKeepsTheSlotAndTheCollectedLines) {
  p.setBufferRollup(true);
  page({{15, "ONE"}});
  input(kStyleLine);
  page({});
  // If empty lines took slots, two of them would fill the page and paint ONE above two blank rows.
  // The count, the next slot and the preview must all be as they were after ONE.
  for (int i = 0; i < 5; ++i) input(kStyleLine);
  EXPECT_EQ(p.state.bufferedCount, 1);
  EXPECT_EQ(p.state.nextRow, 2);
  EXPECT_EQ(p.state.lineBuffer[1], "ONE");
  EXPECT_EQ(host.pending, "ONE");
}

TEST_F(PipelineTest, ClickingBufferRollupPaintsWhatWaitsAndStartsAgain) {
  p.setBufferRollup(true);
  boardErased();
  page({{15, "WAITING"}});
  input(kStyleLine);
  EXPECT_TRUE(p.pending());
  // Leaving the mode paints what was collected instead of dropping it, then stops both timers. A
  // timer left running would fire later with nothing to paint.
  p.setBufferRollup(false);
  sync();
  EXPECT_EQ(shows(), (Board{"WAITING", "", ""}));
  EXPECT_FALSE(p.pending());
  EXPECT_FALSE(host.armed(BoardTimer::Pause));
  EXPECT_FALSE(host.armed(BoardTimer::Latest));
  EXPECT_EQ(p.state.bufferedCount, 0);
  EXPECT_EQ(p.state.nextRow, 1);
}

// ---- paint-on: what goes to the board ----

// A row painted at the speed of the caption stream, two characters a
// frame: at every moment the board shows the row as it stood no more than
// 400 ms before, it is repainted a few times only, and the board traffic
// stays well within its 960 bytes a second.
TEST_F(PipelineTest, PaintingIsCoalescedAndNeverFarBehind) {
  boardErased();
  const std::string text = "PAINTED ONE CHARACTER AT A TIME, TWO ROWS OF IT";
  std::vector<std::pair<std::int64_t, std::string>> history;  // the page's row 15 as it was
  // The traffic of the initial erase is taken off, so the byte rate below covers the painting
  // alone.
  std::size_t bytesBefore = out.written().size();
  int updates = 0;
  screen.onChange = [&] { ++updates; };
  std::string row1, row2;
  take();
  for (std::size_t i = 0; i < text.size(); ++i) {
    (i < 32 ? row1 : row2) += text[i];
    // The first 32 characters fill page row 14 and the remaining 15 go to row 15. Until then row
    // 15 is empty and is skipped.
    page({{14, row1}, {15, row2}});
    input(kStylePaint);
    const std::int64_t now = host.clock.nowMs();
    history.emplace_back(now, row1 + "|" + row2);
    const std::string shown = shows()[0] + "|" + shows()[1];
    // A blank board is accepted only until the latest-time limit plus one 17 ms step. After that
    // the first text must be visible.
    bool recent = shown == "|" && now < kPaintLatestMs + 17;
    // The board may lag, but what it shows must equal some page state from within the limit.
    // shows() trims trailing blanks, so a row painted up to a space matches the entry one step
    // earlier, and the extra 17 ms leaves room for that.
    for (const auto& [t, h] : history)
      if (t >= now - kPaintLatestMs - 17 && h == shown) recent = true;
    EXPECT_TRUE(recent) << "at " << now << " ms the board shows " << shown;
    wait(17);
  }
  wait(kPaintPauseMs);
  EXPECT_EQ(shows(), (Board{"PAINTED ONE CHARACTER AT A TIME,", " TWO ROWS OF IT", ""}));
  const std::int64_t took = host.clock.nowMs();
  const std::size_t bytes = out.written().size() - bytesBefore;
  // The 47 characters take 47 × 17 = 799 ms, longer than the latest-time limit, so the board must
  // change before the painting ends and once more after it. The upper bound fails if each
  // character were sent on its own.
  EXPECT_GE(updates, 2);
  EXPECT_LE(updates, 8) << "not repainted per character";
  EXPECT_LT(static_cast<double>(bytes) / (static_cast<double>(took) / 1000.0), 960.0 / 2);
  // Painting changes single rows in place, so the board must not dim for it as it does for a page
  // with text.
  for (const std::string& frame : take()) EXPECT_NE(frame, "dim");
}

TEST_F(PipelineTest, PaintedTextGoesOutBeforeThePageThatErasesIt) {
  boardErased();
  page({{15, "BYE"}});
  input(kStylePaint);
  EXPECT_TRUE(take().empty());
  page({});
  input(kStylePage);
  // Both parts come from the one byte: waiting text is sent first, so BYE is not lost, and then
  // the empty page erases it. No time passes in between.
  EXPECT_EQ(take(), (Trace{"text 1@1 BYE", "erase 1", "erase 2", "erase 3"}));
  EXPECT_FALSE(p.pending());
  // Waiting past the latest possible moment shows that no timer is left to send BYE again over the
  // erased board.
  wait(kPaintLatestMs);
  EXPECT_TRUE(take().empty());
}

TEST_F(PipelineTest, PaintedTextGoesOutBeforeTheNextPainting) {
  boardErased();
  page({{15, "ONE"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"text 1@1 ONE"}));
  // When the pause timer sends the text, the other timer must be stopped too, or it would fire
  // later for text that has already gone out.
  EXPECT_FALSE(host.armed(BoardTimer::Pause));
  EXPECT_FALSE(host.armed(BoardTimer::Latest));
}

TEST_F(PipelineTest, PaintingWritesOnlyTheRowsThatChanged) {
  boardErased();
  page({{14, "POP-ON ROW"}});
  input(kStylePage);
  // Drops the frames of the page, so the traces below hold just what painting adds. Row 1 is
  // unchanged and must not appear in them until its text changes.
  take();
  page({{14, "POP-ON ROW"}, {15, "PAIN"}});
  input(kStylePaint);
  EXPECT_TRUE(take().empty());
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"text 2@1 PAIN"}));
  // Longer: written over. Shorter: erased first. Gone: erased.
  page({{14, "POP-ON ROW"}, {15, "PAINTED"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"text 2@1 PAINTED"}));
  // PAINT is shorter than PAINTED, so writing over it would leave ED behind; the row is erased
  // first. Growing from PAIN to PAINTED needs no erase.
  page({{14, "POP-ON ROW"}, {15, "PAINT"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"erase 2", "text 2@1 PAINT"}));
  // With row 14 gone, PAINT moves up to board row 1, where the longer POP-ON ROW has to be erased
  // first. Row 2 no longer holds anything and is erased as well.
  page({{15, "PAINT"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"erase 1", "text 1@1 PAINT", "erase 2"}));
  page({});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"erase 1"}));
}

TEST_F(PipelineTest, AfterAnOperatorsCommandPaintingRewritesEveryRow) {
  boardErased();
  page({{15, "PAINT"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  take();
  board.DWErase();  // the "Erase" button
  // The command went to the board without passing through the pipeline, so the pipeline has to be
  // told that it no longer knows what the rows show. That is why rows 2 and 3 are erased below
  // although they are blank.
  p.frameSent();
  sync();
  take();
  page({{15, "PAINTED"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(take(), (Trace{"erase 1", "text 1@1 PAINTED", "erase 2", "erase 3"}));
  EXPECT_EQ(shows(), (Board{"PAINTED", "", ""}));
}

TEST_F(PipelineTest, ReversingTheTextRewritesPaintedRows) {
  boardErased();
  page({{15, "PAINT"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  // The row on the board was written unmirrored, so it cannot serve as the base for writing only
  // the difference, although PAINTED merely extends PAINT.
  board.options.reverseText = true;
  page({{15, "PAINTED"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  // The full 32 characters are compared, 7 of text and 25 blanks. Leftovers of the unmirrored
  // PAINT at the left of the face would show up as TNIAP at the end.
  EXPECT_EQ(mirrorRow(screen.row(1)), "PAINTED" + std::string(25, ' '));
}

TEST_F(PipelineTest, PaintingInSunriseFormErasesWithBlanks) {
  board.options.sunrise = true;
  boardErased();
  page({{15, "LONGER"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  // LONG is shorter than LONGER, so the last two characters have to be blanked. This form blanks
  // with spaces, and the emulator must accept the result without errors.
  page({{15, "LONG"}});
  input(kStylePaint);
  wait(kPaintPauseMs);
  EXPECT_EQ(shows(), (Board{"LONG", "", ""}));
  EXPECT_TRUE(screen.errors().empty());
}

TEST_F(PipelineTest, PaintingWithTheFilterStoppedOrThePortClosedSendsNothing) {
  p.state.filterRunning = false;
  page({{15, "PAINT"}});
  input(kStylePaint);
  EXPECT_FALSE(p.pending());
  p.state.filterRunning = true;
  out.open = false;
  input(kStylePaint);
  // Nothing may be left waiting in either state; otherwise text painted while sending was
  // impossible would go out at a later timer.
  EXPECT_FALSE(p.pending());
  wait(kPaintLatestMs);
  EXPECT_TRUE(out.events.empty());
  EXPECT_EQ(host.pending, "PAINT");
}

TEST_F(PipelineTest, ThePortClosingWhilePaintedTextWaitsSendsNothing) {
  page({{15, "PAINT"}});
  input(kStylePaint);
  EXPECT_TRUE(p.pending());
  out.open = false;
  // The port is open when the text is scheduled and closed when the timer fires, so it has to be
  // checked at that moment too. The waiting text is dropped and not kept for a port that opens
  // again.
  wait(kPaintPauseMs);
  EXPECT_TRUE(out.events.empty());
  EXPECT_FALSE(p.pending());
}

// ---- rows no longer used ----

TEST_F(PipelineTest, StartupCaptionRowsBeyondTheLinesInUseGoWithTheFirstCaption) {
  board.options.reverseText = true;
  const std::array<std::string, 3> lines{"WELCOME", "PLEASE ADJUST", "YOUR REFLECTOR"};
  for (Integer n : {Integer(1), Integer(2)}) {
    for (Integer style : {kStylePage, kStyleLine, kStylePaint}) {
      SCOPED_TRACE("lines " + std::to_string(n) + ", style " + std::to_string(style));
      board.options.lineCount = n;
      p.showStartupBarker(false, true, lines);
      sync();
      // The startup text uses three rows even when the line count is 1 or 2, so the first caption
      // has more rows to clear than it uses itself.
      EXPECT_EQ(shows(), (Board{"WELCOME", "PLEASE ADJUST", "YOUR REFLECTOR"}));
      page({{15, "CAPTION"}});
      input(style);
      // Needed for the painted style, which shows after a pause; the page and line styles have
      // already been sent.
      wait(kPaintPauseMs);
      if (n == 1 || style != kStyleLine)
        EXPECT_EQ(shows(), (Board{"CAPTION", "", ""}));
      else  // rolled in at row 2, the startup caption's second line scrolls up as with three lines
        EXPECT_EQ(shows(), (Board{"PLEASE ADJUST", "CAPTION", ""}));
      // An empty page ends each round, so the six combinations of line count and style do not
      // depend on each other's leftovers.
      page({});
      input(kStylePage);
      EXPECT_EQ(shows(), kBlank);
    }
  }
}

TEST_F(PipelineTest, TheStartupEraseClearsEveryRow) {
  board.options.lineCount = 2;
  p.showStartupBarker(false, false, {});
  sync();
  EXPECT_EQ(take(), (Trace{"erase 1", "erase 2", "erase 3"}));
}

TEST_F(PipelineTest, LoweringTheLinesClearsTheRowsNoLongerUsed) {
  board.options.reverseText = true;
  boardErased();
  page({{13, "ONE"}, {14, "TWO"}, {15, "THREE"}});
  input(kStylePage);
  board.options.lineCount = 2;
  p.lineCountChanged();
  sync();
  EXPECT_EQ(shows(), (Board{"ONE", "TWO", ""}));
  board.options.lineCount = 1;
  p.lineCountChanged();
  sync();
  EXPECT_EQ(shows(), (Board{"ONE", "", ""}));
  // The trace holds each frame since the initial erase, so just the last one is compared. Row 3
  // was cleared by the first lowering and is known to be blank, so no erase of it follows.
  EXPECT_EQ(take().back(), "erase 2");
  board.options.lineCount = 3;  // raising clears nothing
  p.lineCountChanged();
  sync();
  EXPECT_TRUE(take().empty());
}

TEST_F(PipelineTest, LoweringTheLinesInSunriseFormClearsWithBlanks) {
  board.options.sunrise = true;
  boardErased();
  page({{13, "ONE"}, {14, "TWO"}, {15, "THREE"}});
  input(kStylePage);
  board.options.lineCount = 1;
  p.lineCountChanged();
  sync();
  EXPECT_EQ(shows(), (Board{"ONE", "", ""}));
  EXPECT_TRUE(screen.errors().empty());
}

TEST_F(PipelineTest, LoweringTheLinesWithTheFilterStoppedWaitsForTheNextCaption) {
  boardErased();
  page({{13, "ONE"}, {14, "TWO"}, {15, "THREE"}});
  input(kStylePage);
  take();
  p.state.filterRunning = false;
  board.options.lineCount = 1;
  p.lineCountChanged();
  sync();
  // With the filter stopped nothing is sent, so TWO and THREE stay on the board. The next page has
  // to clear them, even though a single line is in use by then.
  EXPECT_TRUE(take().empty());
  p.state.filterRunning = true;
  page({{15, "FOUR"}});
  input(kStylePage);
  EXPECT_EQ(shows(), (Board{"FOUR", "", ""}));
}

TEST_F(PipelineTest, LoweringTheLinesBelowTheCollectedLinesPaintsThem) {
  p.setBufferRollup(true);
  board.options.reverseText = true;
  boardErased();
  page({{15, "ONE"}});
  input(kStyleLine);
  page({{15, "TWO"}});
  input(kStyleLine);
  board.options.lineCount = 1;
  p.lineCountChanged();
  sync();
  // Two lines are waiting when the page shrinks to one. They no longer fit, so they are painted at
  // once without waiting for the pause; TWO, the later one, is what stays on row 1.
  EXPECT_EQ(shows(), (Board{"TWO", "", ""}));
  EXPECT_EQ(p.state.bufferedCount, 0);
}

// ---- what the audience reads in the reflector ----

class ReflectorTest : public PipelineTest {
 protected:
  // Runs after the base constructor, which turns mirroring off, so this setting holds.
  ReflectorTest() { board.options.reverseText = true; }
  void lineDone(const std::string& text) {
    page({{15, text}});
    input(3);
  }
};

TEST_F(ReflectorTest, PopOnCaptionReadsRightInTheMirror) {
  page({{13, "WHERE ARE YOU GOING?"}, {14, "HOME."}});
  input(1);
  // Rows are joined by line breaks, so three rows give two of them; the one after HOME. stands in
  // front of an empty third row.
  EXPECT_EQ(screen.reflectorTrimmed(),
            "WHERE ARE YOU GOING?\n"
            "HOME.\n");
  // Mirrored text ends at the right edge: 12 blanks and 20 characters fill the 32 columns, as do
  // 27 blanks and the 5 of HOME.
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
  // Each rollup moves the rows up by one, so the fourth line pushes ONE off the top.
  EXPECT_EQ(screen.reflectorTrimmed(), "TWO\nTHREE\nFOUR");
}

TEST_F(ReflectorTest, RollUpOnTwoLines) {
  board.options.lineCount = 2;
  lineDone("ONE");
  // With two lines in use the text enters at row 2, and row 3 stays empty below it.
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
  // The rollup moves all three rows: RISE AND leaves the top, SHINE goes to row 1, the empty row 3
  // goes to row 2 and AGAIN enters at row 3.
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
  // FOURTH and FIFTH are collected while the finished page stays on the board; it changes when
  // SIXTH completes the next three.
  EXPECT_EQ(screen.reflectorTrimmed(), "FIRST\nSECOND\nTHIRD");
  lineDone("SIXTH");
  EXPECT_EQ(screen.reflectorTrimmed(), "FOURTH\nFIFTH\nSIXTH");
}

TEST_F(ReflectorTest, CaptionWithTheMarkAndTheMusicNoteShowsBoth) {
  // A hex escape takes in each hex digit that follows, so the blank after the first \x95 also ends
  // the escape. Both special characters must survive mirroring as single characters.
  page({{1, "\x95 LA LA \x95"}, {2, marked("BOX ^41 ^01 END")}});
  input(1);
  EXPECT_TRUE(screen.errors().empty());
  EXPECT_EQ(screen.reflectorTrimmed(),
            "\u266A LA LA \u266A\n"
            "BOX \u00FB41 \u00FB01 END\n");
}

TEST_F(ReflectorTest, LongLineShowsItsFirst32Characters) {
  host.obfuscate = true;
  // The source has 28 characters and would fit, so the cut at 32 has to come after the transform.
  // The beginning survives in the mirror, which means the tail is dropped and not the start of the
  // line.
  page({{1, "The plan is to run the town."}});  // 43 characters after the transform
  input(1);
  EXPECT_TRUE(screen.errors().empty());
  EXPECT_EQ(mirrorRow(screen.row(1)), "De pwan is to wun de town, uh-ha");
}

}  // namespace
}  // namespace k21::display
