#include "inputs/frmInTimed.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace k21::inputs {

namespace {
constexpr std::size_t npos = static_cast<std::size_t>(-1);
const forms::Font kPaneFont{"MS Gothic", 9.75};
const forms::Font kClockFont{"MS Sans Serif", 18};

// An offset in seconds with its sign: "+1.500", "-0.100".
std::string offsetText(std::int64_t ms) {
  const std::int64_t a = ms < 0 ? -ms : ms;
  std::string frac = std::to_string(a % 1000);
  std::string text(1, ms < 0 ? '-' : '+');
  text += std::to_string(a / 1000) + "." + std::string(3 - frac.size(), '0') + frac;
  return text;
}
}  // namespace

frmInTimed::frmInTimed(core::Nox& nox) : Form(nox.env(), "frmInTimed", "Input: Timed Captions"), nox_(nox) {
  keyPreview = true;
  setGeometry({0, 0, 7320, 6480});
  setScaleSize(7200, 5760);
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
  Label4.setGeometry({120, 3180, 1200, 255});
  rtbCurrent.setGeometry({120, 3435, 6960, 915});
  rtbCurrent.setFont(kPaneFont);
  Label5.setGeometry({120, 4440, 1200, 255});
  rtbNext.setGeometry({120, 4695, 6960, 915});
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

  core::SettingsStore& s = nox_.settings();
  std::int64_t ms = 0;
  std::string startAt = s.get(kSection, "StartAt", "00:00:00");
  if (parseTypedTime(startAt, ms)) tbStartAt.setText(startAt);
  ms = 0;
  if (parseTypedTime(s.get(kSection, "Offset", "0"), ms)) offsetMs_ = ms;
  refreshOffset();
  filePath_ = s.get(kSection, "File", "");
}

void frmInTimed::showForm() {
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  forms::Form* owner = main ? &main->form() : nullptr;
  if (owner) move(owner->left(), owner->height());
  show(forms::ShowMode::Modeless, owner);
  // The file of the last show comes back, when it can still be read.
  if (!filePath_.empty() && read_.empty()) loadFile(filePath_, true);
}

void frmInTimed::hideForm() {
  timerClock.setTimerEnabled(false);
  clock_ = Clock::Stopped;
  core::SettingsStore& s = nox_.settings();
  s.set(kSection, "File", filePath_);
  s.set(kSection, "StartAt", tbStartAt.text());
  s.set(kSection, "Offset", offsetText(offsetMs_));
  hide();
}

void frmInTimed::Form_KeyDown(int& keyCode, int shift) {
  const bool shifted = (shift & forms::kShiftMask) != 0;
  switch (keyCode) {
    case kKeyTimedStart: start(); break;
    case kKeyTimedPause: pauseResume(); break;
    case kKeyTimedEarlier: nudge(shifted ? -1000 : -100); break;
    case kKeyTimedLater: nudge(shifted ? 1000 : 100); break;
    case forms::kKeyPageUp: previousCaption(); break;
    case forms::kKeyPageDown: nextCaption(); break;
    case forms::kKeyF1: nox_.openHelp(); break;
    default: return;
  }
  keyCode = 0;
}

void frmInTimed::chooseFile() {
  forms::OpenFileRequest request;
  request.title = kDialogTitle;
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
  layoutLines_ = 0;
  std::shared_ptr<core::OutputWindow> out = nox_.state().frmOutDW;
  relayout(out ? out->boardLineCount() : 3);
  std::string info = std::to_string(read_.size()) + (read_.size() == 1 ? " caption, " : " captions, ") + formatShowTime(read_.front().startMs) +
                     " to " + formatShowTime(read_.back().endMs);
  if (!r.problems.empty())
    info += "; " + std::to_string(r.problems.size()) + (r.problems.size() >= kMaxTimedProblems ? "+" : "") +
            " skipped, first at line " + std::to_string(r.problems.front().line) + ": " + r.problems.front().text;
  if (r.partial) info += "; only part of the file was loaded";
  lblFileInfo.setCaption(info);
  shownCue_ = npos;
  update();
  return true;
}

