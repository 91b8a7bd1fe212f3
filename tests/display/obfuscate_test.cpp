/*
 * Checks wackyText by exact comparison: a table of inputs with the switch on, then two texts with
 * it off that must come back unchanged.
 */
#include "display/obfuscate.h"

#include <gtest/gtest.h>

#include <ostream>

namespace k21::display {
namespace {

struct WackyCase {
  std::string in;
  Integer type;
  std::string out;
  // GoogleTest finds this friend by argument lookup, so a failing case prints its input text
  // instead of raw bytes.
  friend void PrintTo(const WackyCase& c, std::ostream* os) { *os << c.in; }
};

class Wacky : public ::testing::TestWithParam<WackyCase> {};

TEST_P(Wacky, Transforms) {
  EXPECT_EQ(wackyText(GetParam().in, true, GetParam().type), GetParam().out);
}

// Only an "n" right before a full stop brings in the phrase, with a trailing blank: "plan." gains
// it, "done." does not. After a capital "N." types 0 and 7 give capitals, type 1 small letters.
// Names use the index, since test names can't hold blanks or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, Wacky,
    ::testing::Values(WackyCase{"This ain't rocket science", 0, "Dis ain't wocket science"},
                      WackyCase{"smooth the", 0, "smoof de"}, WackyCase{"Really LATE", 0, "Weawwy WATE"},
                      WackyCase{"quick Quiet QUIT", 0, "qwick Qwiet QWIT"},
                      WackyCase{"WITH THE", 0, "WIF DE"}, WackyCase{"With them", 0, "Wif dem"},
                      WackyCase{"Th is", 0, "D is"}, WackyCase{"It was done.", 0, "It was done."},
                      WackyCase{"The plan.", 0, "De pwan, uh-hah-hah-hah. "},
                      WackyCase{"The plan.", 1, "De pwan, uh-hah-hah-hah. "},
                      WackyCase{"THE PLAN.", 0, "DE PWAN, UH-HAH-HAH-HAH. "},
                      WackyCase{"THE PLAN.", 1, "DE PWAN, uh-hah-hah-hah. "},
                      WackyCase{"THE PLAN.", 7, "DE PWAN, UH-HAH-HAH-HAH. "},
                      WackyCase{"n.n.", 0, "n, uh-hah-hah-hah. n, uh-hah-hah-hah. "}, WackyCase{"", 0, ""},
                      WackyCase{"1234 \x95", 0, "1234 \x95"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Wacky, OffLeavesAnyTextAsItIs) {
  EXPECT_EQ(wackyText("This ain't rocket science", false, 0), "This ain't rocket science");
  EXPECT_EQ(wackyText("The plan.", false, 1), "The plan.");
}

}  // namespace
}  // namespace k21::display
