// The Line-21 decoder: byte sequences against both memories, the returned
// styles and lines, and what the decoder asks of the active window.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "decoder_fixture.h"
#include "line21/tables.h"

namespace k21::line21::testing {
namespace {

using Bytes = std::vector<int>;

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
Bytes txt(std::string_view t) {
  Bytes out;
  for (char c : t) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Channel-1 pairs.
const Bytes RCL{0x14, 0x20}, BS{0x14, 0x21}, RU2{0x14, 0x25}, RDC{0x14, 0x29}, EDM{0x14, 0x2C},
    CR{0x14, 0x2D}, ENM{0x14, 0x2E}, EOC{0x14, 0x2F};
const Bytes Row1{0x11, 0x40}, Row2{0x11, 0x60}, Row15{0x14, 0x70};
Bytes twice(const Bytes& pair) {
  return cat({pair, pair});
}

// The characters of a UTF-8 text, one string each.
std::vector<std::string> glyphs(std::string_view utf8) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < utf8.size();) {
    std::size_t n = 1;
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b >= 0xF0)
      n = 4;
    else if (b >= 0xE0)
      n = 3;
    else if (b >= 0xC0)
      n = 2;
    out.emplace_back(utf8.substr(i, n));
    i += n;
  }
  return out;
}

// ------------------------------------------------ miscellaneous control codes

// A misc pair in a case: kMisc | second byte; it is sent with the first byte
// of the channel under test.
constexpr int kMisc = 0x100;
constexpr int M(int s) {
  return kMisc | s;
}

struct MiscCase {
  const char* name;
  Bytes bytes;
  int lastStyle;
  const char* lastLine;  // the line of the last byte, for 0x14 / 0x1C (padded to 32 when not empty)
  int flushRestarts;     // lines handed out on the way, for 0x14 / 0x1C
  const char* dump;
};

struct MiscForm {
  int first;
  Integer channel;
  bool field2;
};

// clang-format off
const MiscCase kMiscCases[] = {
    {"RCL", {M(0x25), M(0x20), 0x11, 0x40, 'A', 'B'}, 0, "", 0,
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"BS", {M(0x20), 0x11, 0x40, 'A', 'B', 'C', M(0x21)}, 0, "", 0,
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"BSAtColumn1", {M(0x20), 0x11, 0x40, M(0x21)}, 0, "", 0,
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 1:1 pop-on gate open\n"},
#define K21_IGNORED(code, label)                                                 \
  {label, {M(0x20), 0x11, 0x40, 'A', 'B', M(code)}, 0, "", 0,                   \
   "    DM = memory 1                       NM = memory 2 <write\n"             \
   "    12345678901234567890123456789012    12345678901234567890123456789012\n" \
   " 1 |                                |  |AB                              |*\n" \
   "cursor 1:3 pop-on gate open\n"}
    K21_IGNORED(0x22, "AOF"), K21_IGNORED(0x23, "AON"), K21_IGNORED(0x24, "DER"),
    K21_IGNORED(0x28, "FON"), K21_IGNORED(0x2A, "TR"), K21_IGNORED(0x2B, "RTD"),
#undef K21_IGNORED
#define K21_ROLLUP(code, label)                                                                      \
  {label, {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2F), M(0x20), 0x11, 0x40, 'C', 'D', M(code), 'E'}, 0, "", 0, \
                                                                                                  \
   "    DM = memory 2 <write                NM = memory 1\n"                                        \
   "    12345678901234567890123456789012    12345678901234567890123456789012\n"                     \
   " 1 |  E                             |* |                                |\n"                    \
   "cursor 1:4 roll-up gate open\n"}
    K21_ROLLUP(0x25, "RU2FromPopOnErasesBoth"), K21_ROLLUP(0x26, "RU3FromPopOnErasesBoth"),
    K21_ROLLUP(0x27, "RU4FromPopOnErasesBoth"),
#undef K21_ROLLUP
    {"RUInRollUpKeepsTheMemories", {M(0x25), 0x14, 0x70, 'A', 'B', M(0x26), 'C'}, 0, "", 0,
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |ABC                             |* |                                |\n"
     "cursor 15:4 roll-up gate open\n"},
    {"RDCWritesIntoTheDisplayedMemory",
     {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2F), M(0x29), 0x11, 0x60, 'X', 'Y'}, 0, "", 0,
     "    DM = memory 2 <write                NM = memory 1\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     " 2 |XY                              |* |                                |\n"
     "cursor 2:3 paint-on gate open\n"},
    {"EDM", {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2F), M(0x20), 0x11, 0x60, 'C', 'D', M(0x2C)}, 1, "", 0,
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 2 |                                |  |CD                              |*\n"
     "cursor 1:1 pop-on gate open\n"},
    {"CRInPopOnDoesNothing", {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2D)}, 0, "", 0,
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"CRInPaintOnDoesNothing", {M(0x29), 0x11, 0x40, 'A', 'B', M(0x2D)}, 0, "", 0,
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     "cursor 1:3 paint-on gate open\n"},
    {"CRInRollUpHandsOutTheRow", {M(0x25), 0x14, 0x70, 'H', 'E', 'L', 'L', 'O', M(0x2D)}, 3, "HELLO", 1,
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |HELLO                           |* |                                |\n"
     "cursor 15:1 roll-up gate open erase-pending\n"},
    {"ByteAfterCRErasesFirst", {M(0x25), 0x14, 0x70, 'H', 'E', 'L', 'L', 'O', M(0x2D), 'W'}, 0, "", 1,
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |W                               |* |                                |\n"
     "cursor 15:2 roll-up gate open\n"},
    {"ENM", {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2E)}, 0, "", 0,
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 1:3 pop-on gate open\n"},
    {"EOC", {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2F)}, 1, "", 0,
     "    DM = memory 2 <write                NM = memory 1\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    {"TextAfterEOCGoesIntoTheNowDisplayedMemory", {M(0x20), 0x11, 0x40, 'A', 'B', M(0x2F), 'C'}, 0, "", 0,
     "    DM = memory 2 <write                NM = memory 1\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |CB                              |* |                                |\n"
     "cursor 1:2 pop-on gate open\n"},
};
// clang-format on