void frmInTimed::relayout(int lines) {
  if (lines == layoutLines_) return;
  layoutLines_ = lines;
  cues_ = layoutForBoard(read_, static_cast<std::size_t>(kRowWidth), static_cast<std::size_t>(lines), &captions_);
  shownCue_ = npos;
}

std::int64_t frmInTimed::showTimeMs() const {
  if (clock_ == Clock::Running) return anchorShowMs_ + (env().timers.nowMs() - anchorWallMs_);
  return anchorShowMs_;
}

void frmInTimed::setShowTime(std::int64_t ms) {
  anchorShowMs_ = ms;
  anchorWallMs_ = env().timers.nowMs();
}

void frmInTimed::start() {
  std::int64_t at = 0;
  if (!parseTypedTime(tbStartAt.text(), at)) {
    env().messages.message("\"" + tbStartAt.text() + "\" is not a time: type it as HH:MM:SS or HH:MM:SS.mmm.");
    return;
  }
  setShowTime(at);
  clock_ = Clock::Running;
  cmdPause.setCaption("Pause  F6");
  timerClock.setInterval(kTickMs);
  timerClock.setTimerEnabled(true);
  update();
}

void frmInTimed::pauseResume() {
  if (clock_ == Clock::Stopped) return;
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

void frmInTimed::nudge(std::int64_t ms) {
  offsetMs_ += ms;
  refreshOffset();
  update();
}

void frmInTimed::applyOffset() {
  std::int64_t ms = 0;
  if (!parseTypedTime(tbOffset.text(), ms)) {
    env().messages.message("\"" + tbOffset.text() + "\" is not an offset: type seconds, such as -1.5 or +0:02.");
    refreshOffset();
    return;
  }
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
  auto after = std::upper_bound(captions_.begin(), captions_.end(), filePos,
                                [](std::int64_t t, const TimedCaption& c) { return t < c.startMs; });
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
  for (const std::string& row : wrapForBoard(captions_[caption].lines, static_cast<std::size_t>(kRowWidth))) {
    if (!text.empty()) text += "\r\n";
    text += row;
  }
  return text;
}

void frmInTimed::update() {
  std::shared_ptr<core::OutputWindow> out = nox_.state().frmOutDW;
  if (out) relayout(out->boardLineCount());
  const std::int64_t show = showTimeMs();
  lblClock.setCaption(formatShowTime(show));
  const std::int64_t filePos = show - offsetMs_;
  std::size_t due = cueAt(cues_, filePos);
  switch (clock_) {
    case Clock::Stopped: lblState.setCaption(captions_.empty() ? "Stopped: no file" : "Stopped"); break;
    case Clock::Running: lblState.setCaption("Running"); break;
    case Clock::Paused: lblState.setCaption("Paused"); break;
  }
  refreshPanes(due);
  if (clock_ == Clock::Stopped) return;
  if (due != shownCue_) showCue(due);
}

void frmInTimed::refreshPanes(std::size_t due) {
  std::size_t current = due == npos ? npos : cues_[due].caption;
  rtbCurrent.setText(current == npos ? std::string() : captionText(current));
  const std::int64_t filePos = showTimeMs() - offsetMs_;
  std::size_t next = captionNear(filePos, +1);
  std::string nextText;
  if (next != npos) nextText = formatShowTime(captions_[next].startMs + offsetMs_) + "\r\n" + captionText(next);
  rtbNext.setText(nextText);
}

void frmInTimed::showCue(std::size_t index) {
  shownCue_ = index;
  page_.clear();
  if (index != npos) {
    Integer row = 1;
    for (const std::string& r : cues_[index].rows) page_.setRow(row++, r);
  }
  // Nothing was shown yet and nothing is due: the board keeps what it has.
  if (index == npos && !boardTouched_) return;
  boardTouched_ = true;
  if (!nox_.state().bOutDW) return;
  std::shared_ptr<core::OutputWindow> o = nox_.state().frmOutDW;
  if (o) o->doInput(core::stylePage, std::string());
}

}  // namespace k21::inputs
