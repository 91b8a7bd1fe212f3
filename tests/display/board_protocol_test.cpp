/*
 * Calls BoardProtocol with a recording output in place of a link and compares every write, as hex
 * text, with the exact frame expected. Tables cover the fixed commands and the text lines;
 * separate tests cover toggling, erasing, positions off the board and a closed link. A sweep over
 * random text calls textFrame() directly and checks limits instead of exact bytes. Options are
 * read when a frame is sent, so each test sets them before the call they should affect.
 */
#include "display/board_protocol.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <random>

#include "display/board_emulator.h"
#include "tests/display/bytes.h"
#include "tests/display/recording_output.h"

namespace k21::display {
namespace {

using testing::hex;
using testing::hexAll;
using testing::marked;
using testing::RecordingOutput;
using Frames = std::vector<std::string>;

// Gives each test a fresh recorder and a protocol object writing to it. Members are constructed in
// declaration order, so out has to stay above board, which takes it as its argument.
class BoardProtocolTest : public ::testing::Test {
 protected:
  // Yields one hex string per write, so comparing it checks how the bytes are divided into writes
  // as well as the bytes themselves.
  Frames sent() const { return hexAll(out.writes); }
  RecordingOutput out;
  BoardProtocol board{out};
};

// One call and the single frame it must produce under the given reversal setting.
struct CommandCase {
  const char* name;
  std::function<void(BoardProtocol&)> send;
  bool reverseText;
  const char* frame;
  friend void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class BoardCommands : public BoardProtocolTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(BoardCommands, SendOneFrameOfTheBoardsBytes) {
  board.options.reverseText = GetParam().reverseText;
  GetParam().send(board);
  EXPECT_EQ(sent(), Frames{GetParam().frame}) << GetParam().name;
}

// Only the front and rear commands appear with both reversal settings, because reversal picks
// their code: front is 25 or 27, rear is 26 or 28. Tests are named by index because the case names
// contain spaces, which the test framework does not accept in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, BoardCommands,
    ::testing::Values(
        CommandCase{"board reset", [](BoardProtocol& b) { b.sendBoardReset(); }, true, "01 20 7F 7E 20 01"},
        CommandCase{"front, not reversed", [](BoardProtocol& b) { b.sendBoardFront(); }, false,
                    "01 20 7F 7E 25 01"},
        CommandCase{"front, reversed", [](BoardProtocol& b) { b.sendBoardFront(); }, true,
                    "01 20 7F 7E 27 01"},
        CommandCase{"rear, not reversed", [](BoardProtocol& b) { b.sendBoardRear(); }, false,
                    "01 20 7F 7E 26 01"},
        CommandCase{"rear, reversed", [](BoardProtocol& b) { b.sendBoardRear(); }, true, "01 20 7F 7E 28 01"},
        CommandCase{"reset", [](BoardProtocol& b) { b.sendReset(); }, true, "01 20 7F 45 20 20 01"},
        CommandCase{"rollup", [](BoardProtocol& b) { b.sendRollup(); }, true, "01 20 7F 46 20 20 01"},
        CommandCase{"dim", [](BoardProtocol& b) { b.sendDim(); }, true, "01 20 7F 2F 01"},
        CommandCase{"bright", [](BoardProtocol& b) { b.sendBright(); }, true, "01 20 7F 20 01"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The first toggle leaves the front and goes out with reversal on by default, giving 28. Reversal
// is then switched off, so the way back sends 25 and not 27.
TEST_F(BoardProtocolTest, ToggleSendsRearThenFrontWithTheReversalOfTheMoment) {
  board.toggleBoardLocation();
  EXPECT_FALSE(board.options.boardAtFront);
  board.options.reverseText = false;
  board.toggleBoardLocation();
  EXPECT_TRUE(board.options.boardAtFront);
  EXPECT_EQ(sent(), (Frames{"01 20 7F 7E 28 01", "01 20 7F 7E 25 01"}));
}

// One line of text with its options and position, and the frame it must become. The frame is
// written once even for Sunrise, where the test expects it four times.
struct LineCase {
  const char* name;
  bool reverse;
  bool sunrise;
  std::string text;
  int row, column;
  std::string frame;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class LineFrames : public BoardProtocolTest, public ::testing::WithParamInterface<LineCase> {};

// The exact count matters: a Sunrise line sent three or five times fails just as a wrong byte
// would.
TEST_P(LineFrames, AreTheBoardsBytes) {
  const LineCase& c = GetParam();
  board.options.reverseText = c.reverse;
  board.options.sunrise = c.sunrise;
  board.sendLineAt(c.text, c.row, c.column);
  Frames expected(c.sunrise ? 4 : 1, c.frame);
  EXPECT_EQ(sent(), expected) << c.name;
}

// Puts spaces between the bytes but none at the ends, so callers add their own around the result.
std::string repeatHex(const std::string& byte, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + byte;
  return out;
}

// Exactly one full row, with its hex forms in both directions. Adding even one character makes it
// a text that must be cut.
const std::string k32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";
const std::string k32Hex =
    "41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50 51 52 53 54 55 56 57 58 59 5A 30 31 32 33 34 35";
const std::string k32RevHex =
    "35 34 33 32 31 30 5A 59 58 57 56 55 54 53 52 51 50 4F 4E 4D 4C 4B 4A 49 48 47 46 45 44 43 42 41";

// Reversed text starts at column 34 - column - length: ABC at column 1 starts at 30, which is code
// 3D. Empty text would give 33, so it is held at 32, code 3F. Sunrise always sends column code 20
// and reaches the start with blanks: four before Hi at column 5, or 30 when Hi is reversed from
// column 1, since its mirrored start is 31.
INSTANTIATE_TEST_SUITE_P(
    Examples, LineFrames,
    ::testing::Values(
        LineCase{"reversed ABC at row 2 column 1 starts at column 30", true, false, "ABC", 2, 1,
                 "01 20 21 3D 43 42 41 01"},
        LineCase{"AB at row 1 column 1", false, false, "AB", 1, 1, "01 20 20 20 41 42 01"},
        LineCase{"Sunrise pads from column 1, four times", false, true, "Hi", 3, 5,
                 "01 20 22 20 20 20 20 20 48 69 01"},
        LineCase{"Sunrise reversed pads to the mirrored start", true, true, "Hi", 1, 1,
                 "01 20 20 20 " + repeatHex("20", 30) + " 69 48 01"},
        LineCase{"32 characters reversed at column 1 start at column 1", true, false, k32, 1, 1,
                 "01 20 20 20 " + k32RevHex + " 01"},
        LineCase{"the music note becomes 7F", false, false, "A\x95", 1, 1, "01 20 20 20 41 7F 01"},
        LineCase{"the music note becomes 7F reversed", true, false,
                 "\x95"
                 "A",
                 1, 1, "01 20 20 3E 41 7F 01"},
        LineCase{"empty text", false, false, "", 3, 1, "01 20 22 20 01"},
        LineCase{"empty text reversed stays on the board", true, false, "", 3, 1, "01 20 22 3F 01"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Caption text is never read as readable notation: a "û" and two digits in
// a caption are three characters on the board, not one byte (the byte 01
// would end the frame early and the rest would be taken as a new frame).
INSTANTIATE_TEST_SUITE_P(CaptionTextIsItsOwnBytes, LineFrames,
                         ::testing::Values(LineCase{"the mark and 41 stay three bytes", false, false,
                                                    marked("^41"), 1, 1, "01 20 20 20 FB 34 31 01"},
                                           LineCase{"the mark and 01 cannot end the frame", false, false,
                                                    marked("x^01y"), 2, 1, "01 20 21 20 78 FB 30 31 79 01"},
                                           LineCase{"reversed, the mark counts as one column", true, false,
                                                    marked("^41"), 1, 1, "01 20 20 3D 31 34 FB 01"},
                                           LineCase{"control bytes become blanks", false, false,
                                                    std::string("a\x01\r\nb", 5), 1, 1,
                                                    "01 20 20 20 61 20 20 20 62 01"},
                                           LineCase{"bytes from 0x80 up pass", false, false, "\xE9\xFF", 1, 1,
                                                    "01 20 20 20 E9 FF 01"}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// What runs past column 32 is cut, so the codes stay in 20..3F.
INSTANTIATE_TEST_SUITE_P(
    TextThatDoesNotFit, LineFrames,
    ::testing::Values(LineCase{"40 characters at column 1 keep the first 32", false, false, k32 + "67890123",
                               1, 1, ("01 20 20 20 " + k32Hex + " 01")},
                      LineCase{"reversed, 40 characters start at column 1", true, false, k32 + "67890123", 1,
                               1, ("01 20 20 20 " + k32RevHex + " 01")},
                      LineCase{"at column 30 three fit", false, false, "ABCDEF", 1, 30,
                               "01 20 20 3D 41 42 43 01"},
                      LineCase{"reversed at column 30 the same three, mirrored", true, false, "ABCDEF", 1, 30,
                               "01 20 20 20 43 42 41 01"},
                      LineCase{"Sunrise reversed never pads below zero", true, true, k32 + "XYZ", 2, 1,
                               "01 20 21 20 " + k32RevHex + " 01"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Goes through every mix of reversal and Sunrise, lengths 0 to 80 and all 32 columns. The seed is
// fixed, so a failure comes back on the next run, and the trace names the mode, length and column.
TEST_F(BoardProtocolTest, EveryTextFrameKeepsItsCodesOnTheBoard) {
  std::mt19937 rng(6);
  for (int mode = 0; mode < 4; ++mode) {
    BoardOptions o;
    // Bit 0 of mode turns on reversal and bit 1 turns on Sunrise, so modes 0 to 3 cover the four
    // combinations.
    o.reverseText = mode & 1;
    o.sunrise = mode & 2;
    for (int length = 0; length <= 80; ++length) {
      for (int column = 1; column <= 32; ++column) {
        std::string text(static_cast<std::size_t>(length), 'x');
        // All 256 byte values can occur, including 01, which would close the frame early if it got
        // through.
        for (char& c : text) c = static_cast<char>(rng() & 0xFF);
        int row = 1 + static_cast<int>(rng() % 3);
        std::string f = textFrame(o, text, row, column);
        SCOPED_TRACE(::testing::Message() << "mode " << mode << " length " << length << " column " << column);
        // The shortest frame is 01 20, a row code, a column code and 01. The check is an ASSERT
        // because the lines below index into these bytes.
        ASSERT_GE(f.size(), 5u);
        EXPECT_EQ(f.substr(0, 2), "\x01\x20");
        EXPECT_EQ(f.back(), '\x01');
        for (std::size_t k = 2; k + 1 < f.size(); ++k) ASSERT_NE(f[k], '\x01') << "frame ends early";
        ASSERT_EQ(static_cast<unsigned char>(f[2]), 0x1F + row);
        ASSERT_GE(static_cast<unsigned char>(f[3]), 0x20);
        ASSERT_LE(static_cast<unsigned char>(f[3]), 0x3F);
        int start = static_cast<unsigned char>(f[3]) - 0x1F;
        // Five bytes of the frame are not text, so this sum is the last column used. Three
        // characters from column 30 make a frame of 8 bytes: 29 + 3 = 32, which just fits.
        ASSERT_LE(start - 1 + static_cast<int>(f.size()) - 5, 32) << "runs past column 32";
      }
    }
  }
}

// Positions just outside rows 1 to 3 and columns 1 to 32 are dropped silently, unlike a closed
// link, which leaves a notice.
TEST_F(BoardProtocolTest, RowsAndColumnsOffTheBoardSendNothing) {
  board.sendLineAt("A", 0, 1);
  board.sendLineAt("A", 4, 1);
  board.sendLineAt("A", 1, 0);
  board.sendLineAt("A", 1, 33);
  EXPECT_TRUE(out.writes.empty());
  EXPECT_TRUE(out.notices.empty());
}

// The number of frames follows lineCount, not the height of the board. The recorder is cleared in
// between so that the second comparison sees only the second erase.
TEST_F(BoardProtocolTest, EraseSendsOneEraseFramePerLine) {
  board.options.lineCount = 2;
  board.DWErase();
  EXPECT_EQ(sent(), (Frames{"01 20 20 20 0F 01", "01 20 21 20 0F 01"}));
  out.clear();
  board.options.lineCount = 3;
  board.DWErase();
  EXPECT_EQ(sent(), (Frames{"01 20 20 20 0F 01", "01 20 21 20 0F 01", "01 20 22 20 0F 01"}));
}

// Ten frames in a fixed order: dim, four copies for each of two rows, bright. The 32 blanks fill a
// whole row, so they start at column 1 with or without reversal.
TEST_F(BoardProtocolTest, SunriseEraseIsDimBlankLinesFourTimesEachThenBright) {
  board.options.sunrise = true;
  board.options.lineCount = 2;
  board.DWErase();
  std::string blanks = hex(std::string(32, ' '));
  Frames expected{"01 20 7F 2F 01"};
  for (const char* row : {"20", "21"})
    for (int i = 0; i < 4; ++i) expected.push_back("01 20 " + std::string(row) + " 20 " + blanks + " 01");
  expected.push_back("01 20 7F 20 01");
  EXPECT_EQ(sent(), expected);
}

// Notices are counted per frame, not per call: three for the erase, four for the Sunrise line and
// one for dim. Sunrise is switched on after the erase, which would otherwise send more frames.
TEST_F(BoardProtocolTest, ClosedLinkDropsEachFrameWithANoticeOfItsOwn) {
  out.open = false;
  board.DWErase();
  board.options.sunrise = true;
  board.sendLineAt("Hi", 1, 1);
  board.sendDim();
  EXPECT_TRUE(out.writes.empty());
  EXPECT_EQ(out.notices, std::vector<std::string>(3 + 4 + 1, "Open port first."));
}

// Works on raw bytes, so 95 is moved but not yet turned into 7F. The expected literal is split
// because the b after \x95 would be read as part of the escape.
TEST(ReverseLine, PutsTheCharactersInReverseOrder) {
  EXPECT_EQ(reverseLine(""), "");
  EXPECT_EQ(reverseLine("ABC"), "CBA");
  EXPECT_EQ(reverseLine("a b\x95"),
            "\x95"
            "b a");
}

}  // namespace
}  // namespace k21::display
