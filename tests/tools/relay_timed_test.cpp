// kestrova21-relay on SubRip, WebVTT and digital-cinema timed text files,
// and Scenarist files given a show clock: the board states in order, the
// show's start time and offset, paced and unpaced runs giving the same
// frames, and the cues and lines that cannot be read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>

#include "tool_support.h"

namespace k21::tools::testing {
namespace {

using ::testing::HasSubstr;

const char* const kSrt =
    "1\n00:00:00,500 --> 00:00:01,000\nHELLO THERE\n\n"
    "2\n00:00:01,200 --> 00:00:01,600\n- SECOND CAPTION\n- <i>TWO SPEAKERS</i>\n\n"
    "3\n00:00:01,800 --> 00:00:02,000\nLAST\n";
// The same show in WebVTT, its second cue's timing line (line 6) unreadable.
const char* const kVtt =
    "WEBVTT\n\n00:00.500 --> 00:01.000\nHELLO THERE\n\nbad --> timing\nSKIPPED\n\n"
    "00:01.800 --> 00:02.000 line:0\n<v Ann>LAST</v> &amp; MORE\n";

// A Scenarist file of two pop-on captions: HELLO THERE from frame 25
// (0.834 s) to 45 (1.502 s), LAST from 68 (2.269 s) to 90 (3.003 s).
const std::string kScc = Captions()
                             .at("00:00:00:15").code(RCL).code(Row15).text("HELLO THERE").code(EOC)
                             .at("00:00:01:15").code(EDM)
                             .at("00:00:02:00").code(RCL).code(ENM).code(Row15).text("LAST").code(EOC)
                             .at("00:00:03:00").code(EDM)
                             .scc();
// The SubRip show as a reel at 50 editable units a second: its lines
// written bottom line first, placed by Vposition; the second line italic.
const char* const kReel =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SubtitleReel xmlns=\"http://www.smpte-ra.org/schemas/428-7/2010/DCST\">\n"
    "  <TimeCodeRate>50</TimeCodeRate>\n"
    "  <SubtitleList><Font Size=\"42\">\n"
    "    <Subtitle SpotNumber=\"1\" TimeIn=\"00:00:00:25\" TimeOut=\"00:00:01:00\">\n"
    "      <Text Valign=\"bottom\" Vposition=\"10\">HELLO THERE</Text></Subtitle>\n"
    "    <Subtitle SpotNumber=\"2\" TimeIn=\"00:00:01:10\" TimeOut=\"00:00:01:30\">\n"
    "      <Text Valign=\"bottom\" Vposition=\"10\">- <Font Italic=\"yes\">TWO SPEAKERS</Font></Text>\n"
    "      <Text Valign=\"bottom\" Vposition=\"18\">- SECOND CAPTION</Text></Subtitle>\n"
    "    <Subtitle SpotNumber=\"3\" TimeIn=\"00:00:01:40\" TimeOut=\"00:00:02:00\">\n"
    "      <Text Valign=\"bottom\" Vposition=\"10\">LAST</Text></Subtitle>\n"
    "  </Font></SubtitleList>\n"
    "</SubtitleReel>\n";
// The same in the older form (ticks of 4 ms), an image subtitle on line 7.
const char* const kInterop =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<DCSubtitle Version=\"1.0\"><Font Id=\"F1\" Size=\"42\">\n"
    "<Subtitle SpotNumber=\"1\" TimeIn=\"00:00:00:125\" TimeOut=\"00:00:01:000\">\n"
    "<Text VAlign=\"bottom\" VPosition=\"10\">HELLO THERE</Text></Subtitle>\n"
    "<Subtitle SpotNumber=\"2\" TimeIn=\"00:00:01:050\" TimeOut=\"00:00:01:150\">\n"
    "<Text VAlign=\"top\" VPosition=\"80\">- SECOND CAPTION</Text><Text VAlign=\"top\" VPosition=\"88\">- "
    "<Font Italic=\"yes\">TWO SPEAKERS</Font></Text></Subtitle>\n"
    "<Subtitle TimeIn=\"00:00:01:160\" TimeOut=\"00:00:01:190\"><Image>logo.png</Image></Subtitle>\n"
    "<Subtitle SpotNumber=\"3\" TimeIn=\"00:00:01:200\" TimeOut=\"00:00:02:000\">\n"
    "<Text VAlign=\"bottom\" VPosition=\"10\">LAST</Text></Subtitle>\n"
    "</Font></DCSubtitle>\n";

const std::string kHello = block({"HELLO THERE", "", ""});
const std::string kSecond = block({"- SECOND CAPTION", "- TWO SPEAKERS", ""});
// The board is erased a row at a time.
const std::string kSecondGoing = block({"", "- TWO SPEAKERS", ""});

struct TimedCase {
  const char* name;
  const char* file;  // file name in the scratch folder
  const char* content;
  std::vector<std::string> args;
  int status;
  std::string trace;  // the board after each frame that changed it, face side
};

class RelayTimed : public ::testing::TestWithParam<TimedCase> {};

TEST_P(RelayTimed, TheBoardShowsTheCaptionsInOrder) {
  const TimedCase& c = GetParam();
  Scratch s;
  std::vector<std::string> args = {"--in", s.write(c.file, c.content), "--out", s.path("board.bin"),
                                   "--no-startup-caption", "--no-reverse"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const Outcome relay = s.relay(args);
  ASSERT_EQ(relay.status, c.status) << relay.err;
  if (c.status == 0) {
    EXPECT_EQ(relay.err, "");
  }
  const Outcome read = s.board({"--in", s.path("board.bin"), "--face", "--trace"});
  EXPECT_EQ(read.status, 0) << read.err;
  EXPECT_EQ(read.out, c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RelayTimed,
    ::testing::Values(
        TimedCase{"SubRip", "film.srt", kSrt, {}, 0,
                  kHello + kBlankBoard + kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) +
                      kBlankBoard},
        // By its first line, whatever its name; one cue reported.
        TimedCase{"WebVTTByItsHeader", "film.txt", kVtt, {}, 1,
                  kHello + kBlankBoard + block({"LAST & MORE", "", ""}) + kBlankBoard},
        // The show starts inside the second caption: the first never shows.
        TimedCase{"StartTime", "film.srt", kSrt, {"--start", "00:00:01.300"}, 0,
                  kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) + kBlankBoard},
        // Half a second later: at 1.3 s the file is at 0.8 s, in the first.
        TimedCase{"StartTimeAndLaterOffset", "film.srt", kSrt, {"--start=00:00:01.300", "--offset", "+0.5"}, 0,
                  kHello + kBlankBoard + kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) +
                      kBlankBoard},
        // 1.5 s earlier: the show opens in the second caption.
        TimedCase{"EarlierOffset", "film.srt", kSrt, {"--offset=-1.5"}, 0,
                  kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) + kBlankBoard},
        TimedCase{"CinemaReel", "film.xml", kReel, {}, 0,
                  kHello + kBlankBoard + kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) +
                      kBlankBoard},
        // The image subtitle is told (status 1); the rest plays.
        TimedCase{"CinemaInterop", "Reel1.XML", kInterop, {}, 1,
                  kHello + kBlankBoard + kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) +
                      kBlankBoard},
        TimedCase{"CinemaReelStartTime", "film.xml", kReel, {"--start", "00:00:01.300"}, 0,
                  kSecond + kSecondGoing + kBlankBoard + block({"LAST", "", ""}) + kBlankBoard},
        // After the last caption nothing is left to show.
        TimedCase{"StartAfterTheEnd", "film.srt", kSrt, {"--start", "00:00:05"}, 0, ""},
        // An .scc file with a show clock: its captions at its timecodes,
        // the start and offset as for a SubRip file.
        TimedCase{"SccOnTheShowClock", "film.scc", kScc.c_str(), {"--offset", "0"}, 0,
                  kHello + kBlankBoard + block({"LAST", "", ""}) + kBlankBoard},
        TimedCase{"SccStartTime", "film.scc", kScc.c_str(), {"--start", "00:00:02"}, 0,
                  block({"LAST", "", ""}) + kBlankBoard},
        // At show time 1.6 the file is at 0.6 s: before the first caption.
        TimedCase{"SccStartTimeAndEarlierOffset", "film.scc", kScc.c_str(), {"--start=00:00:01.6", "--offset=+1"}, 0,
                  kHello + kBlankBoard + block({"LAST", "", ""}) + kBlankBoard},
        // 1.6 s earlier: the show opens between the two.
        TimedCase{"SccEarlierOffset", "film.scc", kScc.c_str(), {"--offset", "-1.6"}, 0,
                  block({"LAST", "", ""}) + kBlankBoard}),
    [](const auto& info) { return std::string(info.param.name); });

