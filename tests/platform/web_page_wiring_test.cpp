// The program's own wiring of the board's web page: made at start from the
// settings file, reached from Preferences through its real widgets, which
// turn it on and off while the program runs.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include "app/window_factory.h"
#include "core/nox.h"
#include "display/web_page.h"
#include "inputs/board_library.h"
#include "platform/qt_environment.h"
#include "platform/qt_settings_store.h"
#include "platform/web_page_control.h"
#include "serial/testing/fake_serial_port.h"
#include "tests/platform/qt_app.h"
#include "tests/support/loopback_port.h"

namespace k21::platform {
namespace {

// The status line of an HTTP GET / on the loopback address; empty when no
// answer came.
std::string getPage(int port) {
  QTcpSocket s;
  s.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(port));
  if (!s.waitForConnected(5000)) return {};
  s.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  QByteArray answer;
  while (s.waitForReadyRead(5000)) answer += s.readAll();
  return answer.left(answer.indexOf("\r\n")).toStdString();
}

TEST(WebPageWiring, TheProgramsPreferencesTurnThePageOnAndOffThroughTheirWidgets) {
  testing::qtApp();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QtEnvironment platform;
  QtSettingsStore settings(dir.filePath(QStringLiteral("Kestrova21.ini")));
  serial::testing::FakeSerialPortFactory ports;
  inputs::NoBoardLibrary board;
  app::ProgramWindows windows(ports, board);
  core::Nox nox(platform.env, settings, windows);
  nox.loadSettings();
  std::unique_ptr<QtWebPageControl> web =
      app::startWebPage(nox, windows, display::readWebPageSettings(settings), {});
  ASSERT_NE(web, nullptr);
  EXPECT_FALSE(web->status().served) << "off until asked";

  int port = 0;
  {
    test_support::HeldPort free;
    port = free.port();
  }
  ASSERT_NE(port, 0);
  nox.showPrefs();
  ui::frmNoxPrefs* prefs = windows.info().prefs();
  ASSERT_NE(prefs, nullptr);
  QWidget* window = platform.host.window(*prefs);
  ASSERT_TRUE(testing::processUntil([&] { return window && window->isVisible(); }));
  FormBinding* b = platform.host.binding(*prefs);
  auto* serve = qobject_cast<QCheckBox*>(b->widget("chkWebServe"));
  auto* portBox = qobject_cast<QLineEdit*>(b->widget("tbWebPort"));
  auto* room = qobject_cast<QLineEdit*>(b->widget("tbWebRoom"));
  auto* status = qobject_cast<QLabel*>(b->widget("lblWebStatus"));
  auto* apply = qobject_cast<QPushButton*>(b->widget("cmdApply"));
  ASSERT_TRUE(serve && portBox && room && status && apply);
  EXPECT_EQ(serve->parentWidget(), b->widget("fraWeb"));
  EXPECT_EQ(status->text(), QStringLiteral("Not served: the page is off."));

  serve->click();
  portBox->selectAll();
  QTest::keyClicks(portBox, QString::number(port));
  QTest::keyClicks(room, QStringLiteral("Auditorium 3"));
  apply->click();
  EXPECT_EQ(status->text().toStdString(), "Served at http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_EQ(getPage(port), "HTTP/1.1 200 OK");
  EXPECT_EQ(settings.get("Web", "Port", ""), std::to_string(port));
  EXPECT_EQ(settings.get("Web", "Room", ""), "Auditorium 3");

  serve->click();
  QTest::mouseClick(qobject_cast<QPushButton*>(b->widget("cmdOK")), Qt::LeftButton);
  EXPECT_FALSE(test_support::acceptsConnections(port));
  EXPECT_EQ(settings.get("Web", "Port", ""), "0");
}

}  // namespace
}  // namespace k21::platform
