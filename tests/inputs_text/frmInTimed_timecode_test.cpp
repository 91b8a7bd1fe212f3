// The timed caption window following linear timecode, on the manual clock:
// the check box, the audio input chosen, the status line, and the captions
// put on the board at the timecode's time. The audio input is a stand-in
// that delivers frames through the event pump, as the real one does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "inputs/timecode_source.h"
#include "rig.h"

namespace k21::inputs {
namespace {

const char kFilm[] =
    "1\r\n00:00:01,000 --> 00:00:02,000\r\nOne\r\n\r\n"
    "2\r\n00:00:03,000 --> 00:00:04,000\r\nTwo\r\n\r\n"
    "3\r\n00:05:00,000 --> 00:05:02,000\r\nReel two\r\n";

// Audio inputs by name; what it hears is posted through the pump, and
// nothing of a start arrives after it was stopped.
class FakeTimecode : public TimecodeSource {
 public:
  explicit FakeTimecode(forms::EventPump& pump) : pump_(pump) {}
  std::vector<std::string> inputs() const override { return names; }
  bool start(const std::string& input, FrameHandler onFrame, StopHandler onStop, std::string& why) override {
    stop();
    starts.push_back(input);
    if (std::find(names.begin(), names.end(), input) == names.end()) {
      why = "there is no audio input \"" + input + "\" now";
      return false;
    }
    live_ = std::make_shared<bool>(true);
    frame_ = std::move(onFrame);
    stop_ = std::move(onStop);
    return true;
  }
  void stop() override {
    if (live_ && *live_) ++stops;
    if (live_) *live_ = false;
  }
  bool listening() const { return live_ && *live_; }

  // A frame of 25 fps timecode, heard as it ended.
  void hear(int h, int m, int s, int f) {
    TimecodeFrame t;
    t.hours = h, t.minutes = m, t.seconds = s, t.frames = f, t.fps = 25;
    t.startSample = 0;
    t.heardSample = 0;
    pump_.post([live = live_, handler = frame_, t] {
      if (live && *live) handler(t);
    });
  }
  void fail(const std::string& why) {
    pump_.post([live = live_, handler = stop_, why] {
      if (live && *live) handler(why);
    });
  }

  std::vector<std::string> names{"Line In", "USB Audio"};
  std::vector<std::string> starts;
  int stops = 0;

 private:
  forms::EventPump& pump_;
  std::shared_ptr<bool> live_;
  FrameHandler frame_;
  StopHandler stop_;
};

class Timecode : public testing::Rig {
 protected:
  Timecode() {
    dir_ = std::filesystem::temp_directory_path() / ("k21_timecode_win_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    film_ = (dir_ / "film.srt").string();
    std::ofstream(film_, std::ios::binary) << kFilm;
    factory.make.timed = [this](core::Nox& n) {
      auto w = forms::makeForm<frmInTimed>(n, source);
      return core::testing::remember(factory.timed, w);
    };
    out = &outputOn();
    open();
  }
  ~Timecode() override {
    // The window outlives this fixture's stand-in input (the main module
    // keeps it): it lets go of the input first, as when it is dropped.
    if (auto t = factory.timed.lock()) t->hideForm();
    std::filesystem::remove_all(dir_);
  }

  void open() {
    main->timed.click();
    w = factory.timed.lock();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->loadFile(film_));
  }
  std::string board() const { return out->calls.empty() ? "<nothing>" : out->calls.back().page(); }
  // The frames posted so far reach the window.
  void deliver() { fx.pump.processPendingEvents(); }
  void hear(int h, int m, int s, int f) {
    source.hear(h, m, s, f);
    deliver();
  }
  void key(int code) { w->onKeyDown(code, 0); }

  FakeTimecode source{fx.pump};
  std::filesystem::path dir_;
  std::string film_;
  testing::RecordingOutput* out = nullptr;
  std::shared_ptr<frmInTimed> w;
};

TEST_F(Timecode, OffByDefaultWithTheInputsListed) {
  EXPECT_FALSE(w->chkTimecode.checked());
  EXPECT_EQ(w->chkTimecode.caption(), "Follow timecode (LTC)  F9");
  EXPECT_EQ(w->cboTimecodeInput.items(), (std::vector<std::string>{"Line In", "USB Audio"}));
  EXPECT_EQ(w->cboTimecodeInput.listIndex(), 0);
  EXPECT_EQ(w->lblTimecode.caption(), "Timecode not followed");
  EXPECT_TRUE(source.starts.empty());
  // Frames on an input nobody listens to change nothing.
  source.hear(0, 0, 1, 0);
  deliver();
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Stopped);
}

TEST_F(Timecode, TheTimecodeStartsTheClockAndPutsTheCaptionsOnTheBoardAtItsTime) {
  key(kKeyTimedFollow);
  EXPECT_TRUE(w->chkTimecode.checked());
  EXPECT_EQ(source.starts, std::vector<std::string>{"Line In"});
  EXPECT_EQ(w->lblTimecode.caption(), "Waiting for timecode on Line In");
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Stopped);
  fx.clock.advance(5000);  // waiting is not lost
  EXPECT_EQ(w->lblTimecode.caption(), "Waiting for timecode on Line In");

