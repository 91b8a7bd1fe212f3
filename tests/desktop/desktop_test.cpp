// The program's windows on a desktop with a window manager, as an operator
// sees them: where the window manager put them (read from the X server),
// the decoder windows' memory panes whole and in line with their rulers,
// and in every window no control over another, no text cut, no text too
// small and the byte counter readable.
#include "tests/desktop/desktop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <functional>
#include <optional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/demo.h"
#include "display/frmOutDW.h"
#include "inputs/frmL21Serial.h"
#include "line21/in_l21.h"
#include "platform/binder.h"
#include "platform/qt_environment.h"
#include "platform/qt_serial_setup_dialog.h"
#include "tests/support/loopback_port.h"

namespace k21::desktop {
namespace {

// Runs the demo on a virtual desktop and inspects its windows while the program's own loops are
// running. Each test gives run a step, which a timer calls again and again until it has seen what
// it waits for; frameOf stays empty until a window is mapped, so steps use it to wait. EveryWindow
// opens one window per case, and faultsOf gathers what is wrong in it from the controls that
// controlsOf picks out. Results that outlast a step are kept in variables of the test and checked
// after run has stopped the capture loops.
const std::string kCaptionFile = std::string(K21_PROGRAM_DIR) + "/demo/demo.scc";

// Place, then size, for failure messages: a 400 by 300 rectangle at the origin reads "0,0
// 400x300".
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
    // The skip returns from SetUp at once, before the alarm is set and before the environment and
    // the demo are made.
    if (!start(why)) GTEST_SKIP() << "no desktop: " << why;
    // A loop that never returns fails the test instead of holding the run.
    std::signal(SIGALRM, [](int) {
      // A signal handler may only call functions such as write and _exit; streams and a normal
      // exit could deadlock on state the interrupted code holds. The -1 leaves out the string's
      // closing zero.
      static const char kHung[] = "desktop test: still running after 120 s, ended\n";
      (void)!write(2, kHung, sizeof kHung - 1);
      _exit(3);
    });
    // Longer than the 40 s and 45 s limits in run, so those report first, and this ends the
    // process only when events are no longer processed.
    alarm(120);
    // Qt needs its application object before a widget is made.
    app();
    platform = std::make_unique<platform::QtEnvironment>();
    platform->host.setLayoutPaths({QStringLiteral(":/layouts")});
    demo = std::make_unique<app::Demo>(*platform, app::DemoOptions{kCaptionFile, false, {}});
    std::string error;
    ASSERT_TRUE(demo->check(error)) << error;
  }
  // Also runs after a skipped or failed SetUp, when either pointer may be null; reset accepts
  // that. The demo was built on the environment, so it goes first. The alarm is cancelled last, so
  // a hang while the demo is being destroyed is still caught.
  void TearDown() override {
    demo.reset();
    platform.reset();
    alarm(0);
  }

