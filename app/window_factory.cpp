/*
 * Builds the program's windows on request, giving each the serial ports, capture board or timecode
 * source it needs, and passes the dialogs and help on to one shared InfoWindows object.
 * startWebPage ties in the board's web page by installing a callback that makeOutDW runs for each
 * new output window. It must therefore be called before the output window is made.
 */
#include "app/window_factory.h"

#include <iostream>

#include "display/frmOutDW.h"
#include "forms/form.h"
#include "platform/web_page_control.h"
#include "inputs/frmInAscii.h"
#include "inputs/frmInKey.h"
#include "inputs/frmInTDS.h"
#include "inputs/frmInTimed.h"
#include "inputs/frmL21Serial.h"
#include "inputs/frmL21USB.h"
#include "platform/help_address.h"

namespace k21::app {

using forms::makeForm;

// noTimecode_ is not yet constructed when it is passed on; this works because the other
// constructor merely binds a reference to it.
ProgramWindows::ProgramWindows(serial::SerialPortFactory& ports, inputs::BoardLibrary& board)
    : ProgramWindows(ports, board, noTimecode_) {}

// Ports, board and timecode source are kept by reference, so they must outlive this object.
ProgramWindows::ProgramWindows(serial::SerialPortFactory& ports, inputs::BoardLibrary& board,
                               inputs::TimecodeSource& timecode)
    : ports_(ports), board_(board), timecode_(timecode) {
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
  return makeForm<inputs::frmInTimed>(nox, timecode_);
}

std::shared_ptr<core::OutputWindow> ProgramWindows::makeOutDW(core::Nox& nox) {
  auto out = makeForm<display::frmOutDW>(nox, ports_);
  // Unset until useWebPage or a caller assigns it; calling an empty std::function would throw.
  if (onOutputMade) onOutputMade(out);
  return out;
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

// Replaces an earlier onOutputMade. Both info_ and the callback keep a plain pointer, so web must
// live as long as windows may still be made or Preferences opened.
void ProgramWindows::useWebPage(platform::QtWebPageControl& web) {
  info_.webPage = &web;
  platform::QtWebPageControl* w = &web;
  onOutputMade = [w](const std::shared_ptr<display::frmOutDW>& out) { w->attach(out); };
}

std::unique_ptr<platform::QtWebPageControl> startWebPage(core::Nox& nox, ProgramWindows& windows,
                                                         const display::WebPageSettings& stored,
                                                         const display::WebPageCommandLine& commandLine) {
  auto web = std::make_unique<platform::QtWebPageControl>(nox, commandLine);
  windows.useWebPage(*web);
  // When the page is neither served nor reports a problem, nothing is printed.
  const display::WebPageStatus st = web->serve(stored);
  if (st.served)
    std::cerr << "kestrova21: board web page at " << st.address << std::endl;
  else if (!st.problem.empty())
    std::cerr << "kestrova21: board web page not served: " << cp1252ToUtf8(st.problem) << std::endl;
  // Returned even when not served, since windows already points to it. Moving the unique_ptr does
  // not move the object, so those pointers stay valid while the caller keeps it.
  return web;
}

}  // namespace k21::app
