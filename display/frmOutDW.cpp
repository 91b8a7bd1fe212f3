#include "display/frmOutDW.h"

#include <algorithm>
#include <span>

#include "display/obfuscate.h"
#include "display/readable.h"
#include "serial/port_settings.h"

namespace k21::display {

namespace {
// The command box shows a 32-column ruler over the board lines, so it needs
// a fixed-pitch font; the escape button shows the mark in the line-drawing
// font of the old console.
const forms::Font kPendingFont{"MS Gothic", 12};
const forms::Font kMarkFont{"MS LineDraw", 12};
}  // namespace

frmOutDW::frmOutDW(core::Nox& nox, serial::SerialPortFactory& ports)
    : Form(nox.env(), "frmOutDW", "Mirrorscape Display"),
      SerialPortOut(ports.create(kInitialPort)),
      nox_(nox),
      link_(nox, *SerialPortOut, serial::Link::Output),
      monitor_(forms::makeForm<frmBoardMonitor>(nox)) {
  keyPreview = true;
  resizable = false;
  link_.hooks.afterOpen = [this] { showStatus(false, {}); };
  link_.hooks.dialWhileClosed = [this] { showStatus(true, kOpenPortFirst); };
  // The status bar has one line: the box's lines joined.
  link_.openFailed = [this](std::string text) {
    for (char& c : text)
      if (c == '\n') c = ' ';
    showStatus(true, text);
  };
  layout();
  wire();
}

frmOutDW::~frmOutDW() {
  SerialPortOut->portStateChanged = nullptr;
  SerialPortOut->carrierChanged = nullptr;
  SerialPortOut->carrierUnavailable = nullptr;
}

// Positions in twips, relative to the window's inner area; the controls of
// the two frames relative to their frame, as the layout nests them.
void frmOutDW::layout() {
  setGeometry({0, 0, 7800, 4590});
  setScaleSize(7680, 4095);

  cmdClearDisplay.setGeometry({120, 120, 1335, 375});
  cmdErase.setGeometry({1545, 120, 795, 375});
  cmdReset.setGeometry({2430, 120, 795, 375});
  cmdRollup.setGeometry({3315, 120, 795, 375});
  cmdDim.setGeometry({4200, 120, 795, 375});
  cmdBright.setGeometry({5085, 120, 795, 375});
  cmdSendTest.setGeometry({5970, 120, 1590, 375});

  Frame2.setGeometry({120, 600, 3255, 735});
  cmdBoardReset.setGeometry({120, 255, 915, 375});
  cmdBoardFront.setGeometry({1140, 255, 915, 375});
  cmdBoardRear.setGeometry({2160, 255, 915, 375});

  Frame1.setGeometry({3480, 600, 4080, 1095});
  Label2.setGeometry({120, 240, 3840, 255});
  Label2.setFont({"", 8});
  cmdPortOutSetup.setGeometry({120, 540, 2160, 375});
  cmdPortOutOpen.setGeometry({2400, 540, 1560, 375});

  tbPending.setGeometry({120, 1770, 5400, 1215});
  tbPending.multiLine = true;
  tbPending.setFont(kPendingFont);
  tbPending.showsMusicNote = true;  // the preview shows the note as the board does
  lblWacky.setGeometry({1440, 3435, 1980, 255});
  lblWacky.setForeColor(forms::kRed);
  lblWacky.setVisible(false);
  timerWacky.setInterval(kWackyCheckMs);
  timerWacky.onTimer = [this] { showWackyState(); };
  cmdSendIt.setGeometry({5640, 1770, 915, 375});
  cmdSendAt.setGeometry({6645, 1770, 915, 375});
  cmdToReadable.setGeometry({5595, 2190, 960, 375});
  cmdFromReadable.setGeometry({6600, 2190, 960, 375});
  cmdLuckyCharm.setGeometry({5640, 2610, 495, 375});
  cmdLuckyCharm.setFont(kMarkFont);
  cmdMonitor.setGeometry({6240, 2610, 1320, 375});

  chkReverse.setGeometry({120, 3075, 1470, 255});
  chkSunrise.setGeometry({1605, 3075, 1005, 255});
  chkRollup.setGeometry({2625, 3075, 1470, 255});
  chkInput.setGeometry({4110, 3075, 900, 255});
  chkFilter.setGeometry({5040, 3075, 1320, 255});
  chkRevOnCD.setGeometry({6390, 3075, 1170, 255});

  Label1.setGeometry({120, 3435, 555, 255});
  tbScrollLines.setGeometry({720, 3390, 375, 315});
  VScrollLines.setGeometry({1110, 3360, 255, 375});
  tbOutDial.setGeometry({3480, 3390, 1335, 315});
  cmdPortOutDial.setGeometry({4920, 3360, 915, 375});
  cmdPortOutHangup.setGeometry({5940, 3360, 1095, 375});

  sbStatus.setGeometry({0, 3780, 7680, 315});
}

void frmOutDW::wire() {
  onLoad = [this] { Form_Load(); };
  onKeyDown = [this](int& k, int s) { Form_KeyDown(k, s); };
  onQueryUnload = [this](bool& cancel) { Form_QueryUnload(cancel); };
  onResize = [this] { Form_Resize(); };

  cmdClearDisplay.onClick = [this] { cmdClearDisplay_Click(); };
  cmdErase.onClick = [this] { cmdErase_Click(); };
  cmdBoardReset.onClick = [this] { cmdBoardReset_Click(); };
  cmdBoardFront.onClick = [this] { cmdBoardFront_Click(); };
  cmdBoardRear.onClick = [this] { cmdBoardRear_Click(); };
  cmdReset.onClick = [this] { cmdReset_Click(); };
  cmdRollup.onClick = [this] { cmdRollup_Click(); };
  cmdDim.onClick = [this] { cmdDim_Click(); };
  cmdBright.onClick = [this] { cmdBright_Click(); };
  cmdSendTest.onClick = [this] { cmdSendTest_Click(); };
  cmdSendIt.onClick = [this] { cmdSendIt_Click(); };
  cmdSendAt.onClick = [this] { cmdSendAt_Click(); };
  cmdToReadable.onClick = [this] { cmdToReadable_Click(); };
  cmdFromReadable.onClick = [this] { cmdFromReadable_Click(); };
  cmdLuckyCharm.onClick = [this] { cmdLuckyCharm_Click(); };
  cmdMonitor.onClick = [this] { cmdMonitor_Click(); };

  chkReverse.onClick = [this] { chkReverse_Click(); };
  chkSunrise.onClick = [this] { chkSunrise_Click(); };
  chkRollup.onClick = [this] { chkRollup_Click(); };
  chkInput.onClick = [this] { chkInput_Click(); };
  chkFilter.onClick = [this] { chkFilter_Click(); };
  chkRevOnCD.onClick = [this] { chkRevOnCD_Click(); };
  VScrollLines.onChange = [this] { VScrollLines_Change(); };
  tbScrollLines.onChange = [this] { tbScrollLines_Change(); };

  cmdPortOutSetup.onClick = [this] { cmdPortOutSetup_Click(); };
  cmdPortOutOpen.onClick = [this] { cmdPortOutOpen_Click(); };
  cmdPortOutDial.onClick = [this] { cmdPortOutDial_Click(); };
  cmdPortOutHangup.onClick = [this] { cmdPortOutHangup_Click(); };

  timerDummyMsg.onTimer = [this] { timerDummyMsg_Timer(); };
  timerDebounceCD.onTimer = [this] { timerDebounceCD_Timer(); };
  timerBoardPause.onTimer = [this] { timerBoardPause_Timer(); };
  timerBoardLatest.onTimer = [this] { timerBoardLatest_Timer(); };

  SerialPortOut->portStateChanged = [this](Long state) {
    fire([&] { SerialPortOut_portStateChanged(state); });
  };
  SerialPortOut->carrierChanged = [this] { fire([&] { SerialPortOut_carrierChanged(); }); };
  SerialPortOut->carrierUnavailable = [this] { fire([&] { SerialPortOut_carrierUnavailable(); }); };
}

// ---- life cycle ----

void frmOutDW::Form_Load() {
  loadWidth_ = width();
  loadHeight_ = height();
  cmdPortOutSetup.setCaption(serial::describePort(*SerialPortOut));
  VScrollLines.setRange(1, 3);
  initControls();
}

void frmOutDW::initControls() {
  board_.options.boardAtFront = true;
  chkRevOnCD.setValue(1);
  chkInput.setValue(1);
  chkFilter.setValue(0);
  VScrollLines.setValue(3);
  chkSunrise.setValue(0);
  chkReverse.setValue(1);
  chkRollup.setValue(0);
}

void frmOutDW::showForm() {
  std::shared_ptr<forms::Form> keep = shared_from_this();
  OneNotice once(*this);
  load();
  showWackyState();
  timerWacky.setTimerEnabled(true);
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  forms::Form* owner = main ? &main->form() : nullptr;
  if (owner)
    move(owner->left() + owner->width(), 0);
  else
    setTop(0);
  serial::loadPortSettings(nox_, serial::Link::Output, *SerialPortOut);
  cmdPortOutSetup.setCaption(serial::describePort(*SerialPortOut));
  initControls();
  show(forms::ShowMode::Modeless, owner);
  if (showMonitorWithWindow) cmdMonitor_Click();
  // A port that does not open is told without holding anything up: at
  // start-up the input filter comes next, and captions must not wait for
  // someone to close a box.
  openLinkAsked(serial::FailureShown::Notice);
  chkFilter.setValue(1);
  showStartupBarker(false);
}

void frmOutDW::hideForm() {
  // Unticking the main window's box runs its handler, which calls this
  // again; the nested call has nothing left to do.
  if (hiding_) return;
  std::shared_ptr<forms::Form> keep = shared_from_this();
  hiding_ = true;
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  if (main) main->chkOutDW().setValue(0);
  if (link_.isLinkOpen()) closeLinkAsked();
  serial::savePortSettings(nox_, serial::Link::Output, *SerialPortOut);
  monitor_->hide();
  hide();
  hiding_ = false;
}

void frmOutDW::Form_KeyDown(int& keyCode, int shift) {
  (void)shift;
  if (keyCode == forms::kKeyF1) {
    keyCode = 0;
    nox_.openHelp();
  }
}

// The window keeps the size it was designed with.
void frmOutDW::Form_Resize() {
  if (windowState() != forms::WindowState::Normal) return;
  if (width() != loadWidth_ || height() != loadHeight_) setGeometry({left(), top(), loadWidth_, loadHeight_});
}

// ---- board ----

void frmOutDW::showStartupBarker(bool bDoIt) {
  OneNotice once(*this);
  nox_.l21().setMusicNoteChar(kMusicNoteChar);
  board_.musicNoteChar = kMusicNoteChar;
  const core::AppState& st = nox_.state();
  const int count = std::clamp<int>(st.StartupLineCount, 0, kBoardRows);
  pipeline_.showStartupBarker(
      bDoIt, st.DoStartupBarker,
      std::span<const std::string>(st.StartupLines.data() + 1, static_cast<std::size_t>(count)));
}

void frmOutDW::DWErase() {
  OneNotice once(*this);
  board_.DWErase();
}

// The operator sees on the console that the board shows wacky text, as it
// is set now (Preferences may change it at any time).
void frmOutDW::showWackyState() {
  lblWacky.setVisible(nox_.state().Obfuscate);
}

std::string frmOutDW::Host::wackyText(const std::string& line) {
  const core::AppState& st = w_.nox_.state();
  w_.showWackyState();
  return display::wackyText(line, st.Obfuscate, st.ObfuscateType);
}

// One-shot: started again, a timer counts from now.
void frmOutDW::Host::startTimer(BoardTimer which, int ms) {
  forms::Timer& t = timer(which);
  t.setInterval(ms);
  t.setTimerEnabled(true);
}

void frmOutDW::Host::stopTimer(BoardTimer which) {
  timer(which).setTimerEnabled(false);
}

void frmOutDW::timerBoardPause_Timer() {
  timerBoardPause.setTimerEnabled(false);
  pipeline_.timerFired(BoardTimer::Pause);
}

void frmOutDW::timerBoardLatest_Timer() {
  timerBoardLatest.setTimerEnabled(false);
  pipeline_.timerFired(BoardTimer::Latest);
}

// ---- the command box ----

void frmOutDW::cmdSendIt_Click() {
  if (!tbPending.text().empty() && pipeline_.state.filterRunning)
    board_.sendCommand(fromReadable(tbPending.text()));
}

// The box's text as a caption line at the bottom row: reversed, Sunrise
// form and cut at column 32 like any caption line, its characters sent as
// themselves (line breaks as blanks).
void frmOutDW::cmdSendAt_Click() {
  OneNotice once(*this);
  board_.sendLineAt(tbPending.text(), board_.options.lineCount, 1);
}

void frmOutDW::cmdToReadable_Click() {
  tbPending.setText(toReadable(env().clipboard.text()));
}

void frmOutDW::cmdFromReadable_Click() {
  tbPending.setText(fromReadable(env().clipboard.text()));
}

void frmOutDW::cmdLuckyCharm_Click() {
  tbPending.setSelText(std::string(1, kEscapeMark));
  setFocus(tbPending);
}

// ---- modes ----

void frmOutDW::chkReverse_Click() {
  board_.options.reverseText = chkReverse.value() == 1;
}

void frmOutDW::chkSunrise_Click() {
  board_.options.sunrise = chkSunrise.value() == 1;
  if (!board_.options.sunrise) return;
  VScrollLines.setValue(3);
  // A typed count is not followed by the scroll bar, which may already
  // stand at 3: the box is set as well.
  tbScrollLines.setText("3");
}

// Lines collected and not yet on the board go there first.
void frmOutDW::chkRollup_Click() {
  pipeline_.setBufferRollup(chkRollup.value() == 1);
}

void frmOutDW::chkInput_Click() {
  pipeline_.state.listening = chkInput.value() != 0;
}

void frmOutDW::chkFilter_Click() {
  if (chkFilter.value() == 1) {
    if (!link_.isLinkOpen()) {
      chkFilter.setValue(0);
      pipeline_.state.filterRunning = false;
      showStatus(true, kOpenPortFirst);
    } else {
      pipeline_.state.filterRunning = true;
      chkFilter.setCaption("Stop Filter");
      chkFilter.setForeColor(forms::kRed);
    }
  } else {
    pipeline_.state.filterRunning = false;
    chkFilter.setCaption("Start Filter");
    chkFilter.setForeColor(forms::kBlack);
  }
  // Engaged with its board gone: the indicator says so, not "Stop Filter".
  if (chkFilter.value() == 1 && portLost_) chkFilter.setCaption(kBoardLostCaption);
}

void frmOutDW::chkRevOnCD_Click() {
  reverseOnCarrier_ = chkRevOnCD.value() == 1;
  SerialPortOut->setCarrierEventsEnabled(reverseOnCarrier_);
}

void frmOutDW::VScrollLines_Change() {
  tbScrollLines.setText(std::to_string(VScrollLines.value()));
}

void frmOutDW::tbScrollLines_Change() {
  Integer n = roundToInteger(val(tbScrollLines.text()));
  board_.options.lineCount = n;
  if (n < 1)
    tbScrollLines.setText("1");
  else if (n >= 4)
    tbScrollLines.setText("3");
  else
    pipeline_.lineCountChanged();  // rows no longer used are cleared
}

// ---- port ----

void frmOutDW::cmdPortOutOpen_Click() {
  if (link_.isLinkOpen()) {
    if (chkFilter.value() == 1) chkFilter.setValue(0);
    closeLinkAsked();
  } else {
    openLinkAsked(serial::FailureShown::Box);
  }
}

void frmOutDW::openLinkAsked(serial::FailureShown how) {
  if (link_.isLinkOpen()) return;
  link_.openLink(how);
  portWanted_ = link_.isLinkOpen();
}

void frmOutDW::closeLinkAsked() {
  portWanted_ = false;
  link_.closeLink();
  portWanted_ = link_.isLinkOpen();
}

void frmOutDW::SerialPortOut_portStateChanged(Long state) {
  cmdPortOutOpen.setCaption(serial::Connection::openButtonCaption(state));
  monitor_->setPortOpen(state >= 1);
  // A port that can report carrier detect makes "RevOnCD" usable again.
  if (state >= 1 && SerialPortOut->carrierDetect()) {
    noCarrierTold_ = false;
    chkRevOnCD.setEnabled(true);
  }
  // Frames are dropped from now on; the operator is told why, once, and
  // the console keeps showing it until the port is open again.
  if (state < 1 && portWanted_ && !link_.isLinkOpen()) {
    portWanted_ = false;
    showStatus(true, kPortLostNotice);
    setPortLost(true);
  } else if (state >= 1) {
    setPortLost(false);
  }
}

void frmOutDW::setPortLost(bool lost) {
  if (portLost_ == lost) return;
  portLost_ = lost;
  if (chkFilter.value() == 1) chkFilter.setCaption(lost ? kBoardLostCaption : "Stop Filter");
}

void frmOutDW::timerDummyMsg_Timer() {
  showStatus(false, {});
  // A lost board outlasts the notice time: its notice stays, without a
  // second beep.
  if (portLost_) sbStatus.setPanelText(1, kPortLostNotice);
}

// ---- the board monitor ----

void frmOutDW::cmdMonitor_Click() {
  monitor_->setPortOpen(link_.isLinkOpen());
  monitor_->showBeside(*this);
}

void frmOutDW::frameSent(const std::string& frame, bool portOpen) {
  pipeline_.frameSent();
  monitor_->frameSent(frame, portOpen);
  if (onFrame) onFrame(frame, portOpen);
}

// The carrier-detect line toggles the board location, at most once a
// second: the event stays off until the pause has run out. The level the
// board now stands for is kept, so that the end of the pause can tell
// whether the line has since gone elsewhere.
void frmOutDW::SerialPortOut_carrierChanged() {
  SerialPortOut->setCarrierEventsEnabled(false);
  carrierSeen_ = SerialPortOut->carrierDetect();
  showStatus(true, kToggleNotice);
  timerDebounceCD.setInterval(kCarrierPauseMs);
  timerDebounceCD.setTimerEnabled(true);
  board_.toggleBoardLocation();
}

// The pause is over. A line that changed during it (up and back down, say)
// is compared with the level the board was toggled for: if they differ the
// board follows now, as for a change, and another pause starts; otherwise
// changes are events again from here.
void frmOutDW::timerDebounceCD_Timer() {
  timerDebounceCD.setTimerEnabled(false);
  if (!reverseOnCarrier_) return;
  std::optional<bool> now = SerialPortOut->carrierDetect();
  if (now && carrierSeen_ && *now != *carrierSeen_) {
    SerialPortOut_carrierChanged();
    return;
  }
  SerialPortOut->setCarrierEventsEnabled(true);
}

void frmOutDW::SerialPortOut_carrierUnavailable() {
  chkRevOnCD.setEnabled(false);
  if (noCarrierTold_) return;
  noCarrierTold_ = true;
  showStatus(true, kNoCarrierNotice);
}

void frmOutDW::showStatus(bool show, const std::string& text) {
  if (show) {
    if (actionDepth_ > 0) {
      if (noticeGiven_) return;
      noticeGiven_ = true;
    }
    timerDummyMsg.setTimerEnabled(false);
    sbStatus.setPanelText(1, text);
    timerDummyMsg.setInterval(kNoticeMs);
    timerDummyMsg.setTimerEnabled(true);
    nox_.doBeep();
  } else {
    sbStatus.setPanelText(1, {});
    timerDummyMsg.setTimerEnabled(false);
  }
}

}  // namespace k21::display
