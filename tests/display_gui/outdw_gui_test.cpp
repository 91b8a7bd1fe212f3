// The output window with the real parts: its layout file bound to Qt
// widgets, QSerialPort on a pseudo-terminal as the board's line, a real
// settings file, and the board emulator reading what reached the far end.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "display/board_emulator.h"
#include "display/frmOutDW.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_services.h"
#include "platform/qt_settings_store.h"
#include "platform/qt_window_host.h"
#include "tests/display/outdw_fixture.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::display {
namespace {

using serial_pty::FarEndReader;
using serial_pty::pumpUntil;

// Overrides only makeOutDW, so the output window is built on the ports passed in, here the Qt
// ones, while the base class gets dummy_.
class QtFactory : public testing::TestFactory {
 public:
  explicit QtFactory(serial::SerialPortFactory& ports) : TestFactory(dummy_), ports_(ports) {}
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox& nox) override {
    return forms::makeForm<frmOutDW>(nox, ports_);
  }

 private:
  testing::Ports dummy_;
  serial::SerialPortFactory& ports_;
};

// Members are built in the order declared and destroyed in reverse, and later ones are given
// earlier ones: ports takes store, factory takes ports, and nox takes env, store and factory. The
// window pointers come after nox, so the fixture lets go of them first. Keep this order when
// adding members.
class OutDWOnQt : public ::testing::Test {
 protected:
  // GoogleTest runs this before it builds the first fixture object, so testApp() is called ahead
  // of the constructors of the Qt members.
  static void SetUpTestSuite() { serial_pty::testApp(); }
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(dir.isValid());
    host.setLayoutPaths({QString::fromStdString(std::string(K21_SOURCE_DIR) + "/ui/layouts")});
    // Ties port number 2 to the pseudo-terminal. This has to be stored before switchOn(), because
    // the window opens its port while it is being switched on.
    store.set("Devices", "COM2", pty.path());
    main = core::testing::openMainWindow<testing::TestMainWindow>(nox);
    main->setLayoutName("k21TestMainWindow");  // no layout: built from the model
    main->show();
  }
  void switchOn() {
    main->outDW.setValue(1);
    w = std::dynamic_pointer_cast<frmOutDW>(st.frmOutDW);
    ASSERT_TRUE(w);
  }
  // The board after the far end has received at least `bytes` bytes.
  BoardEmulator& boardAfter(std::size_t bytes) {
    // The count is a running total since the test began, not an increment. far.all keeps
    // everything received, so only the part past fed goes to the emulator, which holds its state
    // from call to call; feeding it all again would replay old frames.
    EXPECT_TRUE(pumpUntil([&] { return far.all.size() >= bytes; })) << far.all.size() << " bytes arrived";
    screen.feed(std::string_view(far.all).substr(fed));
    fed = far.all.size();
    return screen;
  }
  template <class W>
  W* widget(const std::string& name) {
    return qobject_cast<W*>(host.binding(*w)->widget(name));
  }

  serial_pty::Pty pty;
  FarEndReader far{pty};
  QTemporaryDir dir;
  forms::testing::FakeEnvironment fakes;
  platform::QtEventPump pump;
  platform::QtTimerScheduler timers;
  platform::QtScreen qtScreen;
  platform::QtWindowHost host{qtScreen};
  forms::Environment env{pump,        timers,          host,         qtScreen,     fakes.messages,
                         fakes.files, fakes.clipboard, fakes.beeper, fakes.process};
  platform::QtSettingsStore store{dir.filePath("Kestrova21.ini")};
  platform::QtSerialPortFactory ports{store};
  QtFactory factory{ports};
  core::Nox nox{env, store, factory};
  core::AppState& st = nox.state();
  std::shared_ptr<testing::TestMainWindow> main;
  std::shared_ptr<frmOutDW> w;
  BoardEmulator screen;
  std::size_t fed = 0;
};