class MiscCodes : public DecoderTest, public ::testing::WithParamInterface<std::tuple<MiscCase, MiscForm>> {};

TEST_P(MiscCodes, BytesGiveTheGoldenMemoriesAndStyle) {
  const auto& [c, form] = GetParam();
  host.channel = form.channel;
  Bytes bytes;
  for (int b : c.bytes) {
    if (b & kMisc) {
      bytes.push_back(form.first);
      bytes.push_back(b & 0xFF);
    } else {
      bytes.push_back(b);
    }
  }
  const auto steps = feed(bytes);
  EXPECT_EQ(dump(), c.dump);
  EXPECT_EQ(steps.back().style, c.lastStyle);
  const std::string line = c.lastLine;
  const std::string expectedLine = line.empty() || form.field2 ? "" : padOrCut(line, kCols);
  EXPECT_EQ(steps.back().line, expectedLine);
  // Only a line handed out restarts the flush timer.
  EXPECT_EQ(window.flushRestarts, form.field2 ? 0 : c.flushRestarts);
}

INSTANTIATE_TEST_SUITE_P(
    AllForms, MiscCodes,
    ::testing::Combine(::testing::ValuesIn(kMiscCases),
                       ::testing::Values(MiscForm{0x14, 0, false}, MiscForm{0x15, 0, true},
                                         MiscForm{0x1C, 1, false}, MiscForm{0x1D, 1, true})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param).first);
    });

TEST_F(DecoderTest, CRLineIsTheWholeRowWithTrailingSpaces) {
  const auto steps = feed(cat({RU2, Row15, txt("HELLO"), CR}));
  EXPECT_EQ(steps.back().style, 3);
  EXPECT_EQ(steps.back().line, "HELLO" + std::string(27, ' '));
  EXPECT_EQ(window.flushRestarts, 1);
  // An empty row is still a line: 32 spaces.
  const auto more = feed(cat({txt("x"), Row1, CR}));
  EXPECT_EQ(more.back().line, std::string(32, ' '));
  EXPECT_EQ(window.flushRestarts, 2);
  EXPECT_EQ(l21.state().curRow, 15);
}

TEST_F(DecoderTest, EOCAsksTheWindowToShowBothPanes) {
  feed(cat({RCL, Row1, txt("A"), EOC}));
  ASSERT_GE(window.calls.size(), 3u);
  const std::vector<std::string> tail(window.calls.end() - 3, window.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"showDM", "showNM", "panes"}));
}

// ------------------------------------------------ preamble address codes

