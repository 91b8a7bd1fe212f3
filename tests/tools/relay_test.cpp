// kestrova21-relay run as a process on caption streams of our own, its
// board frames read back by kestrova21-board: what the audience reads, the
// output window's options, the startup caption from the settings file, the
// input's timers, and the exit statuses with their messages.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>

#include "tool_support.h"

namespace k21::tools::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The classic caption: "HELLO WORLD" popped on at row 15.
Captions helloWorld() {
  Captions c;
  // Pop-on order matters: RCL directs what follows to the hidden memory, ENM empties that memory,
  // and EOC swaps it onto the screen. Without the EOC the text would stay hidden.
  c.at("00:00:01:00").code(RCL).code(ENM).code(Row15).text("HELLO WORLD").code(EOC);
  return c;
}

// Two rows and a music note.
Captions twoRows() {
  Captions c;
  // Row 14 is left out on purpose of the expected result: the cases want SECOND and CAPTION on
  // neighbouring board rows, so a gap between caption rows takes no row of the board.
  c.at("00:00:01:00")
      .code(RCL)
      .code(ENM)
      .code(Row13)
      .text("SECOND")
      .code(Row15)
      .text("CAPTION")
      .code(Note)
      .code(EOC);
  return c;
}

// How a case hands its captions to the relay.
enum class Feed { SccFile, RawFile, Stdin, Fixture };

struct GoldenCase {
  const char* name;
  // May be null for Fixture, which does not call it, and for Stdin, which then sends an empty
  // input. SccFile and RawFile call it unconditionally, and calling an empty std::function throws.
  std::function<Captions()> captions;
  Feed feed;
  std::vector<std::string> relayArgs;  // besides --in, --out and --no-startup-caption
  std::vector<std::string> boardArgs;
  // The board reader's whole standard output, compared exactly, so the padding and the empty rows
  // that block() draws count too.
  std::string expected;
  // Read by the Fixture feed alone; the default lets the other cases leave it out.
  std::string fixture = {};
};

class RelayGolden : public ::testing::TestWithParam<GoldenCase> {};

// Runs two processes in turn, joined by board.bin: the relay turns the captions into frames, then
// the board reader turns the frames into the picture that is compared. A wrong picture can
// therefore come from either program.
TEST_P(RelayGolden, TheBoardReadsAsTheCaptionsSay) {
  const GoldenCase& g = GetParam();
  Scratch s;
  std::string in, input;
  switch (g.feed) {
    case Feed::SccFile:
      in = s.write("captions.scc", g.captions().scc());
      break;
    case Feed::RawFile:
      in = s.write("captions.bin", g.captions().bytes());
      break;
    case Feed::Stdin:
      in = "-";
      input = g.captions ? g.captions().bytes() : std::string();
      break;
    case Feed::Fixture:
      in = kFixtures + "/" + g.fixture;
      break;
  }
  // The startup caption is off so that the final picture holds nothing but what the stream put
  // there.
  std::vector<std::string> args = {"--in", in, "--out", s.path("board.bin"), "--no-startup-caption"};
  args.insert(args.end(), g.relayArgs.begin(), g.relayArgs.end());
  const Outcome relay = s.relay(args, input);
  // Stops here on failure: the frames of a relay that failed would only add a second, misleading
  // mismatch below.
  ASSERT_EQ(relay.status, 0) << relay.err;
  // Status 0 alone is not enough, since the relay can exit with 0 and still print a note, as it
  // does for parity failures.
  EXPECT_EQ(relay.err, "");

  std::vector<std::string> board = {"--in", s.path("board.bin")};
  board.insert(board.end(), g.boardArgs.begin(), g.boardArgs.end());
  const Outcome read = s.board(board);
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, g.expected);
}

Captions rollUp() {
  Captions c;
  // In these roll-up streams a line reaches the board when its carriage return comes, so TWO needs
  // the last CR. The CR before ONE ends a line with no text and adds nothing to the expected
  // picture.
  c.at("00:00:01:00").code(RU2).code(CR).code(Row15).text("ONE").code(CR).code(Row15).text("TWO").code(CR);
  return c;
}

Captions fourRolledLines() {
  Captions c;
  c.at("00:00:01:00").code(RU2);
  // Four lines are one more than a board page of three. With --buffer-rollup ONE, TWO and THREE
  // fill a page, and FOUR starts the next one alone, which is why that case expects two empty rows
  // under it.
  for (const char* line : {"ONE", "TWO", "THREE", "FOUR"}) c.code(Row15).text(line).code(CR);
  return c;
}