  // 00:00:00:20 ... every 40 ms, as the frames come.
  for (int f = 20; f < 25; ++f) {
    hear(0, 0, 0, f);
    EXPECT_EQ(w->showTimeMs(), f * 40);
    EXPECT_EQ(board(), "<nothing>");
    fx.clock.advance(20);  // between frames the clock runs on
    EXPECT_EQ(w->showTimeMs(), f * 40 + 20);
    fx.clock.advance(20);
  }
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Running);
  EXPECT_EQ(w->lblState.caption(), "Running on timecode");
  hear(0, 0, 1, 0);
  EXPECT_EQ(board(), "One");
  EXPECT_EQ(w->lblTimecode.caption(), "Locked 00:00:01:00 at 25 fps");
  EXPECT_EQ(w->lblClock.caption(), "00:00:01.000");
}

TEST_F(Timecode, LostTimecodeIsToldAndTheClockRunsFreeUntilItComesBack) {
  w->chkTimecode.click();
  hear(0, 0, 1, 0);
  ASSERT_EQ(board(), "One");
  fx.clock.advance(400);  // ten frames' time: still locked
  EXPECT_EQ(w->lblTimecode.caption(), "Locked 00:00:01:00 at 25 fps");
  fx.clock.advance(10);
  EXPECT_EQ(w->lblTimecode.caption(), "Timecode lost after 00:00:01:00: running free");
  EXPECT_EQ(w->lblState.caption(), "Running free: timecode lost");
  // Free-running from where it was: the caption ends at its time.
  fx.clock.advance(590);
  EXPECT_EQ(w->showTimeMs(), 2000);
  EXPECT_EQ(board(), "");
  // Back, two seconds on in the film (the projector ran on without sound).
  hear(0, 0, 3, 12);
  EXPECT_EQ(w->showTimeMs(), 3480);
  EXPECT_EQ(board(), "Two");
  EXPECT_EQ(w->lblTimecode.caption(), "Locked 00:00:03:12 at 25 fps");
  // The next reel's timecode: the clock jumps with it.
  hear(0, 5, 0, 0);
  EXPECT_EQ(board(), "Reel two");
  EXPECT_EQ(w->lblClock.caption(), "00:05:00.000");
}

// A film whose timecode reads 01:00:00:00 at its first frame: the offset
// of one hour puts the captions where they belong.
TEST_F(Timecode, AnHourBasedTimecodeIsMetWithTheOffset) {
  w->tbOffset.setText("+1:00:00");
  w->cmdOffset.click();
  ASSERT_EQ(w->offsetMs(), 3600000);
  w->chkTimecode.click();
  hear(1, 0, 0, 24);
  EXPECT_EQ(board(), "<nothing>");
  EXPECT_EQ(w->lblClock.caption(), "01:00:00.960");
  fx.clock.advance(40);
  hear(1, 0, 1, 0);
  EXPECT_EQ(board(), "One");
  // Nudges move the captions against the timecode as against the free clock.
  key(kKeyTimedLater);  // captions 0.1 s later: file time 0.900
  EXPECT_EQ(board(), "");
  fx.clock.advance(100);
  EXPECT_EQ(board(), "One");
}

TEST_F(Timecode, PausedTheClockIsHeldWhileTheTimecodeGoesOn) {
  w->chkTimecode.click();
  hear(0, 0, 1, 0);
  key(kKeyTimedPause);
  ASSERT_EQ(w->clock(), frmInTimed::Clock::Paused);
  fx.clock.advance(2000);
  hear(0, 0, 3, 0);
  EXPECT_EQ(w->showTimeMs(), 1000);
  EXPECT_EQ(board(), "One");
  EXPECT_EQ(w->lblTimecode.caption(), "Locked 00:00:03:00 at 25 fps");
  key(kKeyTimedPause);  // resumed: the next frame sets the clock
  fx.clock.advance(40);
  hear(0, 0, 3, 1);
  EXPECT_EQ(w->showTimeMs(), 3040);
  EXPECT_EQ(board(), "Two");
}

