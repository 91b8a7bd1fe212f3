// The three text windows on real widgets: their layout files bound to Qt
// widgets, keys typed into the widgets, and (for the ASCII serial window)
// QSerialPort on a pseudo-terminal.
#include <gtest/gtest.h>

#include <QAction>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "platform/qt_event_pump.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_services.h"
#include "platform/qt_window_host.h"
#include "tests/inputs_text/rig.h"
#include "tests/serial_pty/pty_support.h"

namespace k21::inputs {
namespace {

using serial_pty::pumpUntil;

// The notice's beeps, without the half second of waiting each.
class SilentBeeper : public forms::Beeper {
 public:
  void beep(int hz, int ms) override { tones.push_back({hz, ms}); }
  std::vector<std::pair<int, int>> tones;
};

// Every character of a caption row takes the same width, so rows, rulers
// and panes line up column by column (whatever fixed-pitch font the
// machine has in place of the one the windows name).
bool columnsLineUp(const QFont& font) {
  QFontMetrics m(font);
  const int w = m.horizontalAdvance(QLatin1Char(' '));
  for (QChar c : QStringLiteral("iWm1.M_\u00e9"))
    if (m.horizontalAdvance(c) != w) return false;
  return w > 0;
}

class TextWindowsOnQt : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { serial_pty::testApp(); }
  void SetUp() override {
    host.setLayoutPaths({QString::fromStdString(std::string(K21_SOURCE_DIR) + "/ui/layouts")});
    main = core::testing::openMainWindow<testing::RigMain>(nox);
    main->setLayoutName("k21TestMainWindow");  // no layout: built from the model
    main->show();
    out = std::static_pointer_cast<testing::RecordingOutput>(factory.makeOutDW(nox));
    out->setLayoutName("k21TestOutput");
    st.frmOutDW = out;
    st.bOutDW = true;
  }
  template <class W>
  W* widget(forms::Form& f, const std::string& name) {
    return qobject_cast<W*>(host.binding(f)->widget(name));
  }
  void expectFromLayout(forms::Form& f) {
    ASSERT_NE(host.binding(f), nullptr);
    EXPECT_TRUE(host.binding(f)->layoutLoaded());
    for (forms::Control* c : f.controls()) {
      if (c->kind() != forms::Kind::Timer && c->kind() != forms::Kind::MenuItem) {
        EXPECT_TRUE(host.binding(f)->fromLayout(c->name())) << c->name();
      }
    }
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> v;
    for (const auto& c : out->calls)
      if (c.style == core::styleLine) v.push_back(rtrimSpaces(c.line));
    return v;
  }
  // Runs the steps one after the other from the event loop (a capture loop
  // drains the queue between them), then stops the capture loop. A step
  // that returns false runs again at the next tick, until it returns true
  // (for what arrives from outside); after 30 s the loop is stopped anyway.
  void steps(std::vector<std::function<bool()>> list) {
    steps_ = std::move(list);
    next_ = 0;
    clock_.start();
    tick_.setInterval(10);
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      if (next_ < steps_.size() && clock_.elapsed() < 30000) {
        if (steps_[next_]()) ++next_;
      } else {
        EXPECT_EQ(next_, steps_.size()) << "a step never completed";
        tick_.stop();
        nox.stopCapture();
      }
    });
    tick_.start();
  }

  forms::testing::FakeEnvironment fakes;
  SilentBeeper beeper;
  platform::QtEventPump pump;
  platform::QtTimerScheduler timers;
  platform::QtScreen qtScreen;
  platform::QtWindowHost host{qtScreen};
  forms::Environment env{pump,        timers,          host,   qtScreen,     fakes.messages,
                         fakes.files, fakes.clipboard, beeper, fakes.process};
  core::MemorySettingsStore store;
  platform::QtSerialPortFactory ports{store};
  testing::RigFactory factory{ports};
  core::Nox nox{env, store, factory};
  core::AppState& st = nox.state();
  std::shared_ptr<testing::RigMain> main;
  std::shared_ptr<testing::RecordingOutput> out;
  QTimer tick_;
  QElapsedTimer clock_;
  std::vector<std::function<bool()>> steps_;
  std::size_t next_ = 0;
};

TEST_F(TextWindowsOnQt, KeysTypedIntoTheBoxBecomeLinesAndWrap) {
  std::shared_ptr<frmInKey> w;
  QLineEdit* box = nullptr;
  std::string carried;
  std::string noticeShown;
  steps({
      [&] {
        w = factory.key.lock();
        expectFromLayout(*w);
        box = widget<QLineEdit>(*w, "tbInput");
        noticeShown = widget<QLabel>(*w, "lblNotify")->text().toStdString();
        QTest::keyClicks(box, "HELLO THERE");
        QTest::keyClick(box, Qt::Key_Return);
        return true;
      },
      [&] {
        EXPECT_EQ(box->text(), "");  // the line went out
        // 31 characters with a space at 31, then two more keys: the line
        // wraps after the space and the box goes on with the rest.
        QTest::keyClicks(box, QString::fromStdString(std::string(30, 'a') + " bc"));
        return true;
      },
      [&] {
        carried = box->text().toStdString();
        return true;
      },
      [&] {
        QTest::keyClicks(box, "d caf");
        QTest::sendKeyEvent(QTest::Click, box, Qt::Key_Eacute, QString::fromUtf8("\u00e9"), Qt::NoModifier);
        QTest::keyClick(box, Qt::Key_Return);
        return true;
      },
  });
  main->key.click();  // the selection runs the capture loop until the steps stop it
  ASSERT_TRUE(w);
  EXPECT_EQ(nox.captureDepth(), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"HELLO THERE", std::string(30, 'a'), "bcd caf\xe9"}));
  EXPECT_EQ(carried, "bc");
  EXPECT_EQ(noticeShown, "Better Type Fast!!");
  EXPECT_EQ(beeper.tones.size(), 6u);
  // The ruler stands over the box column for column.
  QLabel* ruler = widget<QLabel>(*w, "Label1");
  ASSERT_NE(ruler, nullptr);
  EXPECT_TRUE(columnsLineUp(box->font()));
  EXPECT_EQ(QFontMetrics(ruler->font()).horizontalAdvance(ruler->text()),
            QFontMetrics(box->font()).horizontalAdvance(ruler->text()));
}

