// The program's windows: what the main module asks for, made from the
// window classes with the program's serial ports and capture board.
#pragma once

#include <functional>
#include <memory>

#include "core/windows.h"
#include "display/web_page.h"
#include "inputs/board_library.h"
#include "inputs/timecode_source.h"
#include "serial/serial_port_control.h"
#include "ui/info_windows.h"

namespace k21::display {
class frmOutDW;
}
namespace k21::platform {
class QtWebPageControl;
}

namespace k21::app {

class ProgramWindows : public core::WindowFactory {
 public:
  // Help windows open only what their address box may (regular files of a
  // help page's size).
  ProgramWindows(serial::SerialPortFactory& ports, inputs::BoardLibrary& board);
  // The timed captions window hears timecode through `timecode`; without
  // it, it has no audio input.
  ProgramWindows(serial::SerialPortFactory& ports, inputs::BoardLibrary& board, inputs::TimecodeSource& timecode);

  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox& nox) override;
  std::shared_ptr<core::L21Window> makeL21Serial(core::Nox& nox) override;
  std::shared_ptr<core::L21UsbWindow> makeL21USB(core::Nox& nox) override;
  std::shared_ptr<core::InputFilterWindow> makeAscii(core::Nox& nox) override;
  std::shared_ptr<core::InputFilterWindow> makeKey(core::Nox& nox) override;
  std::shared_ptr<core::InputFilterWindow> makeTDS(core::Nox& nox) override;
  std::shared_ptr<core::InputFilterWindow> makeTimed(core::Nox& nox) override;
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox& nox) override;
  void showAbout(core::Nox& nox, bool asSplash) override;
  void showPrefs(core::Nox& nox) override;
  void openHelp(core::Nox& nox) override;
  void showAnsiTable(core::Nox& nox) override;

  // Told of every output window made (the board's web page reads its frames).
  std::function<void(const std::shared_ptr<display::frmOutDW>&)> onOutputMade;
  // The board's web page: Preferences turns it on and off through it, and
  // it reads every output window made from now on.
  void useWebPage(platform::QtWebPageControl& web);
  // The interface windows, once made (tests look at them).
  ui::InfoWindows& info() { return info_; }

 private:
  serial::SerialPortFactory& ports_;
  inputs::BoardLibrary& board_;
  inputs::NoTimecodeSource noTimecode_;
  inputs::TimecodeSource& timecode_;
  ui::InfoWindows info_;
};

// The board's web page for `nox`, reading every output window `windows`
// makes and reached from Preferences, served as the settings `stored` say
// with the command line's values first. Where it listens, or why it cannot,
// is told on standard error (the program goes on without it).
std::unique_ptr<platform::QtWebPageControl> startWebPage(core::Nox& nox, ProgramWindows& windows,
                                                         const display::WebPageSettings& stored,
                                                         const display::WebPageCommandLine& commandLine);

}  // namespace k21::app