Captions captionThenErase() {
  Captions c = helloWorld();
  // EDM clears what is displayed, three seconds after the caption came up; the expected board is
  // blank, not merely free of new text.
  c.at("00:00:04:00").code(EDM);
  return c;
}

Captions twoCaptions() {
  Captions c = helloWorld();
  // GOODBYE is sent for row 14 and HELLO WORLD for row 15, yet both are expected on the board's
  // first row. GOODBYE is also four letters shorter, so a row written over without being erased
  // would read GOODBYEORLD in the reflector.
  c.at("00:00:04:00").code(RCL).code(ENM).code(Row14).text("GOODBYE").code(EOC);
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, RelayGolden,
    ::testing::Values(
        GoldenCase{"PopOnCaption", helloWorld, Feed::SccFile, {}, {}, block({"HELLO WORLD", "", ""})},
        GoldenCase{"TwoRowsAndANote", twoRows, Feed::SccFile, {}, {}, block({"SECOND", "CAPTION♪", ""})},
        GoldenCase{
            "LaterCaptionReplacesEarlier", twoCaptions, Feed::SccFile, {}, {}, block({"GOODBYE", "", ""})},
        GoldenCase{"EraseClearsTheBoard", captionThenErase, Feed::SccFile, {}, {}, kBlankBoard},
        GoldenCase{"SpecialCharactersFromAFile",
                   nullptr,
                   Feed::Fixture,
                   {},
                   {},
                   block({"á®° CAFÉ", "♪ ñOéO ♪", ""}),
                   "special_characters.scc"},
        GoldenCase{"RawLine21Bytes", twoRows, Feed::RawFile, {}, {}, block({"SECOND", "CAPTION♪", ""})},
        GoldenCase{
            "RawLine21BytesOnStandardInput", twoRows, Feed::Stdin, {}, {}, block({"SECOND", "CAPTION♪", ""})},
        GoldenCase{"RolledUpLines", rollUp, Feed::SccFile, {}, {}, block({"", "ONE", "TWO"})},
        GoldenCase{"OneLine", twoRows, Feed::SccFile, {"--lines", "1"}, {}, block({"SECOND", "", ""})},
        GoldenCase{
            "TwoLinesRollOnTheSecond", rollUp, Feed::SccFile, {"--lines=2"}, {}, block({"ONE", "TWO", ""})},
        // Not reversed: the board's face reads right, the reflector shows it mirrored.
        GoldenCase{"NotReversedFace",
                   helloWorld,
                   Feed::SccFile,
                   {"--no-reverse"},
                   {"--face"},
                   block({"HELLO WORLD", "", ""})},
        GoldenCase{"NotReversedInTheReflector",
                   helloWorld,
                   Feed::SccFile,
                   {"--no-reverse"},
                   {},
                   block({"                     DLROW OLLEH", "", ""})},
        GoldenCase{"ReversedFace",
                   helloWorld,
                   Feed::SccFile,
                   {},
                   {"--face"},
                   block({"                     DLROW OLLEH", "", ""})},
        GoldenCase{"Sunrise", twoRows, Feed::SccFile, {"--sunrise"}, {}, block({"SECOND", "CAPTION♪", ""})},
        GoldenCase{"SunriseWithOneLine",
                   twoRows,
                   Feed::SccFile,
                   {"--sunrise", "--lines", "1"},
                   {},
                   block({"SECOND", "", ""})},
        // Three buffered lines are painted together; the fourth, the last
        // partial page, once the stream has paused.
        GoldenCase{"BufferedRollUp",
                   fourRolledLines,
                   Feed::SccFile,
                   {"--buffer-rollup"},
                   {},
                   block({"FOUR", "", ""})},
        GoldenCase{
            "WackyCaption", helloWorld, Feed::SccFile, {"--wacky"}, {}, block({"HEWWO WOWWD", "", ""})}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelayText, AsciiLinesRollInAtTheBottom) {
  Scratch s;
  // Two lines end in CR LF and the last in LF alone; each ending must finish exactly one line, or
  // an empty row would push FIRST LINE off the three-row board.
  const Outcome relay =
      s.relay({"--in", "-", "--out", s.path("board.bin"), "--source", "ascii", "--no-startup-caption"},
              "FIRST LINE\r\nSECOND\r\nTHIRD\n");
  ASSERT_EQ(relay.status, 0) << relay.err;
  EXPECT_EQ(s.board({"--in", s.path("board.bin")}).out, block({"FIRST LINE", "SECOND", "THIRD"}));
}

// A text line longer than the board's row goes out a row at a time, broken
// at a space, nothing lost.
TEST(RelayText, ALongLineGoesOutARowAtATime) {
  Scratch s;
  // "THE QUICK BROWN FOX JUMPS OVER" is 30 characters; the next word with its space would make 34,
  // over the 32 columns, so the break falls before THE. The remaining 26 fit on one row.
  const Outcome relay =
      s.relay({"--in", "-", "--out", s.path("board.bin"), "--source", "ascii", "--no-startup-caption"},
              "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG AND THEN SOME\r\n");
  ASSERT_EQ(relay.status, 0) << relay.err;
  EXPECT_EQ(s.board({"--in", s.path("board.bin")}).out,
            block({"", "THE QUICK BROWN FOX JUMPS OVER", "THE LAZY DOG AND THEN SOME"}));
}

// Buffer Rollup with empty lines and pauses: every line is shown, a page at
// a time, the partial pages once the stream pauses.
TEST(RelayTime, BufferRollupShowsEveryLineAPageAtATime) {
  Scratch s;
  Captions c;
  // The second CR ends an empty line. It must not take a row of the page, or ONE and TWO would be
  // expected with a gap between them.
  c.at("00:00:01:00").code(RU2).code(CR).code(Row15).text("ONE").code(CR).code(CR);
  // Five seconds of silence come before this, long enough for the page holding only ONE to be
  // painted. TWO and THREE then fill up that same page instead of starting a new one.
  c.at("00:00:06:00").code(Row15).text("TWO").code(CR).code(Row15).text("THREE").code(CR);
  // FOUR no longer fits and opens a new page; the empty line after it is skipped again, and FIVE
  // joins it once the stream has ended.
  c.at("00:00:07:00").code(Row15).text("FOUR").code(CR).code(CR).code(Row15).text("FIVE").code(CR);
  const std::string in = s.write("x.scc", c.scc());
  // The trace is needed because each page replaces the one before it: a picture of the end alone
  // could not show that ONE, TWO and THREE were ever readable.
  const Outcome r = s.shell(kRelay + " --buffer-rollup --no-startup-caption --in " + in + " --out - | " +
                            kBoard + " --trace");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(block({"ONE", "", ""})));
  EXPECT_THAT(r.out, HasSubstr(block({"ONE", "TWO", "THREE"})));
  EXPECT_THAT(r.out, HasSubstr(block({"FOUR", "FIVE", ""})));
  // The pipe keeps no frames, so the relay runs again into a file to check what the board is left
  // showing.
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("b"), "--buffer-rollup", "--no-startup-caption"}).status, 0);
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"FOUR", "FIVE", ""}));
}

