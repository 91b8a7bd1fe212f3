// "Input: Timed Captions": a SubRip or WebVTT caption file played to the
// board in step with the film. The file is read once and laid out as board
// pages in time; a show clock, started with the film (at 00:00:00 or a
// typed time), decides which page is due, and the board is given each page
// as a pop-on caption when its time comes, and erased when a caption ends.
// The operator keeps the captions in step: pause and resume, nudge them
// earlier or later, type an offset, or jump to the previous or next caption.
//
// Clock: the show time runs from the moment of Start (or Resume) on the
// program's timer clock. A caption at file time T is due at show time
// T + offset: a positive offset makes the captions come later. The board
// follows the clock while it runs and while it is paused (a jump while
// paused shows that caption); stopped, the board is left alone.
//
// Timecode: with "Follow timecode" ticked the window listens to the linear
// timecode of the audio input chosen, and while frames come the show time is
// the timecode's (timecode_follow.h): a frame starts a stopped clock, and a
// paused clock stays held. The offset applies as to the free clock. When
// the timecode is lost, or the input cannot be opened, the clock runs free
// and the status line says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/nox.h"
#include "core/windows.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "inputs/text_page.h"
#include "inputs/timecode_follow.h"
#include "inputs/timecode_source.h"
#include "inputs/timed_captions.h"
#include "inputs/timed_layout.h"

namespace k21::inputs {

// Keys of the window (besides F1 for help).
inline constexpr int kKeyTimedStart = 116;  // F5
inline constexpr int kKeyTimedPause = 117;  // F6: pause / resume
inline constexpr int kKeyTimedEarlier = 118;  // F7: 0.1 s earlier, with Shift 1 s
inline constexpr int kKeyTimedLater = 119;    // F8: 0.1 s later, with Shift 1 s
inline constexpr int kKeyTimedFollow = 120;   // F9: follow timecode on / off

class frmInTimed : public forms::Form, public core::InputFilterWindow {
 public:
  // Timecode is heard through `timecode`; without one, the window has no
  // audio input to follow.
  frmInTimed(core::Nox& nox, TimecodeSource& timecode);
  explicit frmInTimed(core::Nox& nox);
  ~frmInTimed() override;

  // ---- InputFilterWindow ----
  forms::Form& form() override { return *this; }
  void showForm() override;
  // Stops the clock and the listening, and keeps the file, start time,
  // offset and timecode choices in the settings.
  void hideForm() override;
  std::string getExternalText(Integer i) override { return page_.externalText(i); }
  std::string getExternalTextTrimmed(Integer i) override { return page_.externalTextTrimmed(i); }

  // ---- controls ----
  forms::Label Label1{*this, "Label1", "Caption file (.srt, .vtt, .xml, .scc):"};
  forms::TextBox tbFile{*this, "tbFile"};
  forms::Button cmdBrowse{*this, "cmdBrowse", "Browse"};
  forms::Label lblFileInfo{*this, "lblFileInfo", "No file loaded."};
  forms::Label lblClock{*this, "lblClock", "00:00:00.000"};
  forms::Label lblState{*this, "lblState", "Stopped"};
  forms::Label Label2{*this, "Label2", "Start at:"};
  forms::TextBox tbStartAt{*this, "tbStartAt", "00:00:00"};
  forms::Button cmdStart{*this, "cmdStart", "Start  F5"};
  forms::Button cmdPause{*this, "cmdPause", "Pause  F6"};
  forms::Button cmdEarlier1{*this, "cmdEarlier1", "-1 s"};
  forms::Button cmdEarlier01{*this, "cmdEarlier01", "-0.1 s"};
  forms::Button cmdLater01{*this, "cmdLater01", "+0.1 s"};
  forms::Button cmdLater1{*this, "cmdLater1", "+1 s"};
  forms::Label Label3{*this, "Label3", "Offset:"};
  forms::TextBox tbOffset{*this, "tbOffset", "+0.000"};
  forms::Button cmdOffset{*this, "cmdOffset", "Set"};
  forms::Button cmdPrev{*this, "cmdPrev", "Previous  PgUp"};
  forms::Button cmdNext{*this, "cmdNext", "Next  PgDn"};
  forms::Label Label4{*this, "Label4", "Now:"};
  forms::RichTextPane rtbCurrent{*this, "rtbCurrent"};
  forms::Label Label5{*this, "Label5", "Next:"};
  forms::RichTextPane rtbNext{*this, "rtbNext"};
  forms::CheckBox chkTimecode{*this, "chkTimecode", "Follow timecode (LTC)  F9"};
  forms::Label Label6{*this, "Label6", "Audio input:"};
  forms::ComboBox cboTimecodeInput{*this, "cboTimecodeInput", true};
  forms::Label lblTimecode{*this, "lblTimecode", "Timecode not followed"};
  forms::Timer timerClock{*this, "timerClock", 0, false};

