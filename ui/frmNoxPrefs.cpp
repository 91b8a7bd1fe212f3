#include "ui/frmNoxPrefs.h"

namespace k21::ui {

namespace {
constexpr int kClientWidth = 5775;
constexpr int kClientHeight = 4380;
constexpr int kFrameWidth = 120;
constexpr int kFrameHeight = 450;
}  // namespace

frmNoxPrefs::frmNoxPrefs(core::Nox& nox) : Form(nox.env(), "frmNoxPrefs", "Preferences"), nox_(nox) {
  setScaleSize(kClientWidth, kClientHeight);
  setGeometry({0, 0, kClientWidth + kFrameWidth, kClientHeight + kFrameHeight});
  keyPreview = true;
  resizable = false;

  tbsOptions.setGeometry({120, 120, 5535, 360});
  tbsOptions.addTab({"General", "General", "Set General Preferences"});
  // Panels are hidden by position: panel 0 starts at 210, the others at -20000, far left of the
  // window.
  for (std::size_t i = 0; i < picOptions.size(); ++i)
    picOptions[i].setGeometry({i == 0 ? kPanelLeft : kPanelAway, 480, 5355, 3120});
  // Inside panels 1 to 3.
  fraSample2.setGeometry({120, 120, 2400, 1200});
  fraSample3.setGeometry({120, 120, 2400, 1200});
  fraSample4.setGeometry({120, 120, 2400, 1200});

  // Inside panel 0.
  chkBeepOnMessage.setGeometry({120, 120, 3375, 255});
  chkStartupBarker.setGeometry({120, 480, 3375, 255});
  tbStartupBarker.setGeometry({120, 780, 5115, 315});
  Label1.setGeometry({120, 1260, 1215, 255});
  fraExitDisplay.setGeometry({120, 1500, 2415, 1320});
  // Inside fraExitDisplay.
  rbExitDispNOP.setGeometry({120, 240, 2175, 255});
  rbExitDispSTB.setGeometry({120, 600, 2175, 255});
  rbExitDispCLS.setGeometry({120, 960, 2175, 255});
  // Inside panel 0 again.
  chkObfuscate.setGeometry({2760, 1500, 2475, 255});
  lbObfuscateType.setGeometry({2760, 1860, 2475, 645});
  lbObfuscateType.addItem("Dis ain't wocket science");

  cmdOK.setGeometry({2160, 3840, 1095, 375});
  cmdCancel.setGeometry({3360, 3840, 1095, 375});
  cmdApply.setGeometry({4560, 3840, 1095, 375});

  onLoad = [this] { Form_Load(); };
  onKeyDown = [this](int& keyCode, int shift) { Form_KeyDown(keyCode, shift); };
  tbsOptions.onClick = [this] { tbsOptions_Click(); };
  chkStartupBarker.onClick = [this] { chkStartupBarker_Click(); };
  chkObfuscate.onClick = [this] { chkObfuscate_Click(); };
  lbObfuscateType.onClick = [this] { lbObfuscateType_Click(); };
  // The codes 0, 1 and 2 are the ones Form_Load and applyPrefs translate; a change here must be
  // made in both.
  rbExitDispNOP.onClick = [this] { nox_.state().ExitDisplayTask = 0; };
  rbExitDispSTB.onClick = [this] { nox_.state().ExitDisplayTask = 1; };
  rbExitDispCLS.onClick = [this] { nox_.state().ExitDisplayTask = 2; };
  cmdApply.onClick = [this] { applyPrefs(); };
  cmdOK.onClick = [this] {
    // Must come before unload, since applyPrefs reads the values out of the controls.
    applyPrefs();
    unload();
  };
  cmdCancel.onClick = [this] { unload(); };
}

void frmNoxPrefs::showPrefs() {
  // An open window is not filled again, so edits not yet applied stay in its controls.
  if (visible()) {
    bringToFront();
    return;
  }
  show(forms::ShowMode::Modeless);
}

void frmNoxPrefs::Form_Load() {
  const core::AppState& st = nox_.state();
  // Centres the window: on a screen 11520 twips high, a window of 4830 gets its top at (11520 -
  // 4830) / 2 = 3345.
  move((env().screen.widthTwips() - width()) / 2, (env().screen.heightTwips() - height()) / 2);
  chkBeepOnMessage.setValue(st.BeepOnMessage ? 1 : 0);
  chkStartupBarker.setValue(st.DoStartupBarker ? 1 : 0);
  chkStartupBarker_Click();  // the box follows the tick also when it did not change
  tbStartupBarker.setText(st.StartupBarker);
  tbStartupBarker.setSelection(0, 0);  // the caption's beginning in view
  switch (st.ExitDisplayTask) {
    case 0:
      rbExitDispNOP.setValue(true);
      break;
    case 1:
      rbExitDispSTB.setValue(true);
      break;
    case 2:
      rbExitDispCLS.setValue(true);
      break;
    // A stored value outside 0 to 2 selects no option. Opening the window leaves it alone, but
    // applyPrefs then finds no option set and stores 0.
    default:
      rbExitDispNOP.setValue(false);
      rbExitDispSTB.setValue(false);
      rbExitDispCLS.setValue(false);
      break;
  }
  chkObfuscate.setValue(st.Obfuscate ? 1 : 0);
  // Called directly because the list needs its visibility and selection even if setValue changed
  // nothing.
  chkObfuscate_Click();
}

void frmNoxPrefs::Form_KeyDown(int& keyCode, int shift) {
  if (keyCode == forms::kKeyTab && (shift & forms::kCtrlMask)) {
    keyCode = 0;
    int count = tbsOptions.tabCount();
    // Wraps after the last tab: with three tabs, index 2 gives (2 + 1) % 3 = 0. The count is
    // checked first because a remainder by zero is undefined.
    if (count > 0) tbsOptions.select((tbsOptions.selectedIndex() + 1) % count);
  } else if (keyCode == forms::kKeyF1) {
    keyCode = 0;
    nox_.openHelp();
  } else if (keyCode == forms::kKeyEscape) {
    keyCode = 0;
    cmdCancel.click();
  } else if (keyCode == forms::kKeyReturn) {
    // Enter accepts, as OK does; a box of several lines takes it as a new line.
    auto* box = dynamic_cast<const forms::TextBox*>(keyTarget());
    // Leaves keyCode untouched, so the box still receives the Enter. When the focus is not in a
    // text box the cast gives null, and Enter means OK.
    if (box && box->multiLine) return;
    keyCode = 0;
    cmdOK.click();
  }
}

void frmNoxPrefs::tbsOptions_Click() {
  int selected = tbsOptions.selectedIndex();
  // Bounded by both counts, so panels without a tab are not touched and stay where the constructor
  // put them. With the General tab alone, only panel 0 is visited.
  for (int i = 0; i < tbsOptions.tabCount() && i < static_cast<int>(picOptions.size()); ++i) {
    forms::Frame& panel = picOptions[static_cast<std::size_t>(i)];
    panel.setLeft(i == selected ? kPanelLeft : kPanelAway);
    // Disabled as well as moved, because an off-screen panel would otherwise still be active.
    panel.setEnabled(i == selected);
  }
}

void frmNoxPrefs::chkStartupBarker_Click() {
  tbStartupBarker.setEnabled(chkStartupBarker.checked());
}

void frmNoxPrefs::chkObfuscate_Click() {
  lbObfuscateType.setVisible(chkObfuscate.checked());
  selectObfuscateType();
}

void frmNoxPrefs::selectObfuscateType() {
  // The list's own click handler would store the index it ends up on; a
  // stored value the list cannot show must survive the window's opening.
  filling_ = true;
  lbObfuscateType.setListIndex(nox_.state().ObfuscateType);
  filling_ = false;
}

void frmNoxPrefs::lbObfuscateType_Click() {
  if (filling_) return;
  nox_.state().ObfuscateType = static_cast<Integer>(lbObfuscateType.listIndex());
}

void frmNoxPrefs::applyPrefs() {
  core::AppState& st = nox_.state();
  st.BeepOnMessage = chkBeepOnMessage.checked();
  st.DoStartupBarker = chkStartupBarker.checked();
  st.StartupBarker = tbStartupBarker.text();
  // The first option found set wins, and 0 is the fallback when none is.
  st.ExitDisplayTask = rbExitDispNOP.value() ? 0 : rbExitDispSTB.value() ? 1 : rbExitDispCLS.value() ? 2 : 0;
  st.Obfuscate = chkObfuscate.checked();
  st.ObfuscateType = static_cast<Integer>(lbObfuscateType.listIndex());
  // Comes last, so that the settings are written from the fully updated state.
  nox_.saveSettings();
}

}  // namespace k21::ui
