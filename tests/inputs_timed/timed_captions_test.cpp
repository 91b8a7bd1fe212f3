// SubRip and WebVTT snippets against the captions, times and problems read.
#include "inputs/timed_captions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace k21::inputs {
namespace {

using Lines = std::vector<std::string>;

// One input text with what reading it must give. The times in captions are milliseconds. The
// entries of problemLines are line numbers counted from 1, so a problem with the very first line
// is a 1.
struct Snippet {
  const char* name;
  TimedFormat format;
  std::string bytes;
  std::vector<TimedCaption> captions;
  std::vector<std::size_t> problemLines;
};

// Lets gtest report a failing case by its short name. It has to stay in the namespace of Snippet,
// where gtest's lookup by argument type finds it.
void PrintTo(const Snippet& s, std::ostream* os) { *os << s.name; }

// A string of one character, as the first argument is the count. It must stay above kSnippets,
// which joins it into expected lines while it is being built: objects in one source file are
// initialized in the order they are written.
const std::string kNote(1, kTimedMusicNote);

const Snippet kSnippets[] = {
    {"srt_basic", TimedFormat::SubRip,
     "1\r\n00:00:01,000 --> 00:00:04,500\r\nHello there.\r\nSecond line\r\n\r\n"
     "2\r\n00:01:02,250 --> 00:01:03,000\r\nBye.\r\n",
     {{1000, 4500, {"Hello there.", "Second line"}}, {62250, 63000, {"Bye."}}},
     {}},
    {"srt_bom_tags_and_overrides", TimedFormat::SubRip,
     "\xEF\xBB\xBF" "1\n00:00:01,000 --> 00:00:02,000\n{\\an8}<i>Upstairs</i> <b>now</b>\n"
     "<font color=\"#ffff00\">- Yes.</font>\n",
     {{1000, 2000, {"Upstairs now", "- Yes."}}},
     {}},
    {"srt_utf8_characters_mapped", TimedFormat::SubRip,
     "1\n00:00:01,000 --> 00:00:02,000\n\xE2\x99\xAA La vie \xE2\x99\xAB\n"
     "Caf\xC3\xA9 \xE2\x80\x9C" "a\xE2\x80\x9D \xE2\x80\x94 \xC5\x81" "\xC3\xB3" "d\xC5\xBA\n"
     "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 \xCE\xA9\n",
     {{1000, 2000, {kNote + " La vie " + kNote, "Caf\xE9 \x93" "a\x94 \x97 L\xF3" "dz", "Zaz\xF3l" "c ?"}}},
     {}},
    {"srt_cp1252_file", TimedFormat::SubRip,
     "1\n00:00:01,000 --> 00:00:02,000\nD\xE9j\xE0 vu \x96 na\xEFve\n",
     {{1000, 2000, {"D\xE9j\xE0 vu \x96 na\xEFve"}}},
     {}},
    {"srt_missing_blank_line_and_bad_times", TimedFormat::SubRip,
     "1\n00:00:01,000 --> 00:00:02,000\nOne\n2\n00:00:03,000 --> 00:00:04,000\nTwo\n\n"
     "3\n00:00:05,000 --> soon\nLost\n\n4\n00:00:09,000 --> 00:00:08,000\nBackwards\n\n"
     "5\n00:00:10,000 --> 00:00:11,000\nFive\n",
     {{1000, 2000, {"One"}}, {3000, 4000, {"Two"}}, {10000, 11000, {"Five"}}},
     {9, 13}},
    {"srt_out_of_order_sorted_and_empty_cue_dropped", TimedFormat::SubRip,
     "1\n00:00:05,000 --> 00:00:06,000\nLater\n\n2\n00:00:01,000 --> 00:00:02,000\nEarlier\n\n"
     "3\n00:00:07,000 --> 00:00:08,000\n<i></i>\n\n",
     {{1000, 2000, {"Earlier"}}, {5000, 6000, {"Later"}}},
     {}},
    {"srt_lone_cr_line_ends", TimedFormat::SubRip, "1\r00:00:01,000 --> 00:00:02,000\rA\rB\r\r",
     {{1000, 2000, {"A", "B"}}},
     {}},
    {"vtt_header_note_style_settings_tags", TimedFormat::WebVTT,
     "WEBVTT - a film\nKind: captions\n\nSTYLE\n::cue { color: red }\n\nNOTE this is\na comment\n\n"
     "intro\n00:01.000 --> 00:04.000 align:start line:0%\n<v Anna>Hi &amp; <c.loud>bye</c></v>\n\n"
     "01:00:00.000 --> 01:00:01.500\n<00:00:00.500>Tom&nbsp;&lt;3\n",
     {{1000, 4000, {"Hi & bye"}}, {3600000, 3601500, {"Tom <3"}}},
     {}},
    {"vtt_named_by_content", TimedFormat::SubRip, "WEBVTT\n\nNOTE skip\n\n00:00:02.000 --> 00:00:03.000\nX\n",
     {{2000, 3000, {"X"}}},
     {}},
    {"vtt_without_header", TimedFormat::WebVTT, "00:00:02.000 --> 00:00:03.000\nX\n\n00:00:04.000 --> 00:00:05.000\nY\n",
     {{2000, 3000, {"X"}}, {4000, 5000, {"Y"}}},
     {1}},
};

class TimedSnippets : public ::testing::TestWithParam<Snippet> {};

// Only the line numbers of the problems are compared, so their wording can change without touching
// the table. No snippet is long enough to be cut, hence partial must stay false.
TEST_P(TimedSnippets, GiveTheCaptionsAndProblems) {
  const Snippet& s = GetParam();
  TimedReadResult r = readTimedCaptions(s.bytes, s.format);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.captions, s.captions);
  std::vector<std::size_t> lines;
  for (const TimedProblem& p : r.problems) lines.push_back(p.line);
  EXPECT_EQ(lines, s.problemLines);
  EXPECT_FALSE(r.partial);
}

