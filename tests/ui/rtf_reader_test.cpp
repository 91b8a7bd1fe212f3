// The RTF reader: what the prepared documents use, and input that is not
// what it should be.
#include <gtest/gtest.h>

#include "ui/rtf_reader.h"

namespace k21::ui {
namespace {

// The name becomes part of the generated test name, so it may hold only letters and digits and
// must be unique.
struct TextCase {
  const char* name;
  std::string rtf;
  std::string text;
};

class RtfText : public ::testing::TestWithParam<TextCase> {};

// A document with a proper header counts as ok even when it is cut short or damaged further on;
// only the text read so far is compared.
TEST_P(RtfText, ReadsTo) {
  RtfDocument doc = readRtf(GetParam().rtf);
  EXPECT_TRUE(doc.ok);
  EXPECT_EQ(doc.text, GetParam().text);
}

// The text comes out as Windows-1252 bytes, so u8364, the euro sign, becomes 0x80. A character
// outside that page leaves its fallback: -3913 stands for 65536 - 3913 = 61623 and yields the
// question mark. After uc2 two fallback characters are skipped, each hex escape counting as one.
// bin3 drops exactly three bytes, here two closing braces and an opening one, which must not count
// as groups. Some literals are split because a C++ hex escape would swallow a following letter a
// to f.
INSTANTIATE_TEST_SUITE_P(
    Cases, RtfText,
    ::testing::Values(
        TextCase{"Plain", "{\\rtf1 Hello}", "Hello"},
        TextCase{"ParagraphsAndLines", "{\\rtf1 a\\par b\\line c\\par}", "a\nb\nc\n"},
        TextCase{"Tabs", "{\\rtf1 65\\tab 41\\tab A}", "65\t41\tA"},
        TextCase{"HexEscapesAreCodePageBytes", "{\\rtf1 caf\\'e9 \\'80\\'FF}", "caf\xE9 \x80\xFF"},
        TextCase{"SourceLineBreaksAreNotText", "{\\rtf1 one\r\ntwo\ntogether}", "onetwotogether"},
        TextCase{"DelimitingSpaceIsEaten", "{\\rtf1\\b bold\\b0  plain}", "bold plain"},
        TextCase{"EscapedSymbols", "{\\rtf1 \\{x\\} \\\\ a\\~b c\\_d e\\-f}", "{x} \\ a\xA0" "b c-d ef"},
        TextCase{"FontTableAndStylesheetAreSkipped",
                 "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}{\\f1 Arial;}}"
                 "{\\stylesheet{\\s0 Normal;}}\\f1\\fs20 text}",
                 "text"},
        TextCase{"UnknownOptionalDestinationsAreSkipped", "{\\rtf1{\\*\\generator Some Writer;}{\\*\\xyz q}kept}",
                 "kept"},
        TextCase{"InfoIsSkipped", "{\\rtf1{\\info{\\title T}{\\author A}}body}", "body"},
        TextCase{"UnicodeWithFallback", "{\\rtf1 \\u8364?x \\uc2\\u233\\'e9\\'e9y}", "\x80x \xE9y"},
        TextCase{"UnicodeOutsideTheCodePage", "{\\rtf1 \\u1046?!}", "?!"},
        TextCase{"NegativeUnicode", "{\\rtf1 \\u-3913?}", "?"},
        TextCase{"NamedQuotesAndDashes", "{\\rtf1 \\lquote a\\rquote \\endash \\emdash \\bullet}",
                 "\x91" "a\x92\x96\x97\x95"},
        TextCase{"BinaryDataIsSkipped", "{\\rtf1 a\\bin3 {}}b}", "ab"},
        TextCase{"LeadingBlanksBeforeTheHeader", "  \r\n{\\rtf1 x}", "x"},
        TextCase{"MissingClosingBrace", "{\\rtf1 open{\\b half", "openhalf"},
        TextCase{"TextAfterTheDocumentIsIgnored", "{\\rtf1 in}out", "in"},
        TextCase{"TruncatedEscapes", "{\\rtf1 a\\'4", "a\x04"},
        TextCase{"BackslashAtTheEnd", "{\\rtf1 a\\", "a"}),
    [](const auto& info) { return std::string(info.param.name); });

// The empty entry before the first semicolon is colour 0, so red is 1 and blue is 2. Neighbouring
// text of equal format forms one run: the black after cf0 (5) and the text after cf9 (7) make a
// run of 12 from 13.
TEST(RtfReader, ColourTableAndCfGiveColouredRuns) {
  RtfDocument doc = readRtf(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue160;}"
      "black \\cf1 red\\cf2 blue\\cf0 black\\cf9 unknown}");
  ASSERT_TRUE(doc.ok);
  EXPECT_EQ(doc.text, "black redblueblackunknown");
  std::vector<RtfRun> want = {
      {0, 6, forms::kBlack, false},
      {6, 3, forms::kRed, false},
      {9, 4, forms::rgb(0, 0, 160), false},
      {13, 12, forms::kBlack, false},  // cf0 and a colour the table lacks are black
  };
  EXPECT_EQ(doc.runs, want);
}

// A closing brace brings back the format from before its group, so c is black and not bold again.
// Within a group, plain resets the format, as e shows.
TEST(RtfReader, BoldAndColourEndWithTheirGroup) {
  RtfDocument doc = readRtf("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a{\\b\\cf1 b}c\\b d\\plain e}");
  std::vector<RtfRun> want = {
      {0, 1, forms::kBlack, false},
      {1, 1, forms::kRed, true},
      {2, 1, forms::kBlack, false},
      {3, 1, forms::kBlack, true},
      {4, 1, forms::kBlack, false},
  };
  EXPECT_EQ(doc.text, "abcde");
  EXPECT_EQ(doc.runs, want);
}

// The full header is required. Anything shorter or different gives no text at all, not the raw
// input.
TEST(RtfReader, TextThatIsNotRtfIsNotOk) {
  for (const char* in : {"", "plain text", "{\\rt", "rtf1", "{\\rtx"}) {
    RtfDocument doc = readRtf(in);
    EXPECT_FALSE(doc.ok) << in;
    EXPECT_TRUE(doc.text.empty());
  }
}

// The reader gives up at a nesting limit well below these 100000 groups. Text from before that
// point is kept and the document still counts as ok.
TEST(RtfReader, DeepNestingStopsReadingWithoutHarm) {
  std::string rtf = "{\\rtf1 start";
  rtf += std::string(100000, '{');
  rtf += "deep";
  RtfDocument doc = readRtf(rtf);
  EXPECT_TRUE(doc.ok);
  EXPECT_EQ(doc.text, "start");
}

// The rule users of the runs rely on: each run starts where the last one ended, none is empty, and
// together they are as long as the text. Bad hex digits, a red of 300, a negative colour and an
// overlong control word must not break it.
TEST(RtfReader, RunsAlwaysCoverTheTextInOrder) {
  // A mix of everything, with garbage in between.
  RtfDocument doc = readRtf(
      "{\\rtf1{\\colortbl;\\red1\\green2\\blue3;\\red300;}\\cf1 a\\'zz\\par\\cf2\\b b{\\*\\x}{\\cf1 c}\\u65 "
      "\\uc0\\u66 d\\cf-3 e\\verylongcontrolwordthatgoesonandonandon123456789012345 f}");
  ASSERT_TRUE(doc.ok);
  std::size_t at = 0;
  for (const RtfRun& r : doc.runs) {
    EXPECT_EQ(r.start, at);
    EXPECT_GT(r.length, 0u);
    at += r.length;
  }
  EXPECT_EQ(at, doc.text.size());
}

}  // namespace
}  // namespace k21::ui
