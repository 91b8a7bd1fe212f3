/*
 * Films a scripted run of the timed captions and judges the board by it. One side records: a
 * thread feeds the line's bytes to an emulated board and timestamps each change, and
 * settledStates() reduces these to the pages that held. The other side predicts: ShowPlan turns
 * key presses into stretches of film time, and expected() lists what should be up and when.
 * playBusyScene() presses the keys and tells the plan of each in the order pressed, then
 * compareShow() matches the two lists. The plan's times and the recorded ones come from the same
 * Clock, so they can be subtracted directly.
 */
#include "tests/support/timed_show.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <sstream>

#include "display/board_emulator.h"
#include "tests/support/process.h"

namespace k21::test_support {

namespace {

// Empty rows are kept, so a row's index is its place on the board: "A\n\nB" gives three rows, and
// an empty view gives one empty row, not none.
std::vector<std::string> splitRows(const std::string& view) {
  std::vector<std::string> rows;
  std::size_t i = 0;
  for (;;) {
    std::size_t j = view.find('\n', i);
    rows.push_back(view.substr(i, j == std::string::npos ? std::string::npos : j - i));
    if (j == std::string::npos) break;
    i = j + 1;
  }
  return rows;
}

// Negative when b is before a; a fraction of a millisecond is cut off, not rounded.
long long msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(b - a).count();
}

std::string trimmed(const std::string& s) {
  std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

// A second marker beside kNoCaption: the film has not reached its first caption. It must differ
// from "blank board due", because expected() demands nothing of the board in this state.
constexpr std::size_t kBeforeFirst = kNoCaption - 1;
// The board goes blank at a caption's end unless the next follows this soon.
constexpr std::int64_t kFollowsAtOnceMs = 40;

}  // namespace

// Rows are joined by one space and blank ones skipped, so {"  GOOD ", "", "DAY"} reads "GOOD DAY".
// Two layouts of the same words therefore compare equal.
std::string BoardState::text() const {
  std::string out;
  for (const std::string& r : rows) {
    std::string t = trimmed(r);
    if (t.empty()) continue;
    if (!out.empty()) out += ' ';
    out += t;
  }
  return out;
}

// ---- the board's line ----

BoardWatch::BoardWatch(Pty& line) : line_(line), thread_([this] { run(); }) {}

// The thread uses the members, so it must have ended before they go; run() looks at stop_ at least
// every 20 ms while the line is quiet.
BoardWatch::~BoardWatch() {
  stop_ = true;
  thread_.join();
}

void BoardWatch::run() {
  display::BoardEmulator board;
  // The board's initial view is the starting point and is not recorded; only a difference from it
  // is a change.
  std::string last = board.reflectorTrimmed();
  while (!stop_) {
    if (!line_.waitReadable(20)) continue;
    std::string got = line_.take();
    if (got.empty()) continue;
    // One time serves the whole chunk, taken after the read. States passed through within a chunk
    // thus lasted 0 ms by this record, and settledStates() drops them for any positive hold.
    const Clock::time_point at = Clock::now();
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_ += got;
    // Fed byte by byte, since feeding the chunk whole would show only its last state and lose the
    // pages in between.
    for (char c : got) {
      board.feed(std::string_view(&c, 1));
      std::string now = board.reflectorTrimmed();
      if (now == last) continue;
      last = now;
      changes_.push_back(BoardState{at, splitRows(now)});
    }
  }
}

// Returns a copy made under the lock, as the thread may append at any moment.
std::vector<BoardState> BoardWatch::changes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return changes_;
}

std::string BoardWatch::bytes() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

// The same replay as BoardWatch::run() without times, for bytes already collected; it too leaves
// out the initial view.
std::vector<std::vector<std::string>> boardStatesOf(const std::string& bytes) {
  display::BoardEmulator board;
  std::vector<std::vector<std::string>> out;
  std::string last = board.reflectorTrimmed();
  for (char c : bytes) {
    board.feed(std::string_view(&c, 1));
    std::string now = board.reflectorTrimmed();
    if (now == last) continue;
    last = now;
    out.push_back(splitRows(now));
  }
  return out;
}