// ---- the relay piped into the board reader ----

TEST(RelayPipe, TraceShowsEachCaptionOnceAfterTheStartupCaption) {
  Scratch s;
  Captions c = helloWorld();
  // The second caption has two rows and must still come out as one block. Two blocks would mean
  // that the audience saw it half painted.
  c.at("00:00:04:00").code(RCL).code(ENM).code(Row14).text("SEE YOU").code(Row15).text("SOON").code(EOC);
  const std::string in = s.write("x.scc", c.scc());
  // With --trace the reader prints a block for each visible change. The erasing of a board that is
  // already blank changes nothing, so the expected output starts with the first welcome line.
  const Outcome r = s.shell(kRelay + " --in " + in + " --out - | " + kBoard + " --trace");
  ASSERT_EQ(r.status, 0) << r.err;
  // The startup caption is written line by line; a caption is repainted
  // while the board is dimmed and shows when it brightens.
  EXPECT_EQ(r.out, block({"Welcome to Mirrorscape Captions.", "", ""}) +
                       block({"Welcome to Mirrorscape Captions.", "Please adjust your reflector.", ""}) +
                       block({"Welcome to Mirrorscape Captions.", "Please adjust your reflector.",
                              "The feature will start shortly."}) +
                       block({"HELLO WORLD", "", ""}) + block({"SEE YOU", "SOON", ""}));
  EXPECT_EQ(r.err, "");
}

TEST(RelayPipe, WackyOutputLeavesTheStartupCaptionAlone) {
  Scratch s;
  const std::string in = s.write("x.scc", helloWorld().scc());
  // Each line of the welcome has an l and an r in it, so an l or r replaced in any of them would
  // break the first match below, while the caption after it must be changed.
  const Outcome r = s.shell(kRelay + " --wacky --in " + in + " --out - | " + kBoard + " --trace");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_THAT(r.out, HasSubstr(block({"Welcome to Mirrorscape Captions.", "Please adjust your reflector.",
                                      "The feature will start shortly."})));
  EXPECT_THAT(r.out, HasSubstr(block({"HEWWO WOWWD", "", ""})));
}