  QWidget* windowOf(forms::Form& f) const { return platform->host.window(f); }
  // Null until the program has made its main window, which steps called early have to expect.
  QWidget* mainWindow() const {
    auto& m = demo->nox().state().frmNox;
    return m ? windowOf(m->form()) : nullptr;
  }
  // A window of the program by its title, while shown.
  // (or by the form's name: "frmHelp" finds the help window whatever page it shows).
  static QWidget* shownTitled(const QString& title) {
    // Hidden windows are passed over, so one that was closed but still exists is not found. A form
    // name is compared with "_window" added: "frmHelp" finds the object "frmHelp_window".
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() &&
          (w->windowTitle() == title || w->objectName() == title + QStringLiteral("_window")))
        return w;
    return nullptr;
  }

  // Runs the demo; `step` is called every 20 ms from inside the program's
  // loops until it returns true (or 40 s pass). Then every capture loop is
  // stopped, also one that a window's activation starts again meanwhile,
  // until none runs.
  void run(const std::function<bool()>& step) {
    bool finished = false;
    QElapsedTimer since;
    since.start();
    QTimer script;
    script.setInterval(20);
    // The step runs inside whatever loop is processing events at the time, which is how a test
    // acts while the program is busy. Locals are captured by reference; that holds because the
    // timer is a local too and is stopped before run returns.
    QObject::connect(&script, &QTimer::timeout, [&] {
      if (!finished) {
        // Five seconds below the outer wait, so a step that never succeeds is reported with the
        // list of shown windows before that wait gives up.
        if (since.elapsed() > 40000) {
          std::string shown;
          for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible()) shown += " \"" + w->windowTitle().toStdString() + "\"";
          ADD_FAILURE() << "timed out; windows shown:" << shown;
          finished = true;
        } else if (step()) {
          finished = true;
        }
      }
      // Once finished, every further tick comes down here instead of calling the step, so boxes
      // and loops that appear late are dealt with as well.
      if (!finished) return;
      // An open message box may be holding a loop of its own, which has to end before the capture
      // loop beneath it can return.
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->close();
      if (demo->nox().captureDepth() > 0) demo->nox().stopCapture();
    });
    // Started before the demo, so that ticks also arrive if start processes events itself.
    script.start();
    demo->start();
    // Both conditions are needed: at the beginning no loop is running either, and depth 0 alone
    // would end the wait before the step had its turn.
    if (!processUntil([&] { return finished && demo->nox().captureDepth() == 0; }, 45000))
      ADD_FAILURE() << "the capture loop did not end";
    script.stop();
  }

  // Declared before the demo, so that it is destroyed after it also when TearDown has not reset
  // them.
  std::unique_ptr<platform::QtEnvironment> platform;
  std::unique_ptr<app::Demo> demo;
};

// ---- placement ----

TEST_F(DesktopTest, WindowsSitWhereTheOperatorExpectsThem) {
  // Filled anew at each tick; the checks below see the places from the last one, when all four
  // windows were mapped.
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
    // The step is repeated every 20 ms, so the flag keeps the help from being asked for at each
    // tick until it is mapped.
    if (!helpAsked) {
      helpAsked = true;
      demo->nox().openHelp();
    }
    // Looked for by a part of its title, as the rest may change with the page shown.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle().contains(QStringLiteral("Help"))) help = frameOf(w);
    return !help.isEmpty();
  });
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  SCOPED_TRACE("main " + str(main) + ", input " + str(input) + ", output " + str(output) + ", help " +
               str(help));
  EXPECT_EQ(main.topLeft(), QPoint(0, 0)) << "the main window at the top left";
  EXPECT_EQ(input.left(), main.left()) << "the input window below the main window";
  // QRect's bottom is the last row inside: a main window 300 high at the top ends at 299, so 300
  // is the first free row. The check of the output window's left edge counts in the same way.
  EXPECT_GE(input.top(), main.bottom() + 1) << "the input window below the main window, not over it";
  // The 40 pixels leave room for a small gap; a window placed anywhere lower on the screen fails.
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
  // Counts laid-out lines across all blocks, so that it makes no difference whether a page is one
  // block with many lines or one block for each line.
  int n = 0;
  for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next()) {
    QTextLayout* layout = block.layout();
    for (int i = 0; i < layout->lineCount(); ++i, ++n) {
      if (n != row) continue;
      QTextCursor c(block);
      // Three parts make the position: where the block starts in the document, where the line
      // starts in the block, and the column. A column equal to the line's length gives its right
      // end.
      c.setPosition(block.position() + layout->lineAt(i).textStart() + column);
      QRect r = pane->cursorRect(c);
      // cursorRect is relative to the viewport; screen pixels let two panes be compared.
      return QRect(pane->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
  }
  // No such row. The empty rectangle lies in no view, so a check with contains fails on it.
  return {};
}

// Lines as laid out, not as written: a row that wraps counts twice, so a pane too narrow for its
// text shows more lines than the page has rows.
int shownLines(QTextEdit* pane) {
  int n = 0;
  for (QTextBlock block = pane->document()->begin(); block.isValid(); block = block.next())
    n += block.layout()->lineCount();
  return n;
}

// Compares one pane with the two rulers beside it, row by row and column by column. The ASSERTs
// return from this function only; the caller goes on to the next pane.
void expectWholePageInLine(platform::FormBinding& b, const char* paneName, const char* rowRuler,
                           const char* columnRuler) {
  SCOPED_TRACE(paneName);
  auto* pane = qobject_cast<QTextEdit*>(b.widget(paneName));
  auto* rows = qobject_cast<QTextEdit*>(b.widget(rowRuler));
  auto* columns = qobject_cast<QTextEdit*>(b.widget(columnRuler));
  // A widget that is missing or of another type comes out null and is caught here.
  ASSERT_TRUE(pane && rows && columns);
  ASSERT_EQ(shownLines(pane), line21::kRows);
  ASSERT_EQ(shownLines(rows), line21::kRows);
  // Nothing to scroll: the whole page is in sight.
  EXPECT_EQ(pane->verticalScrollBar()->maximum(), 0) << "rows hidden";
  EXPECT_EQ(pane->horizontalScrollBar()->maximum(), 0) << "columns hidden";
  const QRect view(pane->viewport()->mapToGlobal(QPoint(0, 0)), pane->viewport()->size());
  for (int row = 0; row < line21::kRows; ++row) {
    // Taken at the place after the last column: if that is in view, the right end of the row is
    // too.
    const QRect at = rowRect(pane, row, line21::kCols);
    EXPECT_TRUE(view.contains(at)) << "row " << row + 1 << " at " << str(at) << " outside " << str(view);
    const QRect ruler = rowRect(rows, row);
    // Centres are compared, not tops, so a ruler in a font of another height still passes. One
    // pixel is allowed for rounding.
    EXPECT_LE(std::abs(ruler.center().y() - at.center().y()), 1)
        << "row ruler out of line at row " << row + 1;
  }
  // Runs one past the last column, so the right edge of the last character is compared as well and
  // a small drift in character width adds up to something visible.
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
    // An empty row means that no caption has arrived yet, and a row with the run of digits is not
    // taken for one; in both cases the next tick looks again.
    if (last.trimmed().isEmpty() || last.contains(QStringLiteral("1234567890"))) return false;
    // Checked inside the step, while the caption is still on the page; the program may have
    // changed it by the time run returns.
    expectWholePageInLine(*b, "rtbDM", "RichTextBox1", "RichTextBox2");
    expectWholePageInLine(*b, "rtbNM", "RichTextBox4", "RichTextBox3");
    return true;
  });
  ASSERT_NE(b, nullptr);
}