TEST_F(OutDWOnQt, SwitchedOnItErasesTheBoardAndWritesTheStartupCaption) {
  st.DoStartupBarker = true;
  st.StartupBarker = "Please adjust<br>your reflector";
  // Runs before switchOn(), since the caption is written to the board as the window comes up.
  nox.splitStartupBarker();
  switchOn();
  EXPECT_TRUE(fakes.messages.shown.empty());
  // Three erase frames of 6 bytes, then the two lines.
  BoardEmulator& b = boardAfter(3 * 6 + (5 + 13) + (5 + 14));
  // The two texts have 13 and 14 characters and each line takes 5 bytes more, so the wait was for
  // 18 + 18 + 19 = 55 bytes.
  EXPECT_TRUE(b.errors().empty());
  EXPECT_EQ(b.reflectorTrimmed(), "Please adjust\nyour reflector\n");

  ASSERT_NE(host.binding(*w), nullptr);
  EXPECT_TRUE(host.binding(*w)->layoutLoaded());
  for (forms::Control* c : w->controls()) {
    if (c->kind() == forms::Kind::Timer) continue;
    EXPECT_TRUE(host.binding(*w)->fromLayout(c->name())) << c->name();
  }
  EXPECT_EQ(widget<QAbstractButton>("cmdPortOutOpen")->text(), "Close");
  EXPECT_EQ(widget<QAbstractButton>("chkFilter")->text(), "Stop Filter");
  EXPECT_EQ(widget<QAbstractButton>("cmdPortOutSetup")->text(), "2:9600,n,8,1");
  EXPECT_EQ(widget<QAbstractButton>("cmdLuckyCharm")->text(), QString::fromUtf8("\u00FB"));

  // The command box shows a whole board line in a fixed-pitch font.
  auto* box = widget<QPlainTextEdit>("tbPending");
  ASSERT_NE(box, nullptr);
  QFontMetrics m(box->font());
  SCOPED_TRACE(QFontInfo(box->font()).family().toStdString());
  // A narrow and a wide character advance equally in a fixed-pitch font, so a proportional
  // fallback font fails here.
  EXPECT_EQ(m.horizontalAdvance('i'), m.horizontalAdvance('W'));
  EXPECT_EQ(m.horizontalAdvance('1'), m.horizontalAdvance('M'));
  EXPECT_GE(box->viewport()->width(), 32 * m.horizontalAdvance('0'));
  EXPECT_EQ(box->toPlainText(), frmOutDW::kRuler);
}

TEST_F(OutDWOnQt, ButtonsAndTypingOnTheWidgetsDriveTheBoard) {
  st.DoStartupBarker = false;
  switchOn();
  // Without a caption only the three erase frames of 6 bytes arrive. The Rear button then adds 6
  // bytes, hence the total of 24 below.
  boardAfter(18);
  widget<QAbstractButton>("cmdBoardRear")->click();
  EXPECT_EQ(boardAfter(24).location(), BoardLocation::Rear);
  EXPECT_TRUE(screen.reversedText());

  // Typed 7 in the line count box: it reads 3 again.
  auto* lines = widget<QLineEdit>("tbScrollLines");
  lines->selectAll();
  QTest::keyClicks(lines, "7");
  EXPECT_EQ(w->tbScrollLines.text(), "3");
  EXPECT_EQ(lines->text(), "3");
  widget<QScrollBar>("VScrollLines")->setValue(1);
  EXPECT_EQ(w->options().lineCount, 1);
  EXPECT_EQ(lines->text(), "1");

  // A caption line typed into the command box and sent with "Send@".
  auto* box = widget<QPlainTextEdit>("tbPending");
  // The box starts out holding the ruler, which would otherwise remain beside the typed text.
  box->clear();
  QTest::keyClicks(box, "HELLO THERE");
  EXPECT_EQ(w->tbPending.text(), "HELLO THERE");
  widget<QAbstractButton>("cmdSendAt")->click();
  // The 16 bytes are 5 plus the 11 characters of the text. The board has shown reversed text since
  // the Rear button, so the row is mirrored back and its trailing blanks are cut before the
  // comparison.
  EXPECT_EQ(rtrimSpaces(mirrorRow(boardAfter(24 + 16).row(1))), "HELLO THERE");
  EXPECT_TRUE(screen.errors().empty());
}

TEST_F(OutDWOnQt, SwitchedOffItClosesThePortAndStoresItsSettings) {
  st.DoStartupBarker = false;
  switchOn();
  boardAfter(18);
  // The fixture's w keeps the window alive after it is switched off, so the port can still be
  // asked for its state then.
  auto* port = dynamic_cast<platform::QtSerialPort*>(w->SerialPortOut.get());
  ASSERT_NE(port, nullptr);
  EXPECT_EQ(port->portOpenState(), 1);
  main->outDW.setValue(0);
  EXPECT_EQ(port->portOpenState(), 0);
  EXPECT_FALSE(w->visible());
  EXPECT_FALSE(st.bOutDW);
  // The settings are flushed and then read through a second store on the same path, so the values
  // come from the file and not from what store holds in memory.
  ASSERT_TRUE(store.flush());
  platform::QtSettingsStore reread(store.path());
  EXPECT_EQ(reread.get("DWPort", "port", "?"), "2");
  EXPECT_EQ(reread.get("DWPort", "baud", "?"), "9600");
  EXPECT_EQ(reread.get("DWPort", "parity", "?"), "0");
  EXPECT_EQ(reread.get("DWPort", "databits", "?"), "8");
  // Getting the default back shows that this key was not stored, unlike the four above.
  EXPECT_EQ(reread.get("DWPort", "stopbits", "absent"), "absent");
}

}  // namespace
}  // namespace k21::display