// ---- frames ----

TEST(RelayFrames, SunriseSendsEachTextFrameFourTimes) {
  Scratch s;
  const std::string in = s.write("x.scc", helloWorld().scc());
  // Without reversing, the frame's text reads HELLO WORLD and starts in column 1. Reversed, it
  // would be DLROW OLLEH starting in column 22, and the comparison below would find nothing.
  ASSERT_EQ(
      s.relay({"--in", in, "--out", s.path("b"), "--sunrise", "--no-reverse", "--no-startup-caption"}).status,
      0);
  std::vector<display::BoardFrame> frames = framesOf(s.read("b"));
  // `run` counts the matching frames in a row and `longest` keeps the highest count, since `run`
  // is back at 0 as soon as another frame follows.
  int run = 0, longest = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const bool hello = frames[i].kind == display::FrameKind::Text && frames[i].text == "HELLO WORLD";
    // Any other frame starts the count again, so copies with something sent between them do not
    // add up to four.
    run = hello ? run + 1 : 0;
    longest = std::max(longest, run);
    if (hello) {
      EXPECT_EQ(frames[i].column, 1);
    }
  }
  // Exactly four: a missing copy and a fifth one both fail.
  EXPECT_EQ(longest, 4);
}

// ---- the startup caption and the settings file ----

class RelayStartup : public ::testing::Test {
 protected:
  // Runs the relay on a caption file with only its header, so the frames returned are those of the
  // startup. A test that wants settings must write settings.ini before it calls this; the frames
  // also stay in "b" for the board reader.
  std::vector<display::BoardFrame> framesFor(std::vector<std::string> extra) {
    std::vector<std::string> args = {"--in", s.write("empty.scc", "Scenarist_SCC V1.0\n"), "--out",
                                     s.path("b")};
    args.insert(args.end(), extra.begin(), extra.end());
    const Outcome r = s.relay(args);
    // An EXPECT, because the fatal ASSERT macros can be used only in functions that return void.
    EXPECT_EQ(r.status, 0) << r.err;
    return framesOf(s.read("b"));
  }
  // Gives the erased rows in the order they were sent, skipping other frames. It cannot tell that
  // nothing else was sent, so callers that need this also check the number of frames.
  static std::vector<int> erasedRows(const std::vector<display::BoardFrame>& frames) {
    std::vector<int> rows;
    for (const auto& f : frames)
      if (f.kind == display::FrameKind::EraseLine) rows.push_back(f.row);
    return rows;
  }
  // GoogleTest builds a new fixture object for each test, so no settings file or output carries
  // over from one test to the next.
  Scratch s;
};

TEST_F(RelayStartup, DefaultsEraseTheBoardThenWriteTheWelcome) {
  const auto frames = framesFor({});
  // Three erasures and at least one text frame for each of the three lines. It has to stop here
  // when there are fewer, since begin() + 3 below would otherwise run past the end of the vector.
  ASSERT_GE(frames.size(), 6u);
  EXPECT_EQ(erasedRows({frames.begin(), frames.begin() + 3}), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(s.board({"--in", s.path("b")}).out,
            block({"Welcome to Mirrorscape Captions.", "Please adjust your reflector.",
                   "The feature will start shortly."}));
}

TEST_F(RelayStartup, TheCaptionComesFromTheSettingsFile) {
  // The <br> separates board rows: one setting gives ONE on the first row and TWO on the second.
  s.write("settings.ini", "[General]\nDoStartupBarker=True\nStartupBarker=ONE<br>TWO\n");
  framesFor({});
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"ONE", "TWO", ""}));
}

TEST_F(RelayStartup, ThePreferenceOffOnlyErases) {
  s.write("settings.ini", "[General]\nDoStartupBarker=False\n");
  const auto frames = framesFor({});
  // Three frames in all and three erased rows together prove that no text was sent.
  EXPECT_EQ(frames.size(), 3u);
  EXPECT_EQ(erasedRows(frames), (std::vector<int>{1, 2, 3}));
}

