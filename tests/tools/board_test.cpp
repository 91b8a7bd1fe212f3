// kestrova21-board run as a process on streams of board frames: the
// reflector's view and the face, the trace, malformed frames with their
// offsets, and its exit statuses.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <random>

#include "tool_support.h"

namespace k21::tools::testing {
namespace {

using ::testing::HasSubstr;

// Frames as the output window sends them.
std::string textAt(int row, int column, std::string_view text) {
  return std::string{'\x01', '\x20', static_cast<char>(row + 0x1F), static_cast<char>(column + 0x1F)} +
         std::string(text) + "\x01";
}
std::string eraseRow(int row) {
  return std::string{'\x01', '\x20', static_cast<char>(row + 0x1F), '\x20', '\x0F', '\x01'};
}
const std::string kDim("\x01\x20\x7F/\x01", 5);
const std::string kBright("\x01\x20\x7F \x01", 5);
const std::string kRollup(
    "\x01\x20\x7F"
    "F  \x01",
    7);

TEST(BoardReader, ReflectorMirrorsEveryRowAndShowsTheNote) {
  Scratch s;
  // "HI" and a note reversed at the right of row 1, as sent for a reflector;
  // code page 1252 text on row 3.
  const std::string frames = textAt(1, 30, "\x7FIH") + textAt(3, 1, "caf\xE9");
  const Outcome r = s.board({}, frames);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, block({"HI♪", "", "                            éfac"}));
  EXPECT_EQ(s.board({"--face"}, frames).out, block({"                             ♪IH", "", "café"}));
}

TEST(BoardReader, ReadsAFileNamedByIn) {
  Scratch s;
  const std::string path = s.write("frames.bin", textAt(2, 1, "ON ROW TWO"));
  EXPECT_EQ(s.board({"--in", path, "--face"}).out, block({"", "ON ROW TWO", ""}));
  EXPECT_EQ(s.board({"--in=" + path, "--face"}).out, block({"", "ON ROW TWO", ""}));
}

TEST(BoardReader, TraceShowsEachChangeAndARepaintOnlyWhenBright) {
  Scratch s;
  const std::string frames = eraseRow(1) +          // nothing changes: no block
                             textAt(1, 1, "ONE") +  // a block
                             kBright +              // no change
                             kDim + eraseRow(1) + textAt(1, 1, "TWO") + textAt(2, 1, "LINES") +
                             kBright +  // the repaint: one block
                             kRollup;   // a block
  const Outcome r = s.board({"--trace", "--face"}, frames);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, block({"ONE", "", ""}) + block({"TWO", "LINES", ""}) + block({"LINES", "", ""}));
}

TEST(BoardReader, TraceEndsWithTheBoardLeftDimmed) {
  Scratch s;
  const Outcome r = s.board({"--trace", "--face"}, textAt(1, 1, "A") + kDim + textAt(1, 1, "B"));
  EXPECT_EQ(r.out, block({"A", "", ""}) + block({"B", "", ""}));
}

TEST(BoardReader, WithoutTraceOnlyTheEnd) {
  Scratch s;
  EXPECT_EQ(s.board({"--face"}, textAt(1, 1, "A") + textAt(1, 1, "B")).out, block({"B", "", ""}));
  EXPECT_EQ(s.board({}).out, kBlankBoard);
}

TEST(BoardReader, MalformedFramesAreReportedWithTheirOffsetAndSkipped) {
  Scratch s;
  const std::string good1 = textAt(1, 1, "GOOD");           // offsets 0..8
  const std::string junk = "zz";                            // 9, 10
  const std::string badCommand("\x01\x20\x7F\x99\x01", 5);  // 11..15
  const std::string badRow = textAt(5, 1, "X");             // 16..21: row 5 is not on the board
  const std::string good2 = textAt(2, 1, "STILL READ");
  const Outcome r = s.board({"--face"}, good1 + junk + badCommand + badRow + good2);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, block({"GOOD", "STILL READ", ""}));
  EXPECT_THAT(r.err, HasSubstr("kestrova21-board: offset 9: "));
  EXPECT_THAT(r.err, HasSubstr("kestrova21-board: offset 11: "));
  EXPECT_THAT(r.err, HasSubstr("kestrova21-board: offset 16: "));
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 3);
}

TEST(BoardReader, AFrameCutOffAtTheEndOfTheInputIsReported) {
  Scratch s;
  const std::string cut("\x01\x20\x20\x20HALF", 8);  // offsets 9..16, never closed
  const Outcome r = s.board({"--face"}, textAt(1, 1, "WHOLE") + cut);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, block({"WHOLE", "", ""}));
  EXPECT_EQ(r.err, "kestrova21-board: offset 10: frame cut off at the end of the input\n");
}

// The peak resident memory of the largest child that has ended, in KiB.
long childPeakKiB() {
  rusage u{};
  ::getrusage(RUSAGE_CHILDREN, &u);
  return u.ru_maxrss;
}

