// What the operator sets survives the program: Preferences OK and then a
// kill -9 keeps the change; a settings file saved by hand in code page 1252,
// with a line someone forgot the "=" in, keeps its [Devices] (both lines
// open) and its text; a save that cannot be made is told, once, and on
// standard error.
//
// Each case is the whole program run in a child process over the two
// pseudo-terminals; the child ends by a kill or by the program's own
// shut-down, and the parent reads what the file holds afterwards.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/binder.h"
#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

// The folder prefix of this test's children (their folders are named
// after the parent, which removes them).
std::string prefix(const std::string& name) {
  return "k21_kept_" + parentToken() + "_" + name;
}

// The child's settings file, found by its folder's prefix.
std::filesystem::path childSettings(const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
    if (e.path().filename().string().rfind(prefix(name), 0) == 0) return e.path() / "settings.ini";
  return {};
}

void removeChildFolders(const std::string& name) {
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec))
    if (e.path().filename().string().rfind(prefix(name), 0) == 0) std::filesystem::remove_all(e.path(), ec);
}

std::string readBytes(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// A shown top-level window of the program by its title.
QWidget* windowTitled(const QString& title) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->windowTitle() == title) return w;
  return nullptr;
}

void clickIn(QWidget* window, const char* name) {
  auto* button = window ? window->findChild<QAbstractButton*>(QString::fromLatin1(name)) : nullptr;
  if (!button) {
    std::fprintf(stderr, "no %s\n", name);
    std::_Exit(6);
  }
  button->click();
}

void triggerMenu(Rig& rig, const char* name) {
  platform::FormBinding* b = rig.qt.host.binding(rig.nox->state().frmNox->form());
  QAction* a = b ? b->action(name) : nullptr;
  if (!a) {
    std::fprintf(stderr, "no %s\n", name);
    std::_Exit(6);
  }
  QTimer::singleShot(0, a, [a] { a->trigger(); });
}

// The steps every case starts with: the windows up, the decoder box's line
// captured, a caption through to the board.
void captionsFlow(Rig& rig, Script& s) {
  s.everyTick = [&rig] { rig.pullBoard(); };
  s.then(
      "the windows are up", [&rig] { return rig.outWindow() && rig.serialWindow(); }, 15000);
  s.then(
      "the decoder box's port captures", [&rig] { return rig.capturing(); }, 15000);
  s.act("a caption comes in", [&rig] { rig.inLine->send(popOn({"STILL RUNNING"})); });
  s.then("it reaches the board", [&rig] { return rig.boardShows("STILL RUNNING"); });
}

// File > Preferences, then the buttons clicked in order (OK last: the
// window closes).
void inPreferences(Rig& rig, Script& s, std::vector<const char*> clicks) {
  s.act("File > Preferences", [&rig] { triggerMenu(rig, "mnuFilePrefs"); });
  s.then("the preferences are up", [] { return windowTitled(QStringLiteral("Preferences")) != nullptr; });
  s.act("the clicks", [clicks] {
    QWidget* prefs = windowTitled(QStringLiteral("Preferences"));
    for (const char* c : clicks) clickIn(prefs, c);
  });
  s.then("the preferences are closed", [] { return windowTitled(QStringLiteral("Preferences")) == nullptr; });
}

// "Beep on message display" ticked, "Clear" on exit, OK.
void changePreferences(Rig& rig, Script& s) {
  inPreferences(rig, s, {"chkBeepOnMessage", "rbExitDispCLS", "cmdOK"});
}

[[noreturn]] void stalled(Rig& rig, Script& s) {
  std::fprintf(stderr, "%s\n", s.failure().c_str());
  for (const std::string& t : rig.messages.shown) std::fprintf(stderr, "message: %s\n", t.c_str());
  std::_Exit(4);
}

// ---- the children ----

[[noreturn]] void preferencesThenKill() {
  app();
  Rig rig(prefix("kill"));
  Script s;
  captionsFlow(rig, s);
  changePreferences(rig, s);
  s.act("kill -9", [] { ::kill(::getpid(), SIGKILL); });
  s.then(
      "the end", [] { return false; }, 5000);
  s.atEnd = [&] { stalled(rig, s); };
  rig.run(s);
  std::_Exit(5);
}

const std::string kHandFile =
    "; the booth, saved by an editor in its own code page\n"
    "[General]\n"
    "StartupBarker=Bienvenue \xE0 tous<br>R\xE9glez le miroir; merci\n"
    "InputFilterType=1\n"
    "ExitDisplayTask=2\n"
    "BeepOnMessage True\n"
    "\n";

