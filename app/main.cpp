// kestrova21: the caption relay with its windows.
//
// Settings: the file named by KESTROVA21_SETTINGS, else Kestrova21/Kestrova21.ini
// in the per-user configuration folder. The program ends through the main
// module's shut-down (the exit button, File > Exit or the main window's
// close box), which saves the settings first.

#include <QApplication>
#include <memory>
#include <string>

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
  k21::platform::QtSettingsStore settings;
  k21::platform::QtSerialPortFactory ports(settings);
  std::unique_ptr<k21::inputs::BoardLibrary> board = k21::inputs::openBoardLibrary(
      settings, platform.process.programFolder(), [&] { return platform.timers.nowMs(); });
  k21::app::ProgramWindows windows(ports, *board);

  k21::core::Nox nox(platform.env, settings, windows);
  nox.Main();
  return app.exec();
}
