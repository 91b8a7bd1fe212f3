// The interface windows as real widgets on Qt's offscreen platform, through
// the program's window host and binder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextFragment>
#include <QUrl>
#include <filesystem>
#include <functional>
#include <set>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "forms/testing/fake_environment.h"
#include "platform/qt_environment.h"
#include "ui/info_windows.h"

namespace k21::ui {
namespace {

namespace fs = std::filesystem;

// The base class makes the windows; useInfoWindows connects it to info, which is already built
// when the constructor body runs. The tests find the windows that were made through info.
class Factory : public core::testing::TestWindowFactory {
 public:
  Factory() { useInfoWindows(info); }
  InfoWindows info;
};

// The program folder is the source tree's data/ folder, which holds HelpFiles/.
class DataFolder : public forms::Process {
 public:
  // A noreturn function may not come back to its caller, so the exit becomes an exception that
  // unwinds to the test and leaves the test process running.
  [[noreturn]] void exitNow(int code) override { throw forms::testing::ProcessExited{code}; }
  std::string programFolder() const override { return K21_SOURCE_DIR "/data"; }
  std::string currentFolder() const override { return K21_SOURCE_DIR "/data"; }
};

// Takes the place of the real beeper in env, so the tests make no sound.
class Silent : public forms::Beeper {
 public:
  void beep(int, int) override {}
};

class UiGuiTest : public ::testing::Test {
 protected:
  // Widgets need a QApplication, and this runs before the first fixture, with its qt member, is
  // built. QApplication keeps references to argc and argv, so they are static and outlive this
  // function. The application is never deleted and serves the whole process.
  static void SetUpTestSuite() {
    static int argc = 1;
    static char name[] = "k21_ui_gui_tests";
    static char* argv[] = {name, nullptr};
    if (!QApplication::instance()) new QApplication(argc, argv);
  }

  // Processes events until `done` holds or `ms` have passed.
  bool waitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing any event. The limit is looked at between waits of about 10 ms and can be overrun
    // slightly.
    while (!done()) {
      if (t.elapsed() > ms) return false;
      qt.pump.waitForEvents(10);
    }
    return true;
  }

  // The order of these members matters: env is built from qt, silent and process, and nox from
  // env, store and factory. Destruction runs the other way, so nox goes first.
  platform::QtEnvironment qt;
  DataFolder process;
  Silent silent;
  forms::Environment env{qt.pump, qt.timers, qt.host, qt.screen, qt.messages, qt.files, qt.clipboard, silent, process};
  core::MemorySettingsStore store;
  Factory factory;
  core::Nox nox{env, store, factory};
};

TEST_F(UiGuiTest, MainWindowShowsItsTitleControlsAndMenus) {
  // The part of the start-up this test needs is done by hand: the main window is put into the
  // state first, then loaded, placed and shown. The cast relies on makeMainWindow having made a
  // frmNox.
  nox.state().frmNox = factory.makeMainWindow(nox);
  auto& main = static_cast<frmNox&>(nox.state().frmNox->form());
  main.load();
  main.move(0, 0);
  main.show();
  QWidget* window = qt.host.window(main);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrova 21"));

  platform::FormBinding* b = qt.host.binding(main);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->layoutLoaded());
  // Form geometry is in twips and widget geometry in pixels. At 15 twips to the pixel, cmdExit at
  // 3720, 2690 is expected at 248, 179; the tolerance of one pixel absorbs the rounding of the
  // division.
  const int tpp = qt.screen.twipsPerPixelX();
  auto expectAt = [&](const char* name, forms::Geometry g) {
    SCOPED_TRACE(name);
    QWidget* w = b->widget(name);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(b->fromLayout(name));
    EXPECT_NEAR(w->x(), g.left / tpp, 1);
    EXPECT_NEAR(w->y(), g.top / tpp, 1);
    EXPECT_NEAR(w->width(), g.width / tpp, 1);
    EXPECT_NEAR(w->height(), g.height / tpp, 1);
  };
  expectAt("rtbReadHistory", {120, 360, 2655, 3065});
  expectAt("cmdExit", {3720, 2690, 1455, 735});
  expectAt("Frame1", {2880, 720, 2745, 1080});
  expectAt("obIFTimed", {120, 720, 2565, 255});  // within the frame
  expectAt("obIFL21USB", {120, 480, 2565, 255});  // within the frame
  // A widget's position is relative to its parent, so the offsets checked for the two frame
  // buttons mean what they should only if Frame1 really is the parent.
  EXPECT_EQ(b->widget("obIFL21USB")->parentWidget(), b->widget("Frame1"));
  EXPECT_NEAR(b->client()->width(), 5745 / tpp, 1);
  EXPECT_NEAR(b->client()->height(), 3780 / tpp, 1);

