// The board monitor and the demo on real widgets (offscreen): the binder
// draws a board view as amber dots, grey when greyed, dimmer when dim, and
// at most once a frame; the monitor's layout holds the picture; the demo,
// started as the program starts it, shows its first caption in the monitor
// within seconds, ends through File > Exit, and leaves the settings file
// alone, in this process and as the real program.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/demo.h"
#include "display/board_protocol.h"
#include "display/frmBoardMonitor.h"
#include "forms/form.h"
#include "line21/tables.h"
#include "platform/board_view_widget.h"
#include "platform/qt_environment.h"
#include "tests/display/outdw_fixture.h"

namespace k21::monitor {
namespace {

using platform::BoardViewWidget;
using platform::DotCell;

QApplication& app() {
  if (auto* a = qobject_cast<QApplication*>(QCoreApplication::instance())) return *a;
  static int argc = 1;
  static char name[] = "k21_monitor_gui_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

bool processUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// ---- the font ----

TEST(DotFont, EveryCharacterACaptionCanHoldHasAShape) {
  for (int c = 0x20; c < 0x7F; ++c) EXPECT_TRUE(platform::dotFontHas(static_cast<unsigned char>(c))) << c;
  EXPECT_TRUE(platform::dotFontHas(0x7F));  // the board's music note
  auto check = [](char c) {
    EXPECT_TRUE(platform::dotFontHas(static_cast<unsigned char>(c)))
        << static_cast<int>(static_cast<unsigned char>(c));
  };
  for (char c : line21::specialSet) check(c);
  for (char c : line21::extendedSet1) check(c);
  for (char c : line21::extendedSet2) check(c);
  for (const auto& s : line21::textSubstitutions) check(s.to);
  // Printable characters have dots; blanks and control bytes have none.
  EXPECT_GT(platform::dotCell('A').litCount(), 0);
  EXPECT_EQ(platform::dotCell(' ').litCount(), 0);
  EXPECT_EQ(platform::dotCell(0x0F).litCount(), 0);
  EXPECT_EQ(platform::dotCell(0xA0).litCount(), 0);
  // Distinct shapes: letters, digits, the note; a character without one is a box.
  EXPECT_NE(platform::dotCell('O'), platform::dotCell('0'));
  EXPECT_NE(platform::dotCell(0x7F), platform::dotCell(0x95));
  EXPECT_FALSE(platform::dotFontHas(0x81));
  EXPECT_EQ(platform::dotCell(0x81), platform::dotCell(0x8D));
  EXPECT_NE(platform::dotCell(0x81), platform::dotCell(' '));
}

struct AccentCase {
  unsigned char accented;
  char base;
};

class DotFontAccents : public ::testing::TestWithParam<AccentCase> {};

// An accented letter is its base letter with the accent's dots added,
// above the letter (below it for the cedilla).
TEST_P(DotFontAccents, AreTheBaseLetterWithTheAccentsDots) {
  const DotCell a = platform::dotCell(GetParam().accented);
  const DotCell b = platform::dotCell(static_cast<unsigned char>(GetParam().base));
  int added = 0;
  for (int r = 0; r < DotCell::kRows; ++r) {
    for (int c = 0; c < DotCell::kColumns; ++c) {
      if (b.lit(c, r) && GetParam().base != 'i') {
        EXPECT_TRUE(a.lit(c, r)) << r << "," << c;
      }
      if (a.lit(c, r) && !b.lit(c, r)) ++added;
    }
  }
  EXPECT_GT(added, 0);
}

INSTANTIATE_TEST_SUITE_P(Letters, DotFontAccents,
                         ::testing::Values(AccentCase{0xC9, 'E'}, AccentCase{0xE9, 'e'},
                                           AccentCase{0xD1, 'N'}, AccentCase{0xF1, 'n'},
                                           AccentCase{0xDC, 'U'}, AccentCase{0xFC, 'u'},
                                           AccentCase{0xC7, 'C'}, AccentCase{0xE7, 'c'},
                                           AccentCase{0xE3, 'a'}, AccentCase{0xEE, 'i'},
                                           AccentCase{0xC5, 'A'}));

TEST(DotFont, MirrorWritingIsEachCharacterFlipped) {
  const DotCell f = platform::dotCell('F');
  const DotCell m = f.mirrored();
  EXPECT_NE(m, f);
  EXPECT_EQ(m.mirrored(), f);
  for (int r = 0; r < DotCell::kRows; ++r)
    for (int c = 0; c < DotCell::kColumns; ++c) EXPECT_EQ(m.lit(c, r), f.lit(DotCell::kColumns - 1 - c, r));
}

// ---- the picture through the binder ----

class BoardForm : public forms::Form {
 public:
  explicit BoardForm(forms::Environment& env) : Form(env, "k21TestBoardForm", "Board") {
    setGeometry({0, 0, 12000, 2700});
    setScaleSize(11880, 2205);
    picBoard.setGeometry({120, 120, 11640, 1965});
  }
  forms::BoardView picBoard{*this, "picBoard"};
};

struct Pixels {
  int amber = 0;     // a bright amber dot
  int dimAmber = 0;  // a dimmed one
  int grey = 0;      // a lit dot of a greyed board
};

Pixels classify(const QImage& image) {
  Pixels p;
  const QColor bright = BoardViewWidget::litColor(false, false);
  const QColor dim = BoardViewWidget::litColor(true, false);
  const QColor grey = BoardViewWidget::litColor(false, true);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (c == bright) ++p.amber;
      if (c == dim) ++p.dimAmber;
      if (c == grey) ++p.grey;
    }
  }
  return p;
}

class BoardPicture : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    form = forms::makeForm<BoardForm>(platform.env);
    form->show();
    ASSERT_NE(platform.host.binding(*form), nullptr);
    view = qobject_cast<BoardViewWidget*>(platform.host.binding(*form)->widget("picBoard"));
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(processUntil([&] { return view->isVisible() && view->paints() > 0; }, 10000));
  }
  void TearDown() override {
    form.reset();
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
  }
  // The picture once it shows the model.
  Pixels drawn() {
    const BoardViewWidget::State want{
        {form->picBoard.row(1), form->picBoard.row(2), form->picBoard.row(3)},
        form->picBoard.dim(),
        form->picBoard.greyed(),
        form->picBoard.mirrored(),
    };
    EXPECT_EQ(view->state(), want);
    return classify(view->grab().toImage());
  }

  platform::QtEnvironment platform;
  std::shared_ptr<BoardForm> form;
  BoardViewWidget* view = nullptr;
};

