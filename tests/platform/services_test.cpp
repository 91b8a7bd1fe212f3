// The small ports: screen, message boxes, file filters, clipboard, beeper,
// process, key codes.
#include <gtest/gtest.h>

#include <QAudioFormat>
#include <QClipboard>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "forms/form.h"
#include "platform/key_codes.h"
#include "platform/qt_beeper.h"
#include "platform/qt_services.h"
#include "tests/platform/qt_app.h"

namespace k21::platform {
namespace {

using testing::Clock;
using testing::msSince;

class ServicesTest : public ::testing::Test {
 protected:
  // Screens, widgets and the clipboard need a running QApplication, so it is brought up before the
  // test body.
  void SetUp() override { testing::qtApp(); }
};

TEST_F(ServicesTest, ScreenTwipsFollowTheLogicalDpi) {
  QtScreen screen;
  QScreen* s = QGuiApplication::primaryScreen();
  ASSERT_NE(s, nullptr);
  // An inch is 1440 twips: 96 dpi gives 15 twips a pixel, and 110 dpi gives 13.09, rounded to 13.
  EXPECT_EQ(screen.twipsPerPixelX(), qRound(1440.0 / s->logicalDotsPerInchX()));
  EXPECT_EQ(screen.twipsPerPixelY(), qRound(1440.0 / s->logicalDotsPerInchY()));
  // The size is a multiple of the rounded factor, not of the exact one: 1920 pixels at 15 twips
  // are 28800.
  EXPECT_EQ(screen.widthTwips(), s->geometry().width() * screen.twipsPerPixelX());
  EXPECT_EQ(screen.heightTwips(), s->geometry().height() * screen.twipsPerPixelY());
}

TEST_F(ServicesTest, TheBusyPointerCoversTheProgramUntilSetBack) {
  QtScreen screen;
  screen.setMousePointer(forms::MousePointer::Busy);
  // Qt keeps override cursors on a stack. If the repeated Busy pushed a second one, the single
  // Default below would leave the first in place.
  screen.setMousePointer(forms::MousePointer::Busy);
  ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
  screen.setMousePointer(forms::MousePointer::Default);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "set once, taken back once";
}

TEST_F(ServicesTest, MessageBoxIsTitledWithTheProgramAndHasOnlyOk) {
  QString title, text;
  int buttons = -1;
  // message() does not return until the box is answered, so the answer is queued beforehand. The
  // timer fires inside the box's own event loop, reads the box and clicks OK, which lets the call
  // return.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  // Byte 0x80 is the euro sign in code page 1252, so the box must convert the text and not show
  // the byte as it is.
  QtMessageBoxes().message("Couldn't open port. (\x80)");
  EXPECT_EQ(title, QStringLiteral("Kestrova21"));
  EXPECT_EQ(text, QStringLiteral("Couldn't open port. (€)"));
  EXPECT_EQ(buttons, 1);
}

// The box that does not wait: shown, not modal, on top; the call has
// returned while it is up, and OK takes it away.
TEST_F(ServicesTest, ANoticeBoxIsShownWithoutWaitingAndGoesWithOk) {
  QtMessageBoxes().notify("Couldn't open port. (\x80)");
  QMessageBox* box = nullptr;
  // notify() hands back no pointer, so the box is looked up among the top-level widgets by its
  // object name.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* b = qobject_cast<QMessageBox*>(w); b && b->objectName() == QStringLiteral("notice") && b->isVisible())
      box = b;
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_EQ(box->windowTitle(), QStringLiteral("Kestrova21"));
  EXPECT_EQ(box->text(), QStringLiteral("Couldn't open port. (€)"));
  EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  // Becomes null when the box is deleted, so the last check can accept a deleted box as well as a
  // hidden one without touching freed memory.
  QPointer<QMessageBox> watch(box);
  box->button(QMessageBox::Ok)->click();
  // No event loop is running here to carry out a deleteLater, so deferred deletions are delivered
  // by hand, for at most 20 rounds.
  for (int i = 0; i < 20 && watch; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(!watch || !watch->isVisible());
}

// In model, labels and pattern lists alternate between bars, and the patterns of one list are
// split by semicolons. In qt, patterns are split by blanks and whole entries by two semicolons.
struct FilterCase {
  const char* model;
  const char* qt;
};

class FileFilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FileFilterTest, Converts) {
  EXPECT_EQ(qtFileFilter(GetParam().model).toStdString(), GetParam().qt);
}

// A label that already ends in its pattern does not get it twice, and one without gets it added.
// An empty pattern list turns into *, and an empty label takes the pattern as its name.
INSTANTIATE_TEST_SUITE_P(Filters, FileFilterTest,
                         ::testing::Values(FilterCase{"Text Files (*.txt)|*.txt", "Text Files (*.txt)"},
                                           FilterCase{"TDS Files|*.tds;*.txt|All Files (*.*)|*.*",
                                                      "TDS Files (*.tds *.txt);;All Files (*.*)"},
                                           FilterCase{"Captions|*.cap; *.scc", "Captions (*.cap *.scc)"},
                                           FilterCase{"Odd|", "Odd (*)"},
                                           FilterCase{"|*.log", "*.log (*.log)"}));

TEST_F(ServicesTest, OpenFileGivesThePathAndNameOrNothingWhenCancelled) {
  QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);  // a dialog the test can answer
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("feature.tds"));
  QFile(file).open(QIODevice::WriteOnly);
  // With 1 as the last field, the first of the two filters is the one expected to be selected
  // below.
  forms::OpenFileRequest request{"Open Caption File", file.toStdString(), "TDS Files|*.tds|All Files|*.*", 1};
  QString title, filter;
  // Queues the reply before openFile blocks in its dialog. The accept flag is captured by value
  // because the parameter is gone when the timer fires; the rest are locals of the test, which
  // outlive the timer.
  auto answer = [&](bool accept) {
    QTimer::singleShot(50, [&, accept] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      title = dialog->windowTitle();
      filter = dialog->selectedNameFilter();
      if (accept) {
        dialog->selectFile(file);
        // QFileDialog's accept is a protected slot, so it is called by name through the
        // meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
      } else {
        dialog->reject();
      }
    });
  };
  QtFileDialogs files;
  answer(true);
  auto chosen = files.openFile(request);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->fullPath, QDir::toNativeSeparators(file).toStdString());
  EXPECT_EQ(chosen->fileName, "feature.tds");
  EXPECT_EQ(title, QStringLiteral("Open Caption File"));
  EXPECT_EQ(filter, QStringLiteral("TDS Files (*.tds)"));
  answer(false);
  EXPECT_FALSE(files.openFile(request).has_value());
}