// Works in two passes: first keep what stood for holdMs, then drop partial and repeated pages.
// With changes at 0, 30 and 400 ms, a hold of 200 and an end at 1000, the one at 0 stood 30 ms and
// goes; the others stood 370 and 600 and stay.
std::vector<BoardState> settledStates(const std::vector<BoardState>& changes, int holdMs, Clock::time_point end) {
  std::vector<BoardState> held;
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // The last state has no successor, so it counts as standing until `end`.
    const Clock::time_point until = i + 1 < changes.size() ? changes[i + 1].at : end;
    if (msBetween(changes[i].at, until) >= holdMs) held.push_back(changes[i]);
  }
  // A page half painted or half erased that held only because the program
  // was held up (a busy machine): fewer rows than the state before or after
  // it, and the rows it has as there. A blank board is never one. A page
  // painted again as it was (the same words twice in a row) is no new state.
  auto rowOf = [](const BoardState& s, std::size_t r) { return r < s.rows.size() ? trimmed(s.rows[r]) : std::string(); };
  // Rows are compared at the same index: {"", "DAY"} is part of {"GOOD", "DAY"}, but {"DAY", ""}
  // is not. The count must be strictly lower, so a page is not part of its equal.
  auto partOf = [&](const BoardState& part, const BoardState& whole) {
    std::size_t partRows = 0, wholeRows = 0;
    for (std::size_t r = 0; r < std::max(part.rows.size(), whole.rows.size()); ++r) {
      const std::string p = rowOf(part, r), w = rowOf(whole, r);
      if (!w.empty()) ++wholeRows;
      if (p.empty()) continue;
      ++partRows;
      if (p != w) return false;
    }
    return partRows < wholeRows;
  };
  std::vector<BoardState> out;
  for (std::size_t i = 0; i < held.size(); ++i) {
    // A blank board has no row that could disagree, so partOf() would call it part of every page
    // with words; it is excluded first.
    const bool blank = held[i].blank();
    if (!blank && ((i > 0 && partOf(held[i], held[i - 1])) || (i + 1 < held.size() && partOf(held[i], held[i + 1]))))
      continue;
    // Compared with the last state kept, not the last one held, so the same page on both sides of
    // a dropped partial one counts once.
    if (!out.empty() && out.back().text() == held[i].text()) continue;
    out.push_back(held[i]);
  }
  return out;
}

// ---- the film as shown ----

const std::vector<ShownCaption>& shownCaptions() {
  // Captions that start together are shown as one: 1000 to 3000 "A" and 1000 to 3500 "B" become
  // 1000 to 3500 "A B". Only neighbours are merged, so equal starts must be adjacent in
  // filmCaptions(). Built once, so references to it stay valid.
  static const std::vector<ShownCaption> shown = [] {
    std::vector<ShownCaption> out;
    for (const FilmCaption& c : filmCaptions()) {
      if (!out.empty() && out.back().startMs == c.startMs) {
        out.back().text += " " + c.text();
        out.back().endMs = std::max(out.back().endMs, c.endMs);
        continue;
      }
      out.push_back(ShownCaption{c.startMs, c.endMs, c.text()});
    }
    return out;
  }();
  return shown;
}

// The start belongs to a caption and the end does not. The search needs the captions sorted by
// start: it finds the first that starts after ms, and the one before it is the candidate. With
// captions at 1000 to 3000 and 3030 to 5000, 3010 still gives the first, as the gap of 30 ms is
// within kFollowsAtOnceMs.
std::size_t captionDueAt(std::int64_t ms) {
  const auto& shown = shownCaptions();
  auto after = std::upper_bound(shown.begin(), shown.end(), ms,
                                [](std::int64_t t, const ShownCaption& c) { return t < c.startMs; });
  if (after == shown.begin()) return kBeforeFirst;
  const std::size_t k = static_cast<std::size_t>(after - shown.begin()) - 1;
  if (ms < shown[k].endMs) return k;
  // Gone, unless the next comes at once (it has not yet: ms is before it).
  if (k + 1 < shown.size() && shown[k + 1].startMs - shown[k].endMs <= kFollowsAtOnceMs) return k;
  return kNoCaption;
}

// ---- the show clock ----

void ShowPlan::begin(Clock::time_point at, std::int64_t film, bool running) {
  // A segment lasts until the next one begins, so segments must be added in order of time. The
  // callers work out the film position from the old last segment before this adds the new one.
  segments_.push_back(Segment{at, film, running});
}

void ShowPlan::start(Clock::time_point at, std::int64_t filmMs) {
  begin(at, filmMs, true);
}

void ShowPlan::pauseResume(Clock::time_point at) {
  begin(at, filmAt(at), !running());
}