// The row the board does not use is erased as well: what the board showed
// before the show is not known, and a row left from before would stay for
// the whole show.
TEST_F(RelayStartup, NoStartupCaptionErasesEveryRow) {
  // Two lines are in use, but the expected erasures still include row 3.
  const auto frames = framesFor({"--no-startup-caption", "--lines", "2"});
  EXPECT_EQ(erasedRows(frames), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(frames.size(), 3u);
}

// With fewer lines in use, the startup caption's other rows go with the
// first caption.
TEST_F(RelayStartup, FewerLinesLeaveNothingOfTheStartupCaption) {
  Captions c = helloWorld();
  // This second caption rolls up instead of popping on, so both ways of replacing the startup
  // caption are run through.
  c.at("00:00:04:00").code(RU2).code(CR).code(Row15).text("ROLLED").code(CR);
  const std::string in = s.write("x.scc", c.scc());
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("one"), "--lines", "1"}).status, 0);
  EXPECT_EQ(s.board({"--in", s.path("one")}).out, block({"ROLLED", "", ""}));
  const Outcome r1 = s.board({"--in", s.path("one"), "--trace"});
  // A block shows all three rows, so this matches only if the welcome's second and third lines are
  // gone at the moment the first caption appears, not just at the end.
  EXPECT_THAT(r1.out, HasSubstr(block({"HELLO WORLD", "", ""})));
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("two"), "--lines", "2"}).status, 0);
  const Outcome r2 = s.board({"--in", s.path("two"), "--trace"});
  EXPECT_THAT(r2.out, HasSubstr(block({"HELLO WORLD", "", ""})));
  // With two lines in use a rolled line comes in on row 2. Row 1 is empty because HELLO WORLD does
  // not stay above it.
  EXPECT_EQ(s.board({"--in", s.path("two")}).out, block({"", "ROLLED", ""}));
}

TEST_F(RelayStartup, TheSettingsFileIsReadNeverWritten) {
  // The keys and the section that have nothing to do with the startup caption would show whether
  // the file had been rewritten with only part of its content. DoStartupBarker is absent, and KEEP
  // ME is still expected on the board: without the key the caption is on.
  const std::string content = "[General]\nStartupBarker=KEEP ME\nExitDisplayTask=2\n\n[DWPort]\nport=5\n";
  s.write("settings.ini", content);
  ::chmod(s.settingsPath().c_str(), 0644);
  // The file was made writable by its owner first, so permissions are not what keeps it unchanged.
  // The word `struct` is needed because stat is also the name of a function.
  struct stat before {};
  ::stat(s.settingsPath().c_str(), &before);
  framesFor({});
  struct stat after {};
  ::stat(s.settingsPath().c_str(), &after);
  // The content alone would miss a rewrite with the same bytes; the modification time, compared
  // down to the nanosecond, catches that.
  EXPECT_EQ(s.read("settings.ini"), content);
  EXPECT_EQ(before.st_mtim.tv_sec, after.st_mtim.tv_sec);
  EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"KEEP ME", "", ""}));
}

TEST_F(RelayStartup, NoSettingsFileIsCreated) {
  // Runs on the defaults; a program that saved them on its way out would leave a file behind for
  // the next check to find.
  framesFor({});
  EXPECT_FALSE(std::filesystem::exists(s.settingsPath()));
}

// ---- time ----

// A roll-up line left unfinished at the start; the next one 8 s later.
Captions pausedRollUp() {
  Captions c;
  // SECOND has no CR, so it stays unfinished until the flush timer or the next text on the row
  // deals with it. RU2 asks for two rows, but the board keeps as many lines as it has in use, up
  // to all three here.
  c.at("00:00:00:00").code(RU2).code(Row15).text("FIRST").code(CR).code(Row15).text("SECOND");
  c.at("00:00:08:00").code(Row15).text("THIRD").code(CR);
  return c;
}

TEST(RelayTime, TheFlushTimerRollsInAnUnfinishedLineOnTheFilesClock) {
  Scratch s;
  const std::string in = s.write("x.scc", pausedRollUp().scc());
  // Traced, because the board with SECOND just rolled in lasts only until THIRD comes. Had the
  // flush not happened, THIRD would have been typed over SECOND and the last block could not hold
  // both.
  const Outcome r =
      s.shell(kRelay + " --no-startup-caption --in " + in + " --out - | " + kBoard + " --trace");
  ASSERT_EQ(r.status, 0) << r.err;
  // Five seconds after FIRST the flush finishes SECOND, before THIRD comes.
  EXPECT_THAT(r.out, HasSubstr(block({"", "FIRST", "SECOND"})));
  EXPECT_THAT(r.out, HasSubstr(block({"FIRST", "SECOND", "THIRD"})));
}