TEST_F(Timecode, AnotherInputIsListenedToAndUntickingStopsListening) {
  w->chkTimecode.click();
  hear(0, 0, 1, 0);
  w->cboTimecodeInput.setListIndex(1);
  EXPECT_EQ(source.starts, (std::vector<std::string>{"Line In", "USB Audio"}));
  EXPECT_EQ(w->timecodeInput(), "USB Audio");
  // What the last input said counts for nothing on this one.
  EXPECT_EQ(w->lblTimecode.caption(), "Waiting for timecode on USB Audio");
  key(kKeyTimedFollow);
  EXPECT_FALSE(w->chkTimecode.checked());
  EXPECT_FALSE(source.listening());
  EXPECT_EQ(source.stops, 2);
  EXPECT_EQ(w->lblTimecode.caption(), "Timecode not followed");
  EXPECT_EQ(w->lblState.caption(), "Running");  // the clock runs on by itself
}

TEST_F(Timecode, AnInputThatStopsOrCannotBeOpenedIsToldAndTheClockRunsFree) {
  w->chkTimecode.click();
  hear(0, 0, 1, 0);
  source.fail("\"Line In\" stopped: the system stopped giving its sound");
  deliver();
  EXPECT_EQ(w->lblTimecode.caption(),
            "No timecode: \"Line In\" stopped: the system stopped giving its sound. The clock runs free.");
  EXPECT_EQ(w->clock(), frmInTimed::Clock::Running);
  fx.clock.advance(1000);
  EXPECT_EQ(w->showTimeMs(), 2000);
  // Ticked again, it listens again.
  w->chkTimecode.click();
  w->chkTimecode.click();
  EXPECT_EQ(w->lblTimecode.caption(), "Waiting for timecode on Line In");

  source.names.clear();  // the input went away
  w->chkTimecode.click();
  w->chkTimecode.click();
  EXPECT_EQ(w->lblTimecode.caption(), "No timecode: there is no audio input \"Line In\" now. The clock runs free.");
  EXPECT_TRUE(fx.messages.shown.empty());  // said in the window, no box to hold the show
}

TEST_F(Timecode, TheChoiceIsKeptForTheNextShowAndAnInputAwayStaysChosen) {
  w->chkTimecode.click();
  w->cboTimecodeInput.setListIndex(1);
  main->ascii.click();  // another filter: the window goes, and stops listening
  EXPECT_FALSE(source.listening());
  EXPECT_EQ(store.get("TimedCaptions", "FollowTimecode", ""), "1");
  EXPECT_EQ(store.get("TimedCaptions", "TimecodeInput", ""), "USB Audio");

  source.names = {"Line In"};  // the USB input is unplugged
  main->timed.click();
  auto again = factory.timed.lock();
  ASSERT_NE(again, w);
  EXPECT_TRUE(again->chkTimecode.checked());
  EXPECT_EQ(again->cboTimecodeInput.items(), (std::vector<std::string>{"USB Audio", "Line In"}));
  EXPECT_EQ(again->cboTimecodeInput.listIndex(), 0);
  EXPECT_EQ(source.starts.back(), "USB Audio");
  EXPECT_EQ(again->lblTimecode.caption(),
            "No timecode: there is no audio input \"USB Audio\" now. The clock runs free.");
  again->cboTimecodeInput.setListIndex(1);
  EXPECT_TRUE(source.listening());
  EXPECT_EQ(again->lblTimecode.caption(), "Waiting for timecode on Line In");
}

// The window as the relay makes it, with no audio at all.
TEST(TimecodeWithoutAudio, TickingSaysThereIsNoInputAndTheClockRunsFree) {
  forms::testing::FakeEnvironment fx;
  core::MemorySettingsStore store;
  testing::RigPorts ports{fx.clock};
  testing::RigFactory factory{ports};
  core::Nox nox{fx.env, store, factory};
  auto w = forms::makeForm<frmInTimed>(nox);
  w->showForm();
  EXPECT_EQ(w->cboTimecodeInput.items(), std::vector<std::string>{"No audio input found"});
  w->chkTimecode.click();
  EXPECT_EQ(w->lblTimecode.caption(),
            "No timecode: this program has no audio input to hear timecode on. The clock runs free.");
  w->cmdStart.click();
  fx.clock.advance(1500);
  EXPECT_EQ(w->showTimeMs(), 1500);
  EXPECT_EQ(w->lblState.caption(), "Running");
}

}  // namespace
}  // namespace k21::inputs