struct PacRow {
  int first;
  Integer upper;  // row for 0x40..0x5F
  Integer lower;  // row for 0x60..0x7F; 0: none
};
const PacRow kPacRows[] = {{0x11, 1, 2},  {0x12, 3, 4},  {0x15, 5, 6},   {0x1D, 5, 6},   {0x16, 7, 8},
                           {0x17, 9, 10}, {0x10, 11, 0}, {0x13, 12, 13}, {0x14, 14, 15}, {0x1C, 14, 15}};
// Column of the indent codes 0x50..0x5F (and 0x70..0x7F).
const Integer kIndentCol[16] = {1, 1, 5, 5, 9, 9, 13, 13, 17, 17, 21, 21, 25, 25, 29, 29};

class Preambles : public DecoderTest, public ::testing::WithParamInterface<PacRow> {};

TEST_P(Preambles, EverySecondByteSetsRowAndColumn) {
  const PacRow p = GetParam();
  for (int s = 0x40; s <= 0x7E; ++s) {
    SCOPED_TRACE(s);
    l21.initL21();
    // Paint-on into memory 1 at row 3, column 5; the code must change neither.
    feed(cat({RDC, {0x12, 0x52}}));
    const auto step = feed({p.first, s}).back();
    const bool lowerHalf = s >= 0x60;
    const Integer row = lowerHalf ? p.lower : p.upper;
    const int low = s & 0x1F;
    EXPECT_EQ(l21.state().captionMode, 2);
    EXPECT_EQ(l21.state().writeMemory, 1);
    EXPECT_EQ(step.style, 0);
    if (row == 0) {
      EXPECT_EQ(l21.state().curRow, 3);
      EXPECT_EQ(l21.state().curCol, 5);
      EXPECT_EQ(step.line, "");
      continue;
    }
    EXPECT_EQ(l21.state().curRow, row);
    if (low < 0x10) {
      EXPECT_EQ(l21.state().curCol, 1);
      EXPECT_EQ(step.line, " ");
    } else {
      EXPECT_EQ(l21.state().curCol, kIndentCol[low - 0x10]);
      EXPECT_EQ(step.line, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, Preambles, ::testing::ValuesIn(kPacRows),
                         [](const auto& info) { return "First" + std::to_string(info.param.first); });

TEST_F(DecoderTest, IndentAndColourCodesOfRow14) {
  feed(RCL);
  EXPECT_EQ(feed({0x14, 0x5E}).back().line, "");
  EXPECT_EQ(l21.state().curRow, 14);
  EXPECT_EQ(l21.state().curCol, 29);
  const auto step = feed({0x14, 0x4E}).back();
  EXPECT_EQ(step.style, 0);
  EXPECT_EQ(step.line, " ");
  EXPECT_EQ(l21.state().curCol, 1);
  // While the gate is closed the same code moves the cursor but no line leaves.
  feed({0x1C, 0x20});
  const auto closed = feed({0x14, 0x5E}).back();
  EXPECT_EQ(closed.line, "");
  EXPECT_EQ(l21.state().curCol, 29);
}

// ------------------------------------------------ other codes and characters

TEST_F(DecoderTest, MidRowCodesWriteOneSpaceAndAdvance) {
  for (int s = 0x20; s <= 0x2F; ++s) {
    SCOPED_TRACE(s);
    l21.initL21();
    feed(cat({RCL, Row1, txt("ABCD"), Row1, txt("X")}));
    const auto step = feed({0x11, s}).back();
    EXPECT_EQ(step.line, " ");
    EXPECT_EQ(l21.row(2, 1).substr(0, 5), "X CD ");
    EXPECT_EQ(l21.state().curCol, 3);
  }
}

TEST_F(DecoderTest, SpecialCharactersAreWrittenAndHandedBack) {
  const auto expected = glyphs("®°½¿™¢£•à èâêîôû");
  ASSERT_EQ(expected.size(), 16u);
  for (int s = 0x30; s <= 0x3F; ++s) {
    SCOPED_TRACE(s);
    l21.initL21();
    feed(cat({RCL, Row1, txt("a")}));
    const auto step = feed({0x11, s}).back();
    const std::string& e = expected[static_cast<std::size_t>(s - 0x30)];
    EXPECT_EQ(cp1252ToUtf8(step.line), e);
    EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 2)), "a" + e);
    EXPECT_EQ(l21.state().curCol, 3);
    EXPECT_TRUE(l21.rowUsed(2, 1));
  }
}

