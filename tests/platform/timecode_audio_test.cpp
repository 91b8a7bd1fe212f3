// Linear timecode heard through a real audio input: a sound server of the
// test's own (tests/support/sound_server.h), timecode made with the
// library's encoder played into it in real time, and the program's audio
// input (Qt's audio source) listening to it. First the input on its own,
// with the following of timecode over its frames; then the program's parts
// in one process, the timed captions window following the timecode onto the
// board's line (a pseudo-terminal). Skipped, with the reason, where no
// sound server can be started.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/window_factory.h"
#include "core/nox.h"
#include "inputs/board_library.h"
#include "inputs/frmInTimed.h"
#include "inputs/timecode_follow.h"
#include "platform/qt_environment.h"
#include "platform/qt_event_pump.h"
#include "platform/qt_serial_port.h"
#include "platform/qt_settings_store.h"
#include "platform/qt_timecode_source.h"
#include "tests/platform/ltc_wav.h"
#include "tests/platform/qt_app.h"
#include "tests/support/board_line.h"
#include "tests/support/pty.h"
#include "tests/support/sound_server.h"
#include "tests/support/temp_folder.h"

namespace k21::platform {
namespace {

using inputs::TimecodeFollow;
using inputs::TimecodeFrame;
using test_support::SoundServer;

constexpr int kFps = 25;
constexpr int kFramesEach = 100;  // four seconds
constexpr double kLeadSeconds = 0.5;
constexpr double kSilenceSeconds = 3.0;

// Four seconds from 00:00:10:00, three of silence, four from 00:05:00:00:
// a reel's end and the next reel's start with the projector's sound cut
// between them.
void writeShowTimecode(const std::filesystem::path& wav, int sampleRate) {
  testing::LtcTrack t;
  t.sampleRate = sampleRate;
  t.silence(kLeadSeconds);
  t.timecode(kFps, 0, 0, 10, 0, kFramesEach);
  t.silence(kSilenceSeconds);
  t.timecode(kFps, 0, 5, 0, 0, kFramesEach);
  t.silence(kLeadSeconds);
  testing::writeWav(wav.string(), t, PcmSample::Int16);
}

int frameIndex(const TimecodeFrame& f) { return ((f.hours * 60 + f.minutes) * 60 + f.seconds) * kFps + f.frames; }

// Runs the event loop as the program does (waiting for events, not
// spinning) until `done` holds, asked every 10 ms, or `ms` pass.
bool runUntil(const std::function<bool()>& done, int ms) {
  QEventLoop loop;
  QTimer tick;
  QElapsedTimer since;
  since.start();
  bool held = done();
  QObject::connect(&tick, &QTimer::timeout, [&] {
    held = done();
    if (held || since.elapsed() > ms) loop.quit();
  });
  tick.start(10);
  if (!held) loop.exec();
  return held;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- the audio input on its own ----

struct ServerFormat {
  const char* name;
  int sampleRate;
  int channels;
};

void PrintTo(const ServerFormat& f, std::ostream* os) { *os << f.name; }

class TimecodeThroughASoundServer : public ::testing::TestWithParam<ServerFormat> {};

// What the follower said, each time it said something new, and when.
struct Said {
  TimecodeFollow::State state;
  double atMs;
};

TEST_P(TimecodeThroughASoundServer, LocksLosesTheTimecodeInTheSilenceAndLocksAgainAtTheNextReel) {
  const ServerFormat format = GetParam();
  SoundServer server({"LTC line in (" + std::string(format.name) + ")", format.sampleRate, format.channels});
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  server.useInThisProcess();
  testing::qtApp();
  QtEventPump pump;
  QtTimecodeSource source(pump);
  const std::string input = server.options().inputName;
  ASSERT_TRUE(runUntil([&] { return has(source.inputs(), input); }, 10000))
      << "the input is not listed; the server's log:\n" << server.logTail();

  // Heard as the window hears it: each frame through the event pump, the
  // follower asked for its state at every turn of the loop.
  std::vector<TimecodeFrame> frames;
  std::vector<double> arrivedMs;  // since t0
  std::vector<std::string> stops;
  TimecodeFollow follow;
  follow.begin();
  const auto t0 = testing::Clock::now();
  auto now = [&] { return static_cast<std::int64_t>(testing::msSince(t0)); };
  std::vector<Said> said;
  auto note = [&] {
    const TimecodeFollow::State s = follow.state(now());
    if (said.empty() || said.back().state != s) said.push_back({s, testing::msSince(t0)});
  };
  std::string why;
  ASSERT_TRUE(source.start(
      input,
      [&](const TimecodeFrame& f) {
        frames.push_back(f);
        arrivedMs.push_back(testing::msSince(t0));
        follow.frame(f, now(), std::nullopt);
        note();
      },
      [&](const std::string& reason) { stops.push_back(reason); }, why))
      << why;

  test_support::TempFolder dir("k21_ltc_audio");
  writeShowTimecode(dir.path / "show.wav", 48000);
  const double playedAtMs = testing::msSince(t0);
  std::unique_ptr<test_support::Child> player = server.play(dir.path / "show.wav");

  auto reelTwoHeard = [&] {
    return std::count_if(frames.begin(), frames.end(), [](const TimecodeFrame& f) { return f.minutes == 5; });
  };
  // Eleven and a half seconds of sound: a minute allows for a machine
  // that is very busy.
  const double cpuBefore = testing::cpuMs();
  const auto listenedFrom = testing::Clock::now();
  const bool heard = runUntil(
      [&] {
        note();
        return reelTwoHeard() >= kFramesEach / 2;
      },
      60000);
  const std::string statusAtStop = follow.status(now());
  std::cout << "[ figures  ] listening for " << testing::msSince(listenedFrom) / 1000 << " s took "
            << testing::cpuMs() - cpuBefore << " ms of CPU in this process\n";
  source.stop();
  const std::size_t atStop = frames.size();
  // The rest of the second reel plays on; nothing of it arrives.
  runUntil([] { return false; }, 1000);
  EXPECT_EQ(frames.size(), atStop);
  EXPECT_TRUE(stops.empty()) << stops.front();
  ASSERT_TRUE(heard) << frames.size() << " frames heard; the server's log:\n" << server.logTail();

  // Every frame of the first reel but its last, which the decoder finishes
  // only when the sound comes back (and then leaves out), and those of the
  // second up to the stop: in order, each the next of the one before, at
  // 25 fps.
  std::vector<TimecodeFrame> reel1, reel2;
  for (const TimecodeFrame& f : frames) (f.minutes == 5 ? reel2 : reel1).push_back(f);
  // The first of each may go too, while the decoder finds the signal.
  ASSERT_FALSE(reel1.empty());
  EXPECT_LE(frameIndex(reel1.front()) - 10 * kFps, 1) << inputs::formatTimecode(reel1.front());
  EXPECT_EQ(inputs::formatTimecode(reel1.back()), "00:00:13:23");
  EXPECT_LE(frameIndex(reel2.front()) - 5 * 60 * kFps, 1) << inputs::formatTimecode(reel2.front());
  for (const std::vector<TimecodeFrame>* reel : {&reel1, &reel2}) {
    for (std::size_t i = 0; i < reel->size(); ++i) {
      const TimecodeFrame& f = (*reel)[i];
      EXPECT_EQ(f.fps, kFps) << inputs::formatTimecode(f);
      EXPECT_FALSE(f.reverse) << inputs::formatTimecode(f);
      EXPECT_EQ(f.sampleRate, 48000) << inputs::formatTimecode(f);
      if (i > 0) {
        EXPECT_EQ(frameIndex(f), frameIndex((*reel)[i - 1]) + 1) << inputs::formatTimecode(f);
      }
    }
  }

  // No sample was lost or added on the way: the second reel begins where
  // the sound puts it after the first, to within a frame, however late the
  // pieces came.
  const double frameSamples = 48000.0 / kFps;
  const double samplesBetween = kFramesEach * frameSamples + kSilenceSeconds * 48000.0 +
                                (frameIndex(reel2.front()) - 5 * 60 * kFps) * frameSamples -
                                (frameIndex(reel1.front()) - 10 * kFps) * frameSamples;
  EXPECT_NEAR(static_cast<double>(reel2.front().startSample - reel1.front().startSample), samplesBetween,
              frameSamples);
  // And it came as sound does, never before it was played: the last frame
  // taken ends 0.5 + 4 + 3 s and its place in the second reel after the
  // player began. (A busy machine only delays what is heard.)
  const double lastEndsMs =
      (kLeadSeconds + kFramesEach / double(kFps) + kSilenceSeconds + (frameIndex(reel2.back()) - 5 * 60 * kFps + 1.0) / kFps) *
      1000;
  EXPECT_GE(arrivedMs.back() - playedAtMs, lastEndsMs - 100) << inputs::formatTimecode(reel2.back());
  std::cout << "[ figures  ] the last frame taken heard " << arrivedMs.back() - playedAtMs - lastEndsMs
            << " ms after its place in the sound from the player's start (its start-up included)\n";

  // The follower: waiting, locked on the first reel, lost in the silence,
  // locked again on the second.
  std::vector<TimecodeFollow::State> states;
  for (const Said& s : said) states.push_back(s.state);
  using S = TimecodeFollow::State;
  EXPECT_EQ(states, (std::vector<S>{S::Waiting, S::Locked, S::Lost, S::Locked}));
  EXPECT_EQ(statusAtStop.rfind("Locked 00:0", 0), 0u) << statusAtStop;
  EXPECT_NE(statusAtStop.find(" at 25 fps"), std::string::npos) << statusAtStop;

  player.reset();
}

INSTANTIATE_TEST_SUITE_P(Formats, TimecodeThroughASoundServer,
                         ::testing::Values(
                             // What the input is asked for: the server gives it as it is.
                             ServerFormat{"48 kHz mono", 48000, 1},
                             // A server's usual format: it converts the rate and the channels
                             // both ways.
                             ServerFormat{"44.1 kHz stereo", 44100, 2}),
                         [](const ::testing::TestParamInfo<ServerFormat>& i) {
                           return std::string(i.param.sampleRate == 48000 ? "Server48kMono" : "Server44kStereo");
                         });

// The input taken away while it is heard: the window is told it stopped,
// through the event pump, nothing more arrives from it, and it can be
// started on again (which says it is not there).
struct Going {
  const char* name;
  std::function<bool(SoundServer&)> take;
  // Qt's list of inputs still has it (it keeps the last list of a server
  // that has gone).
  bool listedAfter;
};
void PrintTo(const Going& g, std::ostream* os) { *os << g.name; }

class InputGoing : public ::testing::TestWithParam<Going> {};

TEST_P(InputGoing, WhileHeardIsToldAsStopped) {
  SoundServer server({"USB audio in", 48000, 1});
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  server.useInThisProcess();
  testing::qtApp();
  QtEventPump pump;
  QtTimecodeSource source(pump);
  ASSERT_TRUE(runUntil([&] { return has(source.inputs(), "USB audio in"); }, 10000));
  test_support::TempFolder dir("k21_ltc_unplug");
  writeShowTimecode(dir.path / "show.wav", 48000);
  int frames = 0;
  std::vector<std::string> stops;
  std::string why;
  ASSERT_TRUE(source.start(
      "USB audio in", [&](const TimecodeFrame&) { ++frames; }, [&](const std::string& r) { stops.push_back(r); },
      why))
      << why;
  std::unique_ptr<test_support::Child> player = server.play(dir.path / "show.wav");
  ASSERT_TRUE(runUntil([&] { return frames >= 10; }, 30000)) << frames << " frames";
  ASSERT_TRUE(GetParam().take(server));
  const bool told = runUntil([&] { return !stops.empty(); }, 20000);
  const int atStop = frames;
  runUntil([] { return false; }, 1000);
  EXPECT_TRUE(told) << "nothing told of the input going; " << frames << " frames heard";
  if (told) {
    EXPECT_EQ(stops.front().rfind("\"USB audio in\" stopped: ", 0), 0u) << stops.front();
  }
  EXPECT_EQ(frames, atStop);
  std::cout << "[ told     ] " << (told ? stops.front() : std::string("nothing")) << "\n";
  EXPECT_EQ(has(source.inputs(), "USB audio in"), GetParam().listedAfter);
  // Starting on it again cannot open it, and says so.
  EXPECT_FALSE(source.start("USB audio in", {}, {}, why));
  EXPECT_FALSE(why.empty());
  std::cout << "[ again    ] " << why << "\n";
}

INSTANTIATE_TEST_SUITE_P(Inputs, InputGoing,
                         ::testing::Values(
                             // A sound card unplugged: the server moves what the input gave to
                             // another input.
                             Going{"Unplugged", [](SoundServer& s) { return s.unplugInput(); }, false},
                             // The system's sound server ends.
                             Going{"ServerEnds",
                                   [](SoundServer& s) {
                                     s.end();
                                     return true;
                                   },
                                   true}),
                         [](const ::testing::TestParamInfo<Going>& i) { return std::string(i.param.name); });

// ---- the timed captions window following it, in the program's parts ----

// The operator's click on a widget, through Qt.
void clickWidget(const char* name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String(name))
      if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->click();
        return;
      }
  ADD_FAILURE() << "no button " << name;
}

// The text a label widget of that name shows now.
std::string labelText(const char* name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->objectName() == QLatin1String(name) && w->property("text").isValid())
      return w->property("text").toString().toStdString();
  return "<no " + std::string(name) + ">";
}