// A stream of noise: every 0x01 opens a frame the next byte breaks, so two
// million of them are two million malformed frames. What the reader keeps
// of them is a count and the last few: its memory does not grow with them.
TEST(BoardReader, NoiseIsCountedAndTheLastFewKeptInBoundedMemory) {
  Scratch s;
  std::mt19937 rng(21);
  std::string random(1 << 20, '\0');
  for (char& c : random) c = static_cast<char>(rng() & 0xFF);
  const std::string small = s.write("small.bin", std::string(64 * 1024, '\x01'));
  const std::string noise = random + std::string(2 * 1024 * 1024, '\x01');
  const std::string large = s.write("large.bin", noise);
  display::BoardEmulator expected;
  expected.feed(noise);
  expected.finish();

  const Outcome first = s.board({"--in", small});
  EXPECT_EQ(first.status, 1);
  const long smallPeak = childPeakKiB();
  const Outcome r = s.board({"--in", large});
  const long largePeak = childPeakKiB();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, kBlankBoard);
  EXPECT_GT(expected.errorCount(), 2'000'000u);
  // The first hundred one by one, a line saying the rest are counted, and
  // at the end the count with the last offsets.
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 102);
  EXPECT_THAT(r.err, HasSubstr("kestrova21-board: more malformed frames: counted, not shown one by one\n"));
  EXPECT_THAT(r.err, HasSubstr("kestrova21-board: " + std::to_string(expected.errorCount()) +
                               " malformed frames in all; the last at offsets "));
  EXPECT_THAT(r.err, HasSubstr(std::to_string(expected.errors().back().offset) + "\n"));
  // Storing every report would take well over a hundred megabytes.
  EXPECT_LT(largePeak - smallPeak, 24 * 1024) << smallPeak << " KiB, then " << largePeak << " KiB";
}

TEST(BoardReader, AFullDiskIsAWriteErrorWithItsReason) {
  Scratch s;
  const std::string in = s.write("frames.bin", textAt(1, 1, "LOST"));
  for (const char* trace : {"", " --trace"}) {
    const Outcome r = s.shell(kBoard + trace + " --in " + in + " >/dev/full");
    EXPECT_EQ(r.status, 2) << trace;
    EXPECT_EQ(r.err, "kestrova21-board: cannot write standard output: No space left on device\n") << trace;
  }
}

// A reader that has gone away (`| head`, `| true`) ends the board reader at
// once, with the reason: also while it prints nothing yet (without --trace
// nothing is printed until the end of an input that never ends).
TEST(BoardReader, AReaderThatGoesAwayEndsIt) {
  Scratch s;
  std::string frames;
  for (int i = 0; i < 20000; ++i) frames += textAt(1, 1, "FRAME " + std::to_string(i));
  const std::string in = s.write("many.bin", frames);
  Outcome r = s.run({"/bin/bash", "-c",
                     kBoard + " --trace --face --in " + in + " | head -n 2; echo status ${PIPESTATUS[0]}"});
  EXPECT_EQ(r.out, "|FRAME 0                         |\n|                                |\nstatus 2\n");
  EXPECT_EQ(r.err, "kestrova21-board: cannot write standard output: Broken pipe\n");
  r = s.run({"/bin/bash", "-c", kBoard + " --in /dev/zero | true; echo status ${PIPESTATUS[0]}"});
  EXPECT_EQ(r.out, "status 2\n");
  EXPECT_THAT(r.err, HasSubstr("kestrova21-board: cannot write standard output: Broken pipe\n"));
}

// Standard input closed: "-" is an empty input, the blank board is printed.
TEST(BoardReader, StandardInputClosedIsAnEmptyInput) {
  Scratch s;
  const Outcome r = s.shell(kBoard + " <&-");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBlankBoard);
  EXPECT_EQ(r.err, "");
}

TEST(BoardReader, StatusesOfBadCommandLinesAndInputs) {
  Scratch s;
  Outcome r = s.board({"--in", s.path("missing")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kestrova21-board: cannot read " + s.path("missing") + ": No such file or directory\n");
  EXPECT_EQ(r.out, "");
  r = s.board({"--in", s.path("")});
  EXPECT_EQ(r.status, 2);
  EXPECT_THAT(r.err, HasSubstr("Is a directory"));
  r = s.board({"--reflect"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "kestrova21-board: unknown option --reflect (see --help)\n");
  r = s.board({"--in"});
  EXPECT_EQ(r.status, 2);
}

TEST(BoardReader, HelpDescribesEveryOption) {
  Scratch s;
  const Outcome r = s.board({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* option : {"Usage: kestrova21-board [--in PATH] [--trace] [--face]", "--in PATH", "--trace",
                             "--face", "♪", "offset", "Exit status"})
    EXPECT_THAT(r.out, HasSubstr(option));
}

}  // namespace
}  // namespace k21::tools::testing