TEST_F(DecoderTest, MusicNoteIsTheProgramsMusicNoteCharacter) {
  feed(cat({RCL, Row1, {0x11, 0x37}}));
  EXPECT_EQ(l21.row(2, 1)[0], static_cast<char>(149));
  l21.setMusicNoteChar('#');
  feed(cat({txt("x"), {0x11, 0x37}}));
  EXPECT_EQ(l21.row(2, 1).substr(0, 3), "\x95x#");
  l21.initL21();
  EXPECT_EQ(l21.musicNoteChar(), static_cast<char>(149));
}

// Extended characters replace the fallback character sent just before them.
TEST_F(DecoderTest, ExtendedCharactersReplaceTheCharacterBeforeTheCursor) {
  const auto set1 = glyphs("ÁÉÓÚÜü‘¡*'—©?•“”ÀÂÇÈÊËëÎÏïÔÙùÛ«»");
  const auto set2 = glyphs("ÃãÍÌìÒòÕõ{}\\^_¦~ÄäÖöß¥¤|ÅåØø????");
  ASSERT_EQ(set1.size(), 32u);
  ASSERT_EQ(set2.size(), 32u);
  for (int f : {0x12, 0x13}) {
    for (int s = 0x20; s <= 0x3F; ++s) {
      SCOPED_TRACE(f * 256 + s);
      l21.initL21();
      feed(cat({RCL, Row1, txt("ab")}));
      const auto step = feed({f, s}).back();
      const std::string& e = (f == 0x12 ? set1 : set2)[static_cast<std::size_t>(s - 0x20)];
      EXPECT_EQ(cp1252ToUtf8(step.line), e);
      EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 3)), "a" + e + " ");
      EXPECT_EQ(l21.state().curCol, 3);
    }
  }
}

TEST_F(DecoderTest, ExtendedCharacterInACaption) {
  // "CAFE" with the fallback E, then É sent twice, then more text.
  const auto steps =
      feed(cat({twice(RCL), twice(Row1), txt("CAFE"), twice({0x12, 0x21}), txt(" OK"), twice(EOC)}));
  EXPECT_EQ(cp1252ToUtf8(steps[13].line), "É");
  EXPECT_EQ(steps[15].line, "");  // the repetition is dropped
  EXPECT_EQ(dump(),
            "    DM = memory 2 <write                NM = memory 1\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 1 |CAFÉ OK                         |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

TEST_F(DecoderTest, ExtendedCharacterAtColumn1IsWrittenAtTheCursor) {
  feed(cat({RCL, Row1, {0x12, 0x20}, txt("RBOL")}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 5)), "ÁRBOL");
}

TEST_F(DecoderTest, ExtendedCharacterAtColumn32ReplacesTheFallbackWrittenThere) {
  // Columns 29..32: "ABCE", the fallback E at column 32.
  feed(cat({RCL, {0x11, 0x5E}, txt("ABCE"), {0x12, 0x21}}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(28)), "ABCÉ");
  EXPECT_EQ(l21.state().curCol, 32);
  // Columns 29..31: "ABE", the cursor at 32 after it: the fallback is at 31.
  l21.initL21();
  feed(cat({RCL, {0x11, 0x5E}, txt("ABE"), {0x12, 0x21}}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(28)), "ABÉ ");
}

TEST_F(DecoderTest, NineTextBytesAreSubstituted) {
  feed(cat({RCL, Row1, txt("*\\^_`{|}~ az")}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 12)), "áéíóúç÷Ññ az");
}

TEST_F(DecoderTest, TabOffsetsMoveTheCursorUpToColumn32) {
  feed(cat({RCL, Row1, {0x17, 0x21}}));
  EXPECT_EQ(l21.state().curCol, 2);
  feed({0x17, 0x22});
  EXPECT_EQ(l21.state().curCol, 4);
  feed({0x17, 0x23});
  EXPECT_EQ(l21.state().curCol, 7);
  // TO3 at column 31 gives 32; TO1 at 32 stays.
  feed(cat({{0x11, 0x5E}, {0x17, 0x22}}));
  EXPECT_EQ(l21.state().curCol, 31);
  feed({0x17, 0x23});
  EXPECT_EQ(l21.state().curCol, 32);
  feed({0x17, 0x21});
  EXPECT_EQ(l21.state().curCol, 32);
  // Tab offsets write nothing.
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
}