// ---- what the operator must know ----

TEST_F(DesktopTest, TheConsoleShowsWackyOutputAndThePreviewShowsTheMusicNote) {
  QLabel* wacky = nullptr;
  QString preview;
  run([&] {
    auto out = std::dynamic_pointer_cast<display::frmOutDW>(demo->nox().state().frmOutDW);
    platform::FormBinding* b = out ? platform->host.binding(*out) : nullptr;
    if (!b || frameOf(b->window()).isEmpty()) return false;
    // Set only once the output window is mapped, so the notice has to appear in a window already
    // shown. Setting it again at later ticks changes nothing.
    demo->nox().state().Obfuscate = true;
    wacky = qobject_cast<QLabel*>(b->widget("lblWacky"));
    // The preview may be a box of several lines or of one. The cast that does not fit gives null,
    // and the other supplies the text.
    auto* box = qobject_cast<QPlainTextEdit*>(b->widget("tbPending"));
    if (box) preview = box->toPlainText();
    if (auto* line = qobject_cast<QLineEdit*>(b->widget("tbPending"))) preview = line->text();
    // The label and the note have to be seen in the same tick; until then preview is read afresh
    // each time.
    return wacky && wacky->isVisible() && preview.contains(QChar(0x266A));
  });
  ASSERT_NE(wacky, nullptr);
  EXPECT_TRUE(wacky->isVisible());
  EXPECT_EQ(wacky->text(), QStringLiteral("Wacky Output on"));
  EXPECT_TRUE(preview.contains(QChar(0x266A))) << preview.toStdString();
  EXPECT_FALSE(preview.contains(QChar(0x2022))) << "the note is shown as the board shows it";
}

