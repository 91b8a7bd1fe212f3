// The program's parts in one process on the offscreen platform: its own
// window factory, the real binder and widgets, QSerialPort over
// pseudo-terminals, the settings file, the splash, the main window, the
// output window, both Line-21 windows and the simulated board. The operator switches between the decoder box and the
// board by clicking the main window's option buttons while captions flow.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/window_factory.h"
#include "core/nox.h"
#include "inputs/board_simulated.h"
#include "inputs/frmL21Serial.h"
#include "inputs/frmL21USB.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "tests/l21_e2e/e2e_support.h"

namespace k21::e2e {
namespace {

QApplication& app() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
  static int argc = 1;
  static char name[] = "k21_l21_e2e_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// The operator's click on a main window widget, through Qt.
void clickWidget(const char* name) {
  for (QWidget* w : QApplication::allWidgets()) {
    if (w->objectName() == QLatin1String(name)) {
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();
        return;
      }
    }
  }
  ADD_FAILURE() << "no button " << name;
}

TEST(ProgramParts, SwitchingBetweenTheDecoderBoxAndTheBoardWhileCaptionsFlow) {
  app();
  TempFolder dir("k21_l21_switch");
  Pty in, out;
  ASSERT_TRUE(in.ok() && out.ok());
  writeFile(dir.path / "settings.ini", test_support::lineSettings(in.path(), out.path()));

  platform::QtEnvironment platform;
  platform::QtSettingsStore settings(QString::fromStdString((dir.path / "settings.ini").string()));
  platform::QtSerialPortFactory ports(settings);
  inputs::SimulatedBoard board;
  inputs::SimulatedBoard::Board& pci = board.addPciBoard(0x300);
  board.pacePerFrame([&] { return platform.timers.nowMs(); });
  app::ProgramWindows windows(ports, board);
  core::Nox nox(platform.env, settings, windows);
  BoardReader reader;

  // The script runs from the event loops the program runs (its capture
  // loops), one step per tick; clicks go through single shots, since a
  // click may run a capture loop of its own.
  int step = 0;
  int depthAtClick = 0;
  std::vector<std::string> seen;
  std::string failure;
  QElapsedTimer since;
  since.start();
  auto next = [&] {
    ++step;
    since.restart();
  };
  auto shows = [&](const std::string& text) {
    return reader.board.reflectorTrimmed().find(text) != std::string::npos;
  };
  QTimer script;
  script.setInterval(10);
  QObject::connect(&script, &QTimer::timeout, [&] {
    reader.pull(out);
    if (seen.empty() || seen.back() != reader.board.reflectorTrimmed())
      seen.push_back(reader.board.reflectorTrimmed());
    // The first step waits out the splash too.
    if (since.elapsed() > (step == 0 ? 20000 : 8000)) {
      auto usbWindow = std::dynamic_pointer_cast<inputs::frmL21USB>(nox.state().frmL21USB);
      failure = "step " + std::to_string(step) + " timed out (capture depth " +
                std::to_string(nox.captureDepth()) + ", board window " +
                (usbWindow ? (usbWindow->firstActivation ? "never activated" : "activated") : "none") + ", " +
                std::to_string(pci.pendingWords()) + " words unread, " + std::to_string(board.reads[0xFE]) +
                " status reads); board:\n" + reader.board.reflector();
      nox.stopCapture();
      script.stop();
      return;
    }
    auto serialWindow = std::dynamic_pointer_cast<inputs::frmL21Serial>(nox.state().frmL21Serial);
    switch (step) {
      case 0:  // the decoder box's port is open and its capture loop runs
        if (serialWindow && serialWindow->SerialPort.portOpenState() >= 1 && nox.captureDepth() > 0) {
          in.send(cc::popOn({"SERIAL ONE"}));
          next();
        }
        break;
      case 1:
        if (shows("SERIAL ONE")) {
          pci.feedBytes(cc::popOn({"BOARD TWO"}));
          QTimer::singleShot(0, [] { clickWidget("obIFL21USB"); });
          next();
        }
        break;
      case 2:  // the board window is up; the box's port is closed now
        if (!serialWindow || serialWindow->SerialPort.portOpenState() < 1) {
          in.send(cc::popOn({"SERIAL LOST"}));
          next();
        }
        break;
      case 3:
        if (shows("BOARD TWO")) {
          depthAtClick = nox.captureDepth();
          QTimer::singleShot(0, [] { clickWidget("obIFL21Serial"); });
          next();
        }
        break;
      case 4:  // the decoder box's port is open again and its new loop runs
        if (serialWindow && serialWindow->SerialPort.portOpenState() >= 1 &&
            nox.captureDepth() > depthAtClick) {
          pci.feedBytes(cc::popOn({"BOARD LOST"}));
          in.send(cc::popOn({"SERIAL THREE"}));
          next();
        }
        break;
      case 5:
        if (shows("SERIAL THREE")) {
          next();
          nox.stopCapture();
          script.stop();
        }
        break;
    }
  });
  script.start();
  nox.Main();  // returns when the capture loops have ended
  // The stop may have come before a nested window's loop was left.
  for (int i = 0; i < 50 && nox.captureDepth() > 0; ++i) QCoreApplication::processEvents();

  EXPECT_EQ(failure, "");
  EXPECT_EQ(step, 6);
  for (const std::string& view : seen) {
    EXPECT_EQ(view.find("LOST"), std::string::npos) << view;
  }
  EXPECT_TRUE(reader.board.errors().empty());
  EXPECT_EQ(pci.pendingWords() > 0, true);  // the board's last caption was never read
  EXPECT_TRUE(nox.state().bIFL21Serial);

  // The windows go before the parts they use.
  auto& st = nox.state();
  if (st.frmOutDW) st.frmOutDW->hideForm();
  if (st.frmL21Serial) st.frmL21Serial->hideForm();
  st.frmL21Serial.reset();
  st.frmL21USB.reset();
  st.frmOutDW.reset();
  st.frmNox.reset();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace
}  // namespace k21::e2e