  // ---- operator actions ----
  void chooseFile();
  // Reads a file by its UTF-8 path; false (and a message, unless `quiet`)
  // when it gave no captions: the captions in use then stay.
  bool loadFile(const std::string& utf8Path, bool quiet = false);
  // The same for captions already read from the file at `utf8Path`.
  bool loadCaptions(TimedReadResult read, const std::string& utf8Path, bool quiet = false);
  void start();
  void pauseResume();
  void nudge(std::int64_t ms);  // + later, - earlier
  void applyOffset();           // the offset box's value
  void previousCaption();
  void nextCaption();
  void Form_KeyDown(int& keyCode, int shift);
  void timerClock_Timer() { update(); }
  void chkTimecode_Click();
  void cboTimecodeInput_Click();
  // What the timecode source delivers.
  void timecodeFrame(const TimecodeFrame& f);
  void timecodeStopped(const std::string& why);

  // ---- state, read by the tests ----
  enum class Clock { Stopped, Running, Paused };
  Clock clock() const { return clock_; }
  std::int64_t showTimeMs() const;
  std::int64_t offsetMs() const { return offsetMs_; }
  const std::vector<TimedCaption>& captions() const { return captions_; }
  const std::vector<BoardCue>& cues() const { return cues_; }
  const CaptionPage& page() const { return page_; }
  // The board state shown last (an index into cues(), npos for none).
  std::size_t shownCue() const { return shownCue_; }
  const TimecodeFollow& timecodeFollow() const { return follow_; }
  // The audio input chosen (UTF-8), listened to when following.
  const std::string& timecodeInput() const { return input_; }

  static constexpr int kTickMs = 10;
  static constexpr const char* kDialogTitle = "Select Caption File";
  static constexpr const char* kDialogFilter = "Captions (srt;vtt;xml;scc)|*.srt;*.vtt;*.xml;*.scc|All (*)|*.*";
  static constexpr const char* kSection = "TimedCaptions";

 private:
  void setShowTime(std::int64_t ms);
  void relayout(int lines);
  void update();
  void showCue(std::size_t index);
  void refreshPanes(std::size_t index);
  void refreshOffset();
  std::size_t captionNear(std::int64_t filePos, int direction) const;
  std::string captionText(std::size_t caption) const;
  void fillInputs();
  void startListening();
  void stopListening();
  void armClockTimer();
  std::string timecodeStatus() const;

  core::Nox& nox_;
  std::vector<TimedCaption> read_;      // as read
  std::vector<TimedCaption> captions_;  // merged, as laid out
  std::vector<BoardCue> cues_;
  int layoutLines_ = 0;
  CaptionPage page_;
  Clock clock_ = Clock::Stopped;
  std::int64_t anchorShowMs_ = 0;
  std::int64_t anchorWallMs_ = 0;
  std::int64_t offsetMs_ = 0;
  std::size_t shownCue_ = static_cast<std::size_t>(-1);
  bool boardTouched_ = false;
  std::string filePath_;
  // Timecode.
  NoTimecodeSource noTimecode_;
  TimecodeSource& timecode_;
  TimecodeFollow follow_;
  bool listening_ = false;
  bool followSaved_ = false;
  std::string input_;
  std::vector<std::string> inputNames_;  // the combo's items, UTF-8
  std::string timecodeProblem_;          // why the input is not heard
};

}  // namespace k21::inputs