TEST_F(DesktopTest, F1InTheBoardMonitorOpensTheHelp) {
  bool pressed = false;
  QWidget* help = nullptr;
  run([&] {
    display::frmBoardMonitor* m = demo->monitor();
    QWidget* w = m ? windowOf(*m) : nullptr;
    if (!w || frameOf(w).isEmpty()) return false;
    if (!pressed) {
      pressed = true;
      // Sent straight to the widget with the focus, or to the window if none has it, so the test
      // does not depend on which window the desktop has made active. sendEvent returns after
      // delivery and does not take the event over, so it can live on the stack.
      QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
      QCoreApplication::sendEvent(w->focusWidget() ? w->focusWidget() : w, &press);
    }
    help = shownTitled(QStringLiteral("frmHelp"));
    return help != nullptr;
  });
  EXPECT_NE(help, nullptr);
}

// ---- every window, finished ----

// The controls of a window: its named widgets, not the parts inside a
// compound widget (a combo box's edit, a pane's scroll bars).
std::vector<QWidget*> controlsOf(QWidget* window) {
  std::vector<QWidget*> out;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    // Names that begin with "qt_" are those Qt gives to its own inner parts.
    if (w->objectName().isEmpty() || w->objectName().startsWith(QStringLiteral("qt_"))) continue;
    // A dialog can be a child of this window and still be a window itself; its controls are not
    // counted here. isVisibleTo leaves out what is hidden within the window, such as the pages of
    // a tab not chosen.
    if (w->window() != window || !w->isVisibleTo(window) || w->width() <= 0 || w->height() <= 0) continue;
    bool inside = false;
    // Looks at every ancestor, not just the parent, because the inner parts can be nested several
    // deep.
    for (QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
      if (qobject_cast<QComboBox*>(p) || qobject_cast<QAbstractScrollArea*>(p) ||
          qobject_cast<QAbstractSpinBox*>(p))
        inside = true;
    if (!inside) out.push_back(w);
  }
  return out;
}

// Widgets that may hold others drawn on them. Plain QWidget and QFrame are matched by exact class
// name: a cast would accept every widget as a QWidget, and a QLabel as a QFrame.
bool isContainer(const QWidget* w) {
  return qobject_cast<const QGroupBox*>(w) || qobject_cast<const QStatusBar*>(w) ||
         QByteArray(w->metaObject()->className()) == "QWidget" ||
         QByteArray(w->metaObject()->className()) == "QFrame";
}