TEST(RelayTime, APlainFileHasNoClockSoNothingIsFlushedUntilTheEnd) {
  Scratch s;
  // The same captions as bytes alone: the eight seconds between the two parts exist only in the
  // caption file's timecodes and are lost here, so the flush timer never comes due between them.
  const std::string in = s.write("x.bin", pausedRollUp().bytes());
  const Outcome r =
      s.shell(kRelay + " --no-startup-caption --in " + in + " --out - | " + kBoard + " --trace");
  ASSERT_EQ(r.status, 0) << r.err;
  // THIRD is typed over the unfinished SECOND.
  EXPECT_EQ(r.out, block({"", "", "FIRST"}) + block({"", "FIRST", ""}) + block({"", "FIRST", "THIRDD"}));
}

TEST(RelayTime, AtTheEndTheClockRunsOnToFlushTheLastLine) {
  Scratch s;
  Captions c;
  // Nothing follows LAST WORDS, neither a CR nor a later timecode, so only time that runs on after
  // the end of the input can bring it to the board.
  c.at("00:00:01:00").code(RU2).code(Row15).text("DONE").code(CR).code(Row15).text("LAST WORDS");
  const std::string in = s.write("x.scc", c.scc());
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("b"), "--no-startup-caption"}).status, 0);
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"", "DONE", "LAST WORDS"}));
}

// With Buffer Rollup the flushed line waits for a pause in its turn: the
// run-on lasts until it is on the board.
TEST(RelayTime, AtTheEndTheFlushedLineIsPaintedWithBufferRollup) {
  Scratch s;
  Captions c;
  c.at("00:00:01:00").code(RU2).code(Row15).text("DONE").code(CR).code(Row15).text("LAST WORDS");
  const std::string in = s.write("x.scc", c.scc());
  // Two waits follow each other here: the flush finishes the line, then the pause paints the
  // partial page. Ending after the first would lose LAST WORDS. The page is filled from the top,
  // so the text stands one row higher than without --buffer-rollup.
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("b"), "--no-startup-caption", "--buffer-rollup"}).status, 0);
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"DONE", "LAST WORDS", ""}));
}

TEST(RelayTime, PacedPlaySendsTheSameFramesAsAFastRead) {
  Scratch s;
  // The flush falls between the two lines: about 5.2 s in, THREE at 5.5 s.
  Captions c;
  // TWO is left without a CR so that the flush timer has to finish it before THREE arrives; a
  // paced run that fired it late would let THREE overwrite TWO.
  c.at("00:00:00:00").code(RU2).code(Row15).text("ONE").code(CR).code(Row15).text("TWO");
  c.at("00:00:05:15").code(Row15).text("THREE").code(CR);
  const std::string in = s.write("x.scc", c.scc());
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("fast")}).status, 0);
  // A steady clock, so that a change of the system time during the run cannot spoil the
  // measurement.
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(s.relay({"--in", in, "--out", s.path("paced"), "--realtime"}).status, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  // Only a lower bound, half a second under THREE's timecode of 5 s and 15 frames: it proves that
  // the relay waited, while an upper bound would depend on how busy the machine is.
  EXPECT_GE(took, std::chrono::milliseconds(5000));
  // Byte for byte, so the order of the frames counts as well as the final picture.
  EXPECT_EQ(s.read("paced"), s.read("fast"));
  EXPECT_EQ(s.board({"--in", s.path("paced")}).out, block({"ONE", "TWO", "THREE"}));
}

// ---- exit statuses ----

struct StatusCase {
  const char* name;
  // A function rather than a list, because the paths lie in a scratch folder that does not exist
  // until the test runs, long after the cases have been built.
  std::function<std::vector<std::string>(const Scratch&)> args;
  int status;
  std::function<std::string(const Scratch&)> message;  // all of standard error
};

class RelayStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(RelayStatus, StatusAndMessage) {
  Scratch s;
  // Written for every case, so that a case about a bad output or option does not fail on its input
  // instead.
  s.write("ok.scc", helloWorld().scc());
  const Outcome r = s.relay(GetParam().args(s));
  EXPECT_EQ(r.status, GetParam().status);
  // Compared whole: a second message after the first fails the case too.
  EXPECT_EQ(r.err, GetParam().message(s));
}

