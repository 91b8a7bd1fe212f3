// The program's own wiring on real widgets: start-up through the splash to
// the main window, a capture loop running on the Line-21
// serial window, then each way out ending the process with the settings
// file written. Serial ports and the capture board are stand-ins.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>

#include "app/window_factory.h"
#include "core/nox.h"
#include "inputs/board_library.h"
#include "platform/qt_environment.h"
#include "platform/qt_settings_store.h"
#include "serial/testing/fake_serial_port.h"
#include "tests/platform/qt_app.h"

namespace k21::platform {
namespace {

// The settings file of this test and of the program run in its child.
QString settingsFile() {
  return QDir::temp().filePath(QStringLiteral("k21_program_%1.ini").arg(testing::sharedToken()));
}

enum ExitCode { kNotShown = 10, kWrongWindow = 11, kNoCapture = 12, kReturned = 13 };

using Leave = std::function<void(forms::Form& main, FormBinding& binding)>;

[[noreturn]] void runProgramUntil(const QString& settingsPath, const Leave& leave) {
  testing::qtApp();
  QtEnvironment platform;
  QtSettingsStore settings(settingsPath);
  serial::testing::FakeSerialPortFactory ports;
  inputs::NoBoardLibrary board;
  app::ProgramWindows windows(ports, board);
  core::Nox nox(platform.env, settings, windows);

  // Once the splash has gone and the main window is up (a capture loop may
  // be running by then: the checks come from inside its event processing).
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
    auto& main = nox.state().frmNox;
    if (!main || !main->form().visible() || nox.captureDepth() < 1) return;
    watch.stop();
    FormBinding* b = platform.host.binding(main->form());
    if (!b) std::_Exit(kNotShown);
    QMainWindow* w = b->window();
    // Where it sits on a desktop is for tests/desktop, under a window manager.
    if (w->windowTitle() != QStringLiteral("Kestrova 21") || !w->isVisible())
      std::_Exit(kWrongWindow);
    leave(main->form(), *b);
  });
  watch.start(50);
  QTimer::singleShot(20000, [&] { std::_Exit(nox.state().frmNox ? kNoCapture : kNotShown); });
  nox.Main();
  QApplication::exec();
  std::_Exit(kReturned);
}

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    path = settingsFile();
    QFile::remove(path);
    // Odd values: each falls back to its default.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nBeepOnMessage=yes\nExitDisplayTask=99999\nStartupBarker=\nObfuscateType=two\n");
  }
  void TearDown() override { QFile::remove(path); }

  void expectDefaultsWritten() {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("BeepOnMessage=False")) << text.toStdString();
    EXPECT_TRUE(text.contains("ExitDisplayTask=1")) << text.toStdString();
    EXPECT_TRUE(text.contains("InputFilterType=1")) << text.toStdString();
    EXPECT_TRUE(text.contains("ObfuscateType=0")) << text.toStdString();
  }

  QString path;
};

TEST_F(ProgramTest, FileExitEndsTheProgramWithTheSettingsSaved) {
  EXPECT_EXIT(runProgramUntil(settingsFile(),
                              [](forms::Form&, FormBinding& b) { b.action("mnuFileExit")->trigger(); }),
              ::testing::ExitedWithCode(0), "");
  expectDefaultsWritten();
}

TEST_F(ProgramTest, TheMainWindowsCloseBoxEndsTheProgramWithTheSettingsSaved) {
  EXPECT_EXIT(runProgramUntil(settingsFile(), [](forms::Form&, FormBinding& b) { b.window()->close(); }),
              ::testing::ExitedWithCode(0), "");
  expectDefaultsWritten();
}

}  // namespace
}  // namespace k21::platform