// The text as drawn, without the marks for keyboard shortcuts: "&Open" gives "Open", "A && B"
// gives "A & B". An ampersand at the very end stays.
QString shownText(const QString& s) {
  QString out;
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Contrast of two colours as the web's accessibility guidelines measure it.
double contrast(const QColor& a, const QColor& b) {
  auto lum = [](const QColor& c) {
    auto ch = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * ch(c.redF()) + 0.7152 * ch(c.greenF()) + 0.0722 * ch(c.blueF());
  };
  double la = lum(a), lb = lum(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What an operator would see wrong in a window.
std::vector<std::string> faultsOf(QWidget* window) {
  std::vector<std::string> faults;
  auto name = [](const QWidget* w) { return w->objectName().toStdString(); };
  const std::vector<QWidget*> controls = controlsOf(window);
  // Controls may sit in different parents, so their places are brought to the window's coordinates
  // before they are compared.
  auto rectOf = [&](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
  for (std::size_t i = 0; i < controls.size(); ++i) {
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      QWidget* a = controls[i];
      QWidget* b = controls[j];
      // A control always lies over its own parent; only those side by side or in different
      // branches can be in each other's way.
      if (a->isAncestorOf(b) || b->isAncestorOf(a)) continue;
      const QRect ra = rectOf(a), rb = rectOf(b);
      // Designed places may touch by a pixel; more is drawn over.
      const QRect both = ra.intersected(rb);
      // Both directions must exceed one pixel: an overlap of 1 by 20 passes, one of 2 by 2 is a
      // fault.
      if (both.width() <= 1 || both.height() <= 1) continue;
      // A group box may surround controls that are its siblings rather than its children, but only
      // whole; one that crosses its border is still reported.
      if ((isContainer(a) && ra.contains(rb)) || (isContainer(b) && rb.contains(ra))) continue;
      faults.push_back(name(a) + " " + str(ra) + " overlaps " + name(b) + " " + str(rb));
    }
  }
  for (QWidget* w : controls) {
    if (!window->rect().contains(rectOf(w)) && !isContainer(w))
      faults.push_back(name(w) + " " + str(rectOf(w)) + " beyond the window's edge " + str(window->rect()));
    const QFontMetrics fm(w->font());
    // QFontInfo tells the size of the font really used, which can differ from the size asked for.
    const double points = QFontInfo(w->font()).pointSizeF();
    QString text;
    // A need still at 0 further down means that the width of the text itself is to be measured.
    int room = 0, need = 0;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      text = shownText(label->text());
      room = label->contentsRect().width() - 2 * label->margin() - label->indent();
      if (!label->wordWrap() && !text.isEmpty() && !label->pixmap().isNull()) text.clear();
      // Wrapped text adapts to the width, so its height is what can run short. Clearing the text
      // afterwards skips the checks below, which assume a single line.
      if (label->wordWrap()) {
        room = label->contentsRect().height();
        need = label->heightForWidth(label->contentsRect().width());
        if (need > room) faults.push_back(name(w) + " \"" + text.toStdString() + "\" cut at the bottom");
        text.clear();
      }
    } else if (auto* check = qobject_cast<QCheckBox*>(w)) {
      text = shownText(check->text());
      room = check->width();
      // The size hint counts the indicator and the gap beside it, which the width of the text
      // alone would leave out.
      need = check->sizeHint().width();
    } else if (auto* radio = qobject_cast<QRadioButton*>(w)) {
      text = shownText(radio->text());
      room = radio->width();
      need = radio->sizeHint().width();
    } else if (auto* button = qobject_cast<QPushButton*>(w)) {
      text = shownText(button->text());
      room = button->width() - 6;
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
      // Every choice of a list shows whole (the arrow takes its part).
      QStyleOptionComboBox option;
      option.initFrom(combo);
      // initFrom fills in only what all widgets share; the style needs to know if the box is
      // editable to place its edit field.
      option.editable = combo->isEditable();
      room = combo->style()
                 ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo)
                 .width();
      // Keeps the widest choice by drawn width, not by number of letters; if that one fits, the
      // others do.
      for (int k = 0; k < combo->count(); ++k)
        if (fm.horizontalAdvance(combo->itemText(k)) > fm.horizontalAdvance(text)) text = combo->itemText(k);
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      text = shownText(box->title());
      room = box->width() - 8;
    }
    if (!text.isEmpty()) {
      if (need == 0) need = fm.horizontalAdvance(text);
      if (need > room)
        faults.push_back(name(w) + " \"" + text.toStdString() + "\" cut: needs " + std::to_string(need) +
                         " px, has " + std::to_string(room));
      // Slightly under 8, so that a size of 8 points that comes back as 7.97 passes. A size that
      // is not positive is not judged.
      if (points > 0 && points < 7.95)
        faults.push_back(name(w) + " \"" + text.toStdString() + "\" drawn at " + std::to_string(points) +
                         " pt");
      if (fm.height() > w->height())
        faults.push_back(name(w) + " \"" + text.toStdString() + "\" cut at top or bottom");
    }
    // Text the operator reads off a box or a label, against its background.
    const bool edit = qobject_cast<QLineEdit*>(w) != nullptr;
    if (edit || qobject_cast<QLabel*>(w)) {
      // Disabled controls are drawn in other colours, so the pair actually on the screen is the
      // one compared.
      const QPalette::ColorGroup g = w->isEnabled() ? QPalette::Active : QPalette::Disabled;
      const QColor fg = w->palette().color(g, edit ? QPalette::Text : QPalette::WindowText);
      const QColor bg = w->palette().color(g, edit ? QPalette::Base : QPalette::Window);
      // The byte counter and every box at the level for body text; a
      // label's coloured notice as for large text.
      const double c = contrast(fg, bg);
      if (c < (edit ? 4.5 : 3.0)) faults.push_back(name(w) + " text contrast " + std::to_string(c) + ":1");
    }
  }
  // Includes the title bar and borders the window manager adds, which can stick out although the
  // window itself fits.
  const QRect frame = frameOf(window);
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  if (!screen.contains(frame))
    faults.push_back("window " + str(frame) + " not within the screen " + str(screen));
  return faults;
}

struct WindowCase {
  // Also the end of the test's name and part of the picture's file name, so it must be unique and
  // made of letters, digits and underscores.
  const char* name;
  // The window title, or the form's name, as shownTitled accepts both.
  const char* title;
  // Opens the window, once the demo is up.
  std::function<void(app::Demo&, std::vector<std::shared_ptr<QWidget>>& keep)> open;
  // The input filter the program starts with: the demo's (the capture
  // board) unless told; 0 for none.
  int startFilter = -1;
  // The program started with "--web PORT --web-network" on a port another
  // program holds: the web page group's longest note and status line.
  bool webOnATakenPort = false;
};

// Lets the test library print a case by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& o, const WindowCase& c) {
  return o << c.name;
}