// Covers status 0 for a stream relayed without remarks and status 2 for a command line, input or
// output that cannot be used. Status 1, where the input has faults but the rest is still relayed,
// is tested separately below.
INSTANTIATE_TEST_SUITE_P(
    Statuses, RelayStatus,
    ::testing::Values(
        StatusCase{"Relayed",
                   [](const Scratch& s) {
                     return std::vector<std::string>{"--in", s.path("ok.scc"), "--out", s.path("b")};
                   },
                   0, [](const Scratch&) { return std::string(); }},
        StatusCase{"MissingInput",
                   [](const Scratch& s) {
                     return std::vector<std::string>{"--in", s.path("gone.scc"), "--out", s.path("b")};
                   },
                   2,
                   [](const Scratch& s) {
                     return "kestrova21-relay: cannot read " + s.path("gone.scc") +
                            ": No such file or directory\n";
                   }},
        StatusCase{"InputIsAFolder",
                   [](const Scratch& s) {
                     // The empty name stands for the scratch folder itself, as the expected
                     // message shows.
                     return std::vector<std::string>{"--in", s.path(""), "--out", s.path("b")};
                   },
                   2,
                   [](const Scratch& s) {
                     return "kestrova21-relay: cannot read " + s.path("") + ": Is a directory\n";
                   }},
        StatusCase{"OutputFolderMissing",
                   [](const Scratch& s) {
                     // The missing parent folders are not created for the output; the relay
                     // reports the failure instead.
                     return std::vector<std::string>{"--in", s.path("ok.scc"), "--out", s.path("no/such/b")};
                   },
                   2,
                   [](const Scratch& s) {
                     return "kestrova21-relay: cannot write " + s.path("no/such/b") +
                            ": No such file or directory\n";
                   }},
        StatusCase{"OutputIsAFolder",
                   [](const Scratch& s) {
                     return std::vector<std::string>{"--in", s.path("ok.scc"), "--out", s.path("")};
                   },
                   2,
                   [](const Scratch& s) {
                     return "kestrova21-relay: cannot write " + s.path("") + ": Is a directory\n";
                   }},
        StatusCase{"OutputDeviceFull",
                   [](const Scratch& s) {
                     // On Linux this device opens normally and fails on writing, so the case
                     // reaches the error of a write, not that of opening the output.
                     return std::vector<std::string>{"--in", s.path("ok.scc"), "--out", "/dev/full"};
                   },
                   2,
                   [](const Scratch&) {
                     return std::string(
                         "kestrova21-relay: cannot write /dev/full: No space left on device\n");
                   }},
        StatusCase{"UnknownOption", [](const Scratch&) { return std::vector<std::string>{"--loud"}; }, 2,
                   [](const Scratch&) {
                     // Neither --in nor --out was given, yet the unknown option is the one thing
                     // reported.
                     return std::string("kestrova21-relay: unknown option --loud (see --help)\n");
                   }},
        StatusCase{
            "NoOutput",
            [](const Scratch& s) {
              return std::vector<std::string>{"--in", s.path("ok.scc")};
            },
            2,
            [](const Scratch&) { return std::string("kestrova21-relay: --out is missing (see --help)\n"); }},
        StatusCase{"FourLines",
                   [](const Scratch& s) {
                     // One above the highest number of lines allowed; the message repeats the
                     // value as it was typed.
                     return std::vector<std::string>{"--in", s.path("ok.scc"), "--out", "-", "--lines", "4"};
                   },
                   2,
                   [](const Scratch&) {
                     return std::string(
                         "kestrova21-relay: --lines must be 1, 2 or 3, not \"4\" (see --help)\n");
                   }},
        StatusCase{"UnknownSource",
                   [](const Scratch& s) {
                     return std::vector<std::string>{"--in", s.path("ok.scc"), "--out",
                                                     "-",    "--source",       "usb"};
                   },
                   2,
                   [](const Scratch&) {
                     return std::string(
                         "kestrova21-relay: --source must be l21 or ascii, not \"usb\" (see --help)\n");
                   }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RelayStatus, ReportedLinesOfTheCaptionFileEndWithOne) {
  Scratch s;
  std::string scc = helloWorld().scc();
  scc += "\n00:00:05:00\t9420 94zz 9420\n\nnot a caption line\n";
  const std::string in = s.write("bad.scc", scc);
  const Outcome r = s.relay({"--in", in, "--out", s.path("b"), "--no-startup-caption"});
  EXPECT_EQ(r.status, 1);
  // Looks only for the places and the faulty word, so the rest of the wording is free to change.
  EXPECT_THAT(r.err, AllOf(HasSubstr("kestrova21-relay: " + in + ":5: "), HasSubstr("94zz"),
                           HasSubstr("kestrova21-relay: " + in + ":7: ")));
  // What could be read was relayed.
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"HELLO WORLD", "", ""}));
}

