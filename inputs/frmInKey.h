// "Input: Ascii (Keyboard)": captions typed live. The typing box collects a
// line; Enter, or a line that grows to the wrap width, queues one carriage
// return, and the filter then takes the box's text as the finished line
// (row 1 of the page). Only carriage returns travel through the queue.
#pragma once

#include <string>

#include "core/nox.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "inputs/text_page.h"

namespace k21::inputs {

class frmInKey : public forms::Form, public core::InputFilterWindow {
 public:
  explicit frmInKey(core::Nox& nox);

  // ---- InputFilterWindow ----
  forms::Form& form() override { return *this; }
  // Places and shows the window, shows the notice, then runs the capture
  // loop: returns only when that loop has been stopped.
  void showForm() override;
  void hideForm() override;
  core::CaptionStyle FilterAscii(const std::string& inString, std::string& outString) override;
  std::string getExternalText(Integer i) override { return getExternalTextKey(i); }
  std::string getExternalTextTrimmed(Integer i) override { return getExternalTextTrimmedKey(i); }

  std::string getExternalTextKey(Integer i) const { return page_.externalText(i); }
  std::string getExternalTextTrimmedKey(Integer i) const { return page_.externalTextTrimmed(i); }

  // ---- controls ----
  forms::TextBox tbInput{*this, "tbInput"};
  forms::Label Label1{*this, "Label1", "12345678901234567890123456789012"};
  forms::Label Label2{*this, "Label2", "Wrap Width:"};
  forms::TextBox tbWrapWidth{*this, "tbWrapWidth"};
  forms::Label lblNotify{*this, "lblNotify"};
  forms::Timer timerNotify{*this, "timerNotify", 0, false};

  // ---- handlers ----
  void Form_Load() { resetPage(); }
  void Form_Activate();
  void Form_KeyDown(int& keyCode, int shift);
  void tbInput_KeyPress(int& keyAscii);
  void tbWrapWidth_Change();
  void timerNotify_Timer() { showNotice(false, {}); }

  // The break position for wrapping s (see findBreakColumn in text_page.h).
  Long findBreakColumn(const std::string& s) const { return inputs::findBreakColumn(s, wrapWidth_); }
  void showNotice(bool show, const std::string& message);

  // ---- state, read by the tests ----
  const CaptionPage& page() const { return page_; }
  Integer curRow() const { return curRow_; }
  Integer curCol() const { return curCol_; }
  Integer wrapWidth() const { return wrapWidth_; }
  const std::string& carryText() const { return carryText_; }
  bool carryPending() const { return carryPending_; }
  bool pageDone() const { return pageDone_; }

  static constexpr const char* kNotice = "Better Type Fast!!";
  static constexpr int kNoticeMs = 5000;

 private:
  void resetPage();
  void clearPage() { page_.clear(); }
  void clearInputBox() { tbInput.setText({}); }
  void setDefaultWrapWidth() { tbWrapWidth.setText("32"); }

  core::Nox& nox_;
  CaptionPage page_;
  Integer curRow_ = 1;
  Integer curCol_ = 1;
  Integer wrapWidth_ = kDefaultWrapWidth;
  std::string carryText_;
  bool carryPending_ = false;
  bool pageDone_ = false;
};

}  // namespace k21::inputs
