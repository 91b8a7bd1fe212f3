// The film played by the real program as the operator plays it: the
// executable on the offscreen platform with a settings file of its own
// that chose the timed captions with the film's file, the board's line on
// a pseudo-terminal, and the window's keys pressed through Qt's keyboard
// input. The busy scene at 00:41:00 is played with Start, Pause, Resume,
// nudges, Next and Previous; the board must show each caption in order,
// with the right rows, at its time, hold while paused, and show the caption
// jumped to. The relay gives the board the same states for the same file.
#include <csignal>
#include <sstream>

#include "tests/support/key_fifo.h"
#include "tests/support/pty.h"
#include "tests/timed_e2e/timed_e2e.h"

namespace k21::timed_e2e {
namespace {

using namespace test_support;

std::string summary(std::vector<double> ms) {
  if (ms.empty()) return "none";
  std::sort(ms.begin(), ms.end());
  std::ostringstream s;
  s.precision(1);
  s << std::fixed << ms.size() << " captions, lateness median " << ms[ms.size() / 2] << " ms, max " << ms.back()
    << " ms";
  return s.str();
}

std::vector<std::vector<std::string>> rowsOf(const std::vector<BoardState>& states) {
  std::vector<std::vector<std::string>> out;
  for (const BoardState& s : states) out.push_back(s.rows);
  return out;
}

class FilmPlayed : public ::testing::TestWithParam<FilmForm> {};

TEST_P(FilmPlayed, ByTheProgramWithItsKeysTheBoardFollowsTheShowClock) {
  TempFolder dir("k21_timed_program");
  const std::filesystem::path film = writeFilm(dir, GetParam());
  K21_READ_OR_SKIP(read, film);
  KeyboardPipe keys;
  if (!keys.ok()) GTEST_SKIP() << "no keyboard for the program: cannot make the named pipe " << keys.path();
  Pty board;
  ASSERT_TRUE(board.ok());
  const std::filesystem::path settings = dir.path / "settings.ini";
  writeFile(settings, busySceneSettings(film.string(), board.path()));
  BoardWatch watch(board);
  Program program(kProgram, settings, {}, dir.path / "program.log", {{"QT_QPA_GENERIC_PLUGINS", keys.plugin()}});

  const SceneRun run = playBusyScene(watch, [&](ShowKey k, bool shift) {
    // The keyboard input's own keymap is a Linux console's, where Shift
    // turns F7 into F17: a whole second is ten tenths here (the desktop
    // variant presses Shift+F7 itself).
    if (shift && (k == ShowKey::Earlier || k == ShowKey::Later)) {
      for (int i = 0; i < 10; ++i)
        if (!keys.press(k == ShowKey::Earlier ? kLinuxKeyF7 : kLinuxKeyF8)) return false;
      return true;
    }
    switch (k) {
      case ShowKey::Start: return keys.press(kLinuxKeyF5, shift);
      case ShowKey::PauseResume: return keys.press(kLinuxKeyF6, shift);
      case ShowKey::Earlier: return keys.press(kLinuxKeyF7, shift);
      case ShowKey::Later: return keys.press(kLinuxKeyF8, shift);
      case ShowKey::Previous: return keys.press(kLinuxKeyPageUp, shift);
      case ShowKey::Next: return keys.press(kLinuxKeyPageDown, shift);
    }
    return false;
  });
  std::string faults;
  for (const std::string& f : run.check.faults) faults += "\n  " + f;
  EXPECT_TRUE(run.check.faults.empty()) << faults << "\nprogram's log:\n" << readFile(dir.path / "program.log");
  // Every caption due was seen (a jump back shows one twice).
  EXPECT_EQ(run.check.latenessMs.size(), run.dueCaptions);
  EXPECT_GE(run.dueCaptions, 15u);
  std::cout << GetParam().name << ": " << summary(run.check.latenessMs) << std::endl;

  // The relay, the same file from the same start: the same board states,
  // from the first caption up to where the show was paused ...
  const auto& shown = shownCaptions();
  const std::size_t first = firstCaptionFrom(kDenseFromMs);
  const std::vector<BoardState>& played = run.changes;
  std::string err;
  const auto relay = relayStates(dir, film, "00:41:00", err);
  EXPECT_EQ(err, "");
  const auto fromRelay = stretch(relay, shown[first].text, shown[first + 4].text);
  ASSERT_FALSE(fromRelay.empty());
  EXPECT_TRUE(stretch(rowsOf(played), shown[first].text, shown[first + 4].text) == fromRelay);
  // ... and from the caption Previous went back to, to the end of the scene.
  const std::string thunder = "[THUNDER RUMBLING]", kettle = "Put the kettle on.";
  std::vector<BoardState> afterJumps;
  for (const BoardState& s : played) {
    if (s.text() == thunder) afterJumps.clear();
    afterJumps.push_back(s);
  }
  const auto relayLater = relayStates(dir, film, "00:41:24", err);
  const auto fromRelayLater = stretch(relayLater, thunder, kettle);
  ASSERT_FALSE(fromRelayLater.empty());
  EXPECT_TRUE(stretch(rowsOf(afterJumps), thunder, kettle) == fromRelayLater);

  // Ended as a booth's PC ends it: the window keeps what the operator set.
  program.signal(SIGTERM);
  EXPECT_EQ(program.waitForExit(20000), 0);
  const std::string kept = readFile(settings);
  EXPECT_NE(kept.find("InputFilterType=6"), std::string::npos) << kept;
  EXPECT_NE(kept.find("Offset=-1.000"), std::string::npos) << kept;
  EXPECT_NE(kept.find("File=" + film.string()), std::string::npos) << kept;
}

INSTANTIATE_TEST_SUITE_P(Forms, FilmPlayed, ::testing::ValuesIn(kForms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace k21::timed_e2e