class EveryWindow : public DesktopTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(EveryWindow, LooksFinished) {
  const WindowCase& c = GetParam();
  // Holds windows that a case makes itself. They stay until the test's body ends and go before
  // TearDown destroys the demo they were opened with.
  std::vector<std::shared_ptr<QWidget>> keep;
  bool opened = false;
  QElapsedTimer shownFor;
  QWidget* window = nullptr;
  std::vector<std::string> faults;
  // Has to be stored before run starts the demo, since the filter is chosen from the settings at
  // the start.
  if (c.startFilter >= 0) demo->settings().set("General", "InputFilterType", std::to_string(c.startFilter));
  // Lives to the end of the test, so the port stays taken while the program tries to use it.
  std::optional<test_support::HeldPort> taken;
  if (c.webOnATakenPort) {
    taken.emplace();
    ASSERT_NE(taken->port(), 0);
    demo->serveWeb({taken->port(), true});
  }
  run([&] {
    if (!mainWindow() || frameOf(mainWindow()).isEmpty()) return false;
    if (!opened) {
      // Set before the call, so that a tick arriving while open is still working does not open the
      // window a second time.
      opened = true;
      if (c.open) c.open(*demo, keep);
      return false;
    }
    window = shownTitled(QString::fromUtf8(c.title));
    if (!window || frameOf(window).isEmpty()) return false;
    // The time counts from the first tick that finds the window mapped, not from when it was asked
    // for, so a slow opening does not shorten the half second to settle.
    if (!shownFor.isValid()) shownFor.start();
    if (shownFor.elapsed() < 500) return false;  // settled: panes drawn, frames known
    faults = faultsOf(window);
    screenshot(QDir::temp().filePath(QStringLiteral("k21_desktop_%1.png").arg(QString::fromUtf8(c.name))));
    return true;
  });
  ASSERT_NE(window, nullptr) << "no window titled " << c.title;
  std::string all;
  // Joined into one message, so a failing window reports all its faults together.
  for (const std::string& f : faults) all += "\n  " + f;
  EXPECT_TRUE(faults.empty()) << c.title << ":" << all;
}

// The operator's choice of an input filter in the main window.
void select(app::Demo& d, core::FilterKind k) {
  // Put off to the event loop so that the step can return first: choosing a filter may enter a
  // capture loop, which would otherwise run inside the script timer's own call.
  QTimer::singleShot(0, [&d, k] {
    core::MainWindow& m = *d.nox().state().frmNox;
    switch (k) {
      case core::FilterKind::L21Serial:
        m.obIFL21Serial().click();
        break;
      case core::FilterKind::L21USB:
        m.obIFL21USB().click();
        break;
      case core::FilterKind::Ascii:
        m.obIFAscii().click();
        break;
      case core::FilterKind::Key:
        m.obIFKey().click();
        break;
      case core::FilterKind::TDS:
        m.obIFTDS().click();
        break;
      case core::FilterKind::Timed:  // its option is the main window's own, not the module's
        d.nox().selectInputFilter(k);
        break;
    }
  });
}

