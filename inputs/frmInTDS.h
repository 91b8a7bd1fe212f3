// "Input: TDS File": captions played from a prepared file, stepped by the
// operator. The chosen file is read once into the caption list; the next
// caption waits on deck (in the window's page and the On Deck pane), and
// Send has the output window show that page. Captions do not travel through
// the input queue: Send and Erase call the output window directly.
#pragma once

#include <string>

#include "core/nox.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "inputs/caption_file.h"
#include "inputs/text_page.h"

namespace k21::inputs {

class frmInTDS : public forms::Form, public core::InputFilterWindow {
 public:
  explicit frmInTDS(core::Nox& nox);

  // ---- InputFilterWindow ----
  forms::Form& form() override { return *this; }
  void showForm() override;
  void hideForm() override;
  // Bytes that reach this window through the queue: the ASCII serial line
  // rule, from the row after the on-deck caption. No pane refresh.
  core::CaptionStyle FilterAscii(const std::string& inString, std::string& outString) override;
  std::string getExternalText(Integer i) override { return getExternalTextTDS(i); }
  std::string getExternalTextTrimmed(Integer i) override { return getExternalTextTrimmedTDS(i); }

  std::string getExternalTextTDS(Integer i) const { return page_.externalText(i); }
  std::string getExternalTextTrimmedTDS(Integer i) const { return page_.externalTextTrimmed(i); }

  // ---- controls ----
  forms::Frame fraFile{*this, "fraFile", "File Settings"};
  forms::Label Label1{*this, "Label1", "Selected TDS or Text File:"};
  forms::TextBox tbTDSFile{*this, "tbTDSFile"};
  forms::Button cmdSelectTDSFile{*this, "cmdSelectTDSFile", "Browse"};
  forms::Label Label5{*this, "Label5", "Displayed:"};
  forms::RichTextPane rtbCaptionCurrent{*this, "rtbCaptionCurrent"};
  forms::Label Label4{*this, "Label4", "On Deck:"};
  // "caption n of N": the caption on deck and how many the file holds.
  forms::Label lblPosition{*this, "lblPosition"};
  forms::RichTextPane rtbCaptionNext{*this, "rtbCaptionNext"};
  forms::Button bSend{*this, "bSend", "S-->e-->n-->d-->"};
  forms::Button bRewind{*this, "bRewind", "Rewind"};
  forms::Button bErase{*this, "bErase", "Erase"};
  forms::MenuItem mnuFile{*this, "mnuFile", "File"};
  forms::MenuItem mnuFileOpen{*this, "mnuFileOpen", "Open", "mnuFile"};
  forms::MenuItem mnuCaption{*this, "mnuCaption", "Caption"};
  forms::MenuItem mnuSend{*this, "mnuSend", "Send         PageDown", "mnuCaption"};
  forms::MenuItem mnuCaptionRewind{*this, "mnuCaptionRewind", "Rewind     PageUp", "mnuCaption"};
  forms::MenuItem mnuErase{*this, "mnuErase", "Erase        E", "mnuCaption"};

  // ---- operator actions ----
  void cmdSelectTDSFile_Click() { chooseFile(); }
  void mnuFileOpen_Click() { chooseFile(); }
  void bSend_Click() { send(); }
  void mnuSend_Click() { send(); }
  void bRewind_Click() { rewind(); }
  void mnuCaptionRewind_Click() { rewind(); }
  void bErase_Click() { erase(); }
  void mnuErase_Click() { erase(); }
  // PageDown, PageUp, E and F1, seen before the focused control.
  void Form_KeyDown(int& keyCode, int shift);

  void chooseFile();
  void send();
  void rewind();
  void erase();

  // ---- state, read by the tests ----
  const CaptionPage& page() const { return page_; }
  const CaptionList& captions() const { return captions_; }
  Long nextIndex() const { return nextIndex_; }
  const std::string& filePath() const { return filePath_; }
  bool fileLoaded() const { return fileLoaded_; }
  Integer curRow() const { return cursor_.curRow; }

  static constexpr const char* kDialogTitle = "Select Target File";
  static constexpr const char* kDialogFilter = "TDS,Text (tds;txt)|*.tds;*.txt|All (*)|*.*";

 private:
  void resetPage();
  void writeRow(std::string_view line);
  void loadNextCaption();
  void showPosition();
  void showOnBoard();

  core::Nox& nox_;
  CaptionPage page_;
  LineCursor cursor_;
  CaptionList captions_;
  Long nextIndex_ = 1;
  // The last loadNextCaption put nothing on deck: the list was used up.
  bool deckEmpty_ = true;
  std::string filePath_;  // UTF-8, as the dialog gave it
  bool fileLoaded_ = false;
};

}  // namespace k21::inputs
