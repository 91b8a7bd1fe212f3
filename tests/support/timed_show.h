// A screening of the made-up film (film_captions.h) as the operator runs
// it on the timed captions window, and what the audience should read on
// the board at every moment, from the keys pressed and when.
//
// The board's line is read in a thread of its own, so each change of what
// the board shows gets the moment it arrived. A page reaches the board as
// several frames (rows erased, rows written); the state the board settles
// in, held for a while, is what the audience reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"
#include "tests/support/film_captions.h"
#include "tests/support/pty.h"

namespace k21::test_support {

// What the board shows, as the audience reads it (reflector view), each
// row without its trailing blanks, and since when.
struct BoardState {
  Clock::time_point at;
  std::vector<std::string> rows;
  // The rows that hold text, joined by single blanks.
  std::string text() const;
  bool blank() const { return text().empty(); }
};

class BoardWatch {
 public:
  explicit BoardWatch(Pty& line);
  ~BoardWatch();
  BoardWatch(const BoardWatch&) = delete;
  BoardWatch& operator=(const BoardWatch&) = delete;

  // Every change of what the board shows, in order.
  std::vector<BoardState> changes() const;
  std::string bytes() const;

 private:
  void run();
  Pty& line_;
  mutable std::mutex mutex_;
  std::vector<BoardState> changes_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The board states, fed the bytes one at a time, each change once.
std::vector<std::vector<std::string>> boardStatesOf(const std::string& bytes);

// How long a state must hold to be one the audience reads: a page changes
// within a few milliseconds (erased, then written row by row), while the
// film's shortest state, the blank board between two captions, lasts 250 ms.
inline constexpr int kSettledMs = 150;

// The states that held for `holdMs` or more (or until `end`), each with
// the moment it was reached.
std::vector<BoardState> settledStates(const std::vector<BoardState>& changes, int holdMs, Clock::time_point end);

// The film's captions as the board shows them: those that start together
// are one, their lines in order, the later end.
struct ShownCaption {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::string text;
};
const std::vector<ShownCaption>& shownCaptions();
inline constexpr std::size_t kNoCaption = static_cast<std::size_t>(-1);

// The keys of the timed captions window.
enum class ShowKey { Start, PauseResume, Earlier, Later, Previous, Next };

// Where in the film the show clock is, from the keys pressed and when.
class ShowPlan {
 public:
  void start(Clock::time_point at, std::int64_t filmMs);
  void pauseResume(Clock::time_point at);
  void nudge(Clock::time_point at, std::int64_t ms);  // + later
  void next(Clock::time_point at);
  void previous(Clock::time_point at);
  bool running() const { return !segments_.empty() && segments_.back().running; }
  std::int64_t filmAt(Clock::time_point t) const;
  // When the running clock reaches `filmMs`.
  Clock::time_point when(std::int64_t filmMs) const;

  struct Due {
    std::size_t caption = kNoCaption;  // into shownCaptions(); kNoCaption: the board blank
    Clock::time_point at;
  };
  // The board states due from the start up to `until`, each once.
  std::vector<Due> expected(Clock::time_point until) const;

 private:
  struct Segment {
    Clock::time_point wall;
    std::int64_t film = 0;
    bool running = false;
  };
  void begin(Clock::time_point at, std::int64_t film, bool running);
  std::vector<Segment> segments_;
};

// The caption due at film time `ms`, kNoCaption for a blank board, or
// kNoCaption - 1 before the first caption.
std::size_t captionDueAt(std::int64_t ms);

struct ShowCheck {
  std::vector<std::string> faults;
  // How late each caption's first page settled on the board after it was due.
  std::vector<double> latenessMs;
  // The same for the blank board at a caption's end.
  std::vector<double> blankLatenessMs;
};

// The settled states against the due ones, in order: each caption's pages
// read together give its text, a blank where one is due, and each caption
// settled no earlier than `earlyMs` before and no later than `lateMs` after
// its time. The last caption due may lack its last pages (the readings end).
ShowCheck compareShow(const std::vector<ShowPlan::Due>& due, const std::vector<BoardState>& settled, long long earlyMs,
                      long long lateMs);

// The busy scene at 00:41:00 played with every key: Start, Pause, Resume
// after 3 s, nudges of 1.1 s earlier and 0.1 s later, Next and Previous,
// each at a moment well away from a caption's change, then on to 00:41:38.6.
// `press` presses a key (with Shift when asked) and says whether it could.
// How early and how late a state of the busy scene may settle and still be
// on time: margins for a loaded machine (the sanitizers, a whole ctest
// beside it). How late the states really come, under one video frame, is
// measured in bench/perf (k21_perf_timed).
inline constexpr long long kSceneEarlyMs = 100;
inline constexpr long long kSceneLateMs = 1500;

// The settings of a program that starts in the timed captions window with
// `film` loaded, its start time at the busy scene, its board on
// `boardDevice` and no decoder box.
std::string busySceneSettings(const std::string& film, const std::string& boardDevice);

struct SceneRun {
  ShowCheck check;
  // When each key was pressed (between the call and its return).
  Clock::time_point started, paused, resumed, ended;
  std::vector<BoardState> changes;
  // The caption states the scene made due (the same caption again after a jump back counts again).
  std::size_t dueCaptions = 0;
};
SceneRun playBusyScene(BoardWatch& board, const std::function<bool(ShowKey, bool shift)>& press);

// The stretch of `states` from the first that reads `fromText` up to the
// first after it that reads `toText` (both included); empty when either
// is missing.
std::vector<std::vector<std::string>> stretch(const std::vector<std::vector<std::string>>& states,
                                              const std::string& fromText, const std::string& toText);

}  // namespace k21::test_support
