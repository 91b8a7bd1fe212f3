// The help viewer's address box opens only regular files of a help page's
// size: a device, a pipe, a folder or a huge file is refused at once with
// the reason, through the real window and browser as well.
#include "platform/help_address.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <filesystem>

#include "app/window_factory.h"
#include "core/nox.h"
#include "core/settings_store.h"
#include "inputs/board_library.h"
#include "platform/qt_environment.h"
#include "serial/testing/fake_serial_port.h"
#include "tests/platform/qt_app.h"

namespace k21::platform {
namespace {

class HelpAddress : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    fifo = dir.filePath(QStringLiteral("page.fifo")).toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    page = dir.filePath(QStringLiteral("page.htm")).toStdString();
    QFile small(QString::fromStdString(page));
    ASSERT_TRUE(small.open(QIODevice::WriteOnly));
    small.write("<html><title>A page</title></html>");
    huge = dir.filePath(QStringLiteral("huge.htm")).toStdString();
    QFile big(QString::fromStdString(huge));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    ASSERT_TRUE(big.resize(100LL * 1024 * 1024));  // sparse
  }
  QTemporaryDir dir;
  std::string fifo, page, huge;
};

TEST_F(HelpAddress, OnlyRegularFilesOfAHelpPagesSizeAreOpened) {
  struct Row {
    std::string address;
    const char* told;  // nullptr: opened
  };
  const Row rows[] = {
      {"/dev/zero", "is not a file"},
      {"/DEV/ZERO", "is not a file"},  // found as the browser finds it, whatever the case
      {"file:///dev/zero", "is not a file"},
      {fifo, "is not a file"},
      {dir.path().toStdString(), "is not a file"},
      {huge, "far larger than a help page"},
      {page, nullptr},
      {"file://" + page, nullptr},
      {dir.filePath(QStringLiteral("missing.htm")).toStdString(), nullptr},
      {"http://example.org/", nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.address);
    const std::string why = helpAddressRefusal(r.address);
    if (!r.told) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(r.told), std::string::npos) << why;
      EXPECT_NE(why.find("is not opened"), std::string::npos) << why;
    }
  }
}

class RecordedMessages : public forms::MessageBoxes {
 public:
  void message(const std::string& text) override { shown.push_back(text); }
  std::vector<std::string> shown;
};

// The program's own help window, typed into: a pipe as the address is
// answered at once (opening it would wait for a writer that never comes),
// the page stays; a help page is then opened as before.
TEST_F(HelpAddress, TheHelpWindowAnswersAPipeAtOnceAndStaysUsable) {
  testing::qtApp();
  QtEnvironment qt;
  RecordedMessages messages;
  forms::Environment env{qt.pump, qt.timers, qt.host, qt.screen, messages, qt.files, qt.clipboard, qt.beeper, qt.process};
  core::MemorySettingsStore settings;
  serial::testing::FakeSerialPortFactory ports;
  inputs::NoBoardLibrary board;
  app::ProgramWindows windows(ports, board);
  core::Nox nox(env, settings, windows);
  nox.openHelp();
  QComboBox* box = nullptr;
  QTextBrowser* view = nullptr;
  ASSERT_TRUE(testing::processUntil([&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (!w->isVisible() || w->windowTitle().isEmpty()) continue;
      if (auto* b = w->findChild<QComboBox*>(QStringLiteral("cboAddress"))) box = b;
      if (auto* v = w->findChild<QTextBrowser*>(QStringLiteral("brwWebBrowser"))) view = v;
    }
    return box && view && box->lineEdit();
  }));
  const QUrl before = view->source();
  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), QString::fromStdString(fifo));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  testing::processUntil([&] { return !messages.shown.empty(); });
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].find(fifo + "\" is not opened"), std::string::npos) << messages.shown[0];
  EXPECT_EQ(view->source(), before);

  box->lineEdit()->selectAll();
  QTest::keyClicks(box->lineEdit(), QString::fromStdString(page));
  QTest::keyClick(box->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(testing::processUntil([&] { return view->source() == QUrl::fromLocalFile(QString::fromStdString(page)); }));
  EXPECT_EQ(messages.shown.size(), 1u);
}

}  // namespace
}  // namespace k21::platform
