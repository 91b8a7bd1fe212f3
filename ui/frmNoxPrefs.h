// The preferences window, "Preferences": startup caption, exit display task,
// wacky output and beep on message. The exit options and the wacky output
// list act on the program's state the moment they are clicked; the check
// boxes and the caption text only through Apply or OK, which also write the
// whole "General" section of the settings.
#pragma once

#include <array>

#include "core/nox.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::ui {

class frmNoxPrefs : public forms::Form {
 public:
  static constexpr int kPanelLeft = 210;
  static constexpr int kPanelAway = -20000;

  explicit frmNoxPrefs(core::Nox& nox);

  // Shows the window, modeless; when it is already open, only brings it to
  // the front. Every fresh opening fills it from the program's state.
  void showPrefs();
  void applyPrefs();

  forms::TabStrip tbsOptions{*this, "tbsOptions"};
  // Panel 0 holds the controls below; 1 to 3 are kept off-screen.
  std::array<forms::Frame, 4> picOptions{{
      {*this, "picOptions_0"},
      {*this, "picOptions_1"},
      {*this, "picOptions_2"},
      {*this, "picOptions_3"},
  }};
  forms::Frame fraSample2{*this, "fraSample2", "Sample 2"};
  forms::Frame fraSample3{*this, "fraSample3", "Sample 3"};
  forms::Frame fraSample4{*this, "fraSample4", "Sample 4"};

  forms::CheckBox chkBeepOnMessage{*this, "chkBeepOnMessage", "Beep on message display"};
  forms::CheckBox chkStartupBarker{*this, "chkStartupBarker", "Show startup caption"};
  forms::TextBox tbStartupBarker{*this, "tbStartupBarker"};
  forms::Label Label1{*this, "Label1", "On Exit:"};
  forms::Frame fraExitDisplay{*this, "fraExitDisplay"};
  forms::OptionButton rbExitDispNOP{*this, "rbExitDispNOP", "Do Nothing", "fraExitDisplay"};
  forms::OptionButton rbExitDispSTB{*this, "rbExitDispSTB", "Startup caption", "fraExitDisplay"};
  forms::OptionButton rbExitDispCLS{*this, "rbExitDispCLS", "Clear", "fraExitDisplay"};
  forms::CheckBox chkObfuscate{*this, "chkObfuscate", "Wacky Output"};
  forms::ListBox lbObfuscateType{*this, "lbObfuscateType"};

  forms::Button cmdOK{*this, "cmdOK", "OK"};
  forms::Button cmdCancel{*this, "cmdCancel", "Cancel"};
  forms::Button cmdApply{*this, "cmdApply", "Apply"};

 private:
  void Form_Load();
  void Form_KeyDown(int& keyCode, int shift);
  void tbsOptions_Click();
  void chkStartupBarker_Click();
  void chkObfuscate_Click();
  void lbObfuscateType_Click();
  // Selects the list entry of ObfuscateType, or none when the list has no
  // such entry; the stored value itself is left as it is.
  void selectObfuscateType();

  core::Nox& nox_;
  bool filling_ = false;
};

}  // namespace k21::ui
