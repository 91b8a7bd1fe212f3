/*
 * Checks the two conversions between raw bytes and readable text, in which a mark and two hex
 * digits stand for one byte. The table runs fromReadable on text built with marked() and compares
 * the result as hex, including incomplete and odd escapes. The other tests run toReadable on fixed
 * bytes and then chain both functions. Going from bytes to text and back must lose nothing, while
 * going from text to bytes and back may change the spelling.
 */
#include "display/readable.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "tests/display/bytes.h"

namespace k21::display {
namespace {

using testing::hex;
using testing::marked;

struct FromCase {
  const char* name;
  std::string readable;
  std::string bytes;  // as hex
  friend void PrintTo(const FromCase& c, std::ostream* os) { *os << c.name; }
};

class FromReadable : public ::testing::TestWithParam<FromCase> {};

TEST_P(FromReadable, GivesTheBytes) {
  EXPECT_EQ(hex(fromReadable(GetParam().readable)), GetParam().bytes) << GetParam().name;
}

// "^" stands for the mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, FromReadable,
    ::testing::Values(
        FromCase{"empty", "", ""},
        FromCase{"plain text unchanged", "Hello, board!", "48 65 6C 6C 6F 2C 20 62 6F 61 72 64 21"},
        FromCase{"mark last gives 00", marked("A^"), "41 00"},
        FromCase{"mark and one digit at the end", marked("^A"), "0A"},
        FromCase{"mark and one non-digit at the end", marked("^Z"), "00"},
        FromCase{"non-digit first gives 00 and consumes both", marked("^G1x"), "00 78"},
        FromCase{"digit then non-digit gives the digit and consumes both", marked("^4Gx"), "04 78"},
        FromCase{"lower-case digits", marked("^7e"), "7E"},
        FromCase{"upper-case digits", marked("^7E"), "7E"}, FromCase{"ff", marked("^ff"), "FF"},
        FromCase{"blank before the digit is skipped", marked("^ 7A"), "07 41"},
        FromCase{"blank after the digit is consumed", marked("^7 A"), "07 41"},
        FromCase{"tab and line feed are skipped", marked("^\t7^\n8"), "07 08"},
        FromCase{"carriage return is not skipped", marked("^\r7"), "00"},
        FromCase{"a mark right after a mark is one of its two places", marked("^^AB"), "00 42"},
        FromCase{"board reset command", marked("^01^20^7f^7e^20^01"), "01 20 7F 7E 20 01"},
        FromCase{"reset command: literal E and blanks after an escape", marked("^01^20^7FE  ^01"),
                 "01 20 7F 45 20 20 01"},
        FromCase{"the mark's own escape", marked("^FB"), "FB"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ToReadable, WritesEveryByteOutsidePrintableAsciiAsAnEscape) {
  EXPECT_EQ(toReadable(""), "");
  EXPECT_EQ(toReadable(std::string("\x01\x20\x41\x7F", 4)), marked("^01 A^7F"));
  EXPECT_EQ(toReadable("\r\n"), marked("^0D^0A"));
  // The mark is byte FB. Written plainly, it would be read back as the start of an escape.
  EXPECT_EQ(toReadable(marked("^")), marked("^FB"));
  EXPECT_EQ(toReadable("~"), "~");
  // The length is given because a zero byte ends a plain literal and would leave an empty string.
  EXPECT_EQ(toReadable(std::string(1, '\0')), marked("^00"));
  EXPECT_EQ(toReadable("\xFF\x80"), marked("^FF^80"));
}

TEST(ToReadable, AfterFromReadableNeedNotGiveTheTextBack) {
  // 41 is printable, so it comes back as A, and digits are written in upper case, so 7f becomes
  // 7F.
  EXPECT_EQ(toReadable(fromReadable(marked("^41^7f"))), marked("A^7F"));
}

TEST(Readable, FromReadableUndoesToReadableForEveryByteString) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(fromReadable(toReadable(all)), all);
  for (int b = 0; b < 256; ++b) {
    std::string one(1, static_cast<char>(b));
    ASSERT_EQ(fromReadable(toReadable(one)), one) << b;
  }
  std::mt19937 rng(21);
  // Lengths run from 0 to 39, and the fixed seed repeats the same strings on each run. Random
  // neighbours can put plain digits or blanks right after an escape, where a reader that takes too
  // many characters would lose them.
  for (int i = 0; i < 500; ++i) {
    std::string s(rng() % 40, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    ASSERT_EQ(fromReadable(toReadable(s)), s);
  }
}

}  // namespace
}  // namespace k21::display
