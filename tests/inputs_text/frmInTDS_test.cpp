// The caption file window: choosing a file, stepping its captions to the
// output window with Send, Rewind and Erase from keys, buttons and menus.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "rig.h"

namespace k21::inputs {
namespace {

// A name in the temporary folder that is this run's own: runs of these
// tests at once (other build folders on the machine) must not share it.
std::filesystem::path ownTempPath(const std::string& stem, const std::string& extension = "") {
  return std::filesystem::temp_directory_path() /
         (stem + "-" + std::to_string(std::random_device{}()) + extension);
}


std::string fixture(const std::string& name) {
  // The folder comes from the build as a macro. The name is only appended, so a file that does not
  // exist can be named as well.
  return std::string(K21_TEXT_FIXTURES) + "/" + name;
}

// Fixture for the caption file window. The tests compare three views that can differ: the two
// panes with whole captions, the window's page of 15 rows, and the page as the output read it at
// its last call.
class TDS : public testing::Rig {
 protected:
  TDS() {
    out = &outputOn();
    main->tds.click();  // the selection: a fresh window, shown
    w = factory.tds.lock();
  }
  void choose(const std::string& file) {
    // The answer must be set before the click, since the dialog is answered during it. It carries
    // the full path, which is used for reading, and the bare name, which the text box shows.
    fx.files.answer = forms::ChosenFile{fixture(file), file};
    w->cmdSelectTDSFile.click();
  }
  // What the board was last asked to show: the page read back at doInput.
  std::string board() const { return out->calls.empty() ? "<nothing>" : out->calls.back().page(); }
  // The page as rows 1.. joined by "|".
  std::string page() const {
    // The rows are copied into a Call so that its page() formats them just as board() does, and
    // the two strings can be compared. Rows count from 1 in the window and from 0 in the array.
    testing::RecordingOutput::Call c{};
    for (Integer i = 1; i <= 15; ++i) c.rows[static_cast<std::size_t>(i - 1)] = w->getExternalTextTDS(i);
    return c.page();
  }
  // The deck is the caption waiting for the next Send; shown() is the one sent last.
  std::string deck() const { return w->rtbCaptionNext.text(); }
  std::string shown() const { return w->rtbCaptionCurrent.text(); }

