// The board's web page turned on, moved and turned off from Preferences
// while the program runs: the real window model over a real settings file,
// the program's web page control, its server on real loopback sockets.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "core/nox.h"
#include "core/testing/test_windows.h"
#include "display/web_page.h"
#include "forms/testing/fake_environment.h"
#include "platform/qt_settings_store.h"
#include "platform/web_page_control.h"
#include "tests/support/loopback_port.h"
#include "tests/web/web_support.h"
#include "ui/info_windows.h"

namespace k21::web_test {
namespace {

using display::WebPageCommandLine;
using platform::QtWebPageControl;
using test_support::HeldPort;
using ui::frmNoxPrefs;
bool accepts(int port) {
  return test_support::acceptsConnections(port);
}

// Keeps the info windows where a test can reach them, so that the preferences window the program
// opens is the very one the test clicks in.
class Windows : public core::testing::TestWindowFactory {
 public:
  Windows() { useInfoWindows(info); }
  ui::InfoWindows info;
};

// The program's parts that take part: the main module over a settings
// file, the web page as the program starts it, the preferences window.
class Program {
 public:
  // Starts the parts in the order they depend on each other: the settings are loaded, the
  // preferences window is told of the web page control, and only then is the page served. A
  // settings file must therefore be written before a Program is made.
  Program(const QString& settingsPath, const WebPageCommandLine& commandLine)
      : store(settingsPath), nox(env, store, windows), web(nox, commandLine) {
    nox.loadSettings();
    // A plain pointer to a member of this object: the windows do not own the control, and it is
    // set before prefs() can open the window that uses it.
    windows.info.webPage = &web;
    web.serve(display::readWebPageSettings(store));
  }
  // Opens the window through the factory, as the program would, and hands back the one kept in
  // info. The reference is good only while this Program lives.
  frmNoxPrefs& prefs() {
    windows.showPrefs(nox);
    return *windows.info.prefs();
  }

