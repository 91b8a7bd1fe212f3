// The two caption memories, their roles and their accessors.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "decoder_fixture.h"

namespace k21::line21::testing {
namespace {

using Memories = DecoderTest;

// Builds what memoryText() returns for an untouched page: 15 rows of 32 spaces with CR LF between
// rows only. The i ? test leaves the separator out before the first row, so the size is 15 * 32 +
// 14 * 2 = 508.
std::string blankPage() {
  std::string t;
  for (int i = 0; i < kRows; ++i) t += (i ? "\r\n" : "") + std::string(kCols, ' ');
  return t;
}

// Both pages are filled and their roles swapped before initL21(), so the checks fail if it leaves
// behind text, used-row marks or a flipped DM/NM pair.
TEST_F(Memories, AfterInitBothPagesAre15BlankRowsJoinedByCrLf) {
  l21.fillMemory(1);
  l21.fillMemory(2);
  l21.flipMemories();
  l21.initL21();
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_EQ(l21.NM(), 2);
  EXPECT_EQ(l21.memoryText(l21.DM()).size(), 508u);
  EXPECT_EQ(l21.memoryText(l21.DM()), blankPage());
  EXPECT_EQ(l21.memoryText(l21.NM()), blankPage());
  for (Integer i = 1; i <= kRows; ++i) EXPECT_FALSE(l21.rowUsed(1, i));
}

TEST_F(Memories, MemoryTextKeepsTrailingSpacesAndHasNoNewLineAfterRow15) {
  l21.setRow(1, 1, "top");
  l21.setRow(1, 15, "bottom");
  const std::string t = l21.memoryText(1);
  ASSERT_EQ(t.size(), 508u);
  EXPECT_EQ(t.substr(0, 34), "top" + std::string(29, ' ') + "\r\n");
  // Row 15 starts at 508 - 32 = 476 and runs to the very end, so a line end added after it would
  // break this check as well as the size.
  EXPECT_EQ(t.substr(508 - 32), "bottom" + std::string(26, ' '));
}

// Three views of one row: getExternalTextL21() drops trailing spaces only, the trimmed form drops
// leading ones too, and row() gives all 32 columns. A blank row and a row number out of range both
// read as an empty string.
TEST_F(Memories, RowAccessorsTrimAndRejectRowsOutside1To15) {
  l21.setRow(l21.DM(), 3, "  word");
  EXPECT_EQ(l21.getExternalTextL21(3), "  word");
  EXPECT_EQ(l21.getExternalTextTrimmedL21(3), "word");
  EXPECT_EQ(l21.row(l21.DM(), 3), "  word" + std::string(26, ' '));
  EXPECT_EQ(l21.getExternalTextL21(4), "");
  EXPECT_EQ(l21.getExternalTextTrimmedL21(4), "");
  for (Integer i : {Integer(0), Integer(16), Integer(-1), Integer(32767)}) {
    EXPECT_EQ(l21.getExternalTextL21(i), "");
    EXPECT_EQ(l21.getExternalTextTrimmedL21(i), "");
  }
  // The accessors read the displayed memory only.
  l21.setRow(l21.NM(), 5, "hidden");
  EXPECT_EQ(l21.getExternalTextL21(5), "");
}

// Writing text does not mark a row as used, whereas fillMemory() does. Writes to memory 3 or row 0
// are dropped, and the page keeps its 508 characters.
TEST_F(Memories, SetRowPadsOrCutsTo32AndLeavesRowUsedAlone) {
  l21.setRow(1, 2, std::string(40, 'x'));
  EXPECT_EQ(l21.row(1, 2), std::string(32, 'x'));
  EXPECT_FALSE(l21.rowUsed(1, 2));
  l21.setRow(3, 2, "no such memory");
  l21.setRow(1, 0, "no such row");
  EXPECT_EQ(l21.memoryText(1).size(), 508u);
}

// fillMemory() writes the memory's own number in every column. After the flip DM() is 2, so the
// second fill gives '2' while the page of '1's is still there as NM(), until eraseNM() clears it
// alone.
TEST_F(Memories, FillPatternBelongsToThePhysicalMemory) {
  l21.fillMemory(l21.DM());
  EXPECT_EQ(l21.getExternalTextL21(1), std::string(32, '1'));
  EXPECT_TRUE(l21.rowUsed(1, 15));
  l21.flipMemories();
  // The former displayed page is now the non-displayed one, untouched.
  EXPECT_EQ(l21.row(l21.NM(), 7), std::string(32, '1'));
  l21.fillMemory(l21.DM());
  EXPECT_EQ(l21.getExternalTextL21(1), std::string(32, '2'));
  l21.eraseNM();
  EXPECT_EQ(l21.memoryText(l21.NM()), blankPage());
  EXPECT_FALSE(l21.rowUsed(l21.NM(), 1));
  EXPECT_EQ(l21.getExternalTextL21(9), std::string(32, '2'));
  l21.eraseDM();
  EXPECT_EQ(l21.memoryText(l21.DM()), blankPage());
}

// A flip exchanges only the numbers DM() and NM() return; "two" is found in memory 2 before and
// after.
TEST_F(Memories, TwoFlipsRestoreTheRolesWithoutCopyingPages) {
  l21.setRow(1, 1, "one");
  l21.setRow(2, 1, "two");
  l21.flipMemories();
  EXPECT_EQ(l21.DM(), 2);
  EXPECT_EQ(l21.NM(), 1);
  EXPECT_EQ(l21.getExternalTextL21(1), "two");
  l21.flipMemories();
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_EQ(l21.getExternalTextL21(1), "one");
  EXPECT_EQ(l21.row(2, 1).substr(0, 3), "two");
}

TEST_F(Memories, FlipAsksTheActiveWindowToShowDisplayedThenNonDisplayed) {
  l21.flipMemories();
  EXPECT_EQ(window.calls, (std::vector<std::string>{"showDM", "showNM"}));
  host.window = nullptr;
  l21.flipMemories();  // only the swap
  EXPECT_EQ(l21.DM(), 1);
  EXPECT_EQ(window.calls.size(), 2u);
}

// A bad memory number gives different results by accessor: memoryText() returns an empty string,
// but row() still returns a full 32 blanks.
TEST_F(Memories, MemoryNumbersOutOfRangeAreHarmless) {
  l21.fillMemory(0);
  l21.fillMemory(3);
  EXPECT_EQ(l21.memoryText(0), "");
  EXPECT_EQ(l21.memoryText(3), "");
  EXPECT_EQ(l21.row(0, 1), std::string(32, ' '));
  EXPECT_FALSE(l21.rowUsed(1, 16));
  EXPECT_EQ(l21.memoryText(1), blankPage());
  EXPECT_EQ(l21.memoryText(2), blankPage());
}

TEST_F(Memories, DumpShowsBothPagesWithRulersRolesAndUsedRows) {
  l21.setRow(1, 1, "HI");
  l21.fillMemory(2);
  // This replaces the text of row 2 only; its used mark stays from fillMemory(2), hence the '*'
  // expected after it. The byte E9 must come out as é and still take one column.
  l21.setRow(2, 2, "caf\xE9");
  l21.eraseDM();
  // Set after eraseDM(), or it would be wiped like "HI". Memory 1 shows no '*' here because
  // setRow() does not mark the row.
  l21.setRow(1, 15, "  end");
  const std::string full = l21.dumpMemories();
  // The inner find() stops at the first line end and the outer one at the second; the + 1 keeps
  // that line end, so exactly the two heading lines are compared.
  EXPECT_EQ(full.substr(0, full.find('\n', full.find('\n') + 1) + 1),
            "    DM = memory 1                       NM = memory 2 <write\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n");
  EXPECT_NE(full.find(" 2 |                                |  |café                            |*\n"),
            std::string::npos);
  EXPECT_NE(full.find("15 |  end                           |  |22222222222222222222222222222222|*\n"),
            std::string::npos);
  EXPECT_NE(full.find("cursor 1:1 pop-on gate closed\n"), std::string::npos);
  // 2 heading lines, 15 rows, 1 state line.
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 18);
}

}  // namespace
}  // namespace k21::line21::testing
