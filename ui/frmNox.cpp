/*
 * Lays out the main window and forwards its events to the core::Nox object, which does the actual
 * work. The constructor places the controls and wires every handler; Form_Load then stretches the
 * history pane and records the window's size. From then on Form_Resize puts that size back
 * whenever the window in its normal state differs from it. The exit button, the Exit menu entry
 * and the window's close request all lead to the same shutDown call.
 */
#include "ui/frmNox.h"

namespace k21::ui {

using core::FilterKind;

frmNox::frmNox(core::Nox& nox) : Form(nox.env(), "frmNox", "Kestrova 21"), nox_(nox) {
  setScaleSize(kClientWidth, kClientHeight);
  setGeometry({0, 0, kClientWidth + kFrameWidth, kClientHeight + kFrameHeight});
  // Lets the form see keys before the focused control does, so F1 opens the help from anywhere in
  // the window.
  keyPreview = true;

  Label1.setGeometry({120, 120, 2655, 255});
  rtbReadHistory.setGeometry({120, 360, 2655, 2295});
  rtbReadHistory.setFont({"MS Gothic", 8.25});
  Label5.setGeometry({2880, 120, 1155, 375});
  txtTotChars.setGeometry({4080, 120, 1545, 375});
  txtTotChars.setEnabled(false);  // display only
  txtTotChars.locked = true;

  Frame1.setGeometry({2880, 720, 2745, 1080});
  // Inside Frame1. Only the first two and the timed captions lie within the
  // frame's visible height.
  obIFL21Serial.setGeometry({120, 240, 2565, 255});
  obIFL21USB.setGeometry({120, 480, 2565, 255});
  obIFTimed.setGeometry({120, 720, 2565, 255});
  // Frame1 is 1080 high: the timed option ends at 720 + 255 = 975, while this one begins at 1080.
  // Only its position hides it; unlike the next two it is neither made invisible nor disabled.
  obIFAscii.setGeometry({120, 1080, 2565, 255});
  obIFKey.setGeometry({120, 1200, 2565, 255});
  obIFKey.setVisible(false);
  obIFKey.setEnabled(false);
  obIFTDS.setGeometry({120, 1320, 2565, 255});
  obIFTDS.setVisible(false);
  obIFTDS.setEnabled(false);

  cmdExit.setGeometry({3720, 2640, 1455, 735});
  sbStatus.setGeometry({0, kClientHeight - 255, kClientWidth, 255});

  Frame2.setGeometry({3240, 1800, 1935, 615});
  Frame2.setVisible(false);
  // Inside Frame2.
  chkOutDW.setGeometry({120, 240, 1695, 255});
  chkOutDW.setEnabled(false);
  chkOutQT.setGeometry({120, 600, 1695, 255});
  chkOutQT.setVisible(false);
  chkOutRT.setGeometry({120, 840, 1695, 255});
  chkOutRT.setVisible(false);
  chkOutWT.setGeometry({120, 1080, 1695, 255});
  chkOutWT.setVisible(false);

  Label2.setGeometry({120, 3720, 2775, 255});
  Label2.setVisible(false);
  rtbRawHistory.setGeometry({120, 3960, 3855, 735});
  rtbRawHistory.setVisible(false);
  lblControlCodes.setGeometry({3240, 2400, 2415, 255});
  lblControlCodes.setForeColor(forms::kRed);
  lblControlCodes.setVisible(false);

  // Captions and labels in a small face that still reads well.
  for (forms::Control* c : controls()) {
    // Rich text panes are not among these kinds, so rtbReadHistory keeps the fixed-width face set
    // above.
    forms::Kind k = c->kind();
    if (k == forms::Kind::Label || k == forms::Kind::Frame || k == forms::Kind::OptionButton ||
        k == forms::Kind::CheckBox || k == forms::Kind::TextBox)
      c->setFont({"", 8});
  }

  onLoad = [this] { Form_Load(); };
  onResize = [this] { Form_Resize(); };
  onKeyDown = [this](int& keyCode, int shift) { Form_KeyDown(keyCode, shift); };
  // A close request never completes in the ordinary way: it shuts down.
  onQueryUnload = [this](bool& cancel) {
    // Refusing the close leaves the window loaded while shutDown decides how the program ends.
    cancel = true;
    nox_.shutDown();
  };

  cmdExit.onClick = [this] { nox_.shutDown(); };
  mnuFileExit.onClick = [this] { nox_.shutDown(); };
  mnuFilePrefs.onClick = [this] { nox_.showPrefs(); };
  mnuHelpHelp.onClick = [this] { nox_.openHelp(); };
  mnuHelpAbout.onClick = [this] { nox_.showAbout(); };
  lblControlCodes.onClick = [this] { nox_.showAnsiTable(); };

  obIFL21Serial.onClick = [this] { nox_.selectInputFilter(FilterKind::L21Serial); };
  obIFL21USB.onClick = [this] { nox_.selectInputFilter(FilterKind::L21USB); };
  obIFTimed.onClick = [this] { nox_.selectInputFilter(FilterKind::Timed); };
  obIFAscii.onClick = [this] { nox_.selectInputFilter(FilterKind::Ascii); };
  obIFKey.onClick = [this] { nox_.selectInputFilter(FilterKind::Key); };
  obIFTDS.onClick = [this] { nox_.selectInputFilter(FilterKind::TDS); };

  chkOutDW.onClick = [this] { nox_.chkOutDW_Click(); };
  chkOutQT.onClick = [this] { nox_.chkOutQT_Click(chkOutQT.checked()); };
  chkOutRT.onClick = [this] { nox_.chkOutRT_Click(chkOutRT.checked()); };
  chkOutWT.onClick = [this] { nox_.chkOutWT_Click(chkOutWT.checked()); };

  GeneralTimer.onTimer = [this] { nox_.GeneralTimer_Timer(); };
}

void frmNox::doStatus(const std::string& sString) {
  // Panels are numbered from 1, and this bar has just one.
  sbStatus.setPanelText(1, sString);
}

void frmNox::declickQT() {
  chkOutQT.setValue(0);
}
void frmNox::declickReal() {
  chkOutRT.setValue(0);
}
void frmNox::declickWimp() {
  chkOutWT.setValue(0);
}

void frmNox::Form_Load() {
  // Recorded at load, not construction, so a size set in between becomes the fixed one. Untouched,
  // it is 5745 + 120 = 5865 by 3780 + 765 = 4545.
  loadedWidth_ = width();
  loadedHeight_ = height();
  // The readable pane reaches down to 100 twips above the status bar, over
  // the place of the hidden raw pane; the exit button sits as far above it.
  rtbReadHistory.setHeight(sbStatus.top() - rtbReadHistory.top() - 100);
  // With the bar's top at 3780 - 255 = 3525, the pane becomes 3525 - 360 - 100 = 3065 high and the
  // button moves from 2640 to 3525 - 735 - 100 = 2690.
  cmdExit.setTop(sbStatus.top() - cmdExit.height() - 100);
}

void frmNox::Form_Resize() {
  // Before loading, the recorded size is still 0 by 0, and restoring it would collapse the window.
  if (!loaded()) return;
  // A minimized or maximized window has a size of its own, which must not be forced back.
  if (windowState() != forms::WindowState::Normal) return;
  // Also ends the recursion: if the setGeometry below raises another resize, that pass finds the
  // size right and returns.
  if (width() == loadedWidth_ && height() == loadedHeight_) return;
  setGeometry({left(), top(), loadedWidth_, loadedHeight_});
}

void frmNox::Form_KeyDown(int& keyCode, int /*shift*/) {
  if (keyCode == forms::kKeyF1) {
    // Zero marks the key as used, so it is not handled a second time.
    keyCode = 0;
    nox_.openHelp();
  }
}

}  // namespace k21::ui
