/*
 * Pins down conversions between code page 1252 and UTF-8, number reading from loose text, and
 * rounding to sixteen-bit integers.
 */
#include <gtest/gtest.h>

#include "forms/text.h"

namespace k21 {
namespace {

TEST(Cp1252, EveryByteSurvivesARoundTripThroughUtf8) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  EXPECT_EQ(utf8ToCp1252(cp1252ToUtf8(all)), all);
  EXPECT_EQ(cp1252ToUtf8("\x95"), "\xE2\x80\xA2");  // the bullet
  EXPECT_EQ(utf8ToCp1252("\xE2\x99\xAA"), "?");     // no music note in 1252
}

struct ValCase {
  const char* text;
  double value;
};
class ValTest : public ::testing::TestWithParam<ValCase> {};
TEST_P(ValTest, ReadsLikeTheOldToolkit) { EXPECT_DOUBLE_EQ(val(GetParam().text), GetParam().value); }
// Blanks are skipped even between digits, so " 3 2" reads 32, while "7x" stops at the x.
INSTANTIATE_TEST_SUITE_P(Cases, ValTest,
                         ::testing::Values(ValCase{"", 0}, ValCase{"word", 0}, ValCase{" 3 2", 32},
                                           ValCase{"7x", 7}, ValCase{"-2.5", -2.5}, ValCase{"1e3", 1000}));

TEST(Rounding, HalvesGoToTheEvenNeighbourAndClampToSixteenBits) {
  // Rounding halves up would give 3 here; 3.5 gives 4 under either rule.
  EXPECT_EQ(roundToInteger(2.5), 2);
  EXPECT_EQ(roundToInteger(3.5), 4);
  EXPECT_EQ(roundToInteger(1e9), 32767);
  EXPECT_EQ(roundToInteger(-1e9), -32768);
}

}  // namespace
}  // namespace k21
