// Linear timecode through the decoder path the audio input uses: timecode
// made with the library's encoder, written to a WAV file, read back and fed
// to the decoder in the pieces an audio input delivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "forms/testing/fake_environment.h"
#include "platform/ltc_decoder.h"
#include "platform/ltc_feed.h"
#include "tests/platform/ltc_wav.h"

namespace k21::platform {
namespace {

using inputs::TimecodeFrame;
using testing::LtcTrack;

std::string tempWav(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("k21_ltc_" + std::to_string(::getpid()) + "_" + name + ".wav"))
      .string();
}

// Feeds the file's bytes in pieces of the sizes given, over and over.
std::vector<TimecodeFrame> decodeFile(const std::string& path, int channel, const std::vector<std::size_t>& pieces) {
  testing::WavFile wav = testing::readWav(path, channel);
  LtcDecoder d(wav.format);
  std::vector<TimecodeFrame> out;
  std::size_t at = 0, k = 0;
  while (at < wav.data.size()) {
    const std::size_t n = std::min(pieces[k++ % pieces.size()], wav.data.size() - at);
    d.write(wav.data.data() + at, n);
    at += n;
    for (const TimecodeFrame& f : d.take()) out.push_back(f);
  }
  EXPECT_EQ(d.pendingBytes(), 0u);
  EXPECT_EQ(d.samplesHeard() + 1024 > static_cast<std::int64_t>(wav.data.size()) / (wav.format.channels * bytesPerSample(wav.format.sample)),
            true);
  return out;
}

struct Label {
  int h, m, s, f;
  bool operator==(const Label&) const = default;
};
Label labelOf(const TimecodeFrame& f) { return {f.hours, f.minutes, f.seconds, f.frames}; }
std::string text(const Label& l) {
  TimecodeFrame f;
  f.hours = l.h, f.minutes = l.m, f.seconds = l.s, f.frames = l.f;
  return inputs::formatTimecode(f);
}

// The label after `l`, counted as the timecode counts: drop-frame leaves out
// frames 0 and 1 at each minute but every tenth.
Label next(Label l, int fps, bool drop) {
  if (++l.f < fps) return l;
  l.f = 0;
  if (++l.s == 60) {
    l.s = 0;
    if (++l.m == 60) l.m = 0, ++l.h;
    if (drop && l.m % 10 != 0) l.f = 2;
  }
  return l;
}

struct Expected {
  Label label;
  std::int64_t start;
};

struct RateCase {
  const char* name;
  double fps;      // as the encoder is told
  int labelFps;    // as the decoder should report it
  bool drop;
  Label first;     // the first run starts here (crossing a minute)
  Label jump;      // the second run (drop-frame has no 00:05:00;00)
};

class Rates : public ::testing::TestWithParam<RateCase> {};

// 0.2 s of silence, 3 s of timecode, 1 s of silence, then 2 s from
// 00:05:00:00: every frame decoded is the one encoded at that place in the
// audio, the rate and counting are told right, and at most two frames of a
// run are missed: the first, while the decoder finds the signal, and the
// last, which the decoder finishes only when the signal comes back.
TEST_P(Rates, EachFrameIsDecodedWithItsPlaceInTheAudio) {
  const RateCase& c = GetParam();
  LtcTrack track;
  std::vector<std::int64_t> starts1, starts2;
  track.silence(0.2);
  const int run1 = static_cast<int>(3 * c.fps), run2 = static_cast<int>(2 * c.fps);
  track.timecode(c.fps, c.first.h, c.first.m, c.first.s, c.first.f, run1, &starts1);
  track.silence(1.0);
  track.timecode(c.fps, c.jump.h, c.jump.m, c.jump.s, c.jump.f, run2, &starts2);
  std::vector<Expected> expected;
  Label l = c.first;
  for (std::int64_t s : starts1) expected.push_back({l, s}), l = next(l, c.labelFps, c.drop);
  l = c.jump;
  for (std::int64_t s : starts2) expected.push_back({l, s}), l = next(l, c.labelFps, c.drop);

  const std::string path = tempWav(c.name);
  testing::writeWav(path, track, PcmSample::Int16);
  const std::vector<TimecodeFrame> got = decodeFile(path, 0, {4096});
  std::filesystem::remove(path);

  const double frameSamples = track.sampleRate / c.fps;
  ASSERT_GE(got.size(), expected.size() - 4);
  ASSERT_LE(got.size(), expected.size());
  std::size_t k = 0;
  for (const TimecodeFrame& f : got) {
    // The frame encoded nearest where this one was heard.
    while (k + 1 < expected.size() && std::llabs(expected[k + 1].start - f.startSample) < std::llabs(expected[k].start - f.startSample))
      ++k;
    const Expected& e = expected[k];
    EXPECT_EQ(labelOf(f), e.label) << text(labelOf(f)) << " heard at sample " << f.startSample << ", encoded there: " << text(e.label);
    EXPECT_LE(std::llabs(f.startSample - e.start), 16) << text(e.label);
    EXPECT_EQ(f.fps, c.labelFps) << text(e.label);
    EXPECT_EQ(f.dropFrame, c.drop) << text(e.label);
    EXPECT_FALSE(f.reverse);
    EXPECT_EQ(f.sampleRate, 48000);
    // Decoded once the whole frame was heard, and within a piece of it.
    EXPECT_GE(f.heardSample, e.start + static_cast<std::int64_t>(frameSamples) - 16) << text(e.label);
    EXPECT_LE(f.heardSample, e.start + static_cast<std::int64_t>(frameSamples) + 1024 + 16) << text(e.label);
  }
  // The jump comes through as soon as its frames do.
  EXPECT_EQ(got.back().minutes, 5);
  EXPECT_EQ(got.back().seconds, c.jump.s + 1);
  const auto firstOfJump = std::find_if(got.begin(), got.end(), [](const TimecodeFrame& f) { return f.minutes == 5; });
  ASSERT_NE(firstOfJump, got.end());
  EXPECT_LE(firstOfJump->startSample, starts2[1] + 16);
}

INSTANTIATE_TEST_SUITE_P(Timecode, Rates,
                         ::testing::Values(RateCase{"Film24", 24, 24, false, {0, 0, 10, 0}, {0, 5, 0, 0}},
                                           RateCase{"Pal25", 25, 25, false, {0, 0, 10, 0}, {0, 5, 0, 0}},
                                           RateCase{"Ntsc2997Drop", 29.97, 30, true, {0, 0, 58, 0}, {0, 5, 0, 2}},
                                           RateCase{"Thirty", 30, 30, false, {0, 0, 58, 0}, {0, 5, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same timecode in each sample format an input may give, on one channel
// of several, fed in pieces that split samples and sample frames: the same
// frames at the same places as 16-bit mono fed in whole frames.
TEST(LtcDecoderFormats, EverySampleFormatAndPieceSizeGivesTheSameFrames) {
  LtcTrack track;
  track.silence(0.05);
  track.timecode(25, 1, 0, 0, 0, 50);
  const std::string reference = tempWav("reference");
  testing::writeWav(reference, track, PcmSample::Int16);
  const std::vector<TimecodeFrame> want = decodeFile(reference, 0, {1920 * 2});
  std::filesystem::remove(reference);
  ASSERT_GE(want.size(), 48u);
  // The last frame has no signal after it to be finished by.
  EXPECT_EQ(labelOf(want.back()), (Label{1, 0, 1, 23}));

  struct Case {
    const char* name;
    PcmSample sample;
    int channels, channel;
    std::vector<std::size_t> pieces;
  };
  const Case cases[] = {
      {"u8", PcmSample::UInt8, 1, 0, {1, 2, 333}},
      {"s16_stereo_right", PcmSample::Int16, 2, 1, {3, 1001, 7}},
      {"s32", PcmSample::Int32, 1, 0, {5, 4099}},
      {"float_stereo_left", PcmSample::Float32, 2, 0, {1, 1, 1, 4093}},
      {"float_six_channels", PcmSample::Float32, 6, 4, {23, 997}},
  };
  for (const Case& c : cases) {
    const std::string path = tempWav(c.name);
    testing::writeWav(path, track, c.sample, c.channels, c.channel);
    const std::vector<TimecodeFrame> got = decodeFile(path, c.channel, c.pieces);
    std::filesystem::remove(path);
    ASSERT_EQ(got.size(), want.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(labelOf(got[i]), labelOf(want[i])) << c.name << " frame " << i;
      EXPECT_LE(std::llabs(got[i].startSample - want[i].startSample), 2) << c.name << " frame " << i;
    }
  }
}

TEST(LtcDecoderInput, SilenceNoiseAndNonsenseGiveNoFrameAndKeepWhatIsHeld) {
  LtcDecoder silent(PcmFormat{48000, 1, PcmSample::Int16, 0});
  std::vector<char> zeros(96000, 0);
  silent.write(zeros.data(), zeros.size());
  EXPECT_TRUE(silent.take().empty());
  EXPECT_EQ(silent.samplesHeard(), 48000);

  LtcDecoder noisy(PcmFormat{44100, 2, PcmSample::Float32, 1});
  std::mt19937 random(7);
  std::vector<char> bytes(1 << 20);
  for (char& b : bytes) b = static_cast<char>(random());
  for (std::size_t at = 0; at < bytes.size(); at += 4097) noisy.write(bytes.data() + at, std::min<std::size_t>(4097, bytes.size() - at));
  EXPECT_LE(noisy.take().size(), 2u);  // any bytes, NaN floats among them: nothing breaks
  EXPECT_EQ(noisy.pendingBytes(), bytes.size() % 8);

  // A format no input has is read as the nearest one that can be.
  LtcDecoder odd(PcmFormat{10, 0, PcmSample::Int32, 5});
  EXPECT_EQ(odd.format().channels, 1);
  EXPECT_EQ(odd.format().channel, 0);
  EXPECT_EQ(odd.format().sampleRate, 8000);
}

TEST(LtcDecoderInput, FramesNobodyTakesAreBoundedAndTheNewestKept) {
  LtcTrack track;
  track.timecode(30, 0, 0, 0, 0, 30 * 12);  // 360 frames
  LtcDecoder d(PcmFormat{48000, 1, PcmSample::UInt8, 0});
  d.write(track.samples.data(), track.samples.size());
  const std::vector<TimecodeFrame> kept = d.take();
  EXPECT_EQ(kept.size(), LtcDecoder::kMostKept);
  EXPECT_EQ(labelOf(kept.back()).s, 11);
}

// The file played to the window as the audio input plays it, in 40 ms
// pieces: the frames reach the window only through the event pump, in the
// order heard, and none after the feed is closed.
TEST(LtcFeed, FramesReachTheWindowThroughTheEventPumpAndNotAfterClosing) {
  LtcTrack track;
  track.timecode(25, 0, 0, 10, 0, 50);
  const std::string path = tempWav("feed");
  testing::writeWav(path, track, PcmSample::Int16, 2, 0);
  const testing::WavFile wav = testing::readWav(path, 0);
  std::filesystem::remove(path);

  forms::testing::ManualClock clock;
  forms::testing::FakePump pump(clock);
  std::vector<TimecodeFrame> window;
  LtcFeed feed(pump, wav.format, [&](const TimecodeFrame& f) { window.push_back(f); });
  const std::size_t piece = 1920 * 2 * 2;  // 40 ms of 16-bit stereo
  std::size_t at = 0;
  for (; at < wav.data.size() / 2; at += piece) feed.write(wav.data.data() + at, piece);
  EXPECT_TRUE(window.empty());  // nothing from inside the audio's delivery
  pump.processPendingEvents();
  ASSERT_GE(window.size(), 23u);
  for (std::size_t i = 1; i < window.size(); ++i) {
    EXPECT_EQ(window[i].frames, (window[i - 1].frames + 1) % 25);
    EXPECT_GT(window[i].startSample, window[i - 1].startSample);
  }
  // Heard at the end of the piece each came in.
  for (const TimecodeFrame& f : window) {
    EXPECT_EQ(f.heardSample % 1920, 0) << f.heardSample;
    EXPECT_GT(f.heardSample, f.startSample + 1900);
    EXPECT_LE(f.heardSample, f.startSample + 2 * 1920 + 16);
  }
  const std::size_t heard = window.size();
  feed.write(wav.data.data() + at, wav.data.size() - at);
  feed.close();  // the window stopped listening with frames still posted
  EXPECT_FALSE(feed.open());
  feed.write(wav.data.data(), wav.data.size());
  pump.processPendingEvents();
  EXPECT_EQ(window.size(), heard);
}

// The time a label stands for, and the time at the moment it was heard.
TEST(TimecodeTime, LabelsAreTimesAndDropFrameCountsRealTime) {
  struct Case {
    Label l;
    int fps;
    bool drop;
    std::int64_t ms;
  };
  const Case cases[] = {
      {{0, 0, 10, 0}, 25, false, 10000},      {{0, 0, 10, 12}, 25, false, 10480},
      {{1, 0, 0, 0}, 24, false, 3600000},     {{0, 0, 0, 23}, 24, false, 958},
      {{0, 0, 0, 29}, 30, false, 966},        {{0, 1, 0, 2}, 30, true, 60060},  // frame 1800
      {{0, 10, 0, 0}, 30, true, 599999},      // frame 17982: ten minutes to 1 ms
      {{1, 0, 0, 0}, 30, true, 3599996},      // frame 107892
  };
  for (const Case& c : cases) {
    TimecodeFrame f;
    f.hours = c.l.h, f.minutes = c.l.m, f.seconds = c.l.s, f.frames = c.l.f, f.fps = c.fps, f.dropFrame = c.drop;
    EXPECT_EQ(inputs::timecodeMs(f), c.ms) << text(c.l);
  }
  TimecodeFrame f;
  f.seconds = 10, f.fps = 25, f.sampleRate = 48000, f.startSample = 96000, f.heardSample = 96000 + 2400;
  EXPECT_EQ(inputs::timecodeHeardMs(f), 10050);
  f.reverse = true;  // going backwards: no time is added
  EXPECT_EQ(inputs::timecodeHeardMs(f), 10000);
  EXPECT_EQ(inputs::describeTimecodeRate(f), "25 fps");
  f.dropFrame = true;
  EXPECT_EQ(inputs::describeTimecodeRate(f), "29.97 fps drop-frame");
}

}  // namespace
}  // namespace k21::platform
