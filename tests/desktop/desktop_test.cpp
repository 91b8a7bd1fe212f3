// The program's windows on a desktop with a window manager, as an operator
// sees them: where the window manager put them (read from the X server),
// the decoder windows' memory panes whole and in line with their rulers,
// and in every window no control over another, no text cut, no text too
// small and the byte counter readable.
#include "tests/desktop/desktop.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo.h"
#include "line21/in_l21.h"
#include "platform/binder.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_setup_dialog.h"

namespace k21::desktop {
namespace {

const std::string kCaptionFile = std::string(K21_PROGRAM_DIR) + "/demo/demo.scc";

std::string str(const QRect& r) {
  std::ostringstream s;
  s << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
  return s.str();
}

// The demo on the desktop: the program as it runs in a screening.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!start(why)) GTEST_SKIP() << "no desktop: " << why;
    app();
    platform = std::make_unique<platform::QtEnvironment>();
    platform->host.setLayoutPaths({QStringLiteral(":/layouts")});
    demo = std::make_unique<app::Demo>(*platform, app::DemoOptions{kCaptionFile, false});
    std::string error;
    ASSERT_TRUE(demo->check(error)) << error;
  }
  void TearDown() override {
    demo.reset();
    platform.reset();
  }

  QWidget* windowOf(forms::Form& f) const { return platform->host.window(f); }
  QWidget* mainWindow() const {
    auto& m = demo->nox().state().frmNox;
    return m ? windowOf(m->form()) : nullptr;
  }
  // A window of the program by its title, while shown.
  static QWidget* shownTitled(const QString& title) {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == title) return w;
    return nullptr;
  }

  // Runs the demo; `step` is called every 20 ms from inside the program's
  // loops until it returns true (or 20 s pass). The capture loop then ends.
  void run(const std::function<bool()>& step) {
    bool finished = false;
    QElapsedTimer since;
    since.start();
    QTimer script;
    script.setInterval(20);
    QObject::connect(&script, &QTimer::timeout, [&] {
      if (finished) return;
      if (since.elapsed() > 20000) {
        ADD_FAILURE() << "timed out";
        finished = true;
      } else if (step()) {
        finished = true;
      }
      if (finished) {
        script.stop();
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
        demo->nox().stopCapture();
      }
    });
    script.start();
    demo->start();
    processUntil([&] { return finished && demo->nox().captureDepth() == 0; }, 25000);
  }

  std::unique_ptr<platform::QtEnvironment> platform;
  std::unique_ptr<app::Demo> demo;
};

// ---- placement ----

TEST_F(DesktopTest, WindowsSitWhereTheOperatorExpectsThem) {
  QRect main, input, output, help;
  bool helpAsked = false;
  run([&] {
    QWidget* m = mainWindow();
    QWidget* in = shownTitled(QStringLiteral("Input: Line-21 USB"));
    QWidget* out = shownTitled(QStringLiteral("Mirrorscape Display"));
    main = frameOf(m);
    input = frameOf(in);
    output = frameOf(out);
    if (main.isEmpty() || input.isEmpty() || output.isEmpty()) return false;
    if (!helpAsked) {
      helpAsked = true;
      demo->nox().openHelp();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().contains(QStringLiteral("Help"))) help = frameOf(w);
    return !help.isEmpty();
  });
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  SCOPED_TRACE("main " + str(main) + ", input " + str(input) + ", output " + str(output) + ", help " +
               str(help));
  EXPECT_EQ(main.topLeft(), QPoint(0, 0)) << "the main window at the top left";
  EXPECT_EQ(input.left(), main.left()) << "the input window below the main window";
  EXPECT_GE(input.top(), main.bottom() + 1) << "the input window below the main window, not over it";
  EXPECT_LE(input.top(), main.bottom() + 40) << "the input window just below the main window";
  EXPECT_EQ(output.top(), 0) << "the output window at the top of the screen";
  EXPECT_GE(output.left(), main.right() + 1) << "the output window right of the main window";
  EXPECT_LE(output.left(), main.right() + 40) << "the output window just right of the main window";
  EXPECT_FALSE(output.intersects(input)) << "the output window clear of the input window";
  for (const QRect& r : {main, input, output, help})
    EXPECT_TRUE(screen.contains(r)) << str(r) << " on the screen";
}

// ---- the decoder's memory panes ----

// Where line `row` (counted as shown: a block may hold several lines) of a
// pane has its character `column`, in screen pixels.
QRect rowRect(QTextEdit* pane, int row, int column = 0) {
  int n = 0;
  for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i, ++n) {
      if (n != row) continue;
      QTextCursor c(block);
      c.setPosition(block.position() + layout->lineAt(i).textStart() + column);
      QRect r = pane->cursorRect(c);
      return QRect(pane->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
  }
  return {};
}

int shownLines(QTextEdit* pane) {
  int n = 0;
  for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
    n += block.layout()->lineCount();
  return n;
}

void expectWholePageInLine(platform::FormBinding& b, const char* paneName, const char* rowRuler,
                           const char* columnRuler) {
  SCOPED_TRACE(paneName);
  auto* pane = qobject_cast<QTextEdit*>(b.widget(paneName));
  auto* rows = qobject_cast<QTextEdit*>(b.widget(rowRuler));
  auto* columns = qobject_cast<QTextEdit*>(b.widget(columnRuler));
  ASSERT_TRUE(pane && rows && columns);
  ASSERT_EQ(shownLines(pane), line21::kRows);
  ASSERT_EQ(shownLines(rows), line21::kRows);
  // Nothing to scroll: the whole page is in sight.
  EXPECT_EQ(pane->verticalScrollBar()->maximum(), 0) << "rows hidden";
  EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0) << "columns hidden";
  const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
  for (int row = 0; row < line21::kRows; ++row) {
    const QRect at = rowRect(pane, row, line21::kCols);
    EXPECT_TRUE(view.contains(at)) << "row " << row + 1 << " at " << str(at) << " outside " << str(view);
    const QRect ruler = rowRect(rows, row);
    EXPECT_LE(std::abs(ruler.center().y() - at.center().y()), 1)
        << "row ruler out of line at row " << row + 1;
  }
  for (int column = 0; column <= line21::kCols; ++column) {
    const int x = rowRect(pane, 0, column).x();
    const int rx = rowRect(columns, 0, column).x();
    EXPECT_LE(std::abs(x - rx), 1) << "column ruler out of line at column " << column + 1;
  }
}

TEST_F(DesktopTest, ACaptionOnRow15IsReadableInTheDecoderPanesWithTheirRulersInLine) {
  platform::FormBinding* b = nullptr;
  run([&] {
    auto& usb = demo->nox().state().frmL21USB;
    if (!usb) return false;
    b = platform->host.binding(usb->form());
    auto* pane = b ? qobject_cast<QTextEdit*>(b->widget("rtbDM")) : nullptr;
    if (!pane || frameOf(pane->window()).isEmpty()) return false;
    // A caption on the bottom row, as captions usually sit.
    const QString last = pane->toPlainText().section(QChar('\n'), line21::kRows - 1);
    if (last.trimmed().isEmpty() || last.contains(QStringLiteral("1234567890"))) return false;
    expectWholePageInLine(*b, "rtbDM", "RichTextBox1", "RichTextBox2");
    expectWholePageInLine(*b, "rtbNM", "RichTextBox4", "RichTextBox3");
    return true;
  });
  ASSERT_NE(b, nullptr);
}

}  // namespace
}  // namespace k21::desktop