// At film 13000, a nudge of -1000 puts the film at 14000, so the captions after it come a second
// sooner.
void ShowPlan::nudge(Clock::time_point at, std::int64_t ms) {
  // Later captions: the film is that much less far at the same show time.
  begin(at, filmAt(at) - ms, running());
}

void ShowPlan::next(Clock::time_point at) {
  const auto& shown = shownCaptions();
  const std::int64_t now = filmAt(at);
  auto after = std::upper_bound(shown.begin(), shown.end(), now,
                                [](std::int64_t t, const ShownCaption& c) { return t < c.startMs; });
  // Past the last caption's start there is nowhere to go, and the clock is left as it was.
  if (after != shown.end()) begin(at, after->startMs, running());
}

void ShowPlan::previous(Clock::time_point at) {
  const auto& shown = shownCaptions();
  const std::int64_t now = filmAt(at);
  auto after = std::upper_bound(shown.begin(), shown.end(), now,
                                [](std::int64_t t, const ShownCaption& c) { return t < c.startMs; });
  // The caption begun last has index firstAfter - 1, so the one before it is firstAfter - 2.
  // During caption 4, or in the gap after it, firstAfter is 5 and the film goes to the start of
  // caption 3. During the first caption it goes back to that one's start; before it, nothing
  // happens.
  const std::size_t firstAfter = static_cast<std::size_t>(after - shown.begin());
  if (firstAfter >= 2) begin(at, shown[firstAfter - 2].startMs, running());
  else if (firstAfter == 1) begin(at, shown[0].startMs, running());
}

// Looks only at the last segment, so t should not be earlier than that segment's start.
std::int64_t ShowPlan::filmAt(Clock::time_point t) const {
  if (segments_.empty()) return 0;
  const Segment& s = segments_.back();
  return s.running ? s.film + msBetween(s.wall, t) : s.film;
}

// The inverse of filmAt() for a running clock. It needs a segment to exist, and the answer holds
// only until the next key changes the plan.
Clock::time_point ShowPlan::when(std::int64_t filmMs) const {
  const Segment& s = segments_.back();
  return s.wall + std::chrono::milliseconds(filmMs - s.film);
}

std::vector<ShowPlan::Due> ShowPlan::expected(Clock::time_point until) const {
  std::vector<Due> out;
  // What the audience reads: a caption that follows another with the same
  // words (said twice, or written twice in the file) is no new state.
  std::size_t last = kBeforeFirst;
  auto textOf = [](std::size_t k) { return k == kNoCaption ? std::string() : shownCaptions()[k].text; };
  // Adds a state only if the audience would see a difference. The kBeforeFirst test on `last` must
  // come before textOf(), which would otherwise use that marker as an index.
  auto emit = [&](std::size_t state, Clock::time_point at) {
    if (state == kBeforeFirst || state == last) return;
    if (last != kBeforeFirst && textOf(state) == textOf(last)) return;
    last = state;
    out.push_back(Due{state, at});
  };
  // The moments at which what is due can change: starts and ends.
  std::vector<std::int64_t> moments;
  for (const ShownCaption& c : shownCaptions()) {
    moments.push_back(c.startMs);
    moments.push_back(c.endMs);
  }
  // Starts and ends are put in alternately, and an end may lie after the next caption's start, so
  // the list has to be sorted for the search below.
  std::sort(moments.begin(), moments.end());
  for (std::size_t i = 0; i < segments_.size(); ++i) {
    const Segment& s = segments_[i];
    const Clock::time_point end = i + 1 < segments_.size() ? segments_[i + 1].wall : until;
    // A key may have moved the film into another caption, so the state due can change at the
    // segment's very beginning.
    emit(captionDueAt(s.film), s.wall);
    if (!s.running) continue;
    const std::int64_t filmEnd = s.film + msBetween(s.wall, end);
    // The segment's own first moment is left out as already handled, and filmEnd belongs to the
    // next segment. A moment at 7200 in a segment that began at film 5000 falls 2200 ms after its
    // wall time.
    for (auto m = std::upper_bound(moments.begin(), moments.end(), s.film); m != moments.end() && *m < filmEnd; ++m)
      emit(captionDueAt(*m), s.wall + std::chrono::milliseconds(*m - s.film));
  }
  return out;
}

// ---- the check ----