TEST_F(BoardPicture, ShowsLitCharactersInAmberGreyWhenGreyedAndDimmerWhenDim) {
  Pixels blank = drawn();
  EXPECT_EQ(blank.amber, 0);

  form->picBoard.setRow(1, "HELLO THERE");
  form->picBoard.setRow(3, "\x7F ON THE BOARD \x7F");
  Pixels lit = drawn();
  EXPECT_GT(lit.amber, 200);
  EXPECT_EQ(lit.grey, 0);

  form->picBoard.setDim(true);
  Pixels dim = drawn();
  EXPECT_EQ(dim.amber, 0);
  EXPECT_GT(dim.dimAmber, 200);

  form->picBoard.setDim(false);
  form->picBoard.setGreyed(true);
  Pixels greyed = drawn();
  EXPECT_EQ(greyed.amber, 0);
  EXPECT_GT(greyed.grey, 200);

  // More text, more dots.
  form->picBoard.setGreyed(false);
  form->picBoard.setRow(2, "A SECOND LINE OF THE CAPTION");
  EXPECT_GT(drawn().amber, lit.amber);
}

TEST_F(BoardPicture, RepaintsAtMostOnceAFrameHoweverOftenTheBoardChanges) {
  const int before = view->paints();
  int changes = 0;
  QElapsedTimer t;
  t.start();
  // Changes in bursts, as a pass over the input queue makes them, with the
  // window's events processed between bursts.
  while (t.elapsed() < 300) {
    for (int i = 0; i < 20; ++i) form->picBoard.setRow(1, "CHANGE " + std::to_string(++changes));
    QCoreApplication::processEvents();
  }
  const double elapsed = static_cast<double>(t.elapsed());
  // The last change is drawn within a frame or so.
  const std::string last = form->picBoard.row(1);
  ASSERT_TRUE(processUntil([&] { return view->state().rows[0] == last; }, 10000));
  const int settled = view->paints();
  processUntil([&] { return view->paints() > settled; }, 4 * view->frameMs());
  const int paints = view->paints() - before;
  SCOPED_TRACE(std::to_string(changes) + " changes in " + std::to_string(elapsed) + " ms, frame " +
               std::to_string(view->frameMs()) + " ms");
  EXPECT_GT(changes, 5 * paints);
  EXPECT_GE(paints, 2);
  EXPECT_LE(paints, static_cast<int>(elapsed / view->frameMs()) + 3);
}