// The window set up as the operator left it: the film, following timecode
// on the line input, which is unplugged at the end. "FREE RUN" is due only while the clock runs by itself
// in the silence (the timecode stops at 00:00:14).
constexpr char kFilm[] =
    "1\r\n00:00:10,500 --> 00:00:13,000\r\nTEN SECONDS IN\r\n\r\n"
    "2\r\n00:00:15,000 --> 00:00:16,000\r\nFREE RUN\r\n\r\n"
    "3\r\n00:05:00,500 --> 00:05:03,000\r\nREEL TWO\r\n";

TEST(TimedCaptionsOnTimecode, TheWindowFollowsTheTimecodeHeardOntoTheBoard) {
  SoundServer server({"Projector LTC", 48000, 2});
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  server.useInThisProcess();
  testing::qtApp();
  test_support::TempFolder dir("k21_ltc_window");
  test_support::Pty out;
  ASSERT_TRUE(out.ok());
  test_support::writeFile(dir.path / "film.srt", kFilm);
  writeShowTimecode(dir.path / "show.wav", 48000);
  test_support::writeFile(dir.path / "settings.ini",
                          "[General]\nInputFilterType=0\n\n[Devices]\nCOM2=" + out.path() +
                              "\n\n[TimedCaptions]\nFile=" + (dir.path / "film.srt").string() +
                              "\nFollowTimecode=1\nTimecodeInput=" + server.options().inputName + "\n");

  QtEnvironment platform;
  QtSettingsStore settings(QString::fromStdString((dir.path / "settings.ini").string()));
  QtSerialPortFactory ports(settings);
  inputs::NoBoardLibrary board;
  QtTimecodeSource timecode(platform.pump);
  app::ProgramWindows windows(ports, board, timecode);
  core::Nox nox(platform.env, settings, windows);
  test_support::BoardReader reader;
  std::unique_ptr<test_support::Child> player;

  auto window = [&] { return std::dynamic_pointer_cast<inputs::frmInTimed>(nox.state().frmInTimed); };
  auto shows = [&](const std::string& text) { return reader.board.reflectorTrimmed().find(text) != std::string::npos; };
  auto starts = [](const std::string& s, const std::string& with) { return s.rfind(with, 0) == 0; };
  int step = 0;
  std::string failure;
  std::vector<std::string> seen;  // the board, each time it changed
  std::string clockAtTen, clockAtReelTwo;
  QElapsedTimer since;
  since.start();
  auto next = [&] {
    ++step;
    since.restart();
  };
  QEventLoop done;
  QTimer script;
  script.setInterval(10);
  QObject::connect(&script, &QTimer::timeout, [&] {
    reader.pull(out);
    if (seen.empty() || seen.back() != reader.board.reflectorTrimmed()) seen.push_back(reader.board.reflectorTrimmed());
    std::shared_ptr<inputs::frmInTimed> w = window();
    // Each step is sound played in real time; the first waits out the splash.
    if (since.elapsed() > 30000) {
      failure = "step " + std::to_string(step) + " timed out; the window says \"" +
                (w ? w->lblClock.caption() + "\", \"" + w->lblState.caption() + "\", \"" + w->lblTimecode.caption()
                   : std::string("<not open>")) +
                "\"; the board:\n" + reader.board.reflector();
      script.stop();
      done.quit();
      return;
    }
    switch (step) {
      case 0:  // the main window is up with the board's line open
        if (nox.state().frmNox && nox.state().frmNox->form().visible() && nox.state().frmOutDW) {
          QTimer::singleShot(0, [] { clickWidget("obIFTimed"); });
          next();
        }
        break;
      case 1:  // the window came back following timecode on the input, and waits
        if (w && starts(w->lblTimecode.caption(), "Waiting for timecode on Projector LTC")) {
          player = server.play(dir.path / "show.wav");
          next();
        }
        break;
      case 2:  // locked, the clock started by the timecode and the caption due shown
        if (w && starts(w->lblTimecode.caption(), "Locked 00:00:1") && shows("TEN SECONDS IN")) {
          clockAtTen = labelText("lblClock");
          next();
        }
        break;
      case 3:  // the sound stops: lost, the clock runs on by itself
        if (w && starts(w->lblTimecode.caption(), "Timecode lost after 00:00:13:") &&
            w->lblState.caption() == "Running free: timecode lost") {
          EXPECT_EQ(w->clock(), inputs::frmInTimed::Clock::Running);
          next();
        }
        break;
      case 4:  // and reaches the caption due in the silence
        if (shows("FREE RUN")) {
          EXPECT_TRUE(starts(w->lblTimecode.caption(), "Timecode lost")) << w->lblTimecode.caption();
          next();
        }
        break;
      case 5:  // the next reel's timecode: locked again, its caption shown
        if (w && starts(w->lblTimecode.caption(), "Locked 00:05:0") && shows("REEL TWO")) {
          clockAtReelTwo = labelText("lblClock");
          EXPECT_EQ(labelText("lblTimecode"), w->lblTimecode.caption());
          EXPECT_EQ(labelText("lblState"), "Running on timecode");
          EXPECT_TRUE(server.unplugInput());
          next();
        }
        break;
      case 6:  // the input unplugged: said so, and the clock runs on
        if (w && labelText("lblTimecode") ==
                     "No timecode: \"Projector LTC\" stopped: it is no longer there. The clock runs free.") {
          EXPECT_EQ(w->clock(), inputs::frmInTimed::Clock::Running);
          next();
          script.stop();
          done.quit();
        }
        break;
    }
  });
  script.start();
  nox.Main();
  if (step < 7 && failure.empty()) done.exec();
  nox.stopCapture();

  EXPECT_EQ(failure, "");
  // The clock as the window showed it, at the timecode's time.
  EXPECT_TRUE(starts(clockAtTen, "00:00:1")) << clockAtTen;
  EXPECT_TRUE(starts(clockAtReelTwo, "00:05:0")) << clockAtReelTwo;
  // The board: nothing of the next reel before the silence's caption, and
  // nothing of the first reel after the jump.
  const auto at = [&](const std::string& text) {
    return std::find_if(seen.begin(), seen.end(), [&](const std::string& v) { return v.find(text) != std::string::npos; }) -
           seen.begin();
  };
  EXPECT_LT(at("TEN SECONDS IN"), at("FREE RUN"));
  EXPECT_LT(at("FREE RUN"), at("REEL TWO"));
  EXPECT_TRUE(reader.board.errors().empty());

  // The windows go before the parts they use.
  player.reset();
  auto& st = nox.state();
  if (st.frmInTimed) st.frmInTimed->hideForm();
  if (st.frmOutDW) st.frmOutDW->hideForm();
  st.frmInTimed.reset();
  st.frmOutDW.reset();
  st.frmNox.reset();
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
}

}  // namespace
}  // namespace k21::platform
