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

// Joins the parts in stream order into one flat list, so a test can write its input as codes and
// text side by side. An empty part adds nothing. The repetition rule of the decoder sees straight
// across the joins: two equal control pairs in neighbouring parts are a doubled code.
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// One int per char, for plain ASCII text. There is no conversion to the caption character set
// here, so bytes such as '*' or '~' reach the decoder raw and come back as accented letters (see
// NineTextBytesAreSubstituted).
Bytes txt(std::string_view t) {
  Bytes out;
  // The cast keeps the value in 0..255. Where char is signed, a byte above 0x7F would otherwise
  // widen to a negative int.
  for (char c : t) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// Channel-1 pairs.
const Bytes RCL{0x14, 0x20}, BS{0x14, 0x21}, RU2{0x14, 0x25}, RDC{0x14, 0x29}, EDM{0x14, 0x2C},
    CR{0x14, 0x2D}, ENM{0x14, 0x2E}, EOC{0x14, 0x2F};
// Row 1 and row 2 share their first byte; the 0x20 bit of the second byte picks the lower row of
// the pair. 0x40 and 0x60 are colour codes, which return a line of one space, while 0x70 is an
// indent code for column 1 and returns an empty line. All three put the cursor in column 1.
const Bytes Row1{0x11, 0x40}, Row2{0x11, 0x60}, Row15{0x14, 0x70};
// A control pair as it is often sent, with an immediate copy. The copy still takes two bytes and
// gives two steps, which matters where a test indexes into the result of feed: a doubled pair
// moves the index on by four.
Bytes twice(const Bytes& pair) {
  return cat({pair, pair});
}

// The characters of a UTF-8 text, one string each.
std::vector<std::string> glyphs(std::string_view utf8) {
  // Cuts by the lead byte alone, so the text must be well formed and start on a character
  // boundary. For example "é" starts with 0xC3 and takes two bytes, "™" starts with 0xE2 and takes
  // three.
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
// of the form under test. Any other control pair: kCode | first byte (the
// channel-1 form) << 8 | second byte; it is sent in the channel under test.
constexpr int kMisc = 0x10000;
// The two flags lie above the sixteen bits that hold a pair, so a tagged value can carry both
// bytes and still be told apart from a plain text byte. C(0x17, 0x22) is 0x21722: the kCode bit is
// set and the kMisc bit is clear.
constexpr int kCode = 0x20000;
// Only the second byte is stored, because the first one differs between the four forms. M(0x2F) is
// sent as 0x14 0x2F, 0x15 0x2F, 0x1C 0x2F or 0x1D 0x2F.
constexpr int M(int s) {
  return kMisc | s;
}
// The shift binds tighter than the bitwise or, so this is kCode | (f << 8) | s. The first byte
// must be given in its channel-1 form, since the test only adds the channel-2 bit and never
// removes it.
constexpr int C(int f, int s) {
  return kCode | f << 8 | s;
}
constexpr int kRow1 = C(0x11, 0x40), kRow2 = C(0x11, 0x60), kRow15 = C(0x14, 0x70);

// One row of the table runs once per MiscForm, so the bytes are kept in a neutral notation and the
// golden values must hold for both channels and both fields. Only the last byte is checked for
// style and line; the memories are checked once, after the whole sequence.
struct MiscCase {
  const char* name;
  Bytes bytes;
  // In these tables 0 means nothing to hand out, 1 that the displayed page was erased or swapped,
  // 2 that displayed text was painted or corrected, and 3 that a roll-up line was finished.
  int lastStyle;
  const char* lastLine;  // the line of the last byte, for 0x14 / 0x1C (padded to 32 when not empty)
  // The goldens list only rows that are in use in at least one memory, and a star after a row
  // marks the memory that uses it. A row can be blank and still be starred, for instance after its
  // text has been deleted.
  const char* dump;
};

// The four ways a miscellaneous code can be sent. The first byte and the channel have to agree,
// otherwise the pair would close the gate and not act.
struct MiscForm {
  int first;
  // Goes into host.channel as it is: 0 selects channel 1 and 1 selects channel 2.
  Integer channel;
  // Set for first bytes 0x15 and 0x1D. These forms have the same effect on the memories and give
  // the same style, but the finished line is expected to be empty.
  bool field2;
};

// clang-format off
const MiscCase kMiscCases[] = {
    {"RCL", {M(0x25), M(0x20), kRow1, 'A', 'B'}, 0, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"BS", {M(0x20), kRow1, 'A', 'B', 'C', M(0x21)}, 0, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"BSAtColumn1", {M(0x20), kRow1, M(0x21)}, 0, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 1:1 pop-on gate open\n"},
    {"DER", {M(0x20), kRow1, 'A', 'B', 'C', 'D', 'E', kRow1, C(0x17, 0x22), M(0x24)}, 0, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
#define K21_IGNORED(code, label)                                                 \
  {label, {M(0x20), kRow1, 'A', 'B', M(code)}, 0, "",                           \
   "    DM = memory 1                       NM = memory 2 <write\n"             \
   "    12345678901234567890123456789012    12345678901234567890123456789012\n" \
   " 1 |                                |  |AB                              |*\n" \
   "cursor 1:3 pop-on gate open\n"}
    K21_IGNORED(0x22, "AOF"), K21_IGNORED(0x23, "AON"),
    K21_IGNORED(0x28, "FON"), K21_IGNORED(0x2A, "TR"), K21_IGNORED(0x2B, "RTD"),
#undef K21_IGNORED
#define K21_ROLLUP(code, label)                                                                      \
  {label, {M(0x20), kRow1, 'A', 'B', M(0x2F), M(0x20), kRow1, 'C', 'D', M(code)}, 1, "",          \
   "    DM = memory 2 <write                NM = memory 1\n"                                        \
   "    12345678901234567890123456789012    12345678901234567890123456789012\n"                     \
   "cursor 1:3 roll-up gate open\n"}
    K21_ROLLUP(0x25, "RU2FromPopOnErasesBothAndTheBoard"), K21_ROLLUP(0x26, "RU3FromPopOnErasesBothAndTheBoard"),
    K21_ROLLUP(0x27, "RU4FromPopOnErasesBothAndTheBoard"),
#undef K21_ROLLUP
    {"RUFromPaintOnErasesBothAndTheBoard", {M(0x20), kRow1, 'A', M(0x29), kRow2, 'B', M(0x26)}, 1, "",
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 2:2 roll-up gate open\n"},
    {"RUInRollUpKeepsTheMemories", {M(0x25), kRow15, 'A', 'B', M(0x26), 'C'}, 0, "",
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |ABC                             |* |                                |\n"
     "cursor 15:4 roll-up gate open\n"},
    {"RDCWritesIntoTheDisplayedMemory",
     {M(0x20), kRow1, 'A', 'B', M(0x2F), M(0x29), kRow2, 'X', 'Y'}, 2, "",
     "    DM = memory 2 <write                NM = memory 1\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     " 2 |XY                              |* |                                |\n"
     "cursor 2:3 paint-on gate open\n"},
    {"EDM", {M(0x20), kRow1, 'A', 'B', M(0x2F), M(0x20), kRow2, 'C', 'D', M(0x2C)}, 1, "",
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 2 |                                |  |CD                              |*\n"
     "cursor 1:1 pop-on gate open\n"},
    {"CRInPopOnDoesNothing", {M(0x20), kRow1, 'A', 'B', M(0x2D)}, 0, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"CRInPaintOnDoesNothing", {M(0x29), kRow1, 'A', 'B', M(0x2D)}, 0, "",
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     "cursor 1:3 paint-on gate open\n"},
    {"CRInRollUpHandsOutTheRow", {M(0x25), kRow15, 'H', 'E', 'L', 'L', 'O', M(0x2D)}, 3, "HELLO",
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |HELLO                           |* |                                |\n"
     "cursor 15:1 roll-up gate open erase-pending\n"},
    {"ByteAfterCRErasesFirst", {M(0x25), kRow15, 'H', 'E', 'L', 'L', 'O', M(0x2D), 'W'}, 0, "",
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |W                               |* |                                |\n"
     "cursor 15:2 roll-up gate open\n"},
    {"ENM", {M(0x20), kRow1, 'A', 'B', M(0x2E)}, 0, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 1:3 pop-on gate open\n"},
    {"EOC", {M(0x20), kRow1, 'A', 'B', M(0x2F)}, 1, "",
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    // Pop-on text after an EOC composes the next caption off screen.
    {"TextAfterEOCGoesIntoTheNewNonDisplayedMemory", {M(0x20), kRow1, 'A', 'B', M(0x2F), 'C'}, 0, "",
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |C                               |*\n"
     "cursor 1:2 pop-on gate open\n"},
    {"CaptionWithoutRCLPopsOnAtItsEOC", {M(0x20), kRow1, 'A', 'B', M(0x2F), kRow2, 'C', 'D', M(0x2F)}, 1, "",
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     " 2 |CD                              |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    {"EOCInPaintOnWritesOnIntoTheDisplayedMemory", {M(0x29), kRow1, 'A', M(0x2F), kRow2, 'B'}, 2, "",
     "    DM = memory 2 <write                NM = memory 1\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |A                               |*\n"
     " 2 |B                               |* |                                |\n"
     "cursor 2:2 paint-on gate open\n"},
};
// clang-format on

class MiscCodes : public DecoderTest, public ::testing::WithParamInterface<std::tuple<MiscCase, MiscForm>> {};

// Expands the tagged bytes for the form under test, feeds them as one stream and compares the end
// state. The gate starts closed, so the first pair of a case also has to open it, which works only
// because the host's channel is set before the feed.
TEST_P(MiscCodes, BytesGiveTheGoldenMemoriesAndStyle) {
  const auto& [c, form] = GetParam();
  host.channel = form.channel;
  Bytes bytes;
  // Each tagged entry grows into two bytes and a plain entry stays one. A stream of M(0x20),
  // kRow1, 'A' is five bytes: for form 0x1C they are 0x1C 0x20 0x19 0x40 0x41.
  for (int b : c.bytes) {
    if (b & kMisc) {
      bytes.push_back(form.first);
      bytes.push_back(b & 0xFF);
    } else if (b & kCode) {
      // Preambles and tab offsets follow the channel but not the field: kRow15 goes out as 0x14
      // 0x70 even when the form under test is 0x15, and as 0x1C 0x70 for both channel-2 forms.
      bytes.push_back(((b >> 8) & 0xFF) | (form.channel == 1 ? first::kChannel2Bit : 0));
      bytes.push_back(b & 0xFF);
    } else {
      bytes.push_back(b);
    }
  }
  const auto steps = feed(bytes);
  EXPECT_EQ(dump(), c.dump);
  EXPECT_EQ(steps.back().style, c.lastStyle);
  const std::string line = c.lastLine;
  // The condition groups as (line is empty or field 2) ? "" : padded line. So the carriage return
  // case expects style 3 in all four forms, but "HELLO" padded to 32 columns only for 0x14 and
  // 0x1C.
  const std::string expectedLine = line.empty() || form.field2 ? "" : padOrCut(line, kCols);
  EXPECT_EQ(steps.back().line, expectedLine);
}

// Combine pairs each case with each form, so a new entry in kMiscCases brings four tests with it.
INSTANTIATE_TEST_SUITE_P(
    AllForms, MiscCodes,
    ::testing::Combine(::testing::ValuesIn(kMiscCases),
                       ::testing::Values(MiscForm{0x14, 0, false}, MiscForm{0x15, 0, true},
                                         MiscForm{0x1C, 1, false}, MiscForm{0x1D, 1, true})),
    [](const auto& info) {
      // The first byte appears in decimal, so the EOC case runs as EOC_20, EOC_21, EOC_28 and
      // EOC_29. GoogleTest needs unique names of letters, digits and underscores, which is why the
      // case labels are single words.
      return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param).first);
    });

// In roll-up a carriage return hands out the row under the cursor at full width, unlike
// getExternalTextL21, which gives the text without trailing spaces. Here that is 5 characters and
// 27 spaces.
TEST_F(DecoderTest, CRLineIsTheWholeRowWithTrailingSpaces) {
  const auto steps = feed(cat({RU2, Row15, txt("HELLO"), CR}));
  EXPECT_EQ(steps.back().style, 3);
  EXPECT_EQ(steps.back().line, "HELLO" + std::string(27, ' '));
  // An empty row is still a line: 32 spaces.
  const auto more = feed(cat({txt("x"), Row1, CR}));
  // The x is written on row 15, then the preamble moves the cursor to row 1, so the row that the
  // carriage return finishes is an empty one and the x is not in the line.
  EXPECT_EQ(more.back().line, std::string(32, ' '));
  // The cursor is expected on row 15 after the carriage return even though the line just finished
  // was row 1.
  EXPECT_EQ(l21.state().curRow, 15);
}

TEST_F(DecoderTest, EOCAsksTheWindowToShowBothPanes) {
  feed(cat({RCL, Row1, txt("A"), EOC}));
  // An assertion that stops the test, because taking end() - 3 below is undefined when fewer than
  // three calls were recorded.
  ASSERT_GE(window.calls.size(), 3u);
  // Only the last three calls count, since the earlier bytes have refreshed the panes too. Their
  // order is part of the check: the two memories are shown first and the refresh at the end of the
  // byte follows.
  const std::vector<std::string> tail(window.calls.end() - 3, window.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"showDM", "showNM", "panes"}));
}

// ------------------------------------------------ preamble address codes

struct PacRow {
  int first;
  Integer upper;  // row for 0x40..0x5F
  // Zero occurs for first bytes 0x10 and 0x18 only: row 11 has no partner row, so its codes from
  // 0x60 up are unassigned.
  Integer lower;  // row for 0x60..0x7F; 0: none
};
// The second eight entries are the first eight with the channel-2 bit added, so 0x11 and 0x19 both
// address rows 1 and 2. The order of rows does not follow the order of first bytes: 0x10 is row 11
// while 0x11 is row 1.
const PacRow kPacRows[] = {{0x11, 1, 2},  {0x12, 3, 4},  {0x15, 5, 6},   {0x16, 7, 8},   {0x17, 9, 10},
                           {0x10, 11, 0}, {0x13, 12, 13}, {0x14, 14, 15}, {0x19, 1, 2},   {0x1A, 3, 4},
                           {0x1D, 5, 6},  {0x1E, 7, 8},   {0x1F, 9, 10},  {0x18, 11, 0},  {0x1B, 12, 13},
                           {0x1C, 14, 15}};
// Column of the indent codes 0x50..0x5F (and 0x70..0x7F).
const Integer kIndentCol[16] = {1, 1, 5, 5, 9, 9, 13, 13, 17, 17, 21, 21, 25, 25, 29, 29};

class Preambles : public DecoderTest, public ::testing::WithParamInterface<PacRow> {};

// Runs through the second bytes of one first byte and checks that a preamble changes the cursor
// and nothing else. Each code starts from a fresh decoder with the cursor at row 3, column 5, so a
// code that is wrongly ignored shows up as an unmoved cursor, except where the target happens to
// be that very position.
TEST_P(Preambles, EverySecondByteSetsRowAndColumn) {
  const PacRow p = GetParam();
  // The code is sent in its own channel.
  const int ch2 = p.first & first::kChannel2Bit;
  host.channel = ch2 ? 1 : 0;
  // Stops at 0x7E because 0x7F is not a caption byte: it would cancel the pending first byte
  // instead of completing the pair.
  for (int s = 0x40; s <= 0x7E; ++s) {
    SCOPED_TRACE(s);
    // Without the reset the setup pairs and the code under test would run on from the previous
    // round, and the repetition rule could drop one of them.
    l21.initL21();
    // Paint-on into memory 1 at row 3, column 5; the code must change neither.
    feed({0x14 | ch2, 0x29, 0x12 | ch2, 0x52});
    const auto step = feed({p.first, s}).back();
    const bool lowerHalf = s >= 0x60;
    const Integer row = lowerHalf ? p.lower : p.upper;
    // Folds both halves onto 0x00..0x1F, so one rule serves the upper and the lower row. 0x52 and
    // 0x72 both give 0x12, which is entry 2 of kIndentCol and column 5.
    const int low = s & 0x1F;
    EXPECT_EQ(l21.state().captionMode, 2);
    EXPECT_EQ(l21.state().writeMemory, 1);
    EXPECT_EQ(step.style, 0);
    // The unassigned half of row 11: the two bytes are consumed as a pair, but the cursor stays
    // where the setup left it.
    if (row == 0) {
      EXPECT_EQ(l21.state().curRow, 3);
      EXPECT_EQ(l21.state().curCol, 5);
      EXPECT_EQ(step.line, "");
      continue;
    }
    EXPECT_EQ(l21.state().curRow, row);
    if (low < 0x10) {
      EXPECT_EQ(l21.state().curCol, 1);
      // The space is only handed back for a colour code. It is not written into the memory: the
      // BSAtColumn1 golden has no row 1 although a colour preamble went before.
      EXPECT_EQ(step.line, " ");
    } else {
      EXPECT_EQ(l21.state().curCol, kIndentCol[low - 0x10]);
      EXPECT_EQ(step.line, "");
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllRows, Preambles, ::testing::ValuesIn(kPacRows),
                         [](const auto& info) { return "First" + std::to_string(info.param.first); });

// Follows the cursor from column 29 back to column 1 within row 14, which shows that a colour code
// resets the column instead of keeping the last indent.
TEST_F(DecoderTest, IndentAndColourCodesOfRow14) {
  feed(RCL);
  EXPECT_EQ(feed({0x14, 0x5E}).back().line, "");
  EXPECT_EQ(l21.state().curRow, 14);
  EXPECT_EQ(l21.state().curCol, 29);
  const auto step = feed({0x14, 0x4E}).back();
  EXPECT_EQ(step.style, 0);
  EXPECT_EQ(step.line, " ");
  EXPECT_EQ(l21.state().curCol, 1);
  // The channel-2 form closes the gate and moves nothing.
  const auto closed = feed({0x1C, 0x5E}).back();
  EXPECT_EQ(closed.line, "");
  // The same second byte in the channel-2 form would mean column 29 again, so the cursor still
  // being at column 1 proves that the pair was only used to close the gate.
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(l21.state().curCol, 1);
}

// ------------------------------------------------ other codes and characters

TEST_F(DecoderTest, MidRowCodesWriteOneSpaceAndAdvance) {
  for (int s = 0x20; s <= 0x2F; ++s) {
    SCOPED_TRACE(s);
    l21.initL21();
    // Puts the cursor in the middle of existing text. ABCD is written, the second preamble returns
    // to column 1 and X replaces A, so the mid-row code lands on B at column 2. The result "X CD "
    // shows that one cell is overwritten and the rest does not shift.
    feed(cat({RCL, Row1, txt("ABCD"), Row1, txt("X")}));
    const auto step = feed({0x11, s}).back();
    EXPECT_EQ(step.line, " ");
    EXPECT_EQ(l21.row(2, 1).substr(0, 5), "X CD ");
    EXPECT_EQ(l21.state().curCol, 3);
  }
}

// The glyph list is in code order, so the second byte minus 0x30 is its index. Entry 9, code 0x39,
// is an ordinary space. The memories hold one code page 1252 byte per column, so two columns are
// cut out first and converted to UTF-8 afterwards; cutting the UTF-8 text would split characters.
TEST_F(DecoderTest, SpecialCharactersAreWrittenAndHandedBack) {
  const auto expected = glyphs("®°½¿™¢£•à èâêîôû");
  // Guards the indexing below: a glyph lost from or added to the literal would shift each later
  // expectation by one.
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
  // The cast makes both sides a char. Where char is signed the stored byte is negative and would
  // not equal the int 149.
  EXPECT_EQ(l21.row(2, 1)[0], static_cast<char>(149));
  l21.setMusicNoteChar('#');
  // The x does more than fill a column: it ends the run of music note codes, without which this
  // second note would be dropped as the copy of the first. Notes already written keep their old
  // character, hence "\x95x#".
  feed(cat({txt("x"), {0x11, 0x37}}));
  EXPECT_EQ(l21.row(2, 1).substr(0, 3), "\x95x#");
  // The replacement character does not survive initL21, so a caller that wants another one has to
  // set it again after each init.
  l21.initL21();
  EXPECT_EQ(l21.musicNoteChar(), static_cast<char>(149));
}

// Extended characters replace the fallback character sent just before them.
TEST_F(DecoderTest, ExtendedCharactersReplaceTheCharacterBeforeTheCursor) {
  // The service mark, the bullet (149 is the music note) and the four box
  // corners have no glyph of their own in code page 1252: ™, · and +.
  const auto set1 = glyphs("ÁÉÓÚÜü‘¡*'—©™·“”ÀÂÇÈÊËëÎÏïÔÙùÛ«»");
  // Both lists are in code order from 0x20 to 0x3F. The backslash is escaped, so it counts as one
  // glyph.
  const auto set2 = glyphs("ÃãÍÌìÒòÕõ{}\\^_|~ÄäÖöß¥¤¦ÅåØø++++");
  ASSERT_EQ(set1.size(), 32u);
  ASSERT_EQ(set2.size(), 32u);
  // 0x12 selects the first list and 0x13 the second. The setup leaves b at column 2 and the cursor
  // at 3; the extended character takes the place of b and the cursor ends at 3 again, with column
  // 3 still blank.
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
  // The two doubled codes take steps 0 to 7 and CAFE takes 8 to 11, so step 13 is the second byte
  // of the first É and step 15 the second byte of its copy.
  EXPECT_EQ(cp1252ToUtf8(steps[13].line), "É");
  EXPECT_EQ(steps[15].line, "");  // the repetition is dropped
  // Were the copy acted on, the result would still read CAFÉ, as É would replace É. That is why
  // the dropped copy is checked through its empty line and not through this golden.
  EXPECT_EQ(dump(),
            "    DM = memory 2                       NM = memory 1 <write\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 1 |CAFÉ OK                         |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

// With nothing before the cursor there is no fallback to replace. The character is then written
// like any other and moves the cursor on, so that R follows at column 2.
TEST_F(DecoderTest, ExtendedCharacterAtColumn1IsWrittenAtTheCursor) {
  feed(cat({RCL, Row1, {0x12, 0x20}, txt("RBOL")}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 5)), "ÁRBOL");
}

// The cursor cannot pass column 32, so it reads 32 in both halves of this test although the
// fallback is at 32 in one and at 31 in the other. The column alone does not tell the decoder
// which cell to replace; it also has to know whether column 32 was the last one written.
TEST_F(DecoderTest, ExtendedCharacterAtColumn32ReplacesTheFallbackWrittenThere) {
  // Columns 29..32: "ABCE", the fallback E at column 32.
  feed(cat({RCL, {0x11, 0x5E}, txt("ABCE"), {0x12, 0x21}}));
  // substr counts from 0, so 28 starts at column 29, the indent of the preamble 0x11 0x5E.
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(28)), "ABCÉ");
  EXPECT_EQ(l21.state().curCol, 32);
  // Columns 29..31: "ABE", the cursor at 32 after it: the fallback is at 31.
  l21.initL21();
  feed(cat({RCL, {0x11, 0x5E}, txt("ABE"), {0x12, 0x21}}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(28)), "ABÉ ");
}

// These positions of the ASCII range stand for other characters in caption text: '*' is á, '\' é,
// '^' í, '_' ó, '`' ú, '{' ç, '|' ÷, '}' Ñ and '~' ñ. The space, a and z at the end show that
// their neighbours are left as they are.
TEST_F(DecoderTest, NineTextBytesAreSubstituted) {
  feed(cat({RCL, Row1, txt("*\\^_`{|}~ az")}));
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(0, 12)), "áéíóúç÷Ññ az");
}

// The three second bytes 0x21, 0x22 and 0x23 add one, two and three columns: 1 + 1 = 2, then 4,
// then 7. No two neighbouring pairs are equal, otherwise the repetition rule would swallow an
// offset.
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
  // 31 + 3 would be 34 and is held at 32, the last column.
  feed({0x17, 0x23});
  EXPECT_EQ(l21.state().curCol, 32);
  feed({0x17, 0x21});
  EXPECT_EQ(l21.state().curCol, 32);
  // Tab offsets write nothing.
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
}

// The text has 34 characters. The first 31 fill columns 1 to 31, then X, Y and Z are all written
// at column 32 and only the Z remains. Nothing wraps to the next row.
TEST_F(DecoderTest, TextAtColumn32OverwritesColumn32) {
  feed(cat({RCL, Row1, txt("0123456789012345678901234567890XYZ")}));
  EXPECT_EQ(l21.row(2, 1), "0123456789012345678901234567890Z");
  EXPECT_EQ(l21.state().curCol, 32);
}

TEST_F(DecoderTest, UnassignedCodesChangeNothing) {
  feed(cat({RCL, Row1, txt("AB")}));
  // The dump includes the cursor, the mode and the gate as well as the text, so a single
  // comparison covers any side effect that these pairs could have.
  const std::string before = dump();
  // Of either channel: no code at these second bytes, so not even the gate
  // moves.
  const Bytes unassigned[] = {{0x10, 0x20}, {0x10, 0x3F}, {0x10, 0x60}, {0x14, 0x30}, {0x15, 0x3F},
                              {0x16, 0x20}, {0x16, 0x30}, {0x17, 0x20}, {0x17, 0x24}, {0x17, 0x2F},
                              {0x17, 0x30}, {0x1C, 0x30}, {0x1D, 0x3A}, {0x18, 0x20}, {0x18, 0x7E},
                              {0x1E, 0x30}, {0x1F, 0x2F}};
  for (const auto& pair : unassigned) {
    SCOPED_TRACE(pair[0] * 256 + pair[1]);
    const auto steps = feed(pair);
    EXPECT_EQ(steps.back().style, 0);
    EXPECT_EQ(steps.back().line, "");
    EXPECT_EQ(dump(), before);
  }
  // The decoder goes on taking text after the unassigned pairs: the gate is open and printable
  // bytes are not being skipped, so C lands right after AB.
  feed(txt("C"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 4), "ABC ");
}

// ------------------------------------------------ byte sequences against the memories

// Bytes fed with a channel chosen, against the golden memories.
struct SeqCase {
  const char* name;
  // Set in the host before the first byte. The bytes themselves are sent as written and may belong
  // to the other channel on purpose.
  Integer channel;
  Bytes bytes;
  const char* dump;
};

// The channel-2 pairs are the channel-1 pairs with 0x08 added to the first byte; the second byte
// is the same.
const Bytes CC2_RCL{0x1C, 0x20}, CC2_EOC{0x1C, 0x2F}, CC2_Row1{0x19, 0x40}, CC2_Row2{0x19, 0x60},
    Note{0x11, 0x37}, DER{0x14, 0x24}, TO1{0x17, 0x21};

// clang-format off
const SeqCase kSequences[] = {
    // ---- channels: every code acts only in its own channel
    {"CC2PreambleLeavesTheCC1Cursor", 0,
     cat({RCL, Row1, txt("AB"), CC2_RCL, CC2_Row2, txt("xy"), RCL, txt("CD")}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |ABCD                            |*\n"
     "cursor 1:5 pop-on gate open\n"},
    {"CC1TextResumesAfterCC2WithAPreamble", 0,
     cat({RCL, Row1, txt("AB"), CC2_RCL, CC2_Row1, txt("xy"), Row2, txt("CD"), EOC}),
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     " 2 |CD                              |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    {"CC2MidRowSpecialExtendedAndTabWriteNothingOnCC1", 0,
     cat({RCL, Row1, txt("AB"), {0x19, 0x20}, {0x19, 0x37}, {0x1A, 0x21}, {0x1F, 0x23}, RCL, txt("C")}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |ABC                             |*\n"
     "cursor 1:4 pop-on gate open\n"},
    {"CC2MiscCodesDoNotActOnCC1", 0,
     cat({RCL, Row1, txt("AB"), EOC, CC2_EOC, {0x1C, 0x2C}, {0x1C, 0x25}, {0x1D, 0x2E}}),
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |AB                              |* |                                |\n"
     "cursor 1:1 pop-on gate closed\n"},
    {"CC1CodesDoNotActOnCC2", 1,
     cat({CC2_RCL, CC2_Row1, txt("AB"), Row2, Note, txt("cc1"), EOC, CC2_RCL, txt("C"), CC2_EOC}),
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |ABC                             |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    // ---- repeated control pairs: only the redundant second copy is dropped
    {"TwoDoubledBackspacesDeleteTwoCharacters", 0,
     cat({RCL, Row1, txt("ABCD"), BS, BS, BS, BS}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"ThreeCopiesOfABackspaceDeleteTwo", 0,
     cat({RCL, Row1, txt("ABCD"), BS, BS, BS}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |AB                              |*\n"
     "cursor 1:3 pop-on gate open\n"},
    {"TwoDoubledMusicNotesShowTwo", 0,
     cat({RCL, Row1, Note, Note, Note, Note, txt(" LA")}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |•• LA                           |*\n"
     "cursor 1:6 pop-on gate open\n"},
    {"ADoubledEOCSwapsOnce", 0,
     cat({RCL, Row1, txt("ONE"), EOC, EOC, Row1, txt("TWO"), EOC, EOC}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |TWO                             |* |ONE                             |*\n"
     "cursor 1:1 pop-on gate open\n"},
    // ---- delete to end of row
    {"DERDeletesFromTheCursorToTheEndOfTheRow", 0,
     cat({RDC, Row1, txt("HELLO WORLD"), Row2, txt("KEPT"), {0x11, 0x52}, TO1, DER}),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |HELLO                           |* |                                |\n"
     " 2 |KEPT                            |* |                                |\n"
     "cursor 1:6 paint-on gate open\n"},
    {"DERAtColumn1ClearsTheRow", 0,
     cat({RCL, Row1, txt("ABC"), Row1, DER}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |                                |*\n"
     "cursor 1:1 pop-on gate open\n"},
    {"DERAfterACharacterAtColumn32DeletesNothing", 0,
     cat({RDC, {0x11, 0x5E}, txt("ABCD"), DER}),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                            ABCD|* |                                |\n"
     "cursor 1:32 paint-on gate open\n"},
    // ---- roll-up, then another mode: the roll-up window is on show again
    {"PopOnAfterRollUpComposesBesideTheRollUpRows", 0,
     cat({RU2, Row15, txt("ONE"), CR, Row15, txt("TWO"), CR, Row15, txt("THREE"), RCL, Row1, txt("POP"), EOC,
          RCL, Row2, txt("NEXT"), EOC}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                                |  |POP                             |*\n"
     " 2 |NEXT                            |* |                                |\n"
     "14 |TWO                             |* |                                |\n"
     "15 |THREE                           |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    {"TheWindowOfRU3KeepsThreeRows", 0,
     cat({{0x14, 0x26}, Row15, txt("A"), CR, txt("B"), CR, txt("C"), CR, txt("D"), CR, RDC, Row1, txt("P")}),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |P                               |* |                                |\n"
     "13 |C                               |* |                                |\n"
     "14 |D                               |* |                                |\n"
     "cursor 1:2 paint-on gate open\n"},
    {"EDMInRollUpErasesTheWindow", 0,
     cat({RU2, Row15, txt("GONE"), CR, EDM, RCL}),
     "    DM = memory 1                       NM = memory 2 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 1:1 pop-on gate open\n"},
    // ---- backspace after a character written at column 32 deletes that one
    {"BSAfterACharacterAtColumn32DeletesIt", 0,
     cat({RDC, {0x11, 0x5E}, txt("ABCD"), BS, txt("X")}),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |                            ABCX|* |                                |\n"
     "cursor 1:32 paint-on gate open\n"},
};
// clang-format on

class Sequences : public DecoderTest, public ::testing::WithParamInterface<SeqCase> {};

// The repetition cases hang on one rule: the second copy is dropped and then forgotten. Of three
// backspaces after ABCD the first deletes D, the second is dropped and the third deletes C, which
// leaves AB. In the RU3 case four lines end with a carriage return and rows 13 and 14 show C and
// D, since the last return has already scrolled an empty line into row 15.
TEST_P(Sequences, GiveTheGoldenMemories) {
  host.channel = GetParam().channel;
  feed(GetParam().bytes);
  EXPECT_EQ(dump(), GetParam().dump);
}

INSTANTIATE_TEST_SUITE_P(Cases, Sequences, ::testing::ValuesIn(kSequences),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------ styles

// Bytes against the style each one returns.
struct StyleCase {
  const char* name;
  Bytes bytes;
  // One entry per byte, so the count must match the input as well as the values. The first byte of
  // a pair gives 0; the result comes with the second byte. RDC, Row1 and an A therefore read 0, 0,
  // 0, 0, 2.
  std::vector<int> styles;
};

// clang-format off
const StyleCase kStyleCases[] = {
    // Paint-on: every change to the displayed memory is handed out as painted.
    {"PaintedTextAndCorrections",
     cat({RDC, Row1, txt("A"), Note, {0x11, 0x20}, {0x12, 0x21}, BS, DER, TO1, Row2}),
     {0, 0, 0, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 2, 0, 0, 0, 0}},
    {"PaintOnEraseAndSwapArePages", cat({RDC, Row1, txt("A"), EDM, txt("B"), EOC}), {0, 0, 0, 0, 2, 0, 1, 2, 0, 1}},
    {"PaintedCopiesAreDropped", cat({RDC, Row1, Note, Note}), {0, 0, 0, 0, 0, 2, 0, 0}},
    {"PaintOnTextOfAnotherChannelIsNotPainted", cat({RDC, CC2_RCL, txt("A"), {0x19, 0x37}}), {0, 0, 0, 0, 0, 0, 0}},
    {"PopOnTextIsComposedOffScreen", cat({RCL, Row1, txt("A"), Note, BS, DER}), {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {"RollUpTextWaitsForItsCarriageReturn", cat({RU2, Row15, txt("A"), Note, CR}), {0, 1, 0, 0, 0, 0, 0, 0, 3}},
    // Roll-up from another mode erases the board; in roll-up it changes nothing.
    {"RollUpFromPopOnErasesTheBoard", cat({RCL, RU2}), {0, 0, 0, 1}},
    {"RollUpFromPaintOnErasesTheBoard", cat({RDC, {0x14, 0x27}}), {0, 0, 0, 1}},
    {"RollUpInRollUp", cat({RU2, {0x14, 0x26}}), {0, 1, 0, 0}},
    // The third copy of a carriage return is a carriage return of its own.
    {"ThreeCopiesOfACarriageReturn", cat({RU2, Row15, txt("A"), CR, CR, CR}), {0, 1, 0, 0, 0, 0, 3, 0, 0, 0, 3}},
    {"ThreeCopiesOfEDM", cat({RDC, EDM, EDM, EDM}), {0, 0, 0, 1, 0, 0, 0, 1}},
};
// clang-format on

class Styles : public DecoderTest, public ::testing::WithParamInterface<StyleCase> {};

// Compares the styles of the whole stream and not just of the last byte, which shows where a
// result appears. For three carriage returns the tail is 0, 3, 0, 0, 0, 3: acted on, dropped,
// acted on.
TEST_P(Styles, EachByteReturnsItsStyle) {
  EXPECT_EQ(styles(feed(GetParam().bytes)), GetParam().styles);
}

INSTANTIATE_TEST_SUITE_P(Cases, Styles, ::testing::ValuesIn(kStyleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Before RU2 the memory on display holds OLD and the other one holds NEXT. Both have to be empty
// afterwards, or the half-composed caption could come up with a later swap.
TEST_F(DecoderTest, RollUpFromPopOnLeavesNothingOfTheOldCaption) {
  feed(cat({RCL, Row1, txt("OLD"), EOC, RCL, Row2, txt("NEXT")}));
  const auto steps = feed(RU2);
  EXPECT_EQ(steps.back().style, 1);
  for (Integer i = 1; i <= kRows; ++i) {
    // The external text of an empty row is an empty string, while row() returns the same row at
    // its full width of 32 spaces.
    EXPECT_EQ(l21.getExternalTextL21(i), "");
    EXPECT_EQ(l21.row(l21.NM(), i), std::string(32, ' '));
  }
}

// ------------------------------------------------ channel gate

TEST_F(DecoderTest, TextAloneStoresNothingAfterInit) {
  // The preset text shows whether the decoder writes to the line at all. With the gate closed it
  // does not, whereas empty input clears it (see EmptyInputIsNoByte).
  std::string out = "kept";
  EXPECT_EQ(l21.FilterL21("A", out), 0);
  EXPECT_EQ(out, "kept");  // returned at once, the line left alone
  feed(txt("HELLO"));
  EXPECT_EQ(l21.memoryText(1), l21.memoryText(2));
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  // With the gate closed, text does not refresh the panes either.
  EXPECT_EQ(window.panes, 0);
}

TEST_F(DecoderTest, PopOnCaptionWithDoubledCodesSwapsInOnce) {
  const auto steps = feed({0x14, 0x20, 0x14, 0x20, 0x11, 0x40, 0x48, 0x49, 0x14, 0x2F, 0x14, 0x2F});
  // The only 1 belongs to the tenth byte, the second byte of the first EOC. If the copy were acted
  // on as well, the memories would swap back and HI would vanish from the display.
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(l21.getExternalTextL21(1), "HI");
  EXPECT_EQ(dump(),
            "    DM = memory 2                       NM = memory 1 <write\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 1 |HI                              |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

// The gate follows the last control code seen: a code of the chosen channel opens it, one of the
// other channel closes it. Text carries no channel of its own, so the decoder can only judge it by
// the gate.
TEST_F(DecoderTest, CC2OpensWithItsOwnCodesAndCC1ClosesIt) {
  host.channel = 1;
  feed(cat({RCL, Row1, txt("one")}));
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  feed(cat({CC2_RCL, CC2_Row1, txt("two")}));
  EXPECT_EQ(l21.row(2, 1).substr(0, 4), "two ");
  // A CR of channel 1 closes the gate and is not acted on.
  const auto cr = feed({0x14, 0x2D}).back();
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(cr.style, 0);
  EXPECT_EQ(cr.line, "");
  // Still printable text, but the last code belonged to channel 1, so it is taken as channel-1
  // text and is not stored.
  feed(txt("xx"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 4), "two ");
}

TEST_F(DecoderTest, ClosingCodeIsRememberedButNotActedOn) {
  feed(cat({RCL, Row1, txt("A")}));
  // The count so far is saved because the setup bytes have refreshed the panes as well; only the
  // difference made by the next two bytes matters.
  const int panes = window.panes;
  const auto steps = feed({0x1C, 0x2F});  // EOC of channel 2
  EXPECT_EQ(steps.back().style, 0);
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_EQ(window.panes, panes + 1);  // after 0x1C only: closed by 0x2F, panes left alone
  // The pair counts for the repetition rule even though it was not acted on, so it replaces the
  // last pair of the chosen channel.
  EXPECT_EQ(l21.state().lastFirst, 0x1C);
  EXPECT_EQ(l21.state().lastSecond, 0x2F);
}

TEST_F(DecoderTest, OtherChannelChoicesNeverOpenTheGate) {
  // Only 0 and 1 select a caption channel. With any of the values from 2 to 8, codes of both
  // channels, including a field-2 form, leave the gate closed and both memories blank.
  for (Integer ch = 2; ch <= 8; ++ch) {
    SCOPED_TRACE(ch);
    l21.initL21();
    host.channel = ch;
    feed(cat({RCL, Row1, txt("a"), CC2_RCL, CC2_Row1, txt("b"), {0x15, 0x20}, txt("c"), Note, {0x19, 0x37}}));
    EXPECT_FALSE(l21.state().channelOpen);
    EXPECT_EQ(l21.row(1, 1), std::string(32, ' '));
    EXPECT_EQ(l21.row(2, 1), std::string(32, ' '));
  }
}

// The host's choice is looked up when a code arrives, not for each text byte. The B is therefore
// still stored after the change, and it is the next channel-1 code that finds itself in the wrong
// channel and closes the gate.
TEST_F(DecoderTest, ChannelChangeTakesEffectWithTheNextCode) {
  feed(cat({RCL, Row1, txt("A")}));
  host.channel = 1;
  feed(txt("B"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 2), "AB");
  feed(Row2);  // closes the gate, not acted on
  EXPECT_FALSE(l21.state().channelOpen);
  EXPECT_EQ(l21.state().curRow, 1);
  EXPECT_EQ(l21.row(2, 1).substr(0, 2), "AB");
}

// No mode code is needed. A freshly started decoder is in pop-on mode and writes to memory 2, so
// the preamble opens the gate and sets column 5, ® goes to column 5 and x to column 6, which
// leaves the cursor at 7.
TEST_F(DecoderTest, AnyCodeOfTheChannelOpensTheGate) {
  // After init the gate is closed: a preamble of channel 1 opens it.
  const auto steps = feed(cat({{0x11, 0x52}, {0x11, 0x30}, txt("x")}));
  EXPECT_TRUE(l21.state().channelOpen);
  EXPECT_EQ(cp1252ToUtf8(l21.row(2, 1).substr(4, 2)), "®x");
  EXPECT_EQ(l21.state().curCol, 7);
  EXPECT_EQ(cp1252ToUtf8(steps[3].line), "®");
}

// ------------------------------------------------ duplicate runs

TEST_F(DecoderTest, TextOrADifferentPairEndsARun) {
  feed(cat({RCL, Row1, txt("A"), EOC, EOC}));
  EXPECT_EQ(l21.DM(), 2);
  feed(cat({txt("B"), EOC}));
  EXPECT_EQ(l21.DM(), 1);
  // The RCL stands between two equal EDM pairs. It becomes the last pair, so the second EDM is not
  // a copy and returns 1 again.
  const auto steps = feed(cat({EDM, RCL, EDM}));
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 1, 0, 0, 0, 1}));
}

// Padding is neither text nor a pair, so it does not end the run. The second EDM is still the
// redundant copy and returns 0, where text in between would have made it act.
TEST_F(DecoderTest, NullPaddingBetweenDoubledCodesKeepsTheRun) {
  feed(cat({RDC, Row1, txt("X")}));
  const auto steps = feed({0x14, 0x2C, 0x00, 0x14, 0x2C});
  EXPECT_EQ(styles(steps), (std::vector<int>{0, 1, 0, 0, 0}));
}

TEST_F(DecoderTest, TheRedundantCopyLeavesNoLastPair) {
  feed(cat({RCL, Row1, txt("ABC"), BS}));
  EXPECT_EQ(l21.state().lastFirst, 0x14);
  EXPECT_EQ(l21.state().lastSecond, 0x21);
  feed(BS);
  // -1 means that there is no last pair. Forgetting the pair here is what lets a third equal pair
  // act again, so a sender can delete two characters by sending BS four times.
  EXPECT_EQ(l21.state().lastFirst, -1);
  EXPECT_EQ(l21.state().lastSecond, -1);
  EXPECT_EQ(l21.row(2, 1).substr(0, 3), "AB ");
}

// ------------------------------------------------ the roll-up flush

struct FlushCase {
  const char* name;
  Bytes before;     // fed, then the flush
  // 3 if the flush finished a line, 0 if it declined. When it declines the line must come back
  // empty.
  int style;        // of the flush
  const char* line;  // of the flush, without its trailing spaces
  // These bytes show what the flush left behind: whether the next byte erases the finished line
  // first, and whether a pair in progress or a redundant copy is still recognised as such.
  Bytes after;      // fed after the flush
  const char* dump;
};

// clang-format off
const FlushCase kFlushCases[] = {
    {"APausedRollUpLineIsFinished", cat({RU2, Row15, txt("PAUSED")}), 3, "PAUSED", txt("NEXT"),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |NEXT                            |* |                                |\n"
     "cursor 15:5 roll-up gate open\n"},
    {"NothingSinceTheLastCR", cat({RU2, Row15, txt("DONE"), CR}), 0, "", {},
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |DONE                            |* |                                |\n"
     "cursor 15:1 roll-up gate open erase-pending\n"},
    {"PopOnIsLeftAlone", cat({RCL, Row1, txt("POP")}), 0, "", EOC,
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |POP                             |* |                                |\n"
     "cursor 1:1 pop-on gate open\n"},
    {"PaintOnIsLeftAlone", cat({RDC, Row1, txt("PAINT")}), 0, "", {},
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |PAINT                           |* |                                |\n"
     "cursor 1:6 paint-on gate open\n"},
    {"PopOnAfterRollUpIsLeftAlone", cat({RU2, Row15, txt("ROLL"), RCL, Row1, txt("POP")}), 0, "", EOC,
     "    DM = memory 2                       NM = memory 1 <write\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     " 1 |POP                             |* |                                |\n"
     "15 |                                |  |ROLL                            |*\n"
     "cursor 1:1 pop-on gate open\n"},
    {"ALineBackspacedAwayIsNotFinished", cat({RU2, Row15, txt("A"), BS}), 0, "", {},
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |                                |* |                                |\n"
     "cursor 15:1 roll-up gate open\n"},
    // Between the two copies of a doubled code the second copy is still the
    // redundant one.
    {"BetweenTheCopiesOfABackspace", cat({RU2, Row15, txt("ABC"), BS}), 3, "AB", cat({BS, txt("D")}),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |D                               |* |                                |\n"
     "cursor 15:2 roll-up gate open\n"},
    {"BetweenTheCopiesOfAMusicNote", cat({RU2, Row15, txt("LA"), Note}), 3, "LA•", cat({Note, txt("C")}),
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |C                               |* |                                |\n"
     "cursor 15:2 roll-up gate open\n"},
    // Between the bytes of a pair of the channel the flush waits for the pair.
    {"BetweenTheBytesOfABackspace", cat({RU2, Row15, txt("ABC"), {0x14}}), 0, "", {0x21},
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "15 |AB                              |* |                                |\n"
     "cursor 15:3 roll-up gate open\n"},
    // A pair of the other channel has nothing to do with the line.
    {"WhileAPairOfChannel2Waits", cat({RU2, Row15, txt("ABC"), {0x1C}}), 3, "ABC", {0x20},
     "    DM = memory 1 <write                NM = memory 2\n"
     "    12345678901234567890123456789012    12345678901234567890123456789012\n"
     "cursor 15:1 roll-up gate closed\n"},
};
// clang-format on

class Flush : public DecoderTest, public ::testing::WithParamInterface<FlushCase> {};

// A flush does the work of a carriage return when none arrives. It applies only in roll-up mode,
// with text written since the last carriage return, and not while a pair of the chosen channel is
// half received.
TEST_P(Flush, FinishesOnlyAPausedRollUpLine) {
  const FlushCase& c = GetParam();
  feed(c.before);
  // Has to be a copy and not a reference, since the checks after the flush compare the live state
  // with it.
  const InL21::State before = l21.state();
  // Filled beforehand so that a declining flush has to clear the line; leaving it alone would fail
  // the comparison with an empty string.
  std::string line = "x";
  EXPECT_EQ(l21.flushRollUp(line), c.style);
  EXPECT_EQ(cp1252ToUtf8(rtrimSpaces(line)), c.line);
  // The padding is trimmed for the comparison above, so the full width is checked separately here.
  // A declined flush has no line to measure.
  if (c.style == 3) {
    EXPECT_EQ(line.size(), 32u);
  }
  // The flush is no pair: the pair in progress and the last pair stay.
  EXPECT_EQ(l21.state().lastFirst, before.lastFirst);
  // This matters between two copies of a code. After ABC and one BS the flush hands out AB; the
  // second BS must still match the last pair, or it would be taken as a new backspace.
  EXPECT_EQ(l21.state().lastSecond, before.lastSecond);
  EXPECT_EQ(l21.state().firstBytePending, before.firstBytePending);
  EXPECT_EQ(l21.state().pairFirst, before.pairFirst);
  // The byte after a flush carries out the pending erase, as after a carriage return. For
  // WhileAPairOfChannel2Waits that byte is the 0x20 of a channel-2 pair: the golden shows row 15
  // gone and the gate closed, although no new text was written.
  feed(c.after);
  EXPECT_EQ(dump(), c.dump);
}

INSTANTIATE_TEST_SUITE_P(Cases, Flush, ::testing::ValuesIn(kFlushCases),
                         [](const auto& info) { return std::string(info.param.name); });

// After the flush the state is that of a carriage return: cursor at row 15, column 1, with the
// erase still to come. The line counts as finished, so a second flush returns 0 and clears the
// string that the first one filled.
TEST_F(DecoderTest, FlushFinishesALineOnce) {
  feed(cat({RU2, Row15, txt("ONCE")}));
  std::string line;
  EXPECT_EQ(l21.flushRollUp(line), 3);
  EXPECT_EQ(l21.state().curRow, 15);
  EXPECT_EQ(l21.state().curCol, 1);
  EXPECT_TRUE(l21.state().eraseDMPending);
  EXPECT_EQ(l21.flushRollUp(line), 0);
  EXPECT_EQ(line, "");
  // The CR that comes after it finds the line finished and erased.
  const auto steps = feed(CR);
  EXPECT_EQ(steps.back().style, 3);
  EXPECT_EQ(steps.back().line, std::string(32, ' '));
}

TEST_F(DecoderTest, TheDecoderArmsTheFlushAfterEachByteOfItsChannelThatLeavesALineUnfinished) {
  // Returns how many times the window's timer was restarted by these bytes alone. The calls below
  // form one continuous stream, so each one depends on the state that the calls before it left.
  auto armedBy = [&](const Bytes& bytes) {
    const int before = window.flushRestarts;
    feed(bytes);
    return window.flushRestarts - before;
  };
  EXPECT_EQ(armedBy(cat({RU2, Row15})), 0);  // nothing written yet
  EXPECT_EQ(armedBy(txt("AB")), 2);
  EXPECT_EQ(armedBy(cat({Note, Note})), 4);     // the redundant copy too: the stream goes on
  EXPECT_EQ(armedBy(cat({CC2_RCL, txt("xy")})), 0);  // another channel
  // RU2 in roll-up mode keeps the text, so the line from before the channel-2 bytes is still
  // unfinished and both bytes arm the flush.
  EXPECT_EQ(armedBy(RU2), 2);                    // channel 1 again
  EXPECT_EQ(armedBy(cat({txt("C"), {0x00, 0x80}})), 1);  // padding is no caption byte
  EXPECT_EQ(armedBy(CR), 1);                     // its first byte; the line is finished then
  // The CR here is the copy of the one before and the row code writes nothing, so with no
  // unfinished line neither of them arms the flush.
  EXPECT_EQ(armedBy(cat({CR, Row15})), 0);
  EXPECT_EQ(armedBy(txt("D")), 1);
  EXPECT_EQ(armedBy(cat({RCL, Row1, txt("POP")})), 1);  // RCL's first byte; pop-on after
  // The decoder's own count and the window's agree over the whole stream. The cast is there
  // because one is unsigned and the other is not.
  EXPECT_EQ(l21.flushArmings(), static_cast<std::uint64_t>(window.flushRestarts));
  // Declining between the bytes of a pair arms it again.
  l21.initL21();
  // Leaves a written line and half a pair of the chosen channel. The flush has to wait for the
  // second byte, and it restarts the timer so that the line is not left without a flush if that
  // byte is late.
  feed(cat({RU2, Row15, txt("E"), {0x14}}));
  const int armed = window.flushRestarts;
  std::string line;
  EXPECT_EQ(l21.flushRollUp(line), 0);
  EXPECT_EQ(window.flushRestarts, armed + 1);
}

// ------------------------------------------------ byte classes

class NonCaptionByte : public DecoderTest, public ::testing::WithParamInterface<int> {};

// Such a byte makes the decoder skip the printable bytes after it, and the next first byte of a
// pair ends the skipping. TO1 does that here and moves the cursor to column 2, so CD lands in
// columns 2 and 3 and the row reads " CD ".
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

// The values come from below 0x10, from 0x7F and from 0x80 up. 0x94 is 0x14 with its top bit set
// and 0xC1 is 'A' with its top bit set: the decoder does not mask that bit off, so bytes must
// reach it as seven-bit values.
INSTANTIATE_TEST_SUITE_P(Bytes, NonCaptionByte,
                         ::testing::Values(0x00, 0x01, 0x05, 0x0F, 0x7F, 0x80, 0x94, 0xC1, 0xFF));

// The 0x7F discards the waiting 0x14 and starts the skipping, so the 0x2F that follows neither
// completes an EOC nor is written as a slash.
TEST_F(DecoderTest, NonCaptionByteCancelsAPendingFirstByte) {
  feed(cat({RCL, Row1, txt("A")}));
  feed({0x14, 0x7F, 0x2F});  // EOC with its second byte replaced by 0x7F
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_FALSE(l21.state().firstBytePending);
  EXPECT_EQ(l21.state().pairFirst, -1);
}

TEST_F(DecoderTest, ExtendedDataPacketBetweenCaptionsIsSkipped) {
  // Each packet part starts with a byte below 0x10, which starts the skipping. The printable bytes
  // behind it, including the closing 0x4B, are dropped until the first byte of the next caption
  // code.
  const Bytes xds = cat({{0x01, 0x03}, txt("Title"), {0x02, 0x03}, txt("Part"), {0x0F, 0x4B}});
  // The packet appears once while a caption is being composed and once after it has been shown, so
  // leaked text would turn up in either memory.
  feed(cat({RCL, Row1, txt("HI"), xds, EOC, xds, RCL, Row2, txt("NEXT"), EOC}));
  EXPECT_EQ(dump(),
            "    DM = memory 1                       NM = memory 2 <write\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 1 |                                |  |HI                              |*\n"
            " 2 |NEXT                            |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

// A new first byte replaces the one that is waiting. Of 0x12, 0x11 and 0x14 only the last pairs
// with 0x2F, which makes an EOC; the other two leave no trace.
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
  // Five bytes give five refreshes, 1 + 5 = 6. The two padding bytes count like the others,
  // because the refresh depends on the open gate and not on whether something changed.
  feed({0x00, 0x80, 0x11, 0x40, 'A'});
  EXPECT_EQ(window.panes, 6);
  host.window = nullptr;  // no active window: decoding goes on
  feed(txt("B"));
  EXPECT_EQ(l21.row(2, 1).substr(0, 2), "AB");
}

// A carriage return leaves the erase to the next byte. An empty string must not count as that
// byte, or the finished line would disappear early. The line argument is cleared all the same.
TEST_F(DecoderTest, EmptyInputIsNoByte) {
  feed(cat({RU2, Row15, txt("A"), CR}));
  std::string out = "x";
  EXPECT_EQ(l21.FilterL21("", out), 0);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(l21.state().eraseDMPending);  // still waiting for a real byte
  EXPECT_EQ(l21.getExternalTextL21(15), "A");
}

// Calls the method directly. Without an active window the request is simply dropped, with no error
// and nothing kept for later.
TEST_F(DecoderTest, RestartFlushTimerReachesTheActiveWindowOnly) {
  l21.restartFlushTimer();
  EXPECT_EQ(window.flushRestarts, 1);
  host.window = nullptr;
  l21.restartFlushTimer();
  EXPECT_EQ(window.flushRestarts, 1);
}

TEST_F(DecoderTest, InitRestoresEveryStartingValue) {
  // Moves the state away from its defaults before the reset: roll-up mode, memory 1, row 15, an
  // open gate, an unfinished line and a first byte waiting for its partner. A field that init
  // forgot would then keep its changed value.
  feed(cat({RU2, Row15, txt("A"), CR, txt("B"), {0x14}}));
  ASSERT_TRUE(l21.state().lineUnfinished);
  l21.setMusicNoteChar('#');
  l21.initL21();
  const auto& s = l21.state();
  // Memory 2 takes the writes while memory 1 is on display, which is the pop-on arrangement. A
  // caption that starts without RCL is therefore composed off screen.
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
  EXPECT_FALSE(s.lineUnfinished);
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
  EXPECT_EQ(dump(),
            "    DM = memory 1 <write                NM = memory 2\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            "15 |THIRD                           |* |                                |\n"
            "cursor 15:6 roll-up gate open\n");
}

TEST_F(DecoderTest, PopOnCaptionOfTwoIndentedRows) {
  // The padding in the middle starts the skipping of text, which the doubled preamble after it
  // ends again, so IN THE RAIN is kept whole. 0x14 0x52 is row 14 and 0x14 0x72 row 15, both at
  // column 5, hence the four leading spaces in the golden.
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
            "    DM = memory 2                       NM = memory 1 <write\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            "14 |    I• SINGING                  |* |                                |\n"
            "15 |    IN THE RAIN•                |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
  // The trimmed form also drops the four spaces of the indent. 0x95 is 149, the byte stored for
  // the music note.
  EXPECT_EQ(l21.getExternalTextTrimmedL21(14), "I\x95 SINGING");
}

TEST_F(DecoderTest, PaintOnCaptionWithBackspace) {
  // The doubled BS removes only the O, since its copy is dropped, and leaves the cursor at column
  // 4. E and ! then fill columns 4 and 5, and the cursor ends at 6. In paint-on mode this happens
  // directly in the displayed memory.
  feed(cat({twice(RDC), twice(Row2), txt("TYPO"), twice(BS), txt("E!")}));
  EXPECT_EQ(dump(),
            "    DM = memory 1 <write                NM = memory 2\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            " 2 |TYPE!                           |* |                                |\n"
            "cursor 2:6 paint-on gate open\n");
}

}  // namespace
}  // namespace k21::line21::testing
