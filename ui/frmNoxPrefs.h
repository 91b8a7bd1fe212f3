// The preferences window, "Preferences": startup caption, exit display task,
// wacky output and beep on message. The exit options and the wacky output
// list act on the program's state the moment they are clicked; the check
// boxes and the caption text only through Apply or OK, which also write the
// whole "General" section of the settings.
//
// The group "Board web page" sets section "Web" (Port, Network, Room) and,
// through Apply or OK, turns the page's server on, off or onto another port
// at once. What the command line set for this run is shown in its fields,
// greyed, with a note; those keys of the settings are then kept as they
// are. A port that is no whole number from 1024 to 65535 is refused with a
// message, and then nothing is applied.
#pragma once

#include <array>
#include <string>

#include "core/nox.h"
#include "display/web_page.h"
#include "forms/controls.h"
#include "forms/form.h"

namespace k21::ui {

class frmNoxPrefs : public forms::Form {
 public:
  static constexpr int kPanelLeft = 210;
  static constexpr int kPanelAway = -20000;

  // `web`: the board's web page; null where the program has none (the
  // group then only says so).
  explicit frmNoxPrefs(core::Nox& nox, display::WebPageControl* web = nullptr);

  // Shows the window, modeless; when it is already open, only brings it to
  // the front. Every fresh opening fills it from the program's state.
  void showPrefs();
  // False, with a message and nothing applied, when a field is wrong.
  bool applyPrefs();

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

  // Inside panel 0: the board's web page.
  forms::Frame fraWeb{*this, "fraWeb", "Board web page"};
  forms::CheckBox chkWebServe{*this, "chkWebServe", "Serve the board on a web page"};
  forms::Label lblWebPort{*this, "lblWebPort", "Port:"};
  forms::TextBox tbWebPort{*this, "tbWebPort"};
  forms::Label lblWebPortRange{*this, "lblWebPortRange", "1024 to 65535"};
  forms::CheckBox chkWebNetwork{*this, "chkWebNetwork", "Open to the network"};
  // Beside chkWebNetwork: who can open the page.
  forms::Label lblWebNetwork{*this, "lblWebNetwork"};
  forms::Label lblWebRoom{*this, "lblWebRoom", "Room:"};
  forms::TextBox tbWebRoom{*this, "tbWebRoom"};
  // Where the page is served, or why it is not.
  forms::Label lblWebStatus{*this, "lblWebStatus"};
  // What the command line sets for this run; hidden when it sets nothing.
  forms::Label lblWebCommandLine{*this, "lblWebCommandLine"};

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
  void loadWeb();
  void chkWebNetwork_Click();
  // The section "Web" the fields ask for; false (with the message shown and
  // the port box focused) when the port is wrong.
  bool readWebFields(display::WebPageSettings& out);
  void showWebStatus(const display::WebPageStatus& st);

  core::Nox& nox_;
  display::WebPageControl* web_;
  bool filling_ = false;
};

// What the status line of the web page group says.
std::string webStatusText(const display::WebPageStatus& st);
// The note on what the command line sets for this run; empty when nothing.
std::string webCommandLineNote(const display::WebPageCommandLine& cl);

}  // namespace k21::ui