TEST_F(TextWindowsOnQt, CaptionFileStepsFromKeysButtonsAndMenus) {
  main->tds.click();
  std::shared_ptr<frmInTDS> w = factory.tds.lock();
  ASSERT_TRUE(w);
  expectFromLayout(*w);
  fakes.files.answer = forms::ChosenFile{
      std::string(K21_SOURCE_DIR) + "/tests/inputs_text/fixtures/blank_runs.txt", "blank_runs.txt"};
  QTest::mouseClick(widget<QPushButton>(*w, "cmdSelectTDSFile"), Qt::LeftButton);
  EXPECT_EQ(widget<QLineEdit>(*w, "tbTDSFile")->text(), "blank_runs.txt");
  host.flushPanes();
  QTextEdit* deck = widget<QTextEdit>(*w, "rtbCaptionNext");
  QTextEdit* shown = widget<QTextEdit>(*w, "rtbCaptionCurrent");
  EXPECT_EQ(deck->toPlainText(), "ONE");
  EXPECT_TRUE(columnsLineUp(deck->font()));

  // PageDown reaches the window before the focused file name box.
  QLineEdit* name = widget<QLineEdit>(*w, "tbTDSFile");
  name->setFocus();
  QTest::keyClick(name, Qt::Key_PageDown);
  host.flushPanes();
  EXPECT_EQ(shown->toPlainText(), "ONE");
  EXPECT_EQ(deck->toPlainText(), "TWO");
  ASSERT_FALSE(out->calls.empty());
  EXPECT_EQ(out->calls.back().page(), "ONE");

  // E in the file name box is a letter of the name; elsewhere it erases.
  const std::size_t calls = out->calls.size();
  name->end(false);
  QTest::keyClick(name, Qt::Key_E);
  EXPECT_EQ(name->text(), "blank_runs.txte");
  EXPECT_EQ(out->calls.size(), calls) << "the board is not erased";
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_EQ(name->text(), "blank_runs.txt");
  QWidget* sendButton = host.binding(*w)->widget("bSend");
  ASSERT_NE(sendButton, nullptr);
  sendButton->setFocus();
  QTest::keyClick(sendButton, Qt::Key_E);
  EXPECT_EQ(name->text(), "blank_runs.txt");
  EXPECT_EQ(out->calls.back().page(), "");

  QAction* send = host.binding(*w)->action("mnuSend");
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(send->text().toStdString(), "Send         PageDown");
  send->trigger();
  host.flushPanes();
  EXPECT_EQ(shown->toPlainText(), "TWO");
  QTest::mouseClick(widget<QPushButton>(*w, "bRewind"), Qt::LeftButton);
  host.flushPanes();
  EXPECT_EQ(deck->toPlainText(), "TWO");
  EXPECT_EQ(shown->toPlainText(), "");
}

TEST_F(TextWindowsOnQt, AsciiTextFromAPseudoTerminalShowsInTheMemoryPane) {
  serial_pty::Pty pty;
  ASSERT_TRUE(pty.ok());
  store.set("Devices", "COM1", pty.path());
  main->ascii.click();
  std::shared_ptr<frmInAscii> w = factory.ascii.lock();
  ASSERT_TRUE(w);
  expectFromLayout(*w);
  EXPECT_EQ(widget<QPushButton>(*w, "cmdPortSetup")->text(), "1:9600,n,8,1");
  QTextEdit* pane = widget<QTextEdit>(*w, "rtbDM");
  std::string seen;
  steps({
      [&] {
        EXPECT_EQ(widget<QPushButton>(*w, "cmdPortOpen")->text(), "Close");
        pty.send("ONE LINE\r\nPART");
        return true;
      },
      [&] {  // until the bytes have come through the line
        host.flushPanes();
        seen = pane->toPlainText().toStdString();
        return seen.substr(0, 4) == "PART";
      },
  });
  QTest::mouseClick(widget<QPushButton>(*w, "cmdPortOpen"), Qt::LeftButton);  // runs the loop
  EXPECT_EQ(lines(), std::vector<std::string>{"ONE LINE"});
  std::string expected = padOrCut("PART", 32);
  for (int i = 2; i <= 15; ++i) expected += "\n" + std::string(32, ' ');
  EXPECT_EQ(seen, expected);
  EXPECT_TRUE(columnsLineUp(pane->font()));
}

}  // namespace
}  // namespace k21::inputs