// What cannot be read is told with its file and line, and the run ends
// with status 1; a file that is not one says so too.
TEST(RelayTimedReports, WhatCannotBeReadIsToldWithItsLine) {
  struct Told {
    const char* file;
    const char* content;
    std::vector<std::string> said;  // each after "kestrova21-relay: <file>"
  };
  const Told cases[] = {
      {"film.vtt", kVtt, {":6: "}},
      {"film.xml", kInterop, {":7: an image subtitle"}},
      {"page.xml", "<?xml version=\"1.0\"?>\n<html><body>hi</body></html>\n",
       {":2: the root element is <html>", ": no caption with times in it"}},
  };
  for (const Told& c : cases) {
    SCOPED_TRACE(c.file);
    Scratch s;
    const std::string in = s.write(c.file, c.content);
    const Outcome relay = s.relay({"--in", in, "--out", s.path("board.bin")});
    EXPECT_EQ(relay.status, 1);
    for (const std::string& said : c.said) EXPECT_THAT(relay.err, HasSubstr("kestrova21-relay: " + in + said));
  }
}

TEST(RelayTimedReports, BadTimesOnTheCommandLine) {
  Scratch s;
  const std::string in = s.write("film.srt", kSrt);
  for (std::vector<std::string> bad : {std::vector<std::string>{"--start", "soon"}, {"--start", "-00:00:01"},
                                       {"--offset", "1.5s"}}) {
    std::vector<std::string> args = {"--in", in, "--out", s.path("board.bin")};
    args.insert(args.end(), bad.begin(), bad.end());
    const Outcome relay = s.relay(args);
    EXPECT_EQ(relay.status, 2) << bad[1];
    EXPECT_THAT(relay.err, HasSubstr(bad[0] + " needs")) << bad[1];
  }
}