TEST(MonitorLayout, ThePictureFillsItsPlaceInTheLayoutAndFollowsTheFrames) {
  app();
  platform::QtEnvironment platform;
  core::MemorySettingsStore store;
  display::testing::Ports ports;
  display::testing::TestFactory factory(ports);
  core::Nox nox(platform.env, store, factory);
  auto m = forms::makeForm<display::frmBoardMonitor>(nox);
  m->show();
  platform::FormBinding* b = platform.host.binding(*m);
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->layoutLoaded());
  for (forms::Control* c : m->controls()) EXPECT_TRUE(b->fromLayout(c->name())) << c->name();
  EXPECT_EQ(b->window()->windowTitle(), "Board Monitor");
  QWidget* place = b->widget("picBoard");
  BoardViewWidget* view = BoardViewWidget::of(place);
  ASSERT_NE(view, nullptr);
  EXPECT_NE(view, place);  // drawn inside the layout's placeholder
  ASSERT_TRUE(processUntil([&] { return view->width() > 0 && view->paints() > 0; }, 10000));
  EXPECT_EQ(view->size(), place->size());

  display::BoardOptions reversed;
  m->frameSent(display::textFrame(reversed, "FROM THE BOOTH", 2, 1), true);
  const std::string row2 = "FROM THE BOOTH" + std::string(18, ' ');
  EXPECT_TRUE(processUntil([&] { return view->state().rows[1] == row2; }, 10000));
  EXPECT_FALSE(view->state().greyed);
  EXPECT_GT(classify(view->grab().toImage()).amber, 100);

  m->setPortOpen(false);
  EXPECT_TRUE(processUntil([&] { return view->state().greyed; }, 10000));
  m.reset();
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
}

// ---- the demo ----

const std::string kCaptionFile = std::string(K21_PROGRAM_DIR) + "/demo/demo.scc";
// The first caption of the demo file, as the audience reads it.
const std::string kFirstCaption = "   \u266A [SOFT ACCORDION MUSIC] \u266A\n\n";

// Runs the demo in this process until `done` holds (checked every 10 ms from
// inside the program's own event loops) or `ms` pass; then its capture stops.
// A message box counts as a failure and is closed.
struct DemoRun {
  std::string failure;
  std::vector<std::string> views;  // what the monitor showed, in order
  qint64 captionAfterMs = -1;      // from the start to kFirstCaption
};

DemoRun runDemo(app::Demo& demo, const std::function<bool()>& done, int ms) {
  DemoRun run;
  QElapsedTimer since;
  since.start();
  bool finished = false;
  QTimer script;
  script.setInterval(10);
  QObject::connect(&script, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      run.failure += "message box: " + box->text().toStdString() + "; ";
      box->close();
    }
    if (display::frmBoardMonitor* m = demo.monitor()) {
      const std::string shown = m->shownText();
      if (run.views.empty() || run.views.back() != shown) run.views.push_back(shown);
      if (run.captionAfterMs < 0 && shown == kFirstCaption) run.captionAfterMs = since.elapsed();
    }
    const bool timedOut = since.elapsed() > ms;
    if (timedOut) run.failure += "timed out; ";
    if (timedOut || done()) {
      finished = true;
      script.stop();
      demo.nox().stopCapture();
    }
  });
  script.start();
  demo.start();
  processUntil([&] { return finished && demo.nox().captureDepth() == 0; }, ms + 5000);
  return run;
}

