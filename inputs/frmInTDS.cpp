#include "inputs/frmInTDS.h"

#include <algorithm>
#include <memory>

namespace k21::inputs {

namespace {
// The panes show captions line for line as the board's rows.
const forms::Font kPaneFont{"MS Gothic", 9.75};
}  // namespace

frmInTDS::frmInTDS(core::Nox& nox) : Form(nox.env(), "frmInTDS", "Input: TDS File"), nox_(nox) {
  keyPreview = true;
  setGeometry({0, 0, 6840, 5520});
  setScaleSize(6720, 4800);
  fraFile.setGeometry({120, 60, 6480, 1035});
  Label1.setGeometry({240, 300, 3000, 255});
  tbTDSFile.setGeometry({240, 570, 4560, 315});
  cmdSelectTDSFile.setGeometry({4920, 555, 1440, 345});
  Label5.setGeometry({120, 1215, 2000, 255});
  rtbCaptionCurrent.setGeometry({120, 1470, 4680, 1440});
  rtbCaptionCurrent.setFont(kPaneFont);
  Label4.setGeometry({120, 3030, 2000, 255});
  lblPosition.setGeometry({2160, 3030, 2640, 255});
  rtbCaptionNext.setGeometry({120, 3285, 4680, 1440});
  rtbCaptionNext.setFont(kPaneFont);
  bSend.setGeometry({4920, 3285, 1680, 615});
  bRewind.setGeometry({4920, 3990, 1680, 345});
  bErase.setGeometry({4920, 1470, 1680, 345});

  onKeyDown = [this](int& k, int s) { Form_KeyDown(k, s); };
  cmdSelectTDSFile.onClick = [this] { cmdSelectTDSFile_Click(); };
  mnuFileOpen.onClick = [this] { mnuFileOpen_Click(); };
  bSend.onClick = [this] { bSend_Click(); };
  mnuSend.onClick = [this] { mnuSend_Click(); };
  bRewind.onClick = [this] { bRewind_Click(); };
  mnuCaptionRewind.onClick = [this] { mnuCaptionRewind_Click(); };
  bErase.onClick = [this] { bErase_Click(); };
  mnuErase.onClick = [this] { mnuErase_Click(); };
}

void frmInTDS::showForm() {
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  forms::Form* owner = main ? &main->form() : nullptr;
  if (owner) move(owner->left(), owner->height());
  show(forms::ShowMode::Modeless, owner);
}

void frmInTDS::hideForm() {
  hide();
}

void frmInTDS::Form_KeyDown(int& keyCode, int shift) {
  (void)shift;
  switch (keyCode) {
    case forms::kKeyPageDown:
      keyCode = 0;
      send();
      break;
    case forms::kKeyPageUp:
      keyCode = 0;
      rewind();
      break;
    case forms::kKeyE:
      // A letter typed into the file name box is the box's.
      if (keyTarget() == &tbTDSFile) break;
      keyCode = 0;
      erase();
      break;
    case forms::kKeyF1:
      keyCode = 0;
      nox_.openHelp();
      break;
    default:
      break;
  }
}

core::CaptionStyle frmInTDS::FilterAscii(const std::string& inString, std::string& outString) {
  return filterLine(page_, cursor_, inString, outString, true);
}

void frmInTDS::resetPage() {
  page_.clear();
  cursor_.curRow = 1;
  cursor_.curCol = 1;
  cursor_.carry.clear();
}

void frmInTDS::writeRow(std::string_view line) {
  // The page has 15 rows: a longer caption keeps its first 15 on the page
  // (the On Deck pane shows it whole), and the row stops just below the page.
  page_.setRow(cursor_.curRow, line);
  if (cursor_.curRow <= kPageRows) ++cursor_.curRow;
}

void frmInTDS::loadNextCaption() {
  resetPage();
  rtbCaptionNext.setText({});
  if (captions_.empty() || nextIndex_ > static_cast<Long>(captions_.count())) {
    deckEmpty_ = true;
    showPosition();
    return;
  }
  std::string_view caption = captions_.caption(static_cast<std::size_t>(nextIndex_));
  rtbCaptionNext.setText(std::string(caption));
  forEachCaptionLine(caption, [this](std::string_view line) { writeRow(line); });
  ++nextIndex_;
  deckEmpty_ = false;
  showPosition();
  setFocus(bSend);
}

// Where the operator is in the file: the caption on deck, of how many.
void frmInTDS::showPosition() {
  const std::size_t count = captions_.count();
  if (count == 0)
    lblPosition.setCaption(fileLoaded_ ? "no captions in the file" : "");
  else if (deckEmpty_)
    lblPosition.setCaption("end of file: " + std::to_string(count) + " captions");
  else
    lblPosition.setCaption("caption " + std::to_string(nextIndex_ - 1) + " of " + std::to_string(count));
}

void frmInTDS::showOnBoard() {
  if (!nox_.state().bOutDW) return;
  std::shared_ptr<core::OutputWindow> out = nox_.state().frmOutDW;
  if (out) out->doInput(core::stylePage, std::string());
}

void frmInTDS::chooseFile() {
  forms::OpenFileRequest request;
  request.title = kDialogTitle;
  request.initialName = cp1252ToUtf8(tbTDSFile.text());
  request.filter = kDialogFilter;
  request.filterIndex = 1;
  std::optional<forms::ChosenFile> chosen = env().files.openFile(request);
  if (!chosen) return;
  tbTDSFile.setText(utf8ToCp1252(chosen->fileName));
  filePath_ = chosen->fullPath;

  // The list is replaced only by a file read to its end; one that cannot be
  // opened or read leaves the captions in use as they were, and says so.
  ReadResult result = readCaptionFile(filePath_, captions_);
  std::string shownPath = utf8ToCp1252(filePath_);
  if (!result.ok()) {
    env().messages.message("Couldn't read \"" + shownPath + "\". The captions in use are unchanged.");
    return;
  }
  fileLoaded_ = true;
  nextIndex_ = 1;
  loadNextCaption();
  setFocus(bSend);
  if (result.partial)
    env().messages.message("\"" + shownPath +
                           "\" is larger than a caption file can be: only part of it was loaded.");
}

void frmInTDS::send() {
  if (!fileLoaded_) return;
  showOnBoard();
  rtbCaptionCurrent.setText(rtbCaptionNext.text());
  loadNextCaption();
}

void frmInTDS::erase() {
  resetPage();
  showOnBoard();
  rtbCaptionCurrent.setText({});
}

void frmInTDS::rewind() {
  if (captions_.empty()) return;
  erase();
  // Back to the caption before the one on deck; once the list is used up
  // (nothing on deck), back to the last caption, the one the board showed.
  if (deckEmpty_)
    nextIndex_ = std::max<Long>(nextIndex_ - 1, 1);
  else
    nextIndex_ = nextIndex_ >= 3 ? nextIndex_ - 2 : 1;
  loadNextCaption();
}

}  // namespace k21::inputs