std::string fileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The same captions as SubRip and as either form of cinema timed text give
// the same frames, written to standard output as to a file.
TEST(RelayTimedFormats, SubRipAndCinemaXmlGiveTheSameFrames) {
  Scratch s;
  const Outcome srt = s.relay({"--in", s.write("film.srt", kSrt), "--out", s.path("srt.bin")});
  ASSERT_EQ(srt.status, 0) << srt.err;
  const std::string frames = fileBytes(s.path("srt.bin"));
  ASSERT_FALSE(frames.empty());
  const Outcome reel = s.relay({"--in", s.write("reel.xml", kReel), "--out", "-"});
  ASSERT_EQ(reel.status, 0) << reel.err;
  EXPECT_EQ(reel.out, frames);
  const Outcome interop = s.relay({"--in", s.write("interop.xml", kInterop), "--out", s.path("interop.bin")});
  EXPECT_EQ(interop.status, 1) << interop.err;
  EXPECT_EQ(fileBytes(s.path("interop.bin")), frames);
}

// Paced, the show takes at least as long as its captions (the last one
// ends 2 s in); the frames are the ones an unpaced run writes.
TEST(RelayTimedPace, RealtimeWritesTheSameFramesAtTheCaptionsTimes) {
  Scratch s;
  const std::string in = s.write("film.srt", kSrt);
  const Outcome fast = s.relay({"--in", in, "--out", s.path("fast.bin")});
  ASSERT_EQ(fast.status, 0) << fast.err;
  const auto started = std::chrono::steady_clock::now();
  const Outcome paced = s.relay({"--in", in, "--out", s.path("paced.bin"), "--realtime"});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(paced.status, 0) << paced.err;
  EXPECT_GE(took, std::chrono::milliseconds(1900));
  const std::string frames = fileBytes(s.path("fast.bin"));
  EXPECT_FALSE(frames.empty());
  EXPECT_EQ(fileBytes(s.path("paced.bin")), frames);
}