// The name of each snippet becomes the end of its test's name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Files, TimedSnippets, ::testing::ValuesIn(kSnippets),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TimedReader, StreamInSmallPiecesGivesTheSameAsMemory) {
  // A stream buffer that hands out three bytes at a time: line ends split
  // across reads, a CR at the end of one read and its LF at the start of the next.
  std::string bytes;
  // Cue i runs from i seconds to 900 ms later, so none overlap and the last one, 199, starts at
  // 199000. formatShowTime puts a dot before the milliseconds, which the SubRip reader has to take
  // as well as a comma.
  for (int i = 0; i < 200; ++i)
    bytes += std::to_string(i + 1) + "\r\n" + formatShowTime(i * 1000) + " --> " + formatShowTime(i * 1000 + 900) +
             "\r\nLine " + std::to_string(i) + "\r\n\r\n";
  struct Trickle : std::streambuf {
    explicit Trickle(std::string s) : s_(std::move(s)) {}
    // The stream calls this when the current piece is used up. It must return the first character
    // of the next piece without consuming it, and through to_int_type, so that a byte of 0xFF is
    // not mistaken for the end.
    int_type underflow() override {
      if (pos_ >= s_.size()) return traits_type::eof();
      std::size_t n = std::min<std::size_t>(3, s_.size() - pos_);
      // On the last piece pos_ + n equals the size; taking that address is valid, as a std::string
      // has a terminator there.
      setg(&s_[pos_], &s_[pos_], &s_[pos_ + n]);
      pos_ += n;
      return traits_type::to_int_type(*gptr());
    }
    // The read pointers point into this copy, so it must not change while the stream is in use.
    std::string s_;
    // Start of the next piece to hand out, which is ahead of what the reader has consumed.
    std::size_t pos_ = 0;
  } buf(bytes);
  std::istream in(&buf);
  TimedReadResult a = readTimedCaptions(in, TimedFormat::SubRip);
  TimedReadResult b = readTimedCaptions(bytes, TimedFormat::SubRip);
  // Checked first, because two equally empty results would pass the comparison and index 199 would
  // be out of range.
  ASSERT_EQ(a.captions.size(), 200u);
  EXPECT_EQ(a.captions, b.captions);
  EXPECT_EQ(a.captions[199].startMs, 199000);
  EXPECT_EQ(a.captions[199].lines, Lines{"Line 199"});
}

