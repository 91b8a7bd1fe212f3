// The character table window over a real file in a real folder.
#include <gtest/gtest.h>

#include <cstdio>

#include "ui/rtf_reader.h"

#include "tests/ui/ui_fixture.h"

namespace k21::ui::testing {
namespace {

// Each test works on a real ansi.rtf in its own temporary folder. The tests open the table by
// clicking the main window's lblControlCodes, then read back the pane's text and colour runs.
class AnsiTableTest : public UiTest {
 protected:
  // The folder member is already constructed when this body runs, so its path can become the
  // current folder, where the window looks for ansi.rtf.
  AnsiTableTest() { fx.process.currentDir = folder.str(); }
  frmAnsiTable& open() {
    mainWindow().lblControlCodes.click();
    return *factory.info.ansiTable();
  }
  TempDir folder;
};

TEST_F(AnsiTableTest, ShowsTheFileOfTheCurrentFolderWithItsColours) {
  folder.write("ansi.rtf",
               "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
               "\\f0 Code\\tab Char\\par 233\\tab \\cf1 \\'e9\\cf0\\par}");
  frmAnsiTable& t = open();
  EXPECT_EQ(t.caption(), "Ascii");
  EXPECT_TRUE(t.visible());
  EXPECT_EQ(t.rtbAnsi.text(), "Code\tChar\n233\t\xE9\n");
  // Three runs: the text up to the second tab, the single red character between \cf1 and \cf0, and
  // the closing line break.
  ASSERT_EQ(t.rtbAnsi.runs().size(), 3u);
  EXPECT_EQ(t.rtbAnsi.runs()[1].color, forms::kRed);
  EXPECT_EQ(t.rtbAnsi.text().substr(t.rtbAnsi.runs()[1].start, t.rtbAnsi.runs()[1].length), "\xE9");
}

TEST_F(AnsiTableTest, OpeningAgainReusesTheWindowAndReadsTheFileAgain) {
  folder.write("ansi.rtf", "{\\rtf1 first}");
  frmAnsiTable& t = open();
  EXPECT_EQ(t.rtbAnsi.text(), "first");
  folder.write("ansi.rtf", "{\\rtf1 second}");
  frmAnsiTable& u = open();
  EXPECT_EQ(&t, &u);
  EXPECT_EQ(u.rtbAnsi.text(), "second");
  EXPECT_EQ(host.attached.size(), 2u);  // the main window and one table
}

// The click hides the window without destroying it, so t stays valid and shows the new content
// after the second opening.
TEST_F(AnsiTableTest, AClickInThePaneClosesItAndTheNextOpeningLoadsAgain) {
  folder.write("ansi.rtf", "{\\rtf1 table}");
  frmAnsiTable& t = open();
  t.rtbAnsi.click();
  EXPECT_FALSE(t.visible());
  folder.write("ansi.rtf", "{\\rtf1 new table}");
  open();
  EXPECT_TRUE(t.visible());
  EXPECT_EQ(t.rtbAnsi.text(), "new table");
}

// No file is written here. The window must still open, and its pane must name both the file and
// the folder searched.
TEST_F(AnsiTableTest, AMissingFileIsSaidSoInThePane) {
  frmAnsiTable& t = open();
  EXPECT_TRUE(t.visible());
  EXPECT_NE(t.rtbAnsi.text().find("could not be shown"), std::string::npos);
  EXPECT_NE(t.rtbAnsi.text().find("ansi.rtf"), std::string::npos);
  EXPECT_NE(t.rtbAnsi.text().find(folder.str()), std::string::npos);
}

TEST_F(AnsiTableTest, AFileThatIsNotRichTextIsSaidSoInThePane) {
  folder.write("ansi.rtf", "Code Char\n65 A\n");
  frmAnsiTable& t = open();
  EXPECT_NE(t.rtbAnsi.text().find("is not a rich text (RTF) file"), std::string::npos);
}

// A directory takes the file's name, so a check that the path merely exists would not be enough.
TEST_F(AnsiTableTest, AFolderNamedLikeTheFileIsNoFile) {
  std::filesystem::create_directories(folder.path() / "ansi.rtf");
  frmAnsiTable& t = open();
  EXPECT_NE(t.rtbAnsi.text().find("could not be shown"), std::string::npos);
}

TEST_F(AnsiTableTest, TheShippedTableReadsAsACompleteReference) {
  std::string bytes;
  ASSERT_TRUE(readWholeFile(K21_SOURCE_DIR "/data/ansi.rtf", bytes));
  RtfDocument doc = readRtf(bytes);
  ASSERT_TRUE(doc.ok);
  // Every printable code of the code page has its row: code, hex, character.
  for (int code = 0x20; code <= 0xFF; ++code) {
    // 0x7F is a control code, and the other five have no character assigned in Windows-1252, so no
    // row is required for them.
    if (code == 0x7F || code == 0x81 || code == 0x8D || code == 0x8F || code == 0x90 || code == 0x9D) continue;
    char row[32];
    // The leading line break ties the match to the start of a row, so 65 cannot match inside 165.
    // For 233 the search is for "\n233\tE9\t" followed by the byte 0xE9.
    std::snprintf(row, sizeof row, "\n%d\t%02X\t", code, code);
    std::string expected = row + std::string(1, static_cast<char>(code));
    SCOPED_TRACE(code);
    EXPECT_NE(doc.text.find(expected), std::string::npos);
  }
  // The board's control bytes, and the row and column codes.
  for (const char* board : {"0x01", "0x0F", "0x7F", "0x20", "0x3F"})
    EXPECT_NE(doc.text.find(std::string("\n") + board + "\t"), std::string::npos) << board;
  bool red = false;
  for (const RtfRun& r : doc.runs) red = red || r.color == forms::kRed;
  EXPECT_TRUE(red);
}

}  // namespace
}  // namespace k21::ui::testing