TEST_F(DecoderTest, TextAtColumn32OverwritesColumn32) {
  feed(cat({RCL, Row1, txt("0123456789012345678901234567890XYZ")}));
  EXPECT_EQ(l21.row(2, 1), "0123456789012345678901234567890Z");
  EXPECT_EQ(l21.state().curCol, 32);
}

TEST_F(DecoderTest, UnassignedCodesChangeNothing) {
  feed(cat({RCL, Row1, txt("AB")}));
  const std::string before = dump();
  const Bytes unassigned[] = {{0x10, 0x20}, {0x10, 0x3F}, {0x14, 0x30}, {0x15, 0x3F}, {0x16, 0x20},
                              {0x16, 0x30}, {0x17, 0x20}, {0x17, 0x24}, {0x17, 0x2F}, {0x17, 0x30},
                              {0x1C, 0x30}, {0x1D, 0x3A}, {0x18, 0x20}, {0x19, 0x2C}, {0x1A, 0x40},
                              {0x1B, 0x37}, {0x1E, 0x70}, {0x1F, 0x2F}};
  for (const auto& pair : unassigned) {
    SCOPED_TRACE(pair[0] * 256 + pair[1]);
    const auto steps = feed(pair);
    EXPECT_EQ(steps.back().style, 0);
    EXPECT_EQ(steps.back().line, "");
    EXPECT_EQ(dump(), before);
  }
}

// ------------------------------------------------ channel gate

TEST_F(DecoderTest, TextAloneStoresNothingAfterInit) {
  std::string out = "kept";
  EXPECT_EQ(l21.FilterL21("A", out), 0);
  EXPECT_EQ(out, "kept");  // returned at once, the line left alone
  feed(txt("HELLO"));
  EXPECT_EQ(l21.memoryText(1), l21.memoryText(2));
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  EXPECT_EQ(window.panes, 0);
}

TEST_F(DecoderTest, PopOnCaptionWithDoubledCodesSwapsInOnce) {
  const auto steps = feed({0x14, 0x20, 0x14, 0x20, 0x11, 0x40, 0x48, 0x49, 0x14, 0x2F, 0x14, 0x2F});
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(l21.getExternalTextL21(1), "HI");
  EXPECT_EQ(dump(),
            "    DM = memory 2 <write                NM = memory 1\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 1 |HI                              |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

TEST_F(DecoderTest, CC2OpensWithItsOwnCodesAndCC1ClosesIt) {
  host.channel = 1;
  feed(cat({RCL, Row1, txt("one")}));
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  feed(cat({{0x1C, 0x20}, Row1, txt("two")}));
  EXPECT_EQ(l21.row(2, 1).substr(0, 4), "two ");
  // The flush timer's CR of channel 1 closes the gate and is not acted on.
  const auto cr = feed({0x14, 0x2D}).back();
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(cr.style, 0);
  EXPECT_EQ(cr.line, "");
  feed(txt("xx"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 4), "two ");
}

TEST_F(DecoderTest, ClosingCodeIsRememberedButNotActedOn) {
  feed(cat({RCL, Row1, txt("A")}));
  const int panes = window.panes;
  const auto steps = feed({0x1C, 0x2F});  // EOC of channel 2
  EXPECT_EQ(steps.back().style, 0);
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_EQ(window.panes, panes + 1);  // after 0x1C only: closed by 0x2F, panes left alone
  EXPECT_EQ(l21.state().lastFirst, 0x1C);
  EXPECT_EQ(l21.state().lastSecond, 0x2F);
}

TEST_F(DecoderTest, OtherChannelChoicesNeverOpenTheGate) {
  for (Integer ch = 2; ch <= 8; ++ch) {
    SCOPED_TRACE(ch);
    l21.initL21();
    host.channel = ch;
    feed(cat({RCL, Row1, txt("a"), {0x1C, 0x20}, Row1, txt("b"), {0x15, 0x20}, txt("c")}));
    EXPECT_FALSE(l21.state().channelOpen);
    EXPECT_EQ(l21.row(1, 1), std::string(32, ' '));
    EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  }
}

TEST_F(DecoderTest, ChannelChangeTakesEffectWithTheNextMiscCode) {
  feed(cat({RCL, Row1, txt("A")}));
  host.channel = 1;
  feed(txt("B"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 2), "AB");
  feed(ENM);  // closes the gate, not acted on
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(l21.row(2, 1).substr(0, 2), "AB");
}

TEST_F(DecoderTest, CodesOtherThanMiscActWhileTheGateIsClosed) {
  // After init the gate is closed: preambles and special characters still act.
  const auto steps = feed({0x11, 0x52, 0x11, 0x30});
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(4, 1)), "®");
  EXPECT_EQ(l21.state().curCol, 6);
  EXPECT_EQ(steps.back().line, "");  // no line leaves while closed
  EXPECT_EQ(window.panes, 0);
}

