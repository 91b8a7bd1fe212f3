// Start-up, shut-down and the small services of the main module.
#include "core/nox.h"

#include <cstdio>

namespace k21::core {

Nox::Nox(forms::Environment& env, SettingsStore& settings, WindowFactory& windows)
    : env_(env), settings_(settings), windows_(windows), l21_(*this) {}

Nox::~Nox() { watchBoard(false); }

void Nox::Main() {
  env_.screen.setMousePointer(forms::MousePointer::Busy);
  // The about box as a splash: modal, it closes itself after five seconds.
  windows_.showAbout(*this, true);
  env_.screen.setMousePointer(forms::MousePointer::Default);

  st_.Obfuscate = false;
  st_.ObfuscateType = 0;
  st_.NewLine = "\r\n";
  st_.l21Channel = 0;
  st_.bStopCapture = false;
  emptyQueue();

  loadSettings();

  // The main window loads (its load handler lays it out) before it is
  // placed and shown.
  st_.frmNox = windows_.makeMainWindow(*this);
  std::shared_ptr<MainWindow> main = st_.frmNox;
  main->form().load();
  main->form().move(0, 0);
  main->form().show(forms::ShowMode::Modeless);

  // Settings that could not be read, or will not be saved, are told once,
  // before anything else can report; start-up goes on behind the box.
  settingsToldAtStart_ = settings_.problem();
  if (!settingsToldAtStart_.empty()) env_.messages.notify(settingsToldAtStart_);

  // LED output on: the check box's handler creates and shows the output window.
  main->chkOutDW().setValue(1);

  // The Line-21 filter of the last run comes back, and the timed captions
  // with the file they played; the others do not. The serial window's
  // showForm runs its capture loop, so this may return only when that loop
  // ends.
  switch (st_.InputFilterType) {
    case 1:
      st_.bIFL21Serial = true;
      main->obIFL21Serial().setValue(true);
      break;
    case 2:
      st_.bIFL21USB = true;
      main->obIFL21USB().setValue(true);
      break;
    case kTimedFilterType:
      if (forms::OptionButton* timed = main->timedOption()) timed->setValue(true);
      else selectInputFilter(FilterKind::Timed);
      break;
    default:
      break;
  }
}

void Nox::shutDown() {
  // The sequence processes events (its pump, and whatever the windows' hide
  // operations wait for); a close or exit request handled there must not
  // start it a second time.
  if (shuttingDown_) return;
  shuttingDown_ = true;

  if (st_.bOutDW) {
    std::shared_ptr<OutputWindow> out = st_.frmOutDW;
    if (out) {
      if (st_.ExitDisplayTask == 1) out->showStartupBarker(true);
      else if (st_.ExitDisplayTask == 2) out->DWErase();
    }
  }

  // Lets the board commands above, serial and timer events run out.
  pumpEvents(10000);

  doStatus("Closing input filter. Stand by...");
  env_.screen.setMousePointer(forms::MousePointer::Busy);

  if (st_.bOutDW) {
    std::shared_ptr<OutputWindow> out = st_.frmOutDW;
    if (out) out->hideForm();
  }
  if (st_.bIFL21Serial) {
    std::shared_ptr<L21Window> w = st_.frmL21Serial;
    if (w) w->hideForm();
  }
  if (st_.bIFL21USB) {
    std::shared_ptr<L21UsbWindow> w = st_.frmL21USB;
    if (w) w->hideForm();
  }
  if (st_.bIFTimed) {  // keeps its file, start time and offset
    std::shared_ptr<InputFilterWindow> w = st_.frmInTimed;
    if (w) w->hideForm();
  }

  // The process ends without unwinding: what was written must be on disk.
  // Asked to end before the settings were loaded (a signal during the
  // splash), the preference fields hold nothing of the operator's: only
  // what the store holds is written.
  if (settingsLoaded_) saveSettings(attended_);
  else commitSettings(attended_);
  env_.screen.setMousePointer(forms::MousePointer::Default);
  env_.process.exitNow(0);
}

void Nox::shutDownUnattended() {
  if (!shuttingDown_) attended_ = false;
  shutDown();
}

void Nox::doBeep() {
  env_.beeper.beep(740, 250);
  env_.beeper.beep(400, 250);
}

void Nox::doStatus(const std::string& text) {
  std::shared_ptr<MainWindow> main = st_.frmNox;
  if (main) main->doStatus(text);
}

void Nox::pumpEvents(int n) {
  for (int i = 0; i < n; ++i) env_.pump.processPendingEvents();
}

line21::DecoderWindow* Nox::activeL21Window() {
  if (st_.bIFL21Serial) return st_.frmL21Serial.get();
  if (st_.bIFL21USB) return st_.frmL21USB.get();
  return nullptr;
}

}  // namespace k21::core