  // The order of the members from here down matters. Each is built from those above it: env from
  // the fakes, nox from env, store and windows, web from nox. They are destroyed in reverse, so
  // the web page control goes while the main module is still there.
  forms::testing::FakeEnvironment fx;
  forms::testing::FakeHost host;
  forms::Environment env{fx.pump, fx.clock, host, fx.screen, fx.messages, fx.files, fx.clipboard, fx.beeper,
                         fx.process};
  platform::QtSettingsStore store;
  Windows windows;
  core::Nox nox;
  QtWebPageControl web;
};

class WebPrefsTest : public testing::Test {
 protected:
  void SetUp() override {
    // Comes first because the sockets and timers of the tests need an application object to
    // deliver their events.
    ensureApp();
    ASSERT_TRUE(dir.isValid());
    path = dir.filePath(QStringLiteral("Kestrova21.ini"));
  }
  // Replaces the whole file. A test that does not call this starts the program with no settings
  // file at all.
  void writeSettings(const std::string& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.data(), static_cast<qint64>(text.size()));
  }
  // Reads the file afresh from disk, so the checks see what was really written and not what the
  // program holds in memory. A file that cannot be opened gives a marker that shows up in the
  // failure message.
  std::string settingsFile() const {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
    return f.readAll().toStdString();
  }
  // On the heap so that a test can end one program and start another over the same settings file.
  std::unique_ptr<Program> start(const WebPageCommandLine& commandLine = {}) {
    return std::make_unique<Program>(path, commandLine);
  }
  // A port free a moment ago.
  static int freePort() {
    HeldPort held;
    return held.port();
  }
  // rawHttp() blocks this thread without running Qt's events, so an answer can come only because
  // the server works on a thread of its own. The canvas is looked for as well, since a 200 alone
  // would not show that it is the board's page.
  static bool servesThePage(int port) {
    const std::string answer = rawHttp(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    return statusOf(answer) == 200 && answer.find("<canvas id=\"board\"") != std::string::npos;
  }
  static void setPort(frmNoxPrefs& p, int port) {
    // A click toggles the box, so it is clicked only when clear; otherwise moving the port would
    // turn the page off. Nothing takes effect until Apply or OK.
    if (!p.chkWebServe.checked()) p.chkWebServe.click();
    p.tbWebPort.setText(std::to_string(port));
  }
  // Empty until a first board message has come, which lets pumpUntil() poll it from the moment the
  // viewer is made.
  static QString roomOf(const Viewer& v) { return v.last(QStringLiteral("board")).value(QStringLiteral("room")).toString(); }

  QTemporaryDir dir;
  QString path;
};

TEST_F(WebPrefsTest, ApplyStartsAServerThatAnswersAndTurningItOffClosesThePort) {
  // The comment line and the foreign section are there to be kept: writing the web settings must
  // not disturb the rest of the operator's file.
  writeSettings("; the booth PC of screen 3\n[General]\nBeepOnMessage=False\n");
  auto program = start();
  const int port = freePort();
  ASSERT_NE(port, 0);
  // Shows that nothing listened there beforehand, so a later answer must come from the server that
  // Apply started.
  ASSERT_FALSE(accepts(port));

  frmNoxPrefs& p = program->prefs();
  EXPECT_EQ(p.lblWebStatus.caption(), "Not served: the page is off.");
  setPort(p, port);
  p.tbWebRoom.setText("Auditorium 3");
  p.cmdApply.click();
  EXPECT_EQ(p.lblWebStatus.caption(), "Served at http://127.0.0.1:" + std::to_string(port) + "/");
  EXPECT_TRUE(servesThePage(port));
  const std::string file = settingsFile();
  EXPECT_NE(file.find("; the booth PC of screen 3\n"), std::string::npos) << file;
  EXPECT_NE(file.find("[Web]\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Port=" + std::to_string(port) + "\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Room=Auditorium 3\n"), std::string::npos) << file;
  EXPECT_EQ(file.find("Network="), std::string::npos) << "loopback is what a missing key means\n" << file;

  Viewer viewer(port);
  ASSERT_TRUE(pumpUntil([&] { return roomOf(viewer) == QStringLiteral("Auditorium 3"); }, 10000));

  p.chkWebServe.click();
  p.cmdOK.click();
  EXPECT_FALSE(p.visible());
  EXPECT_FALSE(accepts(port)) << "the port is closed";
  // The viewer learns of the close through a Qt signal, which arrives only while events are
  // pumped, whereas accepts() above asks the port directly.
  EXPECT_TRUE(pumpUntil([&] { return viewer.closed(); }, 10000)) << "the viewer is let go";
  // Off is stored as port 0, not by removing the key.
  EXPECT_NE(settingsFile().find("Port=0\n"), std::string::npos) << settingsFile();

  // A new start of the program reads what Preferences wrote.
  program.reset();
  auto again = start();
  EXPECT_FALSE(again->web.status().served);
  // A new reference, because p belonged to the program that has just been destroyed.
  frmNoxPrefs& q = again->prefs();
  EXPECT_FALSE(q.chkWebServe.checked());
  EXPECT_EQ(q.tbWebRoom.text(), "Auditorium 3");
}

TEST_F(WebPrefsTest, SameSettingsKeepTheViewersAnotherPortMovesTheServer) {
  const int first = freePort();
  writeSettings("[Web]\nPort=" + std::to_string(first) + "\nRoom=Screen 1\n");
  auto program = start();
  ASSERT_TRUE(servesThePage(first)) << "served from the settings at start";
  Viewer viewer(first);
  ASSERT_TRUE(pumpUntil([&] { return roomOf(viewer) == QStringLiteral("Screen 1"); }, 10000));

  // Other preferences, and a new room: the server and its viewers stay.
  frmNoxPrefs& p = program->prefs();
  p.chkBeepOnMessage.click();
  p.tbWebRoom.setText("Screen 1 (balcony)");
  p.cmdApply.click();
  EXPECT_TRUE(pumpUntil([&] { return roomOf(viewer) == QStringLiteral("Screen 1 (balcony)"); }, 10000))
      << "the new room reaches the viewer on its connection";
  // Checked after the new room has arrived, so the same connection has outlived the Apply.
  EXPECT_FALSE(viewer.closed());

  const int second = freePort();
  setPort(p, second);
  p.cmdApply.click();
  EXPECT_TRUE(servesThePage(second));
  EXPECT_FALSE(accepts(first)) << "the old port is closed";
  EXPECT_TRUE(pumpUntil([&] { return viewer.closed(); }, 10000));
  EXPECT_EQ(p.lblWebStatus.caption(), "Served at http://127.0.0.1:" + std::to_string(second) + "/");
  // The room was applied before the move and is not typed again; the server on the new port must
  // still have it.
  Viewer moved(second);
  EXPECT_TRUE(pumpUntil([&] { return roomOf(moved) == QStringLiteral("Screen 1 (balcony)"); }, 10000));
}

TEST_F(WebPrefsTest, OpeningToTheNetworkOnTheSamePortListensAgainOnEveryInterface) {
  const int port = freePort();
  writeSettings("[Web]\nPort=" + std::to_string(port) + "\n");
  auto program = start();
  ASSERT_TRUE(servesThePage(port));
  frmNoxPrefs& p = program->prefs();
  p.chkWebNetwork.click();
  p.cmdApply.click();
  const display::WebPageStatus st = program->web.status();
  ASSERT_TRUE(st.served) << st.problem;
  EXPECT_TRUE(st.network);
  EXPECT_EQ(st.port, port);
  const std::string tail = ":" + std::to_string(port) + "/";
  // rfind with position 0 tests the beginning of the text alone. The host between this and the
  // tail is not compared, since it depends on the machine's network.
  EXPECT_EQ(st.address.rfind("http://", 0), 0u) << st.address;
  EXPECT_EQ(st.address.substr(st.address.size() - tail.size()), tail) << st.address;
  EXPECT_EQ(p.lblWebStatus.caption(), "Served at " + st.address);
  EXPECT_TRUE(servesThePage(port)) << "the loopback is one of every interface";
  EXPECT_NE(settingsFile().find("Network=1\n"), std::string::npos);

  // The second click clears the box again, so the way back to loopback on the same port is tested
  // too.
  p.chkWebNetwork.click();
  p.cmdApply.click();
  EXPECT_EQ(program->web.status().address, "http://127.0.0.1" + tail);
  EXPECT_TRUE(servesThePage(port));
}

TEST_F(WebPrefsTest, APortInUseIsToldTheChoiceIsKeptAndApplyTriesAgain) {
  auto program = start();
  HeldPort taken;
  ASSERT_NE(taken.port(), 0);
  frmNoxPrefs& p = program->prefs();
  setPort(p, taken.port());
  p.cmdApply.click();
  const std::string n = std::to_string(taken.port());
  EXPECT_EQ(p.lblWebStatus.caption(), "Not served: cannot listen on port " + n + " (the bound address is already in use).");
  // The message must stand out: any colour but black will do here.
  EXPECT_NE(p.lblWebStatus.foreColor(), forms::kBlack);
  EXPECT_NE(settingsFile().find("Port=" + n + "\n"), std::string::npos) << "the operator's choice is kept";

  // Once the other program lets the port go, Apply serves it.
  taken.release();
  // No field has changed since the last Apply. It must try again all the same, because what was
  // asked for is not being served.
  p.cmdApply.click();
  EXPECT_EQ(p.lblWebStatus.caption(), "Served at http://127.0.0.1:" + n + "/");
  EXPECT_TRUE(servesThePage(taken.port()));
}

TEST_F(WebPrefsTest, TheCommandLinesPortComesFirstAndTheSettingsKeepTheirOwn) {
  const int stored = freePort();
  const int commandLine = freePort();
  // The two ports are asked for one after the other and could come out equal, which would make the
  // checks below mean nothing.
  ASSERT_NE(stored, commandLine);
  writeSettings("[Web]\nPort=" + std::to_string(stored) + "\n");
  auto program = start({commandLine, false});
  EXPECT_TRUE(servesThePage(commandLine));
  EXPECT_FALSE(accepts(stored));

  frmNoxPrefs& p = program->prefs();
  // The box shows the port in use, not the stored one, and is locked because the command line
  // decides it.
  EXPECT_EQ(p.tbWebPort.text(), std::to_string(commandLine));
  EXPECT_TRUE(p.tbWebPort.locked);
  EXPECT_TRUE(p.lblWebCommandLine.visible());
  p.tbWebRoom.setText("Lobby screen");
  p.cmdOK.click();
  EXPECT_TRUE(servesThePage(commandLine));
  const std::string file = settingsFile();
  // OK saves the room but must not write the port shown in the locked box over the stored one.
  EXPECT_NE(file.find("Port=" + std::to_string(stored) + "\n"), std::string::npos) << file;
  EXPECT_NE(file.find("Room=Lobby screen\n"), std::string::npos) << file;
}

TEST_F(WebPrefsTest, TurningThePageOffWithManyViewersDoesNotHoldTheProgram) {
  const int port = freePort();
  writeSettings("[Web]\nPort=" + std::to_string(port) + "\n");
  auto program = start();
  std::vector<std::unique_ptr<Viewer>> viewers;
  for (int i = 0; i < 100; ++i) viewers.push_back(std::make_unique<Viewer>(port));
  // The connections are made in the background. Waiting until the server counts all 100 makes sure
  // the time below is taken with every viewer attached.
  ASSERT_TRUE(pumpUntil([&] { return program->web.board().view().viewers() == 100; }, 20000))
      << program->web.board().view().viewers() << " viewers";

  frmNoxPrefs& p = program->prefs();
  p.chkWebServe.click();
  QElapsedTimer t;
  t.start();
  // Only the Apply is timed: the click before it just marks the box, and the viewers hear of the
  // close later, while events are pumped.
  p.cmdApply.click();
  const qint64 ms = t.elapsed();
  std::printf("turned off with 100 viewers in %lld ms\n", static_cast<long long>(ms));
  // Closing sockets on the server's thread; a margin for a loaded machine,
  // far below any wait on the viewers themselves.
  EXPECT_LT(ms, 5000);
  EXPECT_FALSE(accepts(port));
  EXPECT_TRUE(pumpUntil(
      [&] {
        for (const auto& v : viewers)
          if (!v->closed()) return false;
        return true;
      },
      20000));
}

}  // namespace
}  // namespace k21::web_test