[[noreturn]] void handEditedFile() {
  app();
  std::vector<std::string> failures;
  auto check = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
  };
  Rig rig(prefix("cp1252"), [](Rig& r, const std::string& devices) {
    test_support::writeFile(r.settingsFile, kHandFile + devices);
  });
  Script s;
  captionsFlow(rig, s);  // both lines open: the [Devices] of the file were used
  s.act("File > Exit", [&] {
    const core::AppState& st = rig.nox->state();
    check(st.StartupLines[1] == "Bienvenue \xE0 tous", "first startup line: " + st.StartupLines[1]);
    check(st.StartupLines[2] == "R\xE9glez le miroir; merci", "second startup line: " + st.StartupLines[2]);
    check(st.ExitDisplayTask == 2, "exit task " + std::to_string(st.ExitDisplayTask));
    check(rig.messages.count("The settings file") == 1, "settings messages");
    check(rig.messages.count("line 6 \"BeepOnMessage True\"") == 1, "the skipped line is not named");
    check(rig.messages.count("damaged") == 0, "called damaged");
    triggerMenu(rig, "mnuFileExit");
  });
  s.then(
      "the program ends", [] { return false; }, 20000);
  s.atEnd = [&] { stalled(rig, s); };
  rig.process.beforeExit = [&](int) {
    rig.pullBoard();
    check(rig.board.board.reflectorTrimmed().find_first_not_of('\n') == std::string::npos,
          "the board at exit: " + rig.board.board.reflector());
    for (const std::string& f : failures) std::fprintf(stderr, "check failed: %s\n", f.c_str());
    if (failures.empty()) std::fprintf(stderr, "all checks passed\n");
    return failures.empty() ? 0 : 1;
  };
  rig.run(s);
  std::_Exit(5);
}

[[noreturn]] void saveThatFails() {
  app();
  std::vector<std::string> failures;
  Rig rig(prefix("fails"));
  Script s;
  captionsFlow(rig, s);
  // The file goes and a folder takes its name: nothing can be saved there
  // now (permissions would not stop root).
  s.act("the file becomes a folder", [&] {
    std::filesystem::remove(rig.settingsFile);
    std::filesystem::create_directory(rig.settingsFile);
  });
  changePreferences(rig, s);
  inPreferences(rig, s, {"chkBeepOnMessage", "cmdApply", "cmdOK"});  // two saves more, the same failure
  s.act("File > Exit", [&] {
    if (rig.messages.count("cannot be saved: it is not a file") != 1)
      failures.push_back("told " + std::to_string(rig.messages.count("cannot be saved")) + " times");
    triggerMenu(rig, "mnuFileExit");
  });
  s.then(
      "the program ends", [] { return false; }, 20000);
  s.atEnd = [&] { stalled(rig, s); };
  rig.process.beforeExit = [&](int) {
    if (rig.messages.count("cannot be saved") != 1) failures.push_back("told again at exit");
    for (const std::string& f : failures) std::fprintf(stderr, "check failed: %s\n", f.c_str());
    if (failures.empty()) std::fprintf(stderr, "all checks passed\n");
    return failures.empty() ? 0 : 1;
  };
  rig.run(s);
  std::_Exit(5);
}

class SettingsKept : public ::testing::Test {
 protected:
  void SetUp() override {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    prefix("");  // the children inherit the parent's name
  }
  void TearDown() override {
    for (const char* n : {"kill", "cp1252", "fails"}) removeChildFolders(n);
  }
};

TEST_F(SettingsKept, PreferencesOkThenKillMinusNineKeepsTheChange) {
  EXPECT_EXIT(preferencesThenKill(), ::testing::KilledBySignal(SIGKILL), "");
  const std::string text = readBytes(childSettings("kill"));
  EXPECT_NE(text.find("BeepOnMessage=True"), std::string::npos) << text;
  EXPECT_NE(text.find("ExitDisplayTask=2"), std::string::npos) << text;
  EXPECT_NE(text.find("[Devices]"), std::string::npos) << text;
}

TEST_F(SettingsKept, AHandEditedCodePage1252FileKeepsItsDevicesAndItsText) {
  EXPECT_EXIT(handEditedFile(), ::testing::ExitedWithCode(0), "all checks passed");
  const std::string text = readBytes(childSettings("cp1252"));
  // Written back at the exit in its own code page, its lines as they were
  // (the keys it lacked joined [General]).
  const std::string kept = kHandFile.substr(0, kHandFile.find("BeepOnMessage True"));
  EXPECT_EQ(text.rfind(kept, 0), 0u) << text;
  EXPECT_NE(text.find("\nBeepOnMessage True\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nBeepOnMessage=False\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\xC3\xA0"), std::string::npos) << "written as UTF-8";
  EXPECT_NE(text.find("[Devices]\nCOM1="), std::string::npos) << text;
}

TEST_F(SettingsKept, ASaveThatFailsIsToldOnceAndOnStandardError) {
  EXPECT_EXIT(saveThatFails(), ::testing::ExitedWithCode(0), "cannot be saved: it is not a file(.|\n)*all checks passed");
}

}  // namespace
}  // namespace k21::faults
