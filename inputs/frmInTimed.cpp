/*
 * Plays timed captions to the board by asking, on every update, which laid-out page is due at the
 * clock's current position. A file that loads is kept as read in read_, and relayout turns it into
 * captions_ and the board pages in cues_. Operator actions, timer ticks and timecode frames change
 * the clock or the offset and then call update, which finds the due cue, refreshes the window and
 * passes a changed cue to showCue. File position is show time minus offset throughout. The
 * settings are read in the constructor and written by hideForm, while showForm reloads the file
 * and takes up listening again.
 */
#include "inputs/frmInTimed.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

namespace k21::inputs {

namespace {
// Stands for "no caption" and "no cue"; shownCue_ starts with the same value in the header.
constexpr std::size_t npos = static_cast<std::size_t>(-1);
const forms::Font kPaneFont{"MS Gothic", 9.75};
const forms::Font kClockFont{"MS Sans Serif", 18};

// An offset in seconds with its sign: "+1.500", "-0.100".
std::string offsetText(std::int64_t ms) {
  // The sign is split off first because -100 / 1000 is 0, which would lose the minus. Thus -100
  // gives "-0.100".
  const std::int64_t a = ms < 0 ? -ms : ms;
  std::string frac = std::to_string(a % 1000);
  std::string text(1, ms < 0 ? '-' : '+');
  // The fraction is padded to three digits: 1005 ms has the remainder "5" and becomes "+1.005",
  // not "+1.5".
  text += std::to_string(a / 1000) + "." + std::string(3 - frac.size(), '0') + frac;
  return text;
}
}  // namespace

// The window's own noTimecode_ serves as the source. It is not yet constructed while the other
// constructor's initializers run, so they must not call it.
frmInTimed::frmInTimed(core::Nox& nox) : frmInTimed(nox, noTimecode_) {}

// Lays out the controls, wires the handlers and takes over the saved settings. No file is read and
// no input is opened here; that waits for showForm.
frmInTimed::frmInTimed(core::Nox& nox, TimecodeSource& timecode)
    : Form(nox.env(), "frmInTimed", "Input: Timed Captions"), nox_(nox), timecode_(timecode) {
  keyPreview = true;
  setGeometry({0, 0, 7320, 7320});
  setScaleSize(7200, 6600);
  Label1.setGeometry({120, 120, 3000, 255});
  tbFile.setGeometry({120, 390, 5640, 315});
  cmdBrowse.setGeometry({5880, 375, 1200, 345});
  lblFileInfo.setGeometry({120, 780, 6960, 255});
  lblClock.setGeometry({120, 1140, 2880, 495});
  lblClock.setFont(kClockFont);
  lblState.setGeometry({3120, 1260, 3960, 255});
  Label2.setGeometry({120, 1800, 900, 255});
  tbStartAt.setGeometry({1080, 1740, 1320, 315});
  cmdStart.setGeometry({2520, 1725, 1200, 345});
  cmdPause.setGeometry({3840, 1725, 1200, 345});
  cmdEarlier1.setGeometry({120, 2220, 900, 345});
  cmdEarlier01.setGeometry({1080, 2220, 900, 345});
  cmdLater01.setGeometry({2040, 2220, 900, 345});
  cmdLater1.setGeometry({3000, 2220, 900, 345});
  Label3.setGeometry({4080, 2265, 720, 255});
  tbOffset.setGeometry({4800, 2235, 1200, 315});
  cmdOffset.setGeometry({6120, 2220, 960, 345});
  cmdPrev.setGeometry({120, 2700, 1800, 345});
  cmdNext.setGeometry({2040, 2700, 1800, 345});
  chkTimecode.setGeometry({4080, 2715, 3000, 315});
  Label6.setGeometry({120, 3210, 1110, 255});
  cboTimecodeInput.setGeometry({1260, 3180, 5820, 315});
  lblTimecode.setGeometry({120, 3540, 6960, 450});
  Label4.setGeometry({120, 4050, 660, 255});
  rtbCurrent.setGeometry({840, 4020, 6240, 915});
  rtbCurrent.setFont(kPaneFont);
  Label5.setGeometry({120, 5085, 660, 255});
  rtbNext.setGeometry({840, 5055, 6240, 1185});
  rtbNext.setFont(kPaneFont);

  onKeyDown = [this](int& k, int s) { Form_KeyDown(k, s); };
  cmdBrowse.onClick = [this] { chooseFile(); };
  cmdStart.onClick = [this] { start(); };
  cmdPause.onClick = [this] { pauseResume(); };
  cmdEarlier1.onClick = [this] { nudge(-1000); };
  cmdEarlier01.onClick = [this] { nudge(-100); };
  cmdLater01.onClick = [this] { nudge(100); };
  cmdLater1.onClick = [this] { nudge(1000); };
  cmdOffset.onClick = [this] { applyOffset(); };
  cmdPrev.onClick = [this] { previousCaption(); };
  cmdNext.onClick = [this] { nextCaption(); };
  timerClock.onTimer = [this] { timerClock_Timer(); };
  chkTimecode.onClick = [this] { chkTimecode_Click(); };
  cboTimecodeInput.onClick = [this] { cboTimecodeInput_Click(); };

  core::SettingsStore& s = nox_.settings();
  std::int64_t ms = 0;
  std::string startAt = s.get(kSection, "StartAt", "00:00:00");
  // A saved time that does not parse is dropped, and the box keeps its designed "00:00:00".
  if (parseTypedTime(startAt, ms)) tbStartAt.setText(startAt);
  ms = 0;
  // hideForm saves the offset in the form offsetText writes, such as "+1.500", so parseTypedTime
  // has to go on accepting that form.
  if (parseTypedTime(s.get(kSection, "Offset", "0"), ms)) offsetMs_ = ms;
  refreshOffset();
  filePath_ = s.get(kSection, "File", "");
  // Only remembered here: ticking the box would start listening before the window is shown and an
  // input is chosen.
  followSaved_ = s.get(kSection, "FollowTimecode", "0") == "1";
  input_ = s.get(kSection, "TimecodeInput", "");
}

frmInTimed::~frmInTimed() {
  // The callbacks given to the source hold this window's pointer, so the source is stopped before
  // the members go.
  if (listening_) timecode_.stop();
}

void frmInTimed::showForm() {
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  forms::Form* owner = main ? &main->form() : nullptr;
  // The top is set to the owner's height, which puts the window directly beneath an owner whose
  // own top is 0.
  if (owner) move(owner->left(), owner->height());
  show(forms::ShowMode::Modeless, owner);
  // The file of the last show comes back, when it can still be read.
  if (!filePath_.empty() && read_.empty()) loadFile(filePath_, true);
  // Has to come before following starts, since it picks the input_ that startListening opens when
  // none was saved.
  fillInputs();
  // So does the following of timecode (listened to again when the window
  // comes back ticked).
  if (chkTimecode.checked())
    chkTimecode_Click();
  else if (followSaved_)
    chkTimecode.setValue(1);
}

// The captions, the offset and the tick in the box stay in memory, so the next showForm need not
// read the file again and listens again if the box is ticked.
void frmInTimed::hideForm() {
  timerClock.setTimerEnabled(false);
  clock_ = Clock::Stopped;
  stopListening();
  core::SettingsStore& s = nox_.settings();
  s.set(kSection, "File", filePath_);
  s.set(kSection, "StartAt", tbStartAt.text());
  // Saves the offset in use, not the box's text, which may hold something typed but never set.
  s.set(kSection, "Offset", offsetText(offsetMs_));
  s.set(kSection, "FollowTimecode", chkTimecode.checked() ? "1" : "0");
  s.set(kSection, "TimecodeInput", input_);
  hide();
}

// A handled key is set to 0 so that it goes no further; any other key returns early with its code
// unchanged.
void frmInTimed::Form_KeyDown(int& keyCode, int shift) {
  const bool shifted = (shift & forms::kShiftMask) != 0;
  switch (keyCode) {
    case kKeyTimedStart: start(); break;
    case kKeyTimedPause: pauseResume(); break;
    case kKeyTimedEarlier: nudge(shifted ? -1000 : -100); break;
    case kKeyTimedLater: nudge(shifted ? 1000 : 100); break;
    case forms::kKeyPageUp: previousCaption(); break;
    case forms::kKeyPageDown: nextCaption(); break;
    // Clicks the box instead of calling its handler, because the handler acts on whether the box
    // is ticked.
    case kKeyTimedFollow: chkTimecode.click(); break;
    case forms::kKeyF1: nox_.openHelp(); break;
    default: return;
  }
  keyCode = 0;
}

void frmInTimed::chooseFile() {
  forms::OpenFileRequest request;
  request.title = kDialogTitle;
  // Control text is in code page 1252 while paths are UTF-8, hence the conversions wherever the
  // two meet.
  request.initialName = cp1252ToUtf8(tbFile.text());
  request.filter = kDialogFilter;
  request.filterIndex = 1;
  std::optional<forms::ChosenFile> chosen = env().files.openFile(request);
  if (!chosen) return;
  loadFile(chosen->fullPath);
}

bool frmInTimed::loadFile(const std::string& utf8Path, bool quiet) {
  return loadCaptions(readTimedCaptionFile(utf8Path), utf8Path, quiet);
}

bool frmInTimed::loadCaptions(TimedReadResult r, const std::string& utf8Path, bool quiet) {
  const std::string shown = utf8ToCp1252(utf8Path);
  // Every failure returns before a member is changed, which is what keeps the captions in use
  // intact.
  if (!r.ok()) {
    if (quiet) return false;
    std::string why = r.status == TimedStatus::CannotOpen ? "it cannot be opened"
                      : r.status == TimedStatus::ReadError ? "reading it failed"
                      : r.status == TimedStatus::NoReader  ? "this program cannot read files of its kind"
                                                           : "it holds no caption with times";
    if (!r.problems.empty())
      why += " (line " + std::to_string(r.problems.front().line) + ": " + r.problems.front().text + ")";
    env().messages.message("Couldn't read \"" + shown + "\": " + why + ". The captions in use are unchanged.");
    return false;
  }
  filePath_ = utf8Path;
  tbFile.setText(utf8ToCp1252(std::filesystem::path(utf8Path).filename().string()));
  read_ = std::move(r.captions);
  // No board has 0 lines, so this makes relayout run even when the line count is the same as for
  // the last file.
  layoutLines_ = 0;
  std::shared_ptr<core::OutputWindow> out = nox_.state().frmOutDW;
  // Without a board window the pages are laid out for 3 lines; update lays them out again once a
  // window reports another count.
  relayout(out ? out->boardLineCount() : 3);
  // front() and back() need at least one caption, so a result that is ok() must never be empty.
  std::string info = std::to_string(read_.size()) + (read_.size() == 1 ? " caption, " : " captions, ") + formatShowTime(read_.front().startMs) +
                     " to " + formatShowTime(read_.back().endMs);
  // A count that has reached kMaxTimedProblems gets a "+", as there may be more problems than were
  // kept.
  if (!r.problems.empty())
    info += "; " + std::to_string(r.problems.size()) + (r.problems.size() >= kMaxTimedProblems ? "+" : "") +
            " skipped, first at line " + std::to_string(r.problems.front().line) + ": " + r.problems.front().text;
  if (r.partial) info += "; only part of the file was loaded";
  lblFileInfo.setCaption(info);
  shownCue_ = npos;
  update();
  return true;
}

// Runs on every update, so an unchanged line count returns at once.
void frmInTimed::relayout(int lines) {
  if (lines == layoutLines_) return;
  layoutLines_ = lines;
  // Always starts from read_, so repeated layouts do not build on each other. captions_ and cues_
  // are replaced together because each cue's caption field is an index into captions_.
  cues_ = layoutForBoard(read_, static_cast<std::size_t>(kRowWidth), static_cast<std::size_t>(lines), &captions_);
  // An index into the old cues means nothing in the new ones.
  shownCue_ = npos;
}

// Computes the time from the anchor pair instead of counting ticks. With show time 60000 anchored
// at timer time 5000, a running clock reads 62500 at 7500; otherwise it stays at 60000.
std::int64_t frmInTimed::showTimeMs() const {
  if (clock_ == Clock::Running) return anchorShowMs_ + (env().timers.nowMs() - anchorWallMs_);
  return anchorShowMs_;
}

// Both anchors must change together, or a running clock would jump by the time since the last
// anchoring.
void frmInTimed::setShowTime(std::int64_t ms) {
  anchorShowMs_ = ms;
  anchorWallMs_ = env().timers.nowMs();
}

// Also restarts a running or paused clock at the typed time. The offset is kept.
void frmInTimed::start() {
  std::int64_t at = 0;
  if (!parseTypedTime(tbStartAt.text(), at)) {
    env().messages.message("\"" + tbStartAt.text() + "\" is not a time: type it as HH:MM:SS or HH:MM:SS.mmm.");
    return;
  }
  setShowTime(at);
  clock_ = Clock::Running;
  cmdPause.setCaption("Pause  F6");
  // The interval only limits how soon a due page is noticed. Late ticks add no drift, since the
  // time comes from the anchors.
  timerClock.setInterval(kTickMs);
  timerClock.setTimerEnabled(true);
  update();
}

// Following needs ticks even with the clock stopped, so that the timecode status is kept current
// when no frames come. A timer already running is left undisturbed.
void frmInTimed::armClockTimer() {
  if (timerClock.timerEnabled()) return;
  timerClock.setInterval(kTickMs);
  timerClock.setTimerEnabled(true);
}

void frmInTimed::pauseResume() {
  if (clock_ == Clock::Stopped) return;
  // Has to precede the change of clock_, which showTimeMs depends on. Anchored at 10000 when the
  // timer read 2000, a pause at 5000 holds 13000; a resume at 9000 anchors 13000 there, so the 4
  // seconds held are not counted.
  setShowTime(showTimeMs());
  if (clock_ == Clock::Running) {
    clock_ = Clock::Paused;
    cmdPause.setCaption("Resume  F6");
  } else {
    clock_ = Clock::Running;
    cmdPause.setCaption("Pause  F6");
  }
  update();
}

// Moves the captions, not the clock: with offset 0, a nudge of -100 makes a caption at file time
// 5000 due at show time 4900.
void frmInTimed::nudge(std::int64_t ms) {
  offsetMs_ += ms;
  refreshOffset();
  update();
}

void frmInTimed::applyOffset() {
  std::int64_t ms = 0;
  if (!parseTypedTime(tbOffset.text(), ms)) {
    env().messages.message("\"" + tbOffset.text() + "\" is not an offset: type seconds, such as -1.5 or +0:02.");
    // Puts the offset in use back in place of the rejected text.
    refreshOffset();
    return;
  }
  // Replaces the offset, where nudge adds to it.
  offsetMs_ = ms;
  refreshOffset();
  update();
}

void frmInTimed::refreshOffset() {
  tbOffset.setText(offsetText(offsetMs_));
}

// The caption before (-1) or after (+1) the one due at filePos.
std::size_t frmInTimed::captionNear(std::int64_t filePos, int direction) const {
  if (captions_.empty()) return npos;
  // The binary search needs captions_ ordered by start time. A caption starting exactly at filePos
  // counts as already begun, so Next moves on from a caption just jumped to.
  auto after = std::upper_bound(captions_.begin(), captions_.end(), filePos,
                                [](std::int64_t t, const TimedCaption& c) { return t < c.startMs; });
  // With starts 1000, 4000 and 9000 and filePos 5000 this is 2: next is index 2 and previous is
  // index 0. At filePos 1500 it is 1, and previous goes back to the start of the first caption.
  std::size_t firstAfter = static_cast<std::size_t>(after - captions_.begin());
  if (direction > 0) return firstAfter < captions_.size() ? firstAfter : npos;
  // The current caption is firstAfter - 1; the previous is the one before it.
  if (firstAfter < 2) return firstAfter == 1 ? 0 : npos;
  return firstAfter - 2;
}

void frmInTimed::previousCaption() {
  const std::int64_t filePos = showTimeMs() - offsetMs_;
  std::size_t k = captionNear(filePos, -1);
  if (k == npos) return;
  // Adding the offset cancels its subtraction in update: start 4000 with offset 1500 sets show
  // time 5500, which is file position 4000 again. While timecode drives the clock, the next frame
  // that yields a time overrides the jump.
  setShowTime(captions_[k].startMs + offsetMs_);
  update();
}

void frmInTimed::nextCaption() {
  const std::int64_t filePos = showTimeMs() - offsetMs_;
  std::size_t k = captionNear(filePos, +1);
  if (k == npos) return;
  setShowTime(captions_[k].startMs + offsetMs_);
  update();
}

std::string frmInTimed::captionText(std::size_t caption) const {
  if (caption >= captions_.size()) return {};
  std::string text;
  for (const std::string& row : boardRows(captions_[caption], static_cast<std::size_t>(kRowWidth))) {
    if (!text.empty()) text += "\r\n";
    text += row;
  }
  return text;
}

void frmInTimed::update() {
  std::shared_ptr<core::OutputWindow> out = nox_.state().frmOutDW;
  // Has to come before cueAt, because a changed line count replaces cues_ and with it the meaning
  // of every index.
  if (out) relayout(out->boardLineCount());
  const std::int64_t show = showTimeMs();
  lblClock.setCaption(formatShowTime(show));
  const std::int64_t filePos = show - offsetMs_;
  std::size_t due = cueAt(cues_, filePos);
  const TimecodeFollow::State tc = follow_.state(env().timers.nowMs());
  switch (clock_) {
    case Clock::Stopped: lblState.setCaption(captions_.empty() ? "Stopped: no file" : "Stopped"); break;
    case Clock::Running:
      lblState.setCaption(tc == TimecodeFollow::State::Locked ? "Running on timecode"
                          : tc == TimecodeFollow::State::Lost ? "Running free: timecode lost"
                                                              : "Running");
      break;
    case Clock::Paused: lblState.setCaption("Paused"); break;
  }
  lblTimecode.setCaption(timecodeStatus());
  refreshPanes(due);
  // Stopped, the clock and the panes are still refreshed above, but the board is not touched.
  if (clock_ == Clock::Stopped) return;
  // Only a change of cue reaches the board, so the ticks during one page do not send it again.
  if (due != shownCue_) showCue(due);
}

void frmInTimed::refreshPanes(std::size_t due) {
  // due counts board pages, while the panes show whole captions, so the cue is traced back to its
  // caption.
  std::size_t current = due == npos ? npos : cues_[due].caption;
  rtbCurrent.setText(current == npos ? std::string() : captionText(current));
  const std::int64_t filePos = showTimeMs() - offsetMs_;
  std::size_t next = captionNear(filePos, +1);
  std::string nextText;
  // The time shown is when the show clock will reach the caption: start 9000 with offset 500 is
  // shown as 9.5 seconds.
  if (next != npos) nextText = formatShowTime(captions_[next].startMs + offsetMs_) + "\r\n" + captionText(next);
  rtbNext.setText(nextText);
}

void frmInTimed::showCue(std::size_t index) {
  shownCue_ = index;
  // Clearing first keeps rows of a longer page from remaining under a shorter one; for npos the
  // page stays empty.
  page_.clear();
  if (index != npos) {
    Integer row = 1;
    for (const std::string& r : cues_[index].rows) page_.setRow(row++, r);
  }
  // Nothing was shown yet and nothing is due: the board keeps what it has.
  if (index == npos && !boardTouched_) return;
  // From here on a gap between captions also goes to the board, as an empty page that erases the
  // last caption.
  boardTouched_ = true;
  if (!nox_.state().bOutDW) return;
  std::shared_ptr<core::OutputWindow> o = nox_.state().frmOutDW;
  // page_ has to be complete by now, since getExternalText and getExternalTextTrimmed hand out its
  // rows.
  if (o) o->doInput(core::stylePage, std::string());
}

// ---- timecode ----

void frmInTimed::fillInputs() {
  inputNames_ = timecode_.inputs();
  // The input of the last show stays chosen while it is away (unplugged):
  // starting on it then says it is not there.
  if (!input_.empty() && std::find(inputNames_.begin(), inputNames_.end(), input_) == inputNames_.end())
    inputNames_.insert(inputNames_.begin(), input_);
  if (input_.empty() && !inputNames_.empty()) input_ = inputNames_.front();
  // Filled without running the choice's handler: nothing is chosen anew.
  auto handler = std::move(cboTimecodeInput.onClick);
  // A moved-from handler is not sure to be empty, so it is cleared explicitly.
  cboTimecodeInput.onClick = nullptr;
  cboTimecodeInput.clear();
  // Items are added in the order of inputNames_, because cboTimecodeInput_Click uses the list
  // index to look up the name.
  for (const std::string& name : inputNames_) cboTimecodeInput.addItem(utf8ToCp1252(name));
  if (inputNames_.empty()) {
    // This line has no entry in inputNames_, so the range check in cboTimecodeInput_Click ignores
    // a click on it.
    cboTimecodeInput.addItem("No audio input found");
    cboTimecodeInput.setListIndex(0);
  } else {
    auto at = std::find(inputNames_.begin(), inputNames_.end(), input_);
    // The search always succeeds: input_ was found in the list, put into it, or taken from its
    // front.
    cboTimecodeInput.setListIndex(static_cast<int>(at - inputNames_.begin()));
  }
  cboTimecodeInput.onClick = std::move(handler);
}

void frmInTimed::chkTimecode_Click() {
  if (chkTimecode.checked()) {
    // The follower starts afresh before the input is opened, so nothing heard on the new input is
    // thrown away.
    follow_.begin();
    startListening();
    armClockTimer();
  } else {
    stopListening();
    follow_.end();
    timecodeProblem_.clear();
    // A running or paused clock still needs its ticks; it carries on from its last anchor.
    if (clock_ == Clock::Stopped) timerClock.setTimerEnabled(false);
  }
  update();
}

void frmInTimed::cboTimecodeInput_Click() {
  const int i = cboTimecodeInput.listIndex();
  if (i < 0 || static_cast<std::size_t>(i) >= inputNames_.size()) return;
  // Choosing the same input again does nothing while it is heard, but tries to open it again when
  // it is not.
  if (inputNames_[static_cast<std::size_t>(i)] == input_ && listening_) return;
  input_ = inputNames_[static_cast<std::size_t>(i)];
  if (!chkTimecode.checked()) return;
  // Another input: what was heard on the last one says nothing of it.
  follow_.begin();
  startListening();
  update();
}

void frmInTimed::startListening() {
  stopListening();
  timecodeProblem_.clear();
  std::string why;
  // listening_ becomes true only once start returns, so a frame delivered during the call is
  // dropped by timecodeFrame.
  listening_ = timecode_.start(
      input_, [this](const TimecodeFrame& f) { timecodeFrame(f); },
      [this](const std::string& reason) { timecodeStopped(reason); }, why);
  if (!listening_) timecodeProblem_ = why.empty() ? "the audio input cannot be opened" : why;
}

void frmInTimed::stopListening() {
  if (!listening_) return;
  // Cleared before stop() so that a callback arriving during that call is ignored and cannot stop
  // the source a second time.
  listening_ = false;
  timecode_.stop();
}

void frmInTimed::timecodeFrame(const TimecodeFrame& f) {
  if (!chkTimecode.checked() || !listening_) return;
  const std::int64_t now = env().timers.nowMs();
  std::optional<std::int64_t> running;
  // The follower gets a show time only while the clock runs; stopped or paused, it gets none.
  if (clock_ == Clock::Running) running = showTimeMs();
  const std::optional<std::int64_t> at = follow_.frame(f, now, running);
  // Paused, the clock stays held: the operator resumes it.
  if (clock_ != Clock::Paused && at) {
    // Moves the anchor to the timecode's time. When the follower yields no time, the clock runs on
    // from the previous anchor.
    setShowTime(*at);
    if (clock_ == Clock::Stopped) {
      // The timer needs no start here, since ticking the box has already armed it.
      clock_ = Clock::Running;
      cmdPause.setCaption("Pause  F6");
    }
  }
  update();
}

void frmInTimed::timecodeStopped(const std::string& why) {
  if (!listening_) return;
  // The clock and the tick in the box are left as they are, so a running clock goes on from its
  // last anchor.
  stopListening();
  timecodeProblem_ = why;
  update();
}

// The checks run from the most basic cause onward: not following, then an input problem, then no
// timecode yet. Only after these does the follower describe its own state.
std::string frmInTimed::timecodeStatus() const {
  if (!chkTimecode.checked()) return "Timecode not followed";
  if (!timecodeProblem_.empty()) return "No timecode: " + utf8ToCp1252(timecodeProblem_) + ". The clock runs free.";
  const std::int64_t now = env().timers.nowMs();
  if (follow_.state(now) == TimecodeFollow::State::Waiting)
    return "Waiting for timecode on " + utf8ToCp1252(input_);
  return follow_.status(now);
}

}  // namespace k21::inputs