// ------------------------------------------------ duplicate runs

TEST_F(DecoderTest, ThreeEDMInARowActOnce) {
  feed(cat({RDC, Row1, txt("X")}));
  const auto steps = feed(cat({EDM, EDM, EDM}));
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 1, 0, 0, 0, 0}));
}

TEST_F(DecoderTest, TextOrADifferentPairEndsARun) {
  feed(cat({RCL, Row1, txt("A"), EOC, EOC}));
  EXPECT_EQ(l21.DM(), 2);
  feed(cat({txt("B"), EOC}));
  EXPECT_EQ(l21.DM(), 1);
  const auto steps = feed(cat({EDM, RCL, EDM}));
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 1, 0, 0, 0, 1}));
}

TEST_F(DecoderTest, TextWhileTheGateIsClosedDoesNotEndARun) {
  feed({0x11, 0x30});  // gate closed after init; ® written
  feed(txt("x"));      // dropped: the run goes on
  feed({0x11, 0x30});
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 3)), "®  ");
  EXPECT_EQ(l21.state().curCol, 2);
}

TEST_F(DecoderTest, NullPaddingBetweenDoubledCodesKeepsTheRun) {
  feed(cat({RDC, Row1, txt("X")}));
  const auto steps = feed({0x14, 0x2C, 0x00, 0x14, 0x2C});
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 1, 0, 0, 0}));
}

TEST_F(DecoderTest, RepeatedFlushCRIsDroppedUntilSomethingElseArrives) {
  feed(cat({RU2, Row15, txt("ABC")}));
  const auto steps = feed(cat({CR, CR, CR}));
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 3, 0, 0, 0, 0}));
  EXPECT_EQ(window.flushRestarts, 1);
  feed(cat({txt("D"), CR}));
  EXPECT_EQ(window.flushRestarts, 2);
}

// ------------------------------------------------ byte classes

class NonCaptionByte : public DecoderTest, public ::testing::WithParamInterface<int> {};

TEST_P(NonCaptionByte, DropsPrintableBytesUntilTheNextFirstByte) {
  feed(cat({RCL, Row1}));
  feed({GetParam()});
  EXPECT_TRUE(l21.state().skipText);
  feed(txt("AB"));
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  feed(cat({{0x17, 0x21}, txt("CD")}));
  EXPECT_EQ(l21.row(2, 1).substr(0, 4), " CD ");
  EXPECT_FALSE(l21.state().skipText);
}

INSTANTIATE_TEST_SUITE_P(Bytes, NonCaptionByte,
                         ::testing::Values(0x00, 0x01, 0x05, 0x0F, 0x7F, 0x80, 0x94, 0xC1, 0xFF));

TEST_F(DecoderTest, NonCaptionByteCancelsAPendingFirstByte) {
  feed(cat({RCL, Row1, txt("A")}));
  feed({0x14, 0x7F, 0x2F});  // EOC with its second byte replaced by 0x7F
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_FALSE(l21.state().firstBytePending);
  EXPECT_EQ(l21.state().pairFirst, -1);
}