std::string busySceneSettings(const std::string& film, const std::string& boardDevice) {
  // COM1 gets a name that no device has, so only COM2 leads to a line, the board's.
  return "[General]\nInputFilterType=6\n\n" + devicesSection(missingDevice(), boardDevice) + "\n[TimedCaptions]\nFile=" +
         film + "\nStartAt=00:41:00\nOffset=+0.000\n";
}

// Walks both lists together, `i` being the first settled state not yet used up. A wrong text ends
// the check, because the later pairs would no longer correspond; a wrong time is only noted and
// the walk goes on.
ShowCheck compareShow(const std::vector<ShowPlan::Due>& due, const std::vector<BoardState>& settled, long long earlyMs,
                      long long lateMs) {
  ShowCheck check;
  const auto& shown = shownCaptions();
  std::size_t i = 0;
  auto describe = [&](std::size_t k) {
    return k == kNoCaption ? std::string("a blank board") : "\"" + shown[k].text + "\" (" + clockText(shown[k].startMs) + ")";
  };
  for (std::size_t d = 0; d < due.size(); ++d) {
    const ShowPlan::Due& e = due[d];
    std::ostringstream where;
    where << "board state " << d + 1 << " of " << due.size() << ", " << describe(e.caption);
    if (i >= settled.size()) {
      check.faults.push_back(where.str() + ": the board showed nothing more");
      break;
    }
    const BoardState& first = settled[i];
    // Measured from the caption's first page, however many pages follow; negative when it came
    // early.
    const double late = std::chrono::duration<double, std::milli>(first.at - e.at).count();
    if (e.caption == kNoCaption) {
      if (!first.blank()) {
        check.faults.push_back(where.str() + ": the board shows \"" + first.text() + "\"");
        break;
      }
      ++i;
    } else {
      // Its pages, one after another, read as the whole caption.
      const std::string& want = shown[e.caption].text;
      std::string read;
      while (i < settled.size()) {
        std::string page = settled[i].text();
        std::string joined = read.empty() ? page : read + " " + page;
        // For "A B C D" shown as two pages, "A B" is a beginning of the wanted text and "A B C D"
        // completes it. A blank board or a page that does not continue the text ends the caption
        // and is left for the next due state.
        if (page.empty() || want.compare(0, joined.size(), joined) != 0) break;
        read = std::move(joined);
        ++i;
        // Stops at the full length, so that the following page is left to the next caption.
        if (read.size() == want.size()) break;
      }
      // The last pages of the last caption may not have come when the show is cut.
      const bool cut = i == settled.size() && d + 1 == due.size() && !read.empty();
      if (read != want && !cut) {
        check.faults.push_back(where.str() + ": the board reads \"" + (read.empty() ? first.text() : read) + "\"");
        break;
      }
    }
    // The limits themselves are allowed: with earlyMs 50 and lateMs 400, -50 and 400 pass while
    // -51 and 401 are faults.
    if (late < -earlyMs || late > lateMs) {
      check.faults.push_back(where.str() + ": settled " + std::to_string(std::llround(late)) + " ms after it was due");
    }
    (e.caption != kNoCaption ? check.latenessMs : check.blankLatenessMs).push_back(late);
  }
  return check;
}

// Both ends are included: from the first state reading fromText to the first reading toText at or
// after it. Empty when either is not found.
std::vector<std::vector<std::string>> stretch(const std::vector<std::vector<std::string>>& states,
                                              const std::string& fromText, const std::string& toText) {
  auto text = [](const std::vector<std::string>& rows) { return BoardState{{}, rows}.text(); };
  std::size_t a = 0;
  while (a < states.size() && text(states[a]) != fromText) ++a;
  std::size_t b = a;
  while (b < states.size() && text(states[b]) != toText) ++b;
  if (b >= states.size()) return {};
  return {states.begin() + static_cast<std::ptrdiff_t>(a), states.begin() + static_cast<std::ptrdiff_t>(b) + 1};
}

// ---- the scene ----