TEST_F(ServicesTest, ClipboardHoldsTheProgramsText) {
  QtClipboard clipboard;
  // In code page 1252, \xE9 is é and \x80 is €; on the clipboard they must be the Unicode
  // characters.
  clipboard.setText("caf\xE9 \x80");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("café €"));
  QGuiApplication::clipboard()->setText(QStringLiteral("Ω ok"));
  EXPECT_EQ(clipboard.text(), "? ok") << "a character outside the code page";
}

// A notice's tone plays on while the program goes on: the call returns
// long before the tone's length, heard or not, and runs no events.
TEST_F(ServicesTest, BeepReturnsAtOnceAndRunsNoEvents) {
  QtBeeper beeper;
  bool ran = false;
  // Due at once, so any event processing inside beep would run it. The processEvents call further
  // down shows that it was pending all the while.
  QTimer::singleShot(0, [&] { ran = true; });
  auto start = Clock::now();
  // Two tones of 5000 ms: waiting for even one of them would go well past the 2500 ms limit.
  beeper.beep(740, 5000);
  beeper.beep(400, 5000);
  EXPECT_LT(msSince(start), 2500);
  EXPECT_FALSE(ran) << "nothing else runs during a beep";
  QCoreApplication::processEvents();
  EXPECT_TRUE(ran);

  start = Clock::now();
  beeper.beep(20, 60000);  // below what the tone generator plays: silent, and no wait
  EXPECT_LT(msSince(start), 2500);
  EXPECT_FALSE(beeper.lastBeepPlayed());
  // A tone of no length counts as not played, just like one whose frequency is too low.
  beeper.beep(440, 0);
  EXPECT_FALSE(beeper.lastBeepPlayed());
}