  testing::RecordingOutput* out = nullptr;
  std::shared_ptr<frmInTDS> w;
};

TEST_F(TDS, SelectionShowsTheWindowUnderTheMainWindowWithNoFile) {
  ASSERT_TRUE(w);
  EXPECT_TRUE(st.bIFTDS);
  EXPECT_EQ(st.frmInTDS.get(), static_cast<core::InputFilterWindow*>(w.get()));
  EXPECT_TRUE(w->visible());
  EXPECT_EQ(w->caption(), "Input: TDS File");
  EXPECT_EQ(w->left(), main->left());
  EXPECT_EQ(w->top(), main->height());
  EXPECT_EQ(w->owner(), main.get());
  EXPECT_FALSE(w->isModal());
  EXPECT_EQ(st.InputFilterType, 0);
  EXPECT_FALSE(w->fileLoaded());
  EXPECT_EQ(page(), "");
  // Captions move only on the operator's actions, so this window is shown without a capture loop,
  // and the selecting click returns at once.
  EXPECT_EQ(nox.captureDepth(), 0);
}

TEST_F(TDS, TheDialogAsksForACaptionFileAndCancelChangesNothing) {
  w->tbTDSFile.setText("old.tds");
  // An empty answer stands for a cancelled dialog.
  fx.files.answer.reset();
  w->mnuFileOpen.click();
  ASSERT_EQ(fx.files.requests.size(), 1u);
  const forms::OpenFileRequest& r = fx.files.requests[0];
  EXPECT_EQ(r.title, "Select Target File");
  EXPECT_EQ(r.filter, "TDS,Text (tds;txt)|*.tds;*.txt|All (*)|*.*");
  EXPECT_EQ(r.filterIndex, 1);
  // The text already in the box is offered as the starting name, and cancelling leaves it there.
  EXPECT_EQ(r.initialName, "old.tds");
  EXPECT_EQ(w->tbTDSFile.text(), "old.tds");
  EXPECT_FALSE(w->fileLoaded());
  EXPECT_TRUE(fx.messages.shown.empty());
}

TEST_F(TDS, LoadingPutsCaptionOneOnDeck) {
  choose("two_captions.tds");
  EXPECT_EQ(w->tbTDSFile.text(), "two_captions.tds");
  EXPECT_EQ(w->filePath(), fixture("two_captions.tds"));
  EXPECT_TRUE(w->fileLoaded());
  EXPECT_EQ(w->captions().count(), 2u);
  EXPECT_EQ(deck(), "WHERE ARE YOU GOING?\r\nHOME, I THINK.");
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(page(), "WHERE ARE YOU GOING?|HOME, I THINK.");
  // nextIndex is the caption after the one on deck: with caption 1 waiting it is 2.
  EXPECT_EQ(w->nextIndex(), 2);
  EXPECT_EQ(fx.host.focus[w.get()], "bSend");
  EXPECT_TRUE(out->calls.empty());  // nothing reaches the board before Send
}

TEST_F(TDS, SendStepsThroughTheCaptionsAndThenShowsEmptyPages) {
  choose("two_captions.tds");
  w->bSend.click();
  ASSERT_EQ(out->calls.size(), 1u);
  EXPECT_EQ(out->calls[0].style, core::stylePage);
  // A page call carries no line of its own; the text is taken from the window's rows while the
  // call runs.
  EXPECT_EQ(out->calls[0].line, "");
  EXPECT_EQ(board(), "WHERE ARE YOU GOING?|HOME, I THINK.");
  EXPECT_EQ(shown(), "WHERE ARE YOU GOING?\r\nHOME, I THINK.");
  EXPECT_EQ(deck(), "GOOD NIGHT.");

  w->bSend.click();
  EXPECT_EQ(board(), "GOOD NIGHT.");
  EXPECT_EQ(shown(), "GOOD NIGHT.");
  // The last caption has left the deck and nothing follows it, so the pane and the page are both
  // empty, and further Sends put out blank pages.
  EXPECT_EQ(deck(), "");
  EXPECT_EQ(page(), "");

  w->bSend.click();
  w->bSend.click();
  ASSERT_EQ(out->calls.size(), 4u);
  EXPECT_EQ(out->calls[2].page(), "");
  EXPECT_EQ(out->calls[3].page(), "");
  EXPECT_EQ(shown(), "");
  // The index rests at count + 1, here 2 + 1 = 3, however many more times Send is pressed.
  EXPECT_EQ(w->nextIndex(), 3);
}

// Rewind also blanks the board, with one output call, so the returned caption is seen again only
// after another Send. Right after loading it stays at caption 1, as there is nothing earlier.
TEST_F(TDS, RewindPutsTheCaptionLastSentBackOnDeck) {
  choose("blank_runs.txt");  // ONE, TWO, THREE
  w->bRewind.click();        // right after loading: caption 1 again
  EXPECT_EQ(deck(), "ONE");
  EXPECT_EQ(w->nextIndex(), 2);
  ASSERT_EQ(out->calls.size(), 1u);  // the board is blanked
  EXPECT_EQ(board(), "");

  w->bSend.click();  // ONE
  w->bSend.click();  // TWO
  EXPECT_EQ(board(), "TWO");
  w->bRewind.click();
  EXPECT_EQ(board(), "");
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(deck(), "TWO");
  w->bSend.click();
  EXPECT_EQ(board(), "TWO");
  EXPECT_EQ(deck(), "THREE");
  // TWO was sent last and THREE is on deck, so the first Rewind brings back TWO and the second
  // ONE.
  w->bRewind.click();
  w->bRewind.click();  // each Rewind steps back one more
  EXPECT_EQ(deck(), "ONE");
}

TEST_F(TDS, RewindAfterTheEndPutsTheLastCaptionBackOnDeck) {
  choose("blank_runs.txt");
  for (int i = 0; i < 3; ++i) w->bSend.click();
  EXPECT_EQ(board(), "THREE");
  EXPECT_EQ(deck(), "");
  w->bRewind.click();
  EXPECT_EQ(board(), "");
  EXPECT_EQ(deck(), "THREE");
  w->bSend.click();
  EXPECT_EQ(board(), "THREE");

  // Sent past the end: the board shows empty pages; Rewind still gives the
  // last caption.
  w->bSend.click();
  w->bSend.click();
  w->bRewind.click();
  EXPECT_EQ(deck(), "THREE");
  // The blank Sends were not counted as steps, so one more Rewind goes straight from THREE to TWO.
  w->bRewind.click();
  EXPECT_EQ(deck(), "TWO");
}

// Before Erase the deck pane and the page hold the same caption, TWO. Erase empties the page rows
// but keeps the pane, which is how the two come apart.
TEST_F(TDS, EraseBlanksTheBoardAndPageButLeavesTheDeck) {
  choose("blank_runs.txt");
  w->bSend.click();
  w->bErase.click();
  EXPECT_EQ(board(), "");
  EXPECT_EQ(out->calls.back().style, core::stylePage);
  EXPECT_EQ(shown(), "");
  EXPECT_EQ(deck(), "TWO");
  EXPECT_EQ(page(), "");
  // Send after Erase: the page was erased, so the board shows it empty;
  // the deck moves on.
  w->bSend.click();
  EXPECT_EQ(board(), "");
  // The panes follow the captions while the board follows the rows, so TWO counts as sent although
  // the board stayed blank.
  EXPECT_EQ(shown(), "TWO");
  EXPECT_EQ(deck(), "THREE");
}

// Send and Rewind depend on a loaded file and make no output call without one; Erase does not, so
// the board can be blanked at any time.
TEST_F(TDS, NothingToSendOrRewindWithoutAFileButEraseWorks) {
  w->bSend.click();
  w->bRewind.click();
  EXPECT_TRUE(out->calls.empty());
  w->bErase.click();
  ASSERT_EQ(out->calls.size(), 1u);
  EXPECT_EQ(board(), "");
}

TEST_F(TDS, WithLedOutputOffTheCaptionsStillMoveThroughThePanes) {
  choose("blank_runs.txt");
  // Turning the flag off stops the output calls only: ONE and TWO are still sent through the
  // panes, leaving THREE on deck.
  st.bOutDW = false;
  w->bSend.click();
  w->bErase.click();
  w->bSend.click();
  EXPECT_TRUE(out->calls.empty());
  EXPECT_EQ(shown(), "TWO");
  EXPECT_EQ(deck(), "THREE");
}

// keyDown returns true when the window has used the key and false when it should pass on to the
// focused control.
TEST_F(TDS, KeysAndMenusRunTheSameActions) {
  choose("blank_runs.txt");
  EXPECT_TRUE(w->keyDown(forms::kKeyPageDown, 0));
  EXPECT_EQ(board(), "ONE");
  w->mnuSend.click();
  EXPECT_EQ(board(), "TWO");
  EXPECT_TRUE(w->keyDown(forms::kKeyE, 0));
  EXPECT_EQ(board(), "");
  EXPECT_EQ(shown(), "");
  w->mnuErase.click();
  // Two Sends and two Erases, by key and by menu, make four calls. THREE is still on deck, so the
  // two Rewinds that follow reach TWO and then ONE.
  EXPECT_EQ(out->calls.size(), 4u);
  EXPECT_TRUE(w->keyDown(forms::kKeyPageUp, 0));
  EXPECT_EQ(deck(), "TWO");
  w->mnuCaptionRewind.click();
  EXPECT_EQ(deck(), "ONE");
  EXPECT_TRUE(w->keyDown(forms::kKeyF1, 0));
  EXPECT_EQ(factory.helpOpened, 1);
  EXPECT_FALSE(w->keyDown('A', 0));  // other keys go to the focused control
  EXPECT_EQ(deck(), "ONE");
}

TEST_F(TDS, MenusAndButtonsCarryTheirCaptions) {
  // The shortcut is plain text inside the caption, lined up with spaces, so the spacing is part of
  // what is compared.
  EXPECT_EQ(w->mnuSend.caption(), "Send         PageDown");
  EXPECT_EQ(w->mnuCaptionRewind.caption(), "Rewind     PageUp");
  EXPECT_EQ(w->mnuErase.caption(), "Erase        E");
  EXPECT_EQ(w->mnuSend.parent(), "mnuCaption");
  EXPECT_EQ(w->mnuFileOpen.parent(), "mnuFile");
  EXPECT_EQ(w->bSend.caption(), "S-->e-->n-->d-->");
}

TEST_F(TDS, ThreeLinesFillRowsOneToThree) {
  choose("three_lines.tds");
  EXPECT_EQ(page(), "ONE|TWO|THREE");
  EXPECT_EQ(w->getExternalTextTDS(3), "THREE");
  EXPECT_EQ(w->getExternalTextTDS(4), "");
  // curRow is the row the next byte would go to, one below the last line of the caption: 3 + 1 =
  // 4.
  EXPECT_EQ(w->curRow(), 4);
}

TEST_F(TDS, ACaptionOfMoreThanFifteenLinesKeepsItsFirstFifteenOnThePage) {
  choose("seventeen_lines.tds");
  for (Integer i = 1; i <= 15; ++i) EXPECT_EQ(w->getExternalTextTDS(i), "LINE " + std::to_string(i));
  EXPECT_EQ(w->getExternalTextTDS(16), "");
  EXPECT_NE(deck().find("LINE 17"), std::string::npos);  // the pane shows it whole
  // With the page full, curRow rests at 16, one past the last row, although the caption has 17
  // lines.
  EXPECT_EQ(w->curRow(), 16);

  // Bytes through the filter find no row below the page: nothing is written,
  // a line end gives a blank row; then the page starts over at row 1.
  std::string line;
  EXPECT_EQ(w->FilterAscii("X", line), core::styleNone);
  EXPECT_EQ(w->FilterAscii("\r", line), core::styleLine);
  EXPECT_EQ(line, std::string(32, ' '));
  EXPECT_EQ(w->getExternalTextTDS(15), "LINE 15");
  EXPECT_EQ(w->FilterAscii("Y", line), core::styleNone);
  EXPECT_EQ(page(), "Y");

  // Send puts out the rows as they are now, not the caption that was loaded into them, so the
  // board gets the filtered Y.
  w->bSend.click();
  EXPECT_EQ(board(), "Y");
}

TEST_F(TDS, FilteredBytesGoBelowTheOnDeckCaption) {
  choose("two_captions.tds");
  std::string line;
  for (char c : std::string("HI")) w->FilterAscii(std::string(1, c), line);
  EXPECT_EQ(page(), "WHERE ARE YOU GOING?|HOME, I THINK.|HI");
  EXPECT_EQ(w->FilterAscii("\n", line), core::styleLine);
  EXPECT_EQ(line, padOrCut("HI", 32));
  w->FilterAscii("Z", line);  // blanks the page, back to row 1
  EXPECT_EQ(page(), "Z");
}

TEST_F(TDS, LongLinesAreCutOnThePageAndWholeInThePanes) {
  choose("long_lines.txt");
  // The cut falls at column 32, in the middle of a word; there is no wrapping, and SHORT keeps its
  // own row.
  EXPECT_EQ(w->getExternalTextTDS(1), "THIS LINE IS MUCH LONGER THAN TH");
  EXPECT_EQ(w->getExternalTextTDS(2), "SHORT");
  w->bSend.click();
  EXPECT_EQ(shown(), "THIS LINE IS MUCH LONGER THAN THE THIRTY-TWO COLUMNS OF THE BOARD\r\nSHORT");
  EXPECT_EQ(board(), "THIS LINE IS MUCH LONGER THAN TH|SHORT");
}

// The bytes are compared unconverted: in code page 1252 they are an accented E, curly quotes, the
// euro sign and bullets, one byte to a column.
TEST_F(TDS, CodePage1252CharactersReachTheBoardAsTheyAre) {
  choose("cp1252.txt");
  w->bSend.click();
  EXPECT_EQ(board(), "CAF\xc9 \x93QUOTED\x94 \x80 5|\x95 LA LA \x95");
}

// A failed read must leave the list, the deck and the position as they were, so that the operator
// can go on sending. Here TWO is still on deck after the error and goes out with the next Send.
TEST_F(TDS, AFileThatCannotBeReadLeavesThePreviousCaptionsAndSaysSo) {
  choose("blank_runs.txt");
  w->bSend.click();  // ONE on the board, TWO on deck
  fx.files.answer = forms::ChosenFile{fixture("gone.tds"), "gone.tds"};
  w->cmdSelectTDSFile.click();
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_NE(fx.messages.shown[0].find(fixture("gone.tds")), std::string::npos) << fx.messages.shown[0];
  EXPECT_EQ(w->captions().count(), 3u);
  EXPECT_EQ(deck(), "TWO");
  w->bSend.click();
  EXPECT_EQ(board(), "TWO");

  // A folder opens on some systems but cannot be read.
  fx.files.answer = forms::ChosenFile{K21_TEXT_FIXTURES, "fixtures"};
  w->cmdSelectTDSFile.click();
  EXPECT_EQ(fx.messages.shown.size(), 2u);
  EXPECT_EQ(deck(), "THREE");
}

// With no earlier list to fall back on, a failed read leaves the window as if no file had been
// chosen.
TEST_F(TDS, AnUnreadableFirstFileLeavesNothingToSend) {
  fx.files.answer = forms::ChosenFile{fixture("gone.tds"), "gone.tds"};
  w->cmdSelectTDSFile.click();
  EXPECT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_FALSE(w->fileLoaded());
  w->bSend.click();
  EXPECT_TRUE(out->calls.empty());
}

TEST_F(TDS, AnotherFileReplacesTheListAndStartsAtItsFirstCaption) {
  choose("blank_runs.txt");
  w->bSend.click();
  w->bSend.click();
  choose("two_captions.tds");
  EXPECT_EQ(w->captions().count(), 2u);
  EXPECT_EQ(deck(), "WHERE ARE YOU GOING?\r\nHOME, I THINK.");
  // The position starts over with the new list: two Sends had moved it on in the old file, and it
  // is back at 2 with caption 1 on deck.
  EXPECT_EQ(w->nextIndex(), 2);
}

// The 200000 letters exceed the 64 KiB a caption may hold, so the second caption is cut but still
// counted. The message is a notice, not a refusal: the file loads and FIRST goes on deck.
TEST_F(TDS, AnOutsizedFileIsLoadedInPartAndTheOperatorIsTold) {
  auto path = ownTempPath("k21-outsized", ".txt");
  {
    // The inner block closes the stream, so the bytes are on disk before the window reads the
    // file.
    std::ofstream f(path, std::ios::binary);
    f << "FIRST\r\n\r\n" << std::string(200000, 'z') << "\r\n";
  }
  fx.files.answer = forms::ChosenFile{path.string(), path.filename().string()};
  w->cmdSelectTDSFile.click();
  ASSERT_EQ(fx.messages.shown.size(), 1u);
  EXPECT_NE(fx.messages.shown[0].find(path.filename().string()), std::string::npos);
  EXPECT_EQ(w->captions().count(), 2u);
  EXPECT_EQ(deck(), "FIRST");
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace k21::inputs
