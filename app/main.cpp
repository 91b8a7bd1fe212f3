// kestrova21: the caption relay with its windows.
//
// Settings: the file named by KESTROVA21_SETTINGS, else Kestrova21/Kestrova21.ini
// in the per-user configuration folder. The program ends through the main
// module's shut-down (the exit button, File > Exit, the main window's close
// box, SIGTERM, SIGHUP, SIGINT or the application being told to quit),
// which runs the exit display task and saves the settings first.
//
// `kestrova21 --demo` plays the caption file shipped with the program
// through a simulated capture board into the board monitor, with no serial
// port and no settings file (app/demo.h); `--demo-out DEVICE` sends the
// board's frames to that serial line as well.
//
// `--web PORT` serves the board's web page on that port (loopback only;
// `--web-network` on every interface), as the "Web" settings and
// Preferences can (platform/web_page_control.h); for that run the command
// line comes first.

#include <QApplication>
#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/demo.h"
#include "app/window_factory.h"
#include "core/nox.h"
#include "inputs/board_loader.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_services.h"
#include "platform/qt_settings_store.h"
#include "platform/qt_shutdown_requests.h"
#include "platform/qt_timecode_source.h"
#include "platform/timed_text_xml.h"
#include "platform/web_board.h"
#include "platform/web_page_control.h"
#include "ui/info_windows.h"

namespace {
// `kestrova21 --print-help-path` prints the help start page the program
// would open and ends, with status 0 when that page exists: lets an
// installation be checked without a display.
int printHelpPath(int argc, char* argv[]) {
  QCoreApplication core(argc, argv);
  k21::platform::QtProcess process;
  std::string page = k21::ui::helpStartPage(process.programFolder());
  std::cout << page << std::endl;
  std::error_code ec;
  bool found =
      std::filesystem::is_regular_file(std::filesystem::path(std::u8string(page.begin(), page.end())), ec);
  return found ? 0 : 1;
}
}  // namespace

int main(int argc, char* argv[]) {
  if (argc == 2 && std::string_view(argv[1]) == "--print-help-path") return printHelpPath(argc, argv);
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrova21"));
  QApplication::setOrganizationName(QStringLiteral("Kestrova21"));
  // Closing windows never ends the program; only its shut-down does.
  QApplication::setQuitOnLastWindowClosed(false);

  k21::platform::QtEnvironment platform;
  k21::platform::installTimedTextReaders();
  std::vector<std::string> args(argv + 1, argv + argc);
  k21::platform::WebSettings web;
  std::string webProblem;
  const bool webOptionsRead = k21::platform::takeWebOptions(args, web, webProblem);
  if (!webOptionsRead) std::cerr << "kestrova21: " << webProblem << std::endl;
  // `--demo`: the program playing its own caption file, with no serial port
  // and the settings in memory only.
  if (std::find(args.begin(), args.end(), k21::app::kDemoOption) != args.end()) {
    k21::app::DemoOptions demo;
    std::string demoProblem;
    if (!k21::app::takeDemoOptions(args, demo, demoProblem)) std::cerr << "kestrova21: " << demoProblem << std::endl;
    return k21::app::runDemo(platform, demo, {web.port, web.network});
  }
  k21::platform::QtSettingsStore settings;
  k21::platform::QtSerialPortFactory ports(settings);
  std::string boardReport;
  std::unique_ptr<k21::inputs::BoardLibrary> board = k21::inputs::openBoardLibrary(
      settings, platform.process.programFolder(), [&] { return platform.timers.nowMs(); }, &boardReport);
  // A rehearsal on the simulated board says what it plays (or why it cannot).
  if (board->description() == "simulated board") std::cerr << "kestrova21: " << boardReport << std::endl;
  // Also shown in the board window's status bar when the board filter is chosen.
  if (const std::string why = board->problem(); !why.empty())
    std::cerr << "kestrova21: board library not used: " << why << std::endl;
  // The timed captions window follows a film's timecode heard on an audio input.
  k21::platform::QtTimecodeSource timecode(platform.pump);
  k21::app::ProgramWindows windows(ports, *board, timecode);

  k21::core::Nox nox(platform.env, settings, windows);
  // The command line comes before the settings file, for this run only.
  std::unique_ptr<k21::platform::QtWebPageControl> webPage =
      k21::app::startWebPage(nox, windows, k21::display::readWebPageSettings(settings), {web.port, web.network});
  k21::platform::ShutdownRequests requests([&nox] { nox.shutDownUnattended(); },
                                           [&nox] {
                                             if (nox.settingsLoaded()) nox.saveSettings();
                                           });
  nox.Main();
  return app.exec();
}
