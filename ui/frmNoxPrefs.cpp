/*
 * Lets the operator edit the general preferences and the board web page's settings, and applies
 * them to the running program. Loading fills the controls from the shared application state and
 * from the settings store, with the web page's command-line options laid over the stored values.
 * Apply and OK run the same routine: the web fields are checked first, then state and store are
 * written, and last the page is served anew and its status shown. Handlers that follow a tick box
 * are also called directly while loading, so dependent controls match from the start.
 */
#include "ui/frmNoxPrefs.h"

namespace k21::ui {

namespace {
// The client area in twips; the constructor adds the frame to get the outer size, 5775 + 120 =
// 5895 wide and 7260 + 450 = 7710 high.
constexpr int kClientWidth = 5775;
constexpr int kClientHeight = 7260;
constexpr int kFrameWidth = 120;
constexpr int kFrameHeight = 450;
// A problem told in the status line: dark red, readable on the window's grey.
constexpr forms::Color kProblemColor = forms::rgb(176, 0, 0);

std::string quotedPort(const std::string& text) {
  return "\"" + text + "\"";
}
}  // namespace

// A problem's text must come without a final full stop, as one is added here: "port in use"
// becomes "Not served: port in use." Not served with an empty problem means the page is switched
// off.
std::string webStatusText(const display::WebPageStatus& st) {
  if (st.served) return "Served at " + st.address;
  if (!st.problem.empty()) return "Not served: " + st.problem + ".";
  return "Not served: the page is off.";
}

// Port 8021 with the network option gives "--web 8021 --web-network from the command line: ...";
// the network option alone gets no leading space. With neither option set the note is empty, and
// loadWeb() hides its label.
std::string webCommandLineNote(const display::WebPageCommandLine& cl) {
  if (!cl.any()) return {};
  std::string options;
  if (cl.port != 0) options = "--web " + std::to_string(cl.port);
  if (cl.network) options += std::string(options.empty() ? "" : " ") + "--web-network";
  // The options first, where the line's wrapping cannot split them.
  return options + " from the command line: greyed, for this run only, not saved.";
}

// `web` may be null, in a program that does not serve the page; each use of web_ tests for it, and
// an empty command line then stands in.
frmNoxPrefs::frmNoxPrefs(core::Nox& nox, display::WebPageControl* web)
    : Form(nox.env(), "frmNoxPrefs", "Preferences"), nox_(nox), web_(web) {
  setScaleSize(kClientWidth, kClientHeight);
  setGeometry({0, 0, kClientWidth + kFrameWidth, kClientHeight + kFrameHeight});
  keyPreview = true;
  resizable = false;

  tbsOptions.setGeometry({120, 120, 5535, 360});
  tbsOptions.addTab({"General", "General", "Set General Preferences"});
  // Panels are switched by position, not visibility: panel 0 starts in view and the others off to
  // the side, where tbsOptions_Click() fetches them from.
  for (std::size_t i = 0; i < picOptions.size(); ++i)
    picOptions[i].setGeometry({i == 0 ? kPanelLeft : kPanelAway, 480, 5355, 6060});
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
  fraWeb.setGeometry({120, 2940, 5115, 3000});
  // Inside fraWeb.
  chkWebServe.setGeometry({120, 300, 3600, 255});
  lblWebPort.setGeometry({120, 690, 600, 255});
  tbWebPort.setGeometry({780, 660, 900, 315});
  lblWebPortRange.setGeometry({1800, 690, 2400, 255});
  chkWebNetwork.setGeometry({120, 1080, 2250, 255});
  lblWebNetwork.setGeometry({2400, 1050, 2595, 450});
  lblWebRoom.setGeometry({120, 1590, 600, 255});
  tbWebRoom.setGeometry({780, 1560, 4215, 315});
  lblWebStatus.setGeometry({120, 1980, 4875, 450});
  lblWebCommandLine.setGeometry({120, 2460, 4875, 450});

  cmdOK.setGeometry({2160, 6720, 1095, 375});
  cmdCancel.setGeometry({3360, 6720, 1095, 375});
  cmdApply.setGeometry({4560, 6720, 1095, 375});

  onLoad = [this] { Form_Load(); };
  onKeyDown = [this](int& keyCode, int shift) { Form_KeyDown(keyCode, shift); };
  tbsOptions.onClick = [this] { tbsOptions_Click(); };
  chkStartupBarker.onClick = [this] { chkStartupBarker_Click(); };
  chkObfuscate.onClick = [this] { chkObfuscate_Click(); };
  lbObfuscateType.onClick = [this] { lbObfuscateType_Click(); };
  rbExitDispNOP.onClick = [this] { nox_.state().ExitDisplayTask = 0; };
  rbExitDispSTB.onClick = [this] { nox_.state().ExitDisplayTask = 1; };
  rbExitDispCLS.onClick = [this] { nox_.state().ExitDisplayTask = 2; };
  // What the command line sets is shown and cannot be changed here; the
  // boxes stay as readable as the others.
  const display::WebPageCommandLine cl = web_ ? web_->commandLine() : display::WebPageCommandLine{};
  tbWebPort.locked = cl.port != 0;
  chkWebServe.setEnabled(cl.port == 0);
  chkWebNetwork.setEnabled(!cl.network);
  chkWebNetwork.onClick = [this] { chkWebNetwork_Click(); };
  cmdApply.onClick = [this] { applyPrefs(); };
  cmdOK.onClick = [this] {
    // A refused port keeps the window open, so the operator can correct the field that has the
    // focus.
    if (applyPrefs()) unload();
  };
  cmdCancel.onClick = [this] { unload(); };
}

// A window already open is only raised, not filled again, so edits not yet applied stay in it.
void frmNoxPrefs::showPrefs() {
  if (visible()) {
    bringToFront();
    return;
  }
  show(forms::ShowMode::Modeless);
}

void frmNoxPrefs::Form_Load() {
  const core::AppState& st = nox_.state();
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
    // A stored value outside 0 to 2 selects none of the three buttons; if none is chosen,
    // applyPrefs() then stores 0.
    default:
      rbExitDispNOP.setValue(false);
      rbExitDispSTB.setValue(false);
      rbExitDispCLS.setValue(false);
      break;
  }
  chkObfuscate.setValue(st.Obfuscate ? 1 : 0);
  chkObfuscate_Click();
  loadWeb();
}

