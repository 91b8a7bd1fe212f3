/*
 * Feeds byte frames to an emulated caption board and checks the three rows of 32 cells, the dim
 * and location state, the counters and the error offsets that result. Most tests spell the frames
 * out by hand, so the reader is checked without relying on the sender; the last one feeds it the
 * recorded output of BoardProtocol. A frame opens and closes with the byte 01. State builds up
 * across feed() calls on one emulator, so the order of frames within a test matters.
 */
#include "display/board_emulator.h"

#include <gtest/gtest.h>

#include <ostream>

#include "display/board_protocol.h"
#include "forms/text.h"
#include "tests/display/bytes.h"
#include "tests/display/recording_output.h"

namespace k21::display {
namespace {

using testing::bytes;

// Builds one text frame: 01, 20, a row code, a column code, the text and a closing 01. Both codes
// are the 1-based number plus 0x1F, so row 2, column 28 gives 21 3B. Nothing is range-checked
// here, which lets the malformed cases place text past the edge.
std::string text(int row, int column, const std::string& t) {
  return std::string("\x01\x20") + static_cast<char>(row + 0x1F) + static_cast<char>(column + 0x1F) + t +
         "\x01";
}

// WORLD at column 28 ends exactly in column 32. The byte 7F stays raw in row() but appears as a
// music note in faceTrimmed(). The literal is split because "\x7Fb" would be read as one longer
// hex escape.
TEST(BoardEmulator, WritesTextFramesAtTheirRowAndColumn) {
  BoardEmulator b;
  b.feed(text(1, 1, "HELLO") + text(2, 28, "WORLD") +
         text(3, 1,
              "a\x7F"
              "b"));
  EXPECT_EQ(b.faceTrimmed(), "HELLO\n" + std::string(27, ' ') + "WORLD\n" + "a\u266Ab");
  EXPECT_EQ(b.row(3),
            "a\x7F"
            "b" +
                std::string(29, ' '));
  EXPECT_TRUE(b.errors().empty());
  EXPECT_EQ(b.framesRead(), 3u);
}

// Column c lands in column 33 - c, so CBA in columns 30 to 32 reads ABC from column 1. The
// untrimmed view has three full rows and two newlines between them, 98 characters.
TEST(BoardEmulator, ReflectorViewMirrorsEveryRow) {
  BoardEmulator b;
  b.feed(text(1, 30, "CBA") + text(2, 1, "XY"));
  EXPECT_EQ(b.reflectorTrimmed(), "ABC\n" + std::string(30, ' ') + "YX\n");
  EXPECT_EQ(b.reflector().size(), 3u * 32 + 2);
}

TEST(BoardEmulator, TextOverwritesOnlyItsOwnCells) {
  BoardEmulator b;
  b.feed(text(1, 1, "ABCDEFGH") + text(1, 3, "xy"));
  EXPECT_EQ(b.faceTrimmed(), "ABxyEFGH\n\n");
}

// Rollup moves each row up by one, drops row 1 and leaves row 3 blank, so THREE needs two rollups
// to reach the top.
TEST(BoardEmulator, EraseLineRollupAndReset) {
  BoardEmulator b;
  b.feed(text(1, 1, "ONE") + text(2, 1, "TWO") + text(3, 1, "THREE"));
  b.feed(bytes("01 20 21 20 0F 01"));  // erase row 2
  EXPECT_EQ(b.faceTrimmed(), "ONE\n\nTHREE");
  b.feed(bytes("01 20 7F 46 20 20 01"));  // rollup
  EXPECT_EQ(b.faceTrimmed(), "\nTHREE\n");
  b.feed(bytes("01 20 7F 46 20 20 01"));
  EXPECT_EQ(b.faceTrimmed(), "THREE\n\n");
  b.feed(bytes("01 20 7F 45 20 20 01"));  // reset
  EXPECT_EQ(b.faceTrimmed(), "\n\n");
  EXPECT_TRUE(b.errors().empty());
}

// The last code of a 7F 7E command sets location and reversal together: 25 front, 26 rear, 27
// front reversed, 28 rear reversed. Code 20 returns to the default location.
TEST(BoardEmulator, DimBrightAndLocation) {
  BoardEmulator b;
  EXPECT_FALSE(b.dim());
  EXPECT_EQ(b.location(), BoardLocation::Default);
  b.feed(bytes("01 20 7F 2F 01"));
  EXPECT_TRUE(b.dim());
  b.feed(bytes("01 20 7F 20 01"));
  EXPECT_FALSE(b.dim());
  b.feed(bytes("01 20 7F 7E 28 01"));
  EXPECT_EQ(b.location(), BoardLocation::Rear);
  EXPECT_TRUE(b.reversedText());
  b.feed(bytes("01 20 7F 7E 25 01"));
  EXPECT_EQ(b.location(), BoardLocation::Front);
  EXPECT_FALSE(b.reversedText());
  b.feed(bytes("01 20 7F 7E 27 01"));
  EXPECT_TRUE(b.reversedText());
  b.feed(bytes("01 20 7F 7E 26 01"));
  EXPECT_EQ(b.location(), BoardLocation::Rear);
  EXPECT_FALSE(b.reversedText());
  b.feed(bytes("01 20 7F 7E 20 01"));
  EXPECT_EQ(b.location(), BoardLocation::Default);
  EXPECT_TRUE(b.errors().empty());
}

// Six frames are read but two count as changes: the first HI and the dim. onChange must fire once
// for each of those and stay quiet for frames that leave the board as it was.
TEST(BoardEmulator, CountsOnlyFramesThatChangeWhatIsShown) {
  BoardEmulator b;
  int calls = 0;
  b.onChange = [&] { ++calls; };
  b.feed(bytes("01 20 7F 20 01"));        // bright on a bright board
  b.feed(bytes("01 20 20 20 0F 01"));     // erase of a blank row
  b.feed(bytes("01 20 7F 46 20 20 01"));  // rollup of a blank board
  EXPECT_EQ(b.changeCount(), 0u);
  b.feed(text(1, 1, "HI"));
  b.feed(text(1, 1, "HI"));  // the same again
  b.feed(bytes("01 20 7F 2F 01"));
  EXPECT_EQ(b.changeCount(), 2u);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(b.framesRead(), 6u);
}

// A partial frame has to survive between feed() calls, since a link may split the stream at any
// byte.
TEST(BoardEmulator, ReadsTheStreamInAnyPieces) {
  std::string stream =
      text(1, 1, "PIECE") + bytes("01 20 7F 2F 01") + text(3, 5, "BY PIECE") + bytes("01 20 7F 46 20 20 01");
  BoardEmulator whole;
  whole.feed(stream);
  BoardEmulator bytewise;
  for (char c : stream) bytewise.feed(std::string_view(&c, 1));
  EXPECT_EQ(bytewise.face(), whole.face());
  EXPECT_EQ(bytewise.dim(), whole.dim());
  EXPECT_EQ(bytewise.framesRead(), 4u);
  EXPECT_EQ(bytewise.bytesRead(), stream.size());
}

// Offsets count from the start of the stream, one per expected error. PrintTo makes a failure show
// the name instead of a dump of the struct.
struct BadCase {
  const char* name;
  std::string stream;
  std::vector<std::uint64_t> offsets;
  std::string faceAfter;  // row 1, trimmed
  friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
};

class MalformedFrames : public ::testing::TestWithParam<BadCase> {};

// Comparing the whole list catches extra errors as well as missing ones. With an 01 injected after
// AB, the first seven bytes form a good frame, CD is reported at offset 7, and OK then overwrites
// AB.
TEST_P(MalformedFrames, AreReportedAtTheirOffsetAndSkipped) {
  const BadCase& c = GetParam();
  BoardEmulator b;
  b.feed(c.stream);
  std::vector<std::uint64_t> at;
  for (const auto& e : b.errors()) at.push_back(e.offset);
  EXPECT_EQ(at, c.offsets) << c.name;
  EXPECT_EQ(rtrimSpaces(b.row(1)), c.faceAfter) << c.name;
}

// Each case ends with a good frame that writes OK at row 1, so the reader
// must have found its way back.
INSTANTIATE_TEST_SUITE_P(
    Cases, MalformedFrames,
    ::testing::Values(
        BadCase{"stray bytes before a frame", "xyz" + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"unknown command", bytes("01 20 7F 99 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"empty command", bytes("01 20 7F 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"command too long", bytes("01 20 7F 46 20 20 20 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"second byte not 20", bytes("01 21 41 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"head neither 7F nor a row", bytes("01 20 50 41 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"row off the board", bytes("01 20 23 20 41 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"no column code", bytes("01 20 20 01") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"text past column 32", text(1, 30, "ABCD") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"control byte in text", text(2, 1, "a\x02z") + text(1, 1, "OK"), {0}, "OK"},
        BadCase{"too long a frame", text(1, 1, std::string(100, 'x')) + text(1, 1, "OK"), {0}, "OK"},
        // A caption "û01" sent through the readable conversion: the frame
        // ends early and the rest is outside any frame.
        BadCase{"an injected 01 inside the text",
                text(1, 1,
                     "AB\x01"
                     "CD") +
                    text(1, 1, "OK"),
                {7},
                "OK"},
        BadCase{"good frame after a bad one at a later offset",
                text(1, 1, "X") + bytes("01 20 7F 99 01") + text(1, 1, "OK"),
                {6},
                "OK"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Each write must be exactly one frame, so the frame count equals the write count even where
// Sunrise sends a line four times. The reset clears all earlier text, and the 40 L's are cut to
// 32.
TEST(BoardEmulator, FramesOfTheProtocolReadBackWithoutErrors) {
  testing::RecordingOutput out;
  BoardProtocol p(out);
  p.options.reverseText = false;
  p.sendBoardReset();
  p.sendBoardFront();
  p.sendDim();
  p.DWErase();
  p.sendLineAt("FIRST", 1, 1);
  p.sendLineAt("SECOND\x95", 2, 1);
  p.sendRollup();
  p.options.sunrise = true;
  p.sendLineAt("SUN", 3, 4);
  p.sendBright();
  p.sendReset();
  p.sendLineAt(std::string(40, 'L'), 1, 1);
  BoardEmulator b;
  b.recordFrames = true;
  b.feed(out.written());
  EXPECT_TRUE(b.errors().empty());
  EXPECT_EQ(b.frames().size(), out.writes.size());
  EXPECT_EQ(b.faceTrimmed(), std::string(32, 'L') + "\n\n");
}

}  // namespace
}  // namespace k21::display
