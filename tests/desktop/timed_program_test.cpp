// The film played by the real program on a desktop: the executable on the
// X server of the desktop rig, its windows placed by openbox, the timed
// captions chosen by its settings file, and the window's keys pressed on
// the keyboard of the X server (XTest, through xdotool), Shift+F7 included.
// The board's line is a pseudo-terminal; the board must follow the show
// clock through Start, Pause, Resume, nudges, Next and Previous.
#include <gtest/gtest.h>

#include <QDir>
#include <QStandardPaths>
#include <csignal>

#include "tests/desktop/desktop.h"
#include "tests/support/deadline.h"
#include "tests/support/film_captions.h"
#include "tests/support/process.h"
#include "tests/support/pty.h"
#include "tests/support/temp_folder.h"
#include "tests/support/timed_show.h"

namespace k21::desktop {
namespace {

using namespace test_support;

TEST(TimedCaptionsOnTheDesktop, KeysPressedOnTheWindowPlayTheFilmToTheBoard) {
  std::string why;
  if (!start(why)) GTEST_SKIP() << "no desktop: " << why;
  const QString xdotool = QStandardPaths::findExecutable(QStringLiteral("xdotool"));
  if (xdotool.isEmpty()) GTEST_SKIP() << "needs xdotool (Debian package xdotool) to press keys on the X server";
  app();
  const std::string display = qgetenv("DISPLAY").toStdString();

  TempFolder dir("k21_desktop_timed");
  const std::filesystem::path film = dir.path / "the_harbour_lights.srt";
  writeFile(film, filmAsSubRip());
  Pty board;
  ASSERT_TRUE(board.ok());
  const std::filesystem::path settings = dir.path / "settings.ini";
  writeFile(settings, busySceneSettings(film.string(), board.path()));
  BoardWatch watch(board);
  Program program(K21_PROGRAM_PATH, settings, {}, dir.path / "program.log",
                  {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", display}});

  auto xdo = [&](const std::vector<std::string>& args, int timeoutMs = 15000) {
    std::vector<std::string> argv{xdotool.toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    Child c(argv, {{"DISPLAY", display}});
    return c.finish({}, timeoutMs);
  };
  // The operator's window has the focus, as after a click on it. A search
  // walks every window of the server, and a window closed meanwhile fails
  // the walk ("BadWindow"): it is tried again.
  Outcome found;
  const bool shown = waitFor(
      [&] {
        found = xdo({"search", "--name", "^Input: Timed Captions$"});
        return found.status == 0 && !found.out.empty();
      },
      60000, 200);
  ASSERT_TRUE(shown) << "no window \"Input: Timed Captions\": " << found.err;
  const std::string window = found.out.substr(0, found.out.find('\n'));
  Outcome activated;
  ASSERT_TRUE(waitFor([&] { return (activated = xdo({"windowactivate", "--sync", window})).status == 0; }, 30000, 200))
      << "could not give the window the focus: " << activated.err;
  const SceneRun run = playBusyScene(watch, [&](ShowKey k, bool shift) {
    std::string key;
    switch (k) {
      case ShowKey::Start: key = "F5"; break;
      case ShowKey::PauseResume: key = "F6"; break;
      case ShowKey::Earlier: key = "F7"; break;
      case ShowKey::Later: key = "F8"; break;
      case ShowKey::Previous: key = "Page_Up"; break;
      case ShowKey::Next: key = "Page_Down"; break;
    }
    if (shift) key = "shift+" + key;
    return xdo({"key", "--clearmodifiers", key}).status == 0;
  });
  // The window while the film plays, for a person to look at.
  screenshot(QDir::temp().filePath(QStringLiteral("k21_desktop_TimedCaptionsPlaying.png")));

  std::string faults;
  for (const std::string& f : run.check.faults) faults += "\n  " + f;
  if (!run.check.faults.empty()) {
    faults += "\nthe board, ms after Start:";
    for (const BoardState& st : run.changes)
      faults += "\n  " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(st.at - run.started).count()) +
                " " + st.text();
  }
  EXPECT_TRUE(run.check.faults.empty()) << faults << "\nprogram's log:\n" << readFile(dir.path / "program.log");
  EXPECT_EQ(run.check.latenessMs.size(), run.dueCaptions);
  EXPECT_GE(run.dueCaptions, 15u);

  program.signal(SIGTERM);
  EXPECT_EQ(program.waitForExit(20000), 0);
  const std::string kept = readFile(settings);
  EXPECT_NE(kept.find("Offset=-1.000"), std::string::npos) << kept;
}

}  // namespace
}  // namespace k21::desktop