void frmNoxPrefs::loadWeb() {
  const display::WebPageSettings stored = display::readWebPageSettings(nox_.settings());
  const display::WebPageCommandLine cl = web_ ? web_->commandLine() : display::WebPageCommandLine{};
  // The overlay is for display only. readWebFields() starts again from the stored settings, so
  // command-line values do not reach the store.
  const display::WebPageSettings shown = display::withCommandLine(stored, cl);
  chkWebServe.setValue(shown.port != 0 ? 1 : 0);
  // Port 0 means the page is off; the box then offers the default port, ready for when the page is
  // ticked on.
  tbWebPort.setText(std::to_string(shown.port != 0 ? shown.port : display::kWebDefaultPort));
  chkWebNetwork.setValue(shown.network ? 1 : 0);
  tbWebRoom.setText(shown.room);
  tbWebRoom.setSelection(0, 0);
  lblWebCommandLine.setCaption(webCommandLineNote(cl));
  lblWebCommandLine.setVisible(cl.any());
  chkWebNetwork_Click();
  if (web_) {
    showWebStatus(web_->status());
  } else {
    lblWebStatus.setCaption("This program does not serve the web page.");
    lblWebStatus.setForeColor(forms::kBlack);
    fraWeb.setEnabled(false);
  }
}

void frmNoxPrefs::chkWebNetwork_Click() {
  lblWebNetwork.setCaption(chkWebNetwork.checked() ? "Phones and PCs on the network can open it"
                                                   : "Only this PC can open it (127.0.0.1)");
}

// Red is kept for a page that failed to be served; one that is merely off reads in black like one
// that is served.
void frmNoxPrefs::showWebStatus(const display::WebPageStatus& st) {
  lblWebStatus.setCaption(webStatusText(st));
  lblWebStatus.setForeColor(!st.served && !st.problem.empty() ? kProblemColor : forms::kBlack);
}

