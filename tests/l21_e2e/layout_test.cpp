// The two Line-21 windows through the real binder: every control has its
// widget in the window's layout file, placed where the model puts it, and
// the memory panes show what the model holds.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>
#include <memory>

#include "core/nox.h"
#include "core/settings_store.h"
#include "core/testing/test_windows.h"
#include "inputs/board_simulated.h"
#include "inputs/frmL21Serial.h"
#include "inputs/frmL21USB.h"
#include "platform/binder.h"
#include "platform/qt_environment.h"
#include "serial/testing/fake_serial_port.h"

namespace k21::e2e {
namespace {

// Qt allows one application object per process, so an existing one is reused. The arguments are
// static because QApplication keeps references to them, and the object is never deleted, so it
// serves all later tests.
QApplication& layoutApp() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
  static int argc = 1;
  static char name[] = "k21_l21_e2e_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

class L21Layouts : public ::testing::Test {
 protected:
  void SetUp() override { layoutApp(); }

  void checkLayout(forms::Form& form) {
    form.load();
    form.show();
    platform::FormBinding* b = platform.host.binding(form);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->layoutLoaded()) << form.name();
    // The model places controls in twips and Qt in pixels. At 15 twips to the pixel a left of 1200
    // must give x = 80; one pixel of rounding is allowed.
    const int tpp = platform.screen.twipsPerPixelX();
    for (forms::Control* c : form.controls()) {
      if (c->kind() == forms::Kind::Timer) continue;
      SCOPED_TRACE(c->name());
      EXPECT_TRUE(b->fromLayout(c->name()));
      QWidget* w = b->widget(c->name());
      ASSERT_NE(w, nullptr);
      // Asks about visibility relative to the client area, so the state of the windows above it
      // does not matter.
      EXPECT_EQ(w->isVisibleTo(b->client()), c->visible());
      if (c->kind() == forms::Kind::StatusBar) continue;  // kept along the bottom edge
      EXPECT_NEAR(w->x(), c->left() / tpp, 1);
      EXPECT_NEAR(w->y(), c->top() / tpp, 1);
    }
    form.hide();
  }
  // Flushes the panes first, so the widget holds the current text. A missing or different widget
  // gives a marker text that makes the comparison fail.
  std::string paneText(forms::Form& form, const char* name) {
    platform.host.flushPanes();
    QWidget* w = platform.host.binding(form)->widget(name);
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText().toStdString();
    return "<no text pane>";
  }

  // Order matters: nox is built from platform, store and windows, so they must come before it and
  // are destroyed after it.
  platform::QtEnvironment platform;
  core::MemorySettingsStore store;
  core::testing::TestWindowFactory windows;
  core::Nox nox{platform.env, store, windows};
  serial::testing::FakeSerialPortFactory ports;
  inputs::SimulatedBoard board;
};

TEST_F(L21Layouts, DecoderBoxWindow) {
  auto w = forms::makeForm<inputs::frmL21Serial>(nox, ports);
  checkLayout(*w);
}

TEST_F(L21Layouts, BoardWindowShowsItsBoardAndTheMemories) {
  board.addPciBoard(0x300, 0x34, "A1");
  auto w = forms::makeForm<inputs::frmL21USB>(nox, board);
  checkLayout(*w);
  // Shown again because checkLayout hides the form at its end.
  w->show();
  auto* combo = platform.host.binding(*w)->widget("cboBrdLst");
  ASSERT_NE(combo, nullptr);
  nox.state().frmL21USB = w;
  nox.state().bIFL21USB = true;
  w->cmdFillDM.click();
  w->cmdShowDM.click();
  std::string shown = paneText(*w, "rtbDM");
  std::string want = nox.l21().memoryText(nox.l21().DM());
  // The model ends lines with "\r\n" while QTextEdit returns "\n", so the expected text is
  // converted before comparing.
  for (auto at = want.find("\r\n"); at != std::string::npos; at = want.find("\r\n"))
    want.replace(at, 2, "\n");
  EXPECT_EQ(shown, want);
  // nox is destroyed after board, so a window left in its state would outlive the board it was
  // made with.
  nox.state().frmL21USB.reset();
  w->hide();
}

}  // namespace
}  // namespace k21::e2e