TEST(DemoInProcess, TheFirstCaptionReachesTheMonitorsReflectorViewInSeconds) {
  app();
  platform::QtEnvironment platform;
  {
    app::Demo demo(platform, {kCaptionFile, false, {}});
    std::string error;
    ASSERT_TRUE(demo.check(error)) << error;
    DemoRun run = runDemo(
        demo, [&] { return demo.monitor() && demo.monitor()->shownText() == kFirstCaption; }, 15000);
    EXPECT_EQ(run.failure, "");
    ASSERT_GE(run.captionAfterMs, 0);
    EXPECT_LT(run.captionAfterMs, 10000);

    display::frmBoardMonitor* m = demo.monitor();
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(m->visible());
    EXPECT_FALSE(m->picBoard.greyed());
    EXPECT_FALSE(m->chkFace.checked());
    EXPECT_TRUE(m->board().errors().empty());
    // Sent reversed, for the reflector: the board's own face reads backwards.
    EXPECT_EQ(m->board().faceTrimmed(), "   \u266A ]CISUM NOIDROCCA TFOS[ \u266A\n\n");
    // Before it, the startup caption; nothing else came between.
    ASSERT_GE(run.views.size(), 2u);
    EXPECT_EQ(
        run.views[run.views.size() - 2],
        "Welcome to Mirrorscape Captions.\nPlease adjust your reflector.\nThe feature will start shortly.");
    EXPECT_EQ(run.views.back(), kFirstCaption);

    // The picture on the screen shows the model, beside the output window.
    platform::FormBinding* b = platform.host.binding(*m);
    ASSERT_NE(b, nullptr);
    BoardViewWidget* view = BoardViewWidget::of(b->widget("picBoard"));
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(processUntil([&] { return view->state().rows[0] == m->picBoard.row(1); }, 10000));
    auto out = std::dynamic_pointer_cast<display::frmOutDW>(demo.nox().state().frmOutDW);
    ASSERT_TRUE(out);
    EXPECT_EQ(m->owner(), out.get());
    EXPECT_GE(m->top(), 0);
    EXPECT_LE(m->left() + m->width(), platform.screen.widthTwips());

    // No hardware: the output port is the null device, the board simulated.
    EXPECT_TRUE(out->isLinkOpen());
    EXPECT_TRUE(out->displayState().filterRunning);
    EXPECT_EQ(demo.nox().state().InputFilterType, 2);
    EXPECT_TRUE(demo.nox().state().bIFL21USB);
    EXPECT_GT(demo.board().player().pairsFed(), 10u);
    EXPECT_EQ(demo.board().player().counters().lineErrors, 0u);
    EXPECT_EQ(demo.settings().flushes, 0);
  }
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

// ---- the settings file ----

// The death test's child is a fresh run of this program: the settings
// file is named after the parent, and only the parent makes and removes it.
bool inDeathTestChild() {
  return !GTEST_FLAG_GET(internal_run_death_test).empty();
}

class DemoSettingsFile : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const long parent = inDeathTestChild() ? static_cast<long>(::getppid()) : static_cast<long>(::getpid());
    folder = QDir::temp().filePath(QStringLiteral("k21_monitor_settings_%1").arg(parent));
    path = QDir(folder).filePath(QStringLiteral("Kestrova21.ini"));
    ::setenv("KESTROVA21_SETTINGS", path.toLocal8Bit().constData(), 1);
    if (inDeathTestChild()) return;
    QDir(folder).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(folder));
    if (GetParam()) {
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(kContent);
      f.close();
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(kTime), QFileDevice::FileModificationTime));
    }
  }
  void TearDown() override {
    ::unsetenv("KESTROVA21_SETTINGS");
    if (!inDeathTestChild()) QDir(folder).removeRecursively();
  }

  static constexpr const char* kContent = "[General]\nInputFilterType=1\nBeepOnMessage=True\n";
  static constexpr qint64 kTime = 1'000'000'000;
  QString folder, path;
};

enum ExitCode { kNoCaption = 3, kReturned = 4 };

[[noreturn]] void demoUntilFileExit() {
  app();
  platform::QtEnvironment platform;
  app::Demo demo(platform, {kCaptionFile, false, {}});
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->close();
    display::frmBoardMonitor* m = demo.monitor();
    if (!m || m->shownText() != kFirstCaption) return;
    watch.stop();
    // File > Exit, as the operator chooses it, from the event loop.
    QTimer::singleShot(0, [&] {
      platform::FormBinding* b = platform.host.binding(demo.nox().state().frmNox->form());
      if (b && b->action("mnuFileExit")) b->action("mnuFileExit")->trigger();
    });
  });
  watch.start(10);
  QTimer::singleShot(20000, [] { std::_Exit(kNoCaption); });
  demo.start();
  QApplication::exec();
  std::_Exit(kReturned);
}

TEST_P(DemoSettingsFile, IsNeitherWrittenNorMadeThroughToTheProgramsEnd) {
  EXPECT_EXIT(demoUntilFileExit(), ::testing::ExitedWithCode(0), "");
  QFileInfo info(path);
  if (GetParam()) {
    ASSERT_TRUE(info.exists());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().toStdString(), kContent);
    EXPECT_EQ(info.lastModified().toSecsSinceEpoch(), kTime);
  } else {
    EXPECT_FALSE(info.exists());
  }
  // Nor anything beside it (a lock file, a temporary copy).
  EXPECT_EQ(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).size(),
            GetParam() ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Settings, DemoSettingsFile, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Existing" : "Absent"; });

// The real program: found its caption file beside it, running after some
// seconds with no serial port and no display, and nothing written where the
// settings live, neither the named file nor the per-user folder.
TEST(DemoProgram, RunsOnAMachineWithoutSerialPortsAndWritesNoSettings) {
  app();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("KESTROVA21_SETTINGS"), dir.filePath(QStringLiteral("named.ini")));
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(dir.path());
  program.start(QStringLiteral(K21_PROGRAM_PATH), {QStringLiteral("--demo")});
  ASSERT_TRUE(program.waitForStarted(5000));
  // The splash takes five seconds; the demo runs after it.
  program.waitForFinished(8000);
  EXPECT_EQ(program.state(), QProcess::Running) << program.readAllStandardError().toStdString();
  program.kill();
  program.waitForFinished(5000);
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("named.ini"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("config/Kestrova21"))));
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("home/.config/Kestrova21"))));
}

}  // namespace
}  // namespace k21::monitor