TEST_F(DecoderTest, ExtendedDataPacketBetweenCaptionsIsSkipped) {
  const Bytes xds = cat({{0x01, 0x03}, txt("Title"), {0x02, 0x03}, txt("Part"), {0x0F, 0x4B}});
  feed(cat({RCL, Row1, txt("HI"), xds, EOC, xds, RCL, Row2, txt("NEXT"), EOC}));
  EXPECT_EQ(dump(),
            "    DM = memory 1 <write                NM = memory 2\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 1 |                                |  |HI                              |*\n"
            " 2 |NEXT                            |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

TEST_F(DecoderTest, LatestFirstBytePairsWithTheNextPrintableByte) {
  feed(cat({RCL, Row1, txt("A")}));
  const auto steps = feed({0x12, 0x11, 0x14, 0x2F});
  EXPECT_EQ(steps.back().style, 1);
  EXPECT_EQ(l21.DM(), 2);
  EXPECT_EQ(l21.getExternalTextL21(1), "A");
}

// ------------------------------------------------ end of each call

TEST_F(DecoderTest, PanesAreRefreshedAfterEveryByteWhileTheGateIsOpen) {
  feed({0x14});
  EXPECT_EQ(window.panes, 0);
  feed({0x20});  // RCL opens the gate
  EXPECT_EQ(window.panes, 1);
  feed({0x00, 0x80, 0x11, 0x40, 'A'});
  EXPECT_EQ(window.panes, 6);
  host.window = nullptr;  // no active window: decoding goes on
  feed(txt("B"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 2), "AB");
}

TEST_F(DecoderTest, EmptyInputIsNoByte) {
  feed(cat({RU2, Row15, txt("A"), CR}));
  std::string out = "x";
  EXPECT_EQ(l21.FilterL21("", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(l21.state().eraseDMPending);  // still waiting for a real byte
  EXPECT_EQ(l21.getExternalTextL21(15), "A");
}

TEST_F(DecoderTest, RestartFlushTimerReachesTheActiveWindowOnly) {
  l21.restartFlushTimer();
  EXPECT_EQ(window.flushRestarts, 1);
  host.window = nullptr;
  l21.restartFlushTimer();
  EXPECT_EQ(window.flushRestarts, 1);
}

TEST_F(DecoderTest, InitRestoresEveryStartingValue) {
  feed(cat({RU2, Row15, txt("A"), CR, {0x14}}));
  l21.setMusicNoteChar('#');
  l21.initL21();
  const auto& s = l21.state();
  EXPECT_EQ(s.writeMemory, 2);
  EXPECT_EQ(s.curRow, 1);
  EXPECT_EQ(s.curCol, 1);
  EXPECT_EQ(s.captionMode, 1);
  EXPECT_FALSE(s.eraseDMPending);
  EXPECT_FALSE(s.skipText);
  EXPECT_FALSE(s.firstBytePending);
  EXPECT_EQ(s.pairFirst, -1);
  EXPECT_EQ(s.pairSecond, -1);
  EXPECT_EQ(s.lastFirst, -1);
  EXPECT_EQ(s.lastSecond, -1);
  EXPECT_FALSE(s.channelOpen);
  EXPECT_EQ(l21.musicNoteChar(), static_cast<char>(149));
  EXPECT_EQ(l21.DM(), 1);
}

// ------------------------------------------------ whole captions

TEST_F(DecoderTest, RollUpLinesAreHandedOutOneByOne) {
  const auto steps = feed(
      cat({twice(RU2), twice(Row15), txt("FIRST LINE"), twice(CR), txt("SECOND"), twice(CR), txt("THIRD")}));
  std::vector<std::string> lines;
  for (const auto& s : steps)
    if (s.style == 3) lines.push_back(s.line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"FIRST LINE" + std::string(22, ' '), "SECOND" + std::string(26, ' ')}));
  EXPECT_EQ(window.flushRestarts, 2);
  EXPECT_EQ(dump(),
            "    DM = memory 1 <write                NM = memory 2\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            "15 |THIRD                           |* |                                |\n"
            "cursor 15:6 roll-up gate open\n");
}

TEST_F(DecoderTest, PopOnCaptionOfTwoIndentedRows) {
  feed(cat({twice(EDM),
            twice(RCL),
            twice(ENM),
            twice({0x14, 0x52}),
            txt("I"),
            twice({0x11, 0x37}),
            txt(" SINGING"),
            {0x00, 0x00},
            twice({0x14, 0x72}),
            txt("IN THE RAIN"),
            twice({0x11, 0x37}),
            twice(EOC)}));
  EXPECT_EQ(dump(),
            "    DM = memory 2 <write                NM = memory 1\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            "14 |    I• SINGING                  |* |                                |\n"
            "15 |    IN THE RAIN•                |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
  EXPECT_EQ(l21.getExternalTextTrimmedL21(14), "I\x95 SINGING");
}

TEST_F(DecoderTest, PaintOnCaptionWithBackspace) {
  feed(cat({twice(RDC), twice(Row2), txt("TYPO"), twice(BS), txt("E!")}));
  EXPECT_EQ(dump(),
            "    DM = memory 1 <write                NM = memory 2\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 2 |TYPE!                           |* |                                |\n"
            "cursor 2:6 paint-on gate open\n");
}

}  // namespace
}  // namespace k21::line21::testing
