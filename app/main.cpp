// kestrova21: the caption relay with its windows.
//
// Settings: the file named by KESTROVA21_SETTINGS, else Kestrova21/Kestrova21.ini
// in the per-user configuration folder. The program ends through the main
// module's shut-down (the exit button, File > Exit or the main window's
// close box), which saves the settings first.
//
// `kestrova21 --demo` plays the caption file shipped with the program
// through a simulated capture board into the board monitor, with no serial
// port and no settings file (app/demo.h).

#include <QApplication>
#include <memory>
#include <string>

#include "app/demo.h"
#include "app/window_factory.h"
#include "core/nox.h"
#include "inputs/board_loader.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Kestrova21"));
  QApplication::setOrganizationName(QStringLiteral("Kestrova21"));
  // Closing windows never ends the program; only its shut-down does.
  QApplication::setQuitOnLastWindowClosed(false);

  k21::platform::QtEnvironment platform;
  // `--demo`: the program playing its own caption file, with no serial port
  // and the settings in memory only.
  for (int i = 1; i < argc; ++i)
    if (argv[i] == std::string(k21::app::kDemoOption)) return k21::app::runDemo(platform);
  k21::platform::QtSettingsStore settings;
  k21::platform::QtSerialPortFactory ports(settings);
  std::unique_ptr<k21::inputs::BoardLibrary> board = k21::inputs::openBoardLibrary(
      settings, platform.process.programFolder(), [&] { return platform.timers.nowMs(); });
  k21::app::ProgramWindows windows(ports, *board);

  k21::core::Nox nox(platform.env, settings, windows);
  nox.Main();
  return app.exec();
}