SceneRun playBusyScene(BoardWatch& board, const std::function<bool(ShowKey, bool)>& press) {
  SceneRun run;
  ShowPlan plan;
  auto fault = [&](const std::string& f) { run.check.faults.push_back(f); };
  auto sleepUntil = [](Clock::time_point t) { std::this_thread::sleep_until(t); };
  // A key takes effect while it is pressed: the moment between the call
  // and its return is the press's (for a key sender that is a process of
  // its own, the key may be in before the process has ended).
  Clock::time_point pressedAt;
  Clock::time_point pressBegan;
  auto key = [&](ShowKey k, bool shift, const char* name) {
    pressBegan = Clock::now();
    if (!press(k, shift)) {
      fault(std::string("could not press ") + name);
      return false;
    }
    // The midpoint halves the possible error: a press that took 40 ms counts as made 20 ms after
    // it began.
    pressedAt = pressBegan + (Clock::now() - pressBegan) / 2;
    return true;
  };
  const std::int64_t t0 = kDenseFromMs;
  auto at = [&](double seconds) { return t0 + static_cast<std::int64_t>(seconds * 1000); };

  // The program is up once the board has settled on its welcome page.
  if (!waitFor([&] { return !board.changes().empty() && Clock::now() - board.changes().back().at > std::chrono::seconds(2); },
               60000)) {
    fault("the board never showed the program's welcome");
    return run;
  }
  // Changes are only ever appended, so a higher count later means that the board reacted to Start.
  const std::size_t before = board.changes().size();
  if (!key(ShowKey::Start, false, "Start")) return run;
  run.started = pressedAt;
  // Kept apart because each later key overwrites pressBegan.
  const Clock::time_point startBegan = pressBegan;
  plan.start(run.started, t0);
  if (!waitFor([&] { return board.changes().size() > before; }, 5000)) {
    fault("Start changed nothing on the board");
    return run;
  }

  struct Step {
    double filmSeconds;
    ShowKey key;
    bool shift;
    const char* name;
  };
  // Each at least half a second from a change of caption, before and after.
  const Step steps[] = {
      {10.6, ShowKey::PauseResume, false, "Pause"},  {13.0, ShowKey::Earlier, true, "Shift+Earlier"},
      {13.0, ShowKey::Earlier, false, "Earlier"},    {16.0, ShowKey::Later, false, "Later"},
      {24.6, ShowKey::Next, false, "Next"},          {27.0, ShowKey::Previous, false, "Previous"},
  };
  for (const Step& s : steps) {
    // The times are film times by the plan as it stands after the earlier keys. Shift+Earlier at
    // 13.0 moves the film to 14.0, so the next step's 13.0 is already past and Earlier follows at
    // once.
    sleepUntil(plan.when(at(s.filmSeconds)));
    if (!key(s.key, s.shift, s.name)) return run;
    const Clock::time_point now = pressedAt;
    switch (s.key) {
      case ShowKey::PauseResume: {
        plan.pauseResume(now);
        run.paused = now;
        // The board holds while the clock stands, then the clock goes on.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (!key(ShowKey::PauseResume, false, "Resume")) return run;
        run.resumed = pressedAt;
        // The second call flips the clock back to running from the film position at which it
        // stood.
        plan.pauseResume(run.resumed);
        break;
      }
      case ShowKey::Earlier: plan.nudge(now, s.shift ? -1000 : -100); break;
      case ShowKey::Later: plan.nudge(now, s.shift ? 1000 : 100); break;
      case ShowKey::Next: plan.next(now); break;
      case ShowKey::Previous: plan.previous(now); break;
      case ShowKey::Start: break;
    }
  }
  sleepUntil(plan.when(at(38.6)));
  run.ended = Clock::now();
  run.changes = board.changes();

  // Filtered from the start of the press, not its midpoint, since the board may react before
  // press() has returned; the welcome page before it is no part of the show.
  std::vector<BoardState> after;
  for (const BoardState& s : run.changes)
    if (s.at >= startBegan) after.push_back(s);
  const std::vector<BoardState> settled = settledStates(after, kSettledMs, run.ended);
  // What falls due in the last 600 ms is not asked for, as it might not have been painted and held
  // for kSettledMs before the recording ended.
  const std::vector<ShowPlan::Due> due = plan.expected(run.ended - std::chrono::milliseconds(600));
  for (const ShowPlan::Due& d : due) run.dueCaptions += d.caption != kNoCaption ? 1 : 0;
  run.check = compareShow(due, settled, kSceneEarlyMs, kSceneLateMs);
  // Nothing reaches the board while the clock stands.
  for (const BoardState& s : run.changes)
    if (s.at > run.paused + std::chrono::milliseconds(kSceneLateMs) && s.at < run.resumed)
      run.check.faults.push_back("the board changed " + std::to_string(msBetween(run.paused, s.at)) +
                                 " ms into the pause, to \"" + s.text() + "\"");
  return run;
}

}  // namespace k21::test_support