TEST_F(ServicesTest, ToneSamplesAreASineOfTheFrequency) {
  QAudioFormat format;
  format.setSampleRate(48000);
  format.setChannelCount(1);
  format.setSampleFormat(QAudioFormat::Int16);
  std::vector<char> data = QtBeeper::toneSamples(format, 400, 250);
  // A quarter of 48000 samples is 12000, and at two bytes a sample that makes 24000 bytes.
  ASSERT_EQ(data.size(), 48000u / 4 * 2);
  std::vector<qint16> s(data.size() / 2);
  // Copied out of the char buffer, so that the samples are read as properly aligned 16-bit
  // numbers.
  std::memcpy(s.data(), data.data(), data.size());
  int crossings = 0, peak = 0;
  for (std::size_t i = 1; i < s.size(); ++i) {
    // Zero counts as positive here, so a sample that is exactly zero does not add a second
    // crossing.
    if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    peak = std::max(peak, std::abs(static_cast<int>(s[i])));
  }
  // 400 Hz for a quarter second: 100 periods, two crossings each.
  EXPECT_NEAR(crossings, 200, 3);
  // The tone's amplitude is 0.3 of full scale, about 9830 of 32767.
  EXPECT_NEAR(peak, 0.3 * 32767, 200);
  EXPECT_EQ(s.front(), 0) << "faded in";
  EXPECT_LT(std::abs(s.back()), 200) << "faded out";

  format.setChannelCount(2);
  format.setSampleFormat(QAudioFormat::Float);
  // 10 ms at 48000 Hz are 480 frames; with two channels of four-byte floats that is 3840 bytes.
  EXPECT_EQ(QtBeeper::toneSamples(format, 400, 10).size(), 480u * 2 * 4);
}

TEST_F(ServicesTest, ProcessFolders) {
  QtProcess process;
  std::string program = process.programFolder();
  EXPECT_EQ(program, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString());
  EXPECT_NE(program.back(), '/');
  EXPECT_EQ(process.currentFolder(), QDir::toNativeSeparators(QDir::currentPath()).toStdString());
}

TEST_F(ServicesTest, ExitNowFlushesOutputAndEndsAtOnce) {
  // The threadsafe style runs this test again from its start in the child, so both processes must
  // arrive at the same file name. The token is made here, before the child starts, so that the
  // child inherits it.
  const std::string out =
      QDir::temp().filePath(QStringLiteral("k21_exit_%1.txt").arg(testing::sharedToken())).toStdString();
  std::remove(out.c_str());
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        if (!std::freopen(out.c_str(), "w", stdout)) std::_Exit(99);
        std::fputs("settings saved", stdout);  // still in the stdio buffer
        QtProcess().exitNow(3);
      },
      ::testing::ExitedWithCode(3), "");
  // The text is much shorter than a stdio buffer, so it is in the file only if exitNow flushed
  // before it ended the process.
  std::ifstream in(out);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "settings saved");
  std::remove(out.c_str());
}

// The code is the one expected for the key, with 0 for a key that has none.
struct KeyCase {
  int qtKey;
  Qt::KeyboardModifiers modifiers;
  int code;
};

class KeyCodeTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyCodeTest, MapsToTheOldCode) {
  EXPECT_EQ(legacyKeyCode(GetParam().qtKey, GetParam().modifiers), GetParam().code);
}

// The expected numbers are Windows virtual-key codes. A letter gives its capital's code with or
// without Shift, while a digit depends on the keypad modifier: 7 is 55 on the main row and 103 on
// the keypad. Backtab, which Qt reports for Shift+Tab, shares 9 with Tab, and both Enter keys give
// 13.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCodeTest,
    ::testing::Values(KeyCase{Qt::Key_F1, {}, 112}, KeyCase{Qt::Key_F12, {}, 123},
                      KeyCase{Qt::Key_Return, {}, 13}, KeyCase{Qt::Key_Enter, Qt::KeypadModifier, 13},
                      KeyCase{Qt::Key_Escape, {}, 27}, KeyCase{Qt::Key_PageUp, {}, 33},
                      KeyCase{Qt::Key_PageDown, {}, 34}, KeyCase{Qt::Key_Tab, {}, 9},
                      KeyCase{Qt::Key_Backtab, Qt::ShiftModifier, 9}, KeyCase{Qt::Key_E, {}, 69},
                      KeyCase{Qt::Key_A, Qt::ShiftModifier, 65}, KeyCase{Qt::Key_7, {}, 55},
                      KeyCase{Qt::Key_7, Qt::KeypadModifier, 103}, KeyCase{Qt::Key_Left, {}, 37},
                      KeyCase{Qt::Key_Delete, {}, 46}, KeyCase{Qt::Key_Space, {}, 32},
                      KeyCase{Qt::Key_VolumeUp, {}, 0}));

TEST(ShiftBits, AsTheWindowsTestThem) {
  EXPECT_EQ(shiftBits(Qt::NoModifier), 0);
  EXPECT_EQ(shiftBits(Qt::ShiftModifier), forms::kShiftMask);
  // Modifiers held together give the sum of their bits, so a handler can test for one of them with
  // a mask.
  EXPECT_EQ(shiftBits(Qt::ControlModifier | Qt::AltModifier), forms::kCtrlMask | forms::kAltMask);
}

}  // namespace
}  // namespace k21::platform