// The decoder box window's "Setup", once the window is up.
void clickSetupOnceShown(app::Demo& d) {
  // Asks again every 100 ms, since the click that opens the decoder window is itself still waiting
  // in the event loop. A window that never appears ends in run's time limit.
  QTimer::singleShot(100, [&d] {
    auto* w = dynamic_cast<inputs::frmL21Serial*>(d.nox().state().frmL21Serial.get());
    if (w && w->visible())
      w->cmdPortSetup.click();
    else
      clickSetupOnceShown(d);
  });
}

// The cases with 0 as start filter begin without an input window, so the one they open is the only
// one. Two windows appear twice because they look different, or are reached differently, in each
// case; the case's name tells them apart.
INSTANTIATE_TEST_SUITE_P(
    Windows, EveryWindow,
    ::testing::Values(
        WindowCase{"Main", "Kestrova 21", {}}, WindowCase{"DecoderBoard", "Input: Line-21 USB", {}},
        WindowCase{"Output", "Mirrorscape Display", {}}, WindowCase{"BoardMonitor", "Board Monitor", {}},
        WindowCase{"DecoderSerial", "Line-21 Decoder",
                   [](app::Demo& d, auto&) { select(d, core::FilterKind::L21Serial); }},
        WindowCase{"Ascii", "Input: Ascii (Serial)",
                   [](app::Demo& d, auto&) { select(d, core::FilterKind::Ascii); }, 0},
        WindowCase{"Keyboard", "Input: Ascii (Keyboard)",
                   [](app::Demo& d, auto&) { select(d, core::FilterKind::Key); }, 0},
        WindowCase{"CaptionFile", "Input: TDS File",
                   [](app::Demo& d, auto&) { select(d, core::FilterKind::TDS); }, 0},
        WindowCase{"TimedCaptions", "Input: Timed Captions",
                   [](app::Demo& d, auto&) { select(d, core::FilterKind::Timed); }, 0},
        // Following timecode with no audio input: the reason fills the status line.
        WindowCase{"TimedCaptionsTimecode", "Input: Timed Captions",
                   [](app::Demo& d, auto&) {
                     // Stored before the filter is chosen, so the settings are in place when its
                     // window opens.
                     d.settings().set("TimedCaptions", "FollowTimecode", "1");
                     d.settings().set("TimedCaptions", "TimecodeInput", "USB Audio CODEC Analog Stereo");
                     select(d, core::FilterKind::Timed);
                   },
                   0},
        WindowCase{"DecoderSetup", "Serial Port Setup",
                   [](app::Demo& d, auto&) {
                     select(d, core::FilterKind::L21Serial);
                     clickSetupOnceShown(d);
                   }},
        WindowCase{"PortSetup", "Serial Port Setup",
                   [](app::Demo& d, auto& keep) {
                     serial::SerialSettings current;
                     auto dialog = std::make_shared<platform::QtSerialSetupDialog>(d.settings(), current);
                     dialog->show();
                     // Nothing else owns the dialog: without this it would be destroyed, and
                     // vanish from the screen, as soon as the function returns.
                     keep.push_back(dialog);
                   }},
        WindowCase{"Preferences", "Preferences",
                   [](app::Demo& d, auto&) { QTimer::singleShot(0, [&d] { d.nox().showPrefs(); }); }},
        WindowCase{"PreferencesWebFromTheCommandLine", "Preferences",
                   [](app::Demo& d, auto&) { QTimer::singleShot(0, [&d] { d.nox().showPrefs(); }); }, -1, true},
        WindowCase{"Help", "frmHelp", [](app::Demo& d, auto&) { d.nox().openHelp(); }},
        WindowCase{"About", "About Lumaquill", [](app::Demo& d, auto&) { d.nox().showAbout(); }},
        WindowCase{"CharacterTable", "Ascii", [](app::Demo& d, auto&) { d.nox().showAnsiTable(); }}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace k21::desktop