  // isVisible is true only when every ancestor is shown as well, so these checks have to come
  // after the wait for the window.
  EXPECT_TRUE(b->widget("obIFL21Serial")->isVisible());
  for (const char* hidden : {"rtbRawHistory", "Label2", "Frame2", "lblControlCodes", "obIFKey", "obIFTDS"})
    EXPECT_FALSE(b->widget(hidden)->isVisible()) << hidden;
  EXPECT_FALSE(b->widget("txtTotChars")->isEnabled());
  EXPECT_EQ(qobject_cast<QPushButton*>(b->widget("cmdExit"))->text(), QStringLiteral("E X I T"));

  ASSERT_NE(b->action("mnuHelpAbout"), nullptr);
  EXPECT_EQ(b->action("mnuHelpAbout")->text(), QStringLiteral("&About Lumaquill"));
  // Triggering the action stands for choosing the menu item. The About form is then found through
  // factory.info and its Qt window through the host.
  b->action("mnuHelpAbout")->trigger();
  ASSERT_NE(factory.info.about(), nullptr);
  QWidget* about = qt.host.window(*factory.info.about());
  ASSERT_NE(about, nullptr);
  EXPECT_TRUE(waitFor([&] { return about->isVisible(); }));
  EXPECT_EQ(about->windowTitle(), QStringLiteral("About Lumaquill"));

  nox.doStatus("null byte");
  auto* bar = qobject_cast<QStatusBar*>(b->widget("sbStatus"));
  ASSERT_NE(bar, nullptr);
  // The labels of the status bar are all searched, so the test does not depend on which panel
  // carries the message.
  bool shown = false;
  for (QLabel* l : bar->findChildren<QLabel*>()) shown = shown || l->text() == QStringLiteral("null byte");
  EXPECT_TRUE(shown);
}

TEST_F(UiGuiTest, HelpViewerShowsTheStartPageAndFollowsALink) {
  factory.openHelp(nox);
  ASSERT_EQ(factory.info.helpWindows().size(), 1u);
  frmHelp& help = *factory.info.helpWindows().front();
  platform::FormBinding* b = qt.host.binding(help);
  ASSERT_NE(b, nullptr);
  auto* view = qobject_cast<QTextBrowser*>(b->widget("brwWebBrowser"));
  ASSERT_NE(view, nullptr);
  // The page arrives through the event loop, so its title in the caption is awaited before the
  // text is read.
  ASSERT_TRUE(waitFor([&] { return help.caption() == "Kestrova21 Help"; })) << help.caption();
  EXPECT_TRUE(view->toPlainText().contains(QStringLiteral("Setting up a show")));
  QWidget* window = qt.host.window(help);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Kestrova21 Help"));

  // Click the link as the operator would.
  QTextCursor found = view->document()->find(QStringLiteral("Setting up a show"));
  ASSERT_FALSE(found.isNull());
  QTextCursor mid(view->document());
  // The middle of the match keeps the click off the edges of the link. A match from 40 to 57 puts
  // the cursor at 48.
  mid.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  view->ensureCursorVisible();
  view->setTextCursor(mid);
  // ensureCursorVisible scrolls to the view's own cursor, so it must follow setTextCursor.
  // cursorRect is in viewport coordinates and is read only after this scrolling.
  view->ensureCursorVisible();
  QPoint at = view->cursorRect(mid).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  ASSERT_TRUE(waitFor([&] { return help.caption() == "Setting up a show"; })) << help.caption();
  EXPECT_TRUE(view->source().toLocalFile().endsWith(QStringLiteral("lq_over_quick.htm")));
  EXPECT_EQ(help.cboAddress.listCount(), 1);  // links are not added to the address list

  help.tbToolBar.clickButton("Back");
  ASSERT_TRUE(waitFor([&] { return help.caption() == "Kestrova21 Help"; })) << help.caption();
  help.tbToolBar.clickButton("Search");
  ASSERT_TRUE(waitFor([&] { return help.caption() == "Index of topics"; })) << help.caption();
}

