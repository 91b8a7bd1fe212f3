// The operator's main window, "Kestrova 21": the readable input history, the
// count of received characters, the status line, the input filter choice and
// the menus. Its logic is thin: the history panes and the count are written
// by the main module's drain, the filter selection, output switches and exit
// belong to the main module; this class lays the window out and routes its
// events there.
#pragma once

#include <string>

#include "core/nox.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::ui {

namespace detail {
// core::MainWindow hands out controls under the controls' own names, which
// the window also uses for its members. A data member hides the base's
// function of the same name, so the interface is answered here, one level
// up, from the members of W.
template <class W>
class MainWindowControls : public core::MainWindow {
 public:
  forms::RichTextPane& rtbRawHistory() override { return self().rtbRawHistory; }
  forms::RichTextPane& rtbReadHistory() override { return self().rtbReadHistory; }
  forms::TextBox& txtTotChars() override { return self().txtTotChars; }
  forms::Timer& GeneralTimer() override { return self().GeneralTimer; }
  forms::CheckBox& chkOutDW() override { return self().chkOutDW; }
  forms::OptionButton& obIFL21Serial() override { return self().obIFL21Serial; }
  forms::OptionButton& obIFL21USB() override { return self().obIFL21USB; }
  forms::OptionButton& obIFAscii() override { return self().obIFAscii; }
  forms::OptionButton& obIFKey() override { return self().obIFKey; }
  forms::OptionButton& obIFTDS() override { return self().obIFTDS; }
  forms::OptionButton* timedOption() override { return &self().obIFTimed; }

 private:
  W& self() { return static_cast<W&>(*this); }
};
}  // namespace detail

class frmNox : public forms::Form, public detail::MainWindowControls<frmNox> {
 public:
  // The designed client area, in twips.
  static constexpr int kClientWidth = 5745;
  static constexpr int kClientHeight = 3780;
  // The frame around it: borders, title bar and menu bar.
  static constexpr int kFrameWidth = 120;
  static constexpr int kFrameHeight = 765;

  explicit frmNox(core::Nox& nox);

  // ---- core::MainWindow ----
  forms::Form& form() override { return *this; }
  // Text of the status bar's first panel.
  void doStatus(const std::string& sString) override;

  // Untick the three unused output boxes (their handlers clear the flags).
  void declickQT();
  void declickReal();
  void declickWimp();

  // The size taken at load; the resize rule keeps the window at it.
  Long loadedWidth() const { return loadedWidth_; }
  Long loadedHeight() const { return loadedHeight_; }

  // ---- controls, as the operator sees them ----
  forms::Label Label1{*this, "Label1", "Raw Input:"};
  forms::RichTextPane rtbReadHistory{*this, "rtbReadHistory"};
  forms::Label Label5{*this, "Label5", "Chars Rec'd:"};
  forms::TextBox txtTotChars{*this, "txtTotChars"};
  forms::Frame Frame1{*this, "Frame1", "Input Filter:"};
  forms::OptionButton obIFL21Serial{*this, "obIFL21Serial", "Line-21 (Serial)", "Frame1"};
  forms::OptionButton obIFL21USB{*this, "obIFL21USB", "Line-21 (Adrienne USB)", "Frame1"};
  forms::OptionButton obIFTimed{*this, "obIFTimed", "Timed Captions", "Frame1"};
  // Kept in the frame but out of sight, below its visible height.
  forms::OptionButton obIFAscii{*this, "obIFAscii", "Ascii (Serial)", "Frame1"};
  forms::OptionButton obIFKey{*this, "obIFKey", "Ascii (Keyboard)", "Frame1"};
  forms::OptionButton obIFTDS{*this, "obIFTDS", "TDS File", "Frame1"};
  forms::Button cmdExit{*this, "cmdExit", "E X I T"};
  forms::StatusBar sbStatus{*this, "sbStatus", 1};

  // ---- present but not shown ----
  forms::Frame Frame2{*this, "Frame2", "Output Filters:"};
  forms::CheckBox chkOutDW{*this, "chkOutDW", "Kestrova Display"};
  forms::CheckBox chkOutQT{*this, "chkOutQT", "Quicktime (QTtext)"};
  forms::CheckBox chkOutRT{*this, "chkOutRT", "Real (RealText)"};
  forms::CheckBox chkOutWT{*this, "chkOutWT", "WiMP (SAMI)"};
  forms::Label Label2{*this, "Label2", "Raw History:"};
  forms::RichTextPane rtbRawHistory{*this, "rtbRawHistory"};
  forms::Label lblControlCodes{*this, "lblControlCodes", "Control Code Reference (click)"};
  // At rest enabled with interval 0: it fires only once a pause arms it.
  forms::Timer GeneralTimer{*this, "GeneralTimer", 0, true};

  // ---- menus ----
  forms::MenuItem mnuMenuFile{*this, "mnuMenuFile", "&File"};
  forms::MenuItem mnuFilePrefs{*this, "mnuFilePrefs", "&Preferences", "mnuMenuFile"};
  forms::MenuItem mnuFileExit{*this, "mnuFileExit", "E&xit", "mnuMenuFile"};
  forms::MenuItem mnuMenuHelp{*this, "mnuMenuHelp", "&Help"};
  forms::MenuItem mnuHelpHelp{*this, "mnuHelpHelp", "&Help Contents               F1", "mnuMenuHelp"};
  forms::MenuItem mnuHelpSep1{*this, "mnuHelpSep1", "-", "mnuMenuHelp"};
  forms::MenuItem mnuHelpAbout{*this, "mnuHelpAbout", "&About Lumaquill", "mnuMenuHelp"};

 private:
  void Form_Load();
  void Form_Resize();
  void Form_KeyDown(int& keyCode, int shift);

  core::Nox& nox_;
  Long loadedWidth_ = 0;
  Long loadedHeight_ = 0;
};

}  // namespace k21::ui
