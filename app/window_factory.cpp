#include "app/window_factory.h"

#include "display/frmOutDW.h"
#include "forms/form.h"
#include "inputs/frmInAscii.h"
#include "inputs/frmInKey.h"
#include "inputs/frmInTDS.h"
#include "inputs/frmInTimed.h"
#include "inputs/frmL21Serial.h"
#include "inputs/frmL21USB.h"
#include "platform/help_address.h"

namespace k21::app {

using forms::makeForm;

ProgramWindows::ProgramWindows(serial::SerialPortFactory& ports, inputs::BoardLibrary& board)
    : ports_(ports), board_(board) {
  info_.refuseHelpAddress = platform::helpAddressRefusal;
}

std::shared_ptr<core::MainWindow> ProgramWindows::makeMainWindow(core::Nox& nox) {
  return info_.makeMainWindow(nox);
}

std::shared_ptr<core::L21Window> ProgramWindows::makeL21Serial(core::Nox& nox) {
  return makeForm<inputs::frmL21Serial>(nox, ports_);
}

std::shared_ptr<core::L21UsbWindow> ProgramWindows::makeL21USB(core::Nox& nox) {
  return makeForm<inputs::frmL21USB>(nox, board_);
}

std::shared_ptr<core::InputFilterWindow> ProgramWindows::makeAscii(core::Nox& nox) {
  return makeForm<inputs::frmInAscii>(nox, ports_);
}

std::shared_ptr<core::InputFilterWindow> ProgramWindows::makeKey(core::Nox& nox) {
  return makeForm<inputs::frmInKey>(nox);
}

std::shared_ptr<core::InputFilterWindow> ProgramWindows::makeTDS(core::Nox& nox) {
  return makeForm<inputs::frmInTDS>(nox);
}

std::shared_ptr<core::InputFilterWindow> ProgramWindows::makeTimed(core::Nox& nox) {
  return makeForm<inputs::frmInTimed>(nox);
}

std::shared_ptr<core::OutputWindow> ProgramWindows::makeOutDW(core::Nox& nox) {
  return makeForm<display::frmOutDW>(nox, ports_);
}

void ProgramWindows::showAbout(core::Nox& nox, bool asSplash) {
  info_.showAbout(nox, asSplash);
}
void ProgramWindows::showPrefs(core::Nox& nox) {
  info_.showPrefs(nox);
}
void ProgramWindows::openHelp(core::Nox& nox) {
  info_.openHelp(nox);
}
void ProgramWindows::showAnsiTable(core::Nox& nox) {
  info_.showAnsiTable(nox);
}

}  // namespace k21::app
