// The byte rules of the three text filters, as tables of bytes against the
// lines they return and the page they leave.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "inputs/text_page.h"
#include "rig.h"

namespace k21::inputs {
namespace {

using testing::Rig;

// Brings an expected text to the 32 columns every returned line has, so the tables can give their
// lines without trailing spaces.
std::string pad(const std::string& s) {
  return padOrCut(s, 32);
}

// ---- the line rule of the ASCII serial and caption file windows ----

struct LineCase {
  // Becomes part of the test's name, so it must be unique within its table and hold only letters,
  // digits and underscores, as GoogleTest asks of parameter names.
  const char* name;
  // A std::string, so that a case can hold a zero byte. The case that does gives its length, 9,
  // because the literal alone would end at the zero.
  std::string bytes;
  std::vector<std::string> lines;  // each returned with styleLine, padded to 32
  std::string row1;                // getExternalText(1) afterwards
};

// A row breaks only when a 33rd character arrives. In the fox case "OVER" ends at column 30, the
// space stands at 31 and the T of "THE" at 32; the H is the 33rd, so the row goes out up to the
// space, and T and H start the next one. When the 33rd is itself a space, as after "AT THIS TIME",
// the full row ends a word and goes out whole. A run of line ends counts once, even with control
// or high bytes inside it.
const std::vector<LineCase> kLineCases = {
    {"CrLfGivesOneLine", "HELLO\r\n", {"HELLO"}, ""},
    {"LfAloneEndsTheLineAndTheRowStaysUntilTheNextByte", "AB\n", {"AB"}, "AB"},
    {"LfCrPairGivesOneLine", "AB\n\r", {"AB"}, ""},
    {"ControlBytesDoNotBreakARunOfLineEnds", std::string("AB\r\x01\n\x07\r\x00\n", 9), {"AB"}, ""},
    {"HighBytesDoNotBreakARunOfLineEnds", "AB\r\x80\xff\x7f\n", {"AB"}, ""},
    {"FirstLineEndGivesABlankRow", "\r", {""}, ""},
    {"NextByteBlanksThePageFirst", "AB\rC", {"AB"}, "C"},
    {"NextByteBlanksThePageEvenIfItChangesNothing", "AB\r\x01", {"AB"}, ""},
    {"TwoLines", "ONE\r\nTWO\r\n", {"ONE", "TWO"}, ""},
    {"ControlAndHighBytesAreNotWritten", "A\x01\x7f\x80\xe9\xffZ", {}, "AZ"},
    {"ThirtyFirstFillsColumn31", std::string(31, 'a') + "\r", {std::string(31, 'a')}, std::string(31, 'a')},
    {"SpacesAreWritten", "  A  B\n", {"  A  B"}, "  A  B"},
    // ---- lines longer than the row: nothing is lost or overwritten ----
    {"ThirtySecondFillsColumn32",
     std::string(31, 'a') + "b\r",
     {std::string(31, 'a') + "b"},
     std::string(31, 'a') + "b"},
    // The 33rd character hands the full row out; the row shows it until the next byte.
    {"ThirtyThirdHandsTheFullRowOut",
     std::string(31, 'a') + "bc",
     {std::string(31, 'a') + "b"},
     std::string(31, 'a') + "b"},
    {"AWordLongerThanTheRowGoesOnOnAFreshRow",
     std::string(32, 'a') + "bc\r\n",
     {std::string(32, 'a'), "bc"},
     ""},
    {"TheRestIsWrittenOnTheFreshRowBeforeTheNextByte",
     std::string(32, 'a') + "bc",
     {std::string(32, 'a')},
     "bc"},
    {"TheRowBreaksAtItsLastSpace",
     "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG\r\n",
     {"THE QUICK BROWN FOX JUMPS OVER", "THE LAZY DOG"},
     ""},
    {"AVeryLongLineGivesARowAtATime",
     "ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN\n",
     {"ONE TWO THREE FOUR FIVE SIX", "SEVEN EIGHT NINE TEN ELEVEN", "TWELVE THIRTEEN FOURTEEN"},
     "TWELVE THIRTEEN FOURTEEN"},
    {"ASpaceThatDoesNotFitIsTheBreakAndALineEndAfterItAddsNoEmptyLine",
     std::string(32, 'a') + " \r\nNEXT\r",
     {std::string(32, 'a'), "NEXT"},
     "NEXT"},
    {"TextAfterTheBreakingSpaceGoesOn",
     std::string(32, 'a') + " MORE\r",
     {std::string(32, 'a'), "MORE"},
     "MORE"},
    {"ASpaceAtColumn32IsTheBreak",
     std::string(20, 'a') + " " + std::string(10, 'b') + " cd\r",
     {std::string(20, 'a') + " " + std::string(10, 'b'), "cd"},
     "cd"},
    {"ARowThatEndsAWordIsNotBrokenAtAnEarlierSpace",
     "WHERE ARE YOU GOING AT THIS TIME OF NIGHT?\r",
     {"WHERE ARE YOU GOING AT THIS TIME", "OF NIGHT?"},
     "OF NIGHT?"},
    {"ALeadingSpaceIsNoBreak", " " + std::string(31, 'a') + "b\r", {" " + std::string(31, 'a'), "b"}, "b"},
    {"ARowOfSpacesGoesOutBlank", std::string(32, ' ') + "x\r", {"", "x"}, "x"},
    {"ControlBytesInALongLineAreSkipped",
     std::string(16, 'a') + "\x01\x7f" + std::string(16, 'b') + "cd\r",
     {std::string(16, 'a') + std::string(16, 'b'), "cd"},
     "cd"},
};

// The windows that must keep the same line rule; each case of the table runs against both.
enum class Window { Ascii, TDS };

// Rig is already a ::testing::Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base. The leading colons matter, because a plain testing:: here finds
// k21::inputs::testing.
class LineRule : public Rig, public ::testing::WithParamInterface<std::tuple<Window, LineCase>> {};

// Feeds one byte per call, since a filter looks only at the first character it is given and
// returns at most one line for it. The rows are read once, after the last byte, so row1 in the
// table is the state at the end and not after each line.
TEST_P(LineRule, BytesGiveLinesAndRows) {
  auto [which, c] = GetParam();
  std::shared_ptr<core::InputFilterWindow> w;
  if (which == Window::Ascii)
    w = forms::makeForm<frmInAscii>(nox, ports);
  else
    w = forms::makeForm<frmInTDS>(nox);

  std::vector<std::string> lines;
  for (char b : c.bytes) {
    // Starts as text no case expects, so a call that returns no line must itself have emptied it;
    // an empty start would hide a filter that leaves it alone.
    std::string out = "stale";
    core::CaptionStyle style = w->FilterAscii(std::string(1, b), out);
    if (style == core::styleLine) {
      ASSERT_EQ(out.size(), 32u);
      lines.push_back(out);
    } else {
      ASSERT_EQ(style, core::styleNone);
      ASSERT_EQ(out, "");
    }
  }
  std::vector<std::string> padded;
  for (const auto& l : c.lines) padded.push_back(pad(l));
  EXPECT_EQ(lines, padded);
  // The plain accessor drops trailing spaces only: the row "  A  B" must come back with its two
  // leading spaces, which the trimmed accessor below removes.
  EXPECT_EQ(w->getExternalText(1), rtrimSpaces(c.row1));
  EXPECT_EQ(w->getExternalTextTrimmed(1), trimSpaces(c.row1));
  // These filters write on row 1 alone; a long line goes on in a fresh row 1 and never runs down
  // into row 2.
  for (Integer i = 2; i <= 15; ++i) EXPECT_EQ(w->getExternalText(i), "") << i;
}

INSTANTIATE_TEST_SUITE_P(TextFilters, LineRule,
                         ::testing::Combine(::testing::Values(Window::Ascii, Window::TDS),
                                            ::testing::ValuesIn(kLineCases)),
                         [](const auto& info) {
                           // The window's prefix keeps the names apart, as each case comes up
                           // twice.
                           return std::string(std::get<0>(info.param) == Window::Ascii ? "Ascii_" : "TDS_") +
                                  std::get<1>(info.param).name;
                         });

TEST_F(Rig, AsciiPaneShowsTheWholePageAfterEveryByte) {
  auto w = forms::makeForm<frmInAscii>(nox, ports);
  std::string out;
  for (char b : std::string("Hi there\r\n\x01X")) {
    w->FilterAscii(std::string(1, b), out);
    const std::string& t = w->rtbDM.text();
    ASSERT_EQ(t, w->pageText());
    // 15 rows of 32 columns are 480 characters, and the 14 line breaks between them add 2 each:
    // 508. There is none after the last row.
    ASSERT_EQ(t.size(), 508u);
  }
  // The X comes after a finished line, so the page was blanked and nothing of "Hi there" is left
  // beside it.
  std::string expected = pad("X");
  for (int i = 2; i <= 15; ++i) expected += "\r\n" + pad("");
  EXPECT_EQ(w->rtbDM.text(), expected);
}

TEST_F(Rig, RowAccessorsAreEmptyOutsideThePage) {
  auto a = forms::makeForm<frmInAscii>(nox, ports);
  auto k = forms::makeForm<frmInKey>(nox);
  auto t = forms::makeForm<frmInTDS>(nox);
  std::string out;
  a->FilterAscii("X  ", out);  // only the first character counts
  for (core::InputFilterWindow* w :
       {static_cast<core::InputFilterWindow*>(a.get()), static_cast<core::InputFilterWindow*>(k.get()),
        static_cast<core::InputFilterWindow*>(t.get())}) {
    // 0 and 16 lie just outside rows 1 to 15; the last two are the ends of the 16-bit range.
    for (Integer i : {Integer(0), Integer(16), Integer(-1), Integer(32767), Integer(-32768)}) {
      EXPECT_EQ(w->getExternalText(i), "");
      EXPECT_EQ(w->getExternalTextTrimmed(i), "");
    }
  }
  // Row 1 does hold text, so the ASCII window's empty answers above come from the row number and
  // not from a blank page.
  EXPECT_EQ(a->getExternalText(1), "X");
}

// ---- the keyboard window's filter ----

struct KeyCase {
  const char* name;
  std::string box;    // the typing box before the bytes
  std::string bytes;  // through FilterAscii
  std::vector<std::string> lines;
  std::string row1;
  std::string boxAfter;
};

// The line sent comes from the typing box, not from the printable bytes, which only fill row 1. So
// 31 a's, a b and Enter on an empty box send a blank line; the b was carried and lands in the box
// once Enter has emptied it. A further printable before Enter drops the carry, and the box stays
// empty.
const std::vector<KeyCase> kKeyCases = {
    {"EnterOnAnEmptyBoxGivesABlankLine", "", "\r", {""}, "", ""},
    {"EnterTakesTheBoxAndEmptiesIt", "HELLO", "\r", {"HELLO"}, "HELLO", ""},
    {"ALongBoxIsCutAt32", std::string(40, 'x'), "\r", {std::string(32, 'x')}, std::string(32, 'x'), ""},
    {"HighBytesOfTheBoxGoOut", "caf\xe9 \x93ok\x94", "\r", {"caf\xe9 \x93ok\x94"}, "caf\xe9 \x93ok\x94", ""},
    {"LineFeedChangesNothing", "AB", "\n", {}, "", "AB"},
    {"HighAndControlBytesChangeNothing", "AB", "\x7f\x80\xe9\x01\t", {}, "", "AB"},
    {"PrintablesFillRow1", "", "ABC", {}, "ABC", ""},
    {"AfterALineTheNextByteBlanksThePage", "AB", "\r\n", {"AB"}, "", ""},
    {"The32ndPrintableIsCarriedIntoTheBox", "", std::string(31, 'a') + "b\r", {""}, "", "b"},
    {"ALaterPrintableDropsTheCarry", "", std::string(31, 'a') + "bc\r", {""}, "", ""},
};

class KeyRule : public Rig, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(KeyRule, BytesGiveLinesRowsAndTheBox) {
  const KeyCase& c = GetParam();
  auto w = forms::makeForm<frmInKey>(nox);
  w->load();
  // Must be set before the first byte, because Enter takes whatever the box holds at that moment.
  w->tbInput.setText(c.box);
  std::vector<std::string> lines;
  for (char b : c.bytes) {
    std::string out = "stale";
    core::CaptionStyle style = w->FilterAscii(std::string(1, b), out);
    if (style == core::styleLine)
      lines.push_back(out);
    else
      ASSERT_EQ(out, "");
  }
  std::vector<std::string> padded;
  for (const auto& l : c.lines) padded.push_back(pad(l));
  EXPECT_EQ(lines, padded);
  EXPECT_EQ(w->getExternalText(1), rtrimSpaces(c.row1));
  EXPECT_EQ(w->tbInput.text(), c.boxAfter);
  // No case may end with a carry waiting: Enter has moved it into the box, or a later printable
  // has dropped it.
  EXPECT_FALSE(w->carryPending());
}

INSTANTIATE_TEST_SUITE_P(TextFilters, KeyRule, ::testing::ValuesIn(kKeyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Rig, KeyCarriedTextLandsWithTheCaretAfterIt) {
  auto w = forms::makeForm<frmInKey>(nox);
  w->load();
  std::string out;
  // Ends without Enter, so the 32nd printable is still waiting when the checks below look at it.
  for (char b : std::string(31, 'a') + "z") w->FilterAscii(std::string(1, b), out);
  EXPECT_TRUE(w->carryPending());
  EXPECT_EQ(w->carryText(), "z");
  // The column is back at 1 although row 1 still shows its 31 characters.
  EXPECT_EQ(w->curCol(), 1);
  EXPECT_EQ(w->getExternalText(1), std::string(31, 'a'));
  // Text typed while a carry waits is sent by Enter without the carry, which then takes its place
  // in the box.
  w->tbInput.setText("typed");
  EXPECT_EQ(w->FilterAscii("\r", out), core::styleLine);
  EXPECT_EQ(out, pad("typed"));
  EXPECT_EQ(w->tbInput.text(), "z");
  EXPECT_EQ(w->tbInput.selStart(), 1);
}

// ---- break column and wrap width ----

struct BreakCase {
  std::string s;
  Long width;
  // Counted from 1: the space in "hello world" gives 6. Without a break character the width itself
  // is expected, so "hello" at 32 gives 32 and an empty text at 7 gives 7.
  Long expected;
};

class BreakColumn : public ::testing::TestWithParam<BreakCase> {};

TEST_P(BreakColumn, IsTheLastNonWordCharacter) {
  EXPECT_EQ(findBreakColumn(GetParam().s, GetParam().width), GetParam().expected) << GetParam().s;
}

// Hyphen, apostrophe, underscore and tab break a word just as a space does. With several breaks
// the last one counts: "a,b.c" gives 4, the full stop, and not 2.
INSTANTIATE_TEST_SUITE_P(
    TextFilters, BreakColumn,
    ::testing::Values(BreakCase{"hello world", 32, 6}, BreakCase{"hello", 32, 32}, BreakCase{"", 7, 7},
                      BreakCase{"ab ", 32, 3}, BreakCase{"well-known", 32, 5}, BreakCase{"it's", 32, 3},
                      BreakCase{"a,b.c", 32, 4}, BreakCase{"x\x92y", 32, 2},  // curly apostrophe (146)
                      BreakCase{"x\xbfy", 9, 2},                              // 191 breaks
                      BreakCase{"\xc0\xe9\xff", 9, 9},                        // 192..255 are letters
                      BreakCase{"A1z9", 4, 4}, BreakCase{"_", 4, 1}, BreakCase{"a\tb", 4, 2}));

struct WidthCase {
  const char* text;
  Integer expected;
};

class WrapWidth : public ::testing::TestWithParam<WidthCase> {};

TEST_P(WrapWidth, FromTheBoxText) {
  EXPECT_EQ(wrapWidthFromText(GetParam().text), GetParam().expected);
}

// Spaces inside the number are skipped, and reading stops at the first character that does not
// belong to it. Halves round to the even neighbour before the limits apply: 1.5 and 2.5 both give
// 2, while 0.5 becomes 0 and so falls back to 32. Numbers too large for a double end at the same
// limits as other values out of range.
INSTANTIATE_TEST_SUITE_P(TextFilters, WrapWidth,
                         ::testing::Values(WidthCase{"32", 32}, WidthCase{"10", 10}, WidthCase{" 1 0", 10},
                                           WidthCase{"12abc", 12}, WidthCase{"1.5", 2}, WidthCase{"2.5", 2},
                                           WidthCase{"0.6", 1},
                                           // below 1: wraps at 32
                                           WidthCase{"", 32}, WidthCase{"abc", 32}, WidthCase{"0", 32},
                                           WidthCase{"0.5", 32}, WidthCase{"-5", 32}, WidthCase{"-1e400", 32},
                                           // above 32767: 32767
                                           WidthCase{"32767", 32767}, WidthCase{"32767.5", 32767},
                                           WidthCase{"32768", 32767}, WidthCase{"99999999", 32767},
                                           WidthCase{"1e400", 32767}));

}  // namespace
}  // namespace k21::inputs