// Two caption files joined: the second one's timecodes start again. The
// step back is reported with its line and what was done; the captions
// after it are all relayed.
TEST(RelayStatus, ATimecodeThatGoesBackIsReportedWithItsLine) {
  Scratch s;
  Captions c;
  c.at("01:00:00:00").code(RCL).code(ENM).code(Row15).text("FIRST REEL").code(EOC);  // line 3
  c.at("00:00:01:00").code(RCL).code(ENM).code(Row15).text("SECOND REEL").code(EOC);  // line 5
  const std::string in = s.write("joined.scc", c.scc());
  const Outcome r = s.relay({"--in", in, "--out", s.path("b"), "--no-startup-caption"});
  EXPECT_EQ(r.status, 1);
  // The whole of standard error: one step back gives one report, naming both timecodes and both
  // lines, and the captions after it cause none.
  EXPECT_EQ(r.err, "kestrova21-relay: " + in +
                       ":5: timecode 00:00:01:00 goes back before 01:00:00:00 on line 3: sent right after "
                       "the line before, not at its time\n");
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, block({"SECOND REEL", "", ""}));
}

// Standard input closed: "--in -" is an empty input and the relay ends at
// once (the startup frames only).
TEST(RelayStatus, StandardInputClosedIsAnEmptyInput) {
  Scratch s;
  // The shell's <&- closes descriptor 0 before the relay starts, which differs from an empty file
  // or pipe: reading it fails instead of giving an end of input, and the relay must treat both
  // alike.
  const Outcome r = s.shell(kRelay + " --in - --out " + s.path("b") + " --no-startup-caption <&-");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(s.board({"--in", s.path("b")}).out, kBlankBoard);
}

TEST(RelayStatus, ParityFailuresAreCountedNotReported) {
  Scratch s;
  Captions c = helloWorld();
  c.at("00:00:03:00").word(0x14, 0x20);  // 0x14 without its parity bit: fails
  std::string scc = c.scc();
  // With odd parity 0x14, which has two bits set, needs the top bit and is written 94; 0x20 has
  // one bit set and stays as it is. Writing 14 back breaks the parity. The search runs from the
  // end to hit the added word and not an earlier one with the same digits.
  scc.replace(scc.rfind("9420"), 4, "1420");
  const Outcome r = s.relay({"--in", s.write("p.scc", scc), "--out", s.path("b")});
  // Unlike a malformed line in the file, a word that fails its parity check leaves the status at
  // 0.
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, HasSubstr("1 word failed the parity check and was skipped"));
}

TEST(RelayStatus, AReaderThatGoesAwayIsAWriteError) {
  Scratch s;
  // Enough captions that the relay is still writing when the reader has gone.
  Captions c;
  for (int i = 0; i < 2000; ++i) {
    char tc[16];
    // One caption a second, up to 00:33:19:00 for the last. The timecodes must keep rising, since
    // a step back would add its own message to the standard error compared below.
    std::snprintf(tc, sizeof tc, "00:%02d:%02d:00", i / 60 % 60, i % 60);
    c.at(tc).code(RCL).code(ENM).code(Row15).text(i % 2 ? "ODD CAPTION" : "EVEN CAPTION").code(EOC);
  }
  const std::string in = s.write("long.scc", c.scc());
  // Bash is named because PIPESTATUS is its own: element 0 is the relay's status, where $? would
  // give that of head. head takes one byte and leaves, and the later writes then fail.
  const Outcome r = s.run(
      {"/bin/bash", "-c", kRelay + " --in " + in + " --out - | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}"});
  // A relay ended by the SIGPIPE signal would show 141 here and print no message; 2 means that it
  // saw the failed write and reported it.
  EXPECT_EQ(r.out, "2\n");
  EXPECT_EQ(r.err, "kestrova21-relay: cannot write standard output: Broken pipe\n");
}

TEST(RelayHelp, DescribesEveryOption) {
  Scratch s;
  const Outcome r = s.relay({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.out, StartsWith("Usage: kestrova21-relay --in PATH --out PATH"));
  for (const char* option : {"--in", "--out", "--source l21|ascii", "--lines 1|2|3", "--no-reverse",
                             "--sunrise", "--buffer-rollup", "--wacky", "--no-startup-caption", "--realtime",
                             "KESTROVA21_SETTINGS", "Exit status"})
    EXPECT_THAT(r.out, HasSubstr(option));
  // Help that was asked for belongs on standard output, so nothing may appear here.
  EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace k21::tools::testing