TEST(TimedReader, StatusOfFilesThatGiveNothing) {
  EXPECT_EQ(readTimedCaptions(std::string("just some\ntext\n"), TimedFormat::SubRip).status, TimedStatus::NoCaptions);
  EXPECT_EQ(readTimedCaptions(std::string(), TimedFormat::WebVTT).status, TimedStatus::NoCaptions);
  EXPECT_EQ(readTimedCaptionFile("/nonexistent/film.srt").status, TimedStatus::CannotOpen);

  // The process id keeps test runs going on at the same time out of each other's folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("k21_timed_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    // The inner block closes the file, and so flushes it, before it is read back. Its NOTE line
    // contains an arrow and two valid times, yet must be skipped as a comment.
    std::ofstream f(dir / "Film.VTT", std::ios::binary);
    f << "WEBVTT\n\nNOTE 00:00:01.000 --> 00:00:02.000 is no cue\n\n00:00:01.000 --> 00:00:02.000\nOk\n";
  }
  TimedReadResult r = readTimedCaptionFile((dir / "Film.VTT").string());
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.captions.size(), 1u);
  EXPECT_EQ(r.captions[0].lines, Lines{"Ok"});
  std::filesystem::remove_all(dir);
}

TEST(TimedReader, BoundsHoldForLongLinesAndManyLines) {
  // One caption of 101 lines, the first 100000 bytes long, goes over both limits. The excess is
  // dropped, the caption is kept, and partial tells that something was cut.
  std::string bytes = "1\n00:00:01,000 --> 00:00:02,000\n" + std::string(100000, 'x') + "\n";
  for (int i = 0; i < 100; ++i) bytes += "more\n";
  TimedReadResult r = readTimedCaptions(bytes, TimedFormat::SubRip);
  ASSERT_EQ(r.captions.size(), 1u);
  EXPECT_EQ(r.captions[0].lines.size(), kMaxTimedCaptionLines);
  EXPECT_EQ(r.captions[0].lines[0].size(), kMaxTimedLineBytes);
  EXPECT_TRUE(r.partial);
}

// Shared by both time tests. For parseCueTime an ms of -1 means the text is refused; typed times
// may be negative, so parseTypedTime reports failure by its return value instead.
struct TimeCase {
  const char* text;
  std::int64_t ms;
};

TEST(TimedReader, CueTimes) {
  // The fraction counts by place, so 02:03.4 is 123000 + 400 ms. Hours may be left out and may
  // pass 99, but minutes stop at 59 and seconds need two digits.
  const TimeCase cases[] = {
      {"00:00:01,000", 1000},   {"01:02:03.456", 3723456}, {"02:03.4", 123400}, {"100:00:00,000", 360000000},
      {"00:60:00,000", -1},     {"00:00:1,000", -1},       {"1,000", -1},       {"00:00:01,000x", -1},
      {"", -1},                 {"00:00:01", 1000},        {"00:00:01.", -1},   {"00:00:01,1234", -1},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(parseCueTime(c.text), c.ms) << c.text;
}

TEST(TimedReader, TypedTimesAndTheirForm) {
  // Typed times are looser than cue times: a sign, spaces around the text and bare seconds are
  // accepted.
  const TimeCase ok[] = {{"0", 0},           {"1:30", 90000},    {"01:02:03.5", 3723500},
                         {"-0.1", -100},     {"+2", 2000},       {" 12.25 ", 12250}};
  for (const TimeCase& c : ok) {
    std::int64_t ms = 77;
    EXPECT_TRUE(parseTypedTime(c.text, ms)) << c.text;
    EXPECT_EQ(ms, c.ms) << c.text;
  }
  for (const char* bad : {"", "abc", "1:75", "1:2:3:4", "1.2.3", "-"}) {
    // 77 is a marker: a refused text must leave the caller's value as it was.
    std::int64_t ms = 77;
    EXPECT_FALSE(parseTypedTime(bad, ms)) << bad;
    EXPECT_EQ(ms, 77);
  }
  EXPECT_EQ(formatShowTime(3723456), "01:02:03.456");
  // The sign goes before the whole time, not on one of its fields.
  EXPECT_EQ(formatShowTime(-1500), "-00:00:01.500");
}

}  // namespace
}  // namespace k21::inputs