TEST_F(UiGuiTest, EveryHelpPageOpensWithItsTitleAndItsPicturesAndLinksResolve) {
  factory.openHelp(nox);
  frmHelp& help = *factory.info.helpWindows().front();
  auto* view = qobject_cast<QTextBrowser*>(qt.host.binding(help)->widget("brwWebBrowser"));
  // The start page must have finished first, or its navigation would still be running when the
  // loop enters its own addresses.
  ASSERT_TRUE(waitFor([&] { return !help.brwWebBrowser.busy() && !help.timTimer.timerEnabled(); }));
  const fs::path folder = fs::path(K21_SOURCE_DIR) / "data" / "HelpFiles";
  int pages = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".htm") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++pages;
    help.cboAddress.setText(entry.path().string());
    int enter = forms::kKeyReturn;
    help.cboAddress.onKeyDown(enter, 0);
    ASSERT_TRUE(waitFor([&] { return !help.timTimer.timerEnabled(); }));
    EXPECT_EQ(QString::fromStdString(help.caption()), view->documentTitle());
    EXPECT_FALSE(view->documentTitle().isEmpty());
    // A fragment is a run of text with one format, so visiting each fragment of each block reaches
    // every picture and link in the body text.
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextCharFormat f = it.fragment().charFormat();
        if (f.isImageFormat()) {
          QUrl src = view->source().resolved(QUrl(f.toImageFormat().name()));
          QVariant img = view->document()->resource(QTextDocument::ImageResource, src);
          // A picture the document does not hold yet is asked of the view's loader. Either way the
          // variant may carry a QImage or a QPixmap, so one of the two must be non-null.
          if (!img.isValid()) img = view->loadResource(QTextDocument::ImageResource, src);
          EXPECT_TRUE(img.isValid() && (!img.value<QImage>().isNull() || !img.value<QPixmap>().isNull()))
              << src.toString().toStdString();
        }
        if (f.isAnchor() && !f.anchorHref().startsWith(QStringLiteral("mailto:"))) {
          // toLocalFile leaves out the part after #, so a link to a place within a page is checked
          // for its file only. A link that does not lead to a local file gives an empty path and
          // fails.
          QUrl target = view->source().resolved(QUrl(f.anchorHref()));
          EXPECT_TRUE(QFileInfo(target.toLocalFile()).isFile()) << target.toString().toStdString();
        }
      }
    }
  }
  // Without a lower limit, a folder holding no .htm files would pass with nothing checked.
  EXPECT_GE(pages, 10);
}

TEST_F(UiGuiTest, PreferencesRoundTripThroughTheWidgets) {
  nox.loadSettings();
  factory.showPrefs(nox);
  frmNoxPrefs& prefs = *factory.info.prefs();
  platform::FormBinding* b = qt.host.binding(prefs);
  ASSERT_NE(b, nullptr);
  QWidget* window = qt.host.window(prefs);
  ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Preferences"));
  auto* clear = qobject_cast<QRadioButton*>(b->widget("rbExitDispCLS"));
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->parentWidget(), b->widget("fraExitDisplay"));
  // On the round indicator: a radio button takes clicks on its indicator and text only.
  QTest::mouseClick(clear, Qt::LeftButton, Qt::NoModifier, QPoint(6, clear->height() / 2));
  EXPECT_TRUE(clear->isChecked());
  // The click alone changes the state; the stored value is checked only after OK has closed the
  // window.
  EXPECT_EQ(nox.state().ExitDisplayTask, 2);
  QTest::mouseClick(qobject_cast<QPushButton*>(b->widget("cmdOK")), Qt::LeftButton);
  EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
  // The default is empty, so a key that was never written fails here instead of passing as 2.
  EXPECT_EQ(store.get("General", "ExitDisplayTask", ""), "2");
}

}  // namespace
}  // namespace k21::ui