// Builds the settings to store in `out` and returns false, after a message, when the port is
// refused. The port is checked only if the page is ticked and the command line does not set it; an
// unticked page is stored as port 0, whatever the box holds.
bool frmNoxPrefs::readWebFields(display::WebPageSettings& out) {
  const display::WebPageSettings stored = display::readWebPageSettings(nox_.settings());
  const display::WebPageCommandLine cl = web_ ? web_->commandLine() : display::WebPageCommandLine{};
  out = stored;
  // What the command line sets stays in the settings as it is.
  if (cl.port == 0) {
    out.port = 0;
    if (chkWebServe.checked()) {
      int port = 0;
      const bool number = display::parseWebPort(tbWebPort.text(), port);
      // A port below the range that the settings file already holds (put
      // there by hand) is kept; only a new one must be in the range.
      if (!number || (port < display::kWebLowestPort && port != stored.port)) {
        // Blank text gets a prompt of its own. The sentence on ports below 1024 is added for a
        // number that is too low, and also for text of zeros only, such as "0", even when the
        // parser rejects it; "abc" gets just the range.
        const std::string text = tbWebPort.text();
        std::string why;
        if (text.find_first_not_of(" \t") == std::string::npos)
          why = "Type the port the board web page is served on: a whole number from 1024 to 65535, such as 8021.";
        else
          why = "The board web page's port must be a whole number from 1024 to 65535, not " + quotedPort(text) + "." +
                (number || text.find_first_not_of(" \t0") == std::string::npos
                     ? " Ports below 1024 are kept for the system's own services."
                     : "");
        env().messages.message(why);
        setFocus(tbWebPort);
        return false;
      }
      out.port = port;
    }
  }
  if (!cl.network) out.network = chkWebNetwork.checked();
  out.room = tbWebRoom.text();
  return true;
}

// Setting keyCode to 0 marks the key as used, so the focused control does not act on it as well.
void frmNoxPrefs::Form_KeyDown(int& keyCode, int shift) {
  if (keyCode == forms::kKeyTab && (shift & forms::kCtrlMask)) {
    keyCode = 0;
    int count = tbsOptions.tabCount();
    // Wraps from the last tab to the first; the count test keeps the modulo from dividing by zero.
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
    // Returning with keyCode untouched lets the box receive the Enter. With no text box as target
    // the cast gives null, and Enter goes on to OK.
    if (box && box->multiLine) return;
    keyCode = 0;
    cmdOK.click();
  }
}

void frmNoxPrefs::tbsOptions_Click() {
  int selected = tbsOptions.selectedIndex();
  // Bounded by both counts, since there may be fewer tabs than panels; a panel without a tab stays
  // where the constructor put it.
  for (int i = 0; i < tbsOptions.tabCount() && i < static_cast<int>(picOptions.size()); ++i) {
    forms::Frame& panel = picOptions[static_cast<std::size_t>(i)];
    panel.setLeft(i == selected ? kPanelLeft : kPanelAway);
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

// Returns true once the settings are stored, even if the page then could not be served; that shows
// in the status line, and OK still closes the window.
bool frmNoxPrefs::applyPrefs() {
  // Every field is checked before anything is applied.
  display::WebPageSettings web;
  if (!readWebFields(web)) return false;
  core::AppState& st = nox_.state();
  st.BeepOnMessage = chkBeepOnMessage.checked();
  st.DoStartupBarker = chkStartupBarker.checked();
  st.StartupBarker = tbStartupBarker.text();
  st.ExitDisplayTask = rbExitDispNOP.value() ? 0 : rbExitDispSTB.value() ? 1 : rbExitDispCLS.value() ? 2 : 0;
  st.Obfuscate = chkObfuscate.checked();
  st.ObfuscateType = static_cast<Integer>(lbObfuscateType.listIndex());
  display::writeWebPageSettings(nox_.settings(), web);
  nox_.saveSettings();
  // Comes after the save, so a page that cannot be served does not lose the preferences. For
  // options fixed by the command line, `web` carries the stored values, not those on display.
  if (web_) showWebStatus(web_->serve(web));
  return true;
}

}  // namespace k21::ui