// An .scc file with a show clock, paced: the show from its start time to
// the last caption's end (1.003 s), the frames of an unpaced run; the same
// file without one goes through the decoder, the captions alike on the
// board.
TEST(RelayTimedPace, AnSccFileOnTheShowClockPacedWritesTheSameFrames) {
  Scratch s;
  const std::string in = s.write("film.scc", kScc);
  const Outcome fast = s.relay({"--in", in, "--out", s.path("fast.bin"), "--start", "00:00:02"});
  ASSERT_EQ(fast.status, 0) << fast.err;
  const auto started = std::chrono::steady_clock::now();
  const Outcome paced = s.relay({"--in", in, "--out", s.path("paced.bin"), "--start", "00:00:02", "--realtime"});
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_EQ(paced.status, 0) << paced.err;
  EXPECT_GE(took, std::chrono::milliseconds(950));
  const std::string frames = fileBytes(s.path("fast.bin"));
  EXPECT_FALSE(frames.empty());
  EXPECT_EQ(fileBytes(s.path("paced.bin")), frames);

  const Outcome decoded = s.relay({"--in", in, "--out", s.path("decoded.bin"), "--no-startup-caption",
                                   "--no-reverse"});
  ASSERT_EQ(decoded.status, 0) << decoded.err;
  const Outcome read = s.board({"--in", s.path("decoded.bin"), "--face", "--trace"});
  EXPECT_EQ(read.out, kHello + kBlankBoard + block({"LAST", "", ""}) + kBlankBoard);
}

TEST(RelayTimedReports, AnSccFileOnTheShowClockTellsItsBadLines) {
  Scratch s;
  const std::string in = s.write("film.scc",
                                 "Scenarist_SCC V1.0\n\n00:00:01:00 9420 9470 c849 942f\n"
                                 "00:00:02:00 94g0 4849\n00:00:03:00 942c\n");
  const Outcome relay = s.relay({"--in", in, "--out", s.path("board.bin"), "--no-reverse", "--offset", "0"});
  EXPECT_EQ(relay.status, 1);
  EXPECT_THAT(relay.err, HasSubstr(in + ":4: not a hexadecimal word: 94g0\n"));
  const Outcome read = s.board({"--in", s.path("board.bin"), "--face", "--trace"});
  EXPECT_THAT(read.out, HasSubstr("|HI "));
}

TEST(RelayTimedReports, AStartTimeForBytesWithoutTimesIsToldAndLeftAside) {
  Scratch s;
  const std::string in = s.write("raw.bin", Captions().at("00:00:00:00").code(RCL).code(Row15).text("RAW").code(EOC).bytes());
  const Outcome relay = s.relay({"--in", in, "--out", s.path("board.bin"), "--no-reverse", "--start", "00:10:00"});
  EXPECT_EQ(relay.status, 0) << relay.err;
  EXPECT_EQ(relay.err, "kestrova21-relay: --start and --offset are for caption files; " + in +
                           " is played as it comes\n");
  const Outcome read = s.board({"--in", s.path("board.bin"), "--face", "--trace"});
  EXPECT_THAT(read.out, HasSubstr("|RAW "));
}

}  // namespace
}  // namespace k21::tools::testing
