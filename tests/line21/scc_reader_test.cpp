// The Scenarist caption file reader: bytes and times from lines of
// timecodes and words, parity, drop-frame time, and the reported lines.
#include "line21/scc_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "decoder_fixture.h"

namespace k21::line21 {
namespace {

// Drains the reader until next() returns false. The tests read counters and stored errors after
// this call, when the whole input has been seen.
std::vector<SccByte> readAll(SccReader& r) {
  std::vector<SccByte> out;
  SccByte b;
  while (r.next(b)) out.push_back(b);
  return out;
}

// Keeps the seven-bit values and drops frame, time and line. The parity bit is already gone here:
// 0x94 in a file comes out as 0x14.
std::vector<int> values(const std::vector<SccByte>& bytes) {
  std::vector<int> v;
  for (const auto& b : bytes) v.push_back(b.value);
  return v;
}

// The parity bit counts as one of the eight: 0x94 has three bits set and passes, while 0x14, the
// same code without its top bit, has two and fails. 0x00 and 0xFF have an even count as well, so
// both ends of the range fail.
TEST(SccReader, OddParityOfBothBytes) {
  for (int b : {0x80, 0x01, 0x94, 0x20, 0xAE, 0xC8, 0xE9, 0x7F})
    EXPECT_TRUE(SccReader::oddParity(static_cast<std::uint8_t>(b))) << b;
  for (int b : {0x00, 0x14, 0x21, 0x48, 0xFF, 0x03})
    EXPECT_FALSE(SccReader::oddParity(static_cast<std::uint8_t>(b))) << b;
}

// One timecode text and the frame number it must give; a negative frame stands for an empty
// optional, since 0 is itself a valid frame.
struct TimecodeCase {
  const char* tc;
  std::int64_t frame;  // -1: not a timecode
};

class Timecodes : public ::testing::TestWithParam<TimecodeCase> {};

TEST_P(Timecodes, FrameNumber) {
  const auto f = SccReader::timecodeFrame(GetParam().tc);
  if (GetParam().frame < 0) {
    EXPECT_FALSE(f.has_value());
  } else {
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(*f, GetParam().frame);
  }
}

// The last separator picks the counting: a colon gives plain 30 frames a second, a semicolon
// drop-frame, and semicolons elsewhere are refused. Drop-frame takes 2 off for each minute passed
// except the tenth ones: 00:02:00;02 is 3602 - 4 = 3598, 00:10:00;00 is 18000 - 18 = 17982, and
// 01:00:00;00 is 108000 - 108 = 107892.
INSTANTIATE_TEST_SUITE_P(
    NonDropAndDropFrame, Timecodes,
    ::testing::Values(TimecodeCase{"00:00:00:00", 0}, TimecodeCase{"00:00:01:00", 30},
                      TimecodeCase{"00:00:01:29", 59}, TimecodeCase{"00:01:00:00", 1800},
                      TimecodeCase{"01:00:00:00", 108000}, TimecodeCase{"29:59:59:29", 3239999},
                      // Drop-frame: 00 and 01 left out at each minute but every tenth.
                      TimecodeCase{"00:00:00;00", 0}, TimecodeCase{"00:00:59;29", 1799},
                      TimecodeCase{"00:01:00;02", 1800}, TimecodeCase{"00:01:00;00", -1},
                      TimecodeCase{"00:01:00;01", -1}, TimecodeCase{"00:02:00;02", 3598},
                      TimecodeCase{"00:09:59;29", 17981}, TimecodeCase{"00:10:00;00", 17982},
                      TimecodeCase{"00:10:00;01", 17983}, TimecodeCase{"00:11:00;02", 19782},
                      TimecodeCase{"01:00:00;00", 107892}, TimecodeCase{"00:01:01;00", 1828},
                      // Not timecodes.
                      TimecodeCase{"0:00:00:00", -1}, TimecodeCase{"00:60:00:00", -1},
                      TimecodeCase{"00:00:60:00", -1}, TimecodeCase{"00:00:00:30", -1},
                      TimecodeCase{"00:00:00.00", -1}, TimecodeCase{"00;00;00;00", -1},
                      TimecodeCase{"aa:00:00:00", -1}, TimecodeCase{"00:00:00:0", -1},
                      TimecodeCase{"00:00:00:000", -1}, TimecodeCase{"", -1}));

TEST(SccReader, DropFrameTimeStaysOnTheClock) {
  // One hour of drop-frame time is one hour within a few milliseconds;
  // non-drop time at 29.97 frames per second runs 3.6 seconds slow.
  EXPECT_NEAR(SccReader::frameToMs(*SccReader::timecodeFrame("01:00:00;00")), 3600000, 4);
  // A frame lasts 1001/30 ms, so 108000 frames come to exactly 3603600. The 107892 frames of the
  // drop-frame hour come to 3599996.4, which is why the check above needs its tolerance.
  EXPECT_EQ(SccReader::frameToMs(*SccReader::timecodeFrame("01:00:00:00")), 3603600);
  EXPECT_EQ(SccReader::frameToMs(1), 33);
  EXPECT_EQ(SccReader::frameToMs(30), 1001);
}

// Each word takes one frame and gives two bytes, which share that frame and its time. The 9 words
// of the first caption line fill frames 30 to 38, and both lines together give 11 words and 22
// bytes.
TEST(SccReader, WordsGoOutOneFramePerWordFromTheTimecode) {
  std::istringstream in(
      "Scenarist_SCC V1.0\n"
      "\n"
      "00:00:01:00\t9420 9420 94ae 94ae 9152 9152 c8e9 942f 942f\n"
      "\n"
      "00:00:03;10\t942c 942c\n");
  SccReader r(in);
  const auto bytes = readAll(r);
  EXPECT_TRUE(r.headerSeen());
  EXPECT_EQ(values(bytes),
            (std::vector<int>{0x14, 0x20, 0x14, 0x20, 0x14, 0x2E, 0x14, 0x2E, 0x11, 0x52, 0x11,
                              0x52, 0x48, 0x69, 0x14, 0x2F, 0x14, 0x2F, 0x14, 0x2C, 0x14, 0x2C}));
  ASSERT_EQ(bytes.size(), 22u);
  EXPECT_EQ(bytes[0].frame, 30);
  EXPECT_EQ(bytes[1].frame, 30);
  EXPECT_EQ(bytes[0].timeMs, 1001);
  EXPECT_EQ(bytes[2].frame, 31);
  EXPECT_EQ(bytes[2].timeMs, 1034);
  // Index 17 is the second byte of the ninth word, so its frame is 30 + 8.
  EXPECT_EQ(bytes[17].frame, 38);
  EXPECT_EQ(bytes[18].frame, 100);  // 3 s 10 frames, drop-frame (no drop in minute 0)
  // 100 frames are 3336.67 ms, so times are rounded to the nearest millisecond; cutting off the
  // fraction would give 3336.
  EXPECT_EQ(bytes[18].timeMs, 3337);
  EXPECT_EQ(bytes[18].line, 5u);
  // Blank lines and the header count as lines, which keeps the numbers in messages equal to those
  // in a text editor.
  EXPECT_EQ(r.counters().lines, 5u);
  EXPECT_EQ(r.counters().captionLines, 2u);
  EXPECT_EQ(r.counters().words, 11u);
  EXPECT_EQ(r.counters().bytes, 22u);
  EXPECT_EQ(r.counters().lineErrors, 0u);
}

// One bad byte costs the whole word: the 0x94 in 9421 is good but is left out too. The four words
// hold frames 10 to 13, so the last one keeps its time although two before it are missing. Skipped
// words still count in words, and they are not line errors.
TEST(SccReader, WordWithAParityErrorIsSkippedAndItsFramePasses) {
  // 9421: the second byte has even parity; 1420: the first one.
  std::istringstream in("Scenarist_SCC V1.0\n00:00:00:10 9420 9421 1420 942F\n");
  SccReader r(in);
  const auto bytes = readAll(r);
  EXPECT_EQ(values(bytes), (std::vector<int>{0x14, 0x20, 0x14, 0x2F}));
  EXPECT_EQ(bytes[2].frame, 13);
  EXPECT_EQ(r.counters().parityErrors, 2u);
  EXPECT_EQ(r.counters().words, 4u);
  EXPECT_EQ(r.counters().lineErrors, 0u);
}

TEST(SccReader, AWordSkippedForItsParityIsToldWithItsLine) {
  std::istringstream in("Scenarist_SCC V1.0\n\n00:00:00:10 9420 9421\n00:00:01:00 942f 1420 94ad\n");
  SccReader r(in);
  std::vector<std::string> told;
  // The word arrives as a view, so the handler copies it into a string of its own to compare after
  // reading is over.
  r.setParityErrorHandler([&](std::uint32_t line, std::string_view word) {
    told.push_back(std::to_string(line) + " " + std::string(word));
  });
  EXPECT_EQ(values(readAll(r)), (std::vector<int>{0x14, 0x20, 0x14, 0x2F, 0x14, 0x2D}));
  EXPECT_EQ(told, (std::vector<std::string>{"3 9421", "4 1420"}));
  EXPECT_TRUE(r.lineErrors().empty());
}

// Nulls are dropped byte by byte, not word by word: a180 still gives its 0x21. The three words
// take frames 0, 1 and 2 whether or not their bytes come out, so 94ad stays at frame 2.
TEST(SccReader, NullPaddingIsLeftOutUnlessAskedFor) {
  const std::string file = "Scenarist_SCC V1.0\n00:00:00:00 a180 8080 94ad\n";
  std::istringstream in(file);
  SccReader r(in);
  const auto bytes = readAll(r);
  EXPECT_EQ(values(bytes), (std::vector<int>{0x21, 0x14, 0x2D}));
  EXPECT_EQ(bytes[1].frame, 2);
  EXPECT_EQ(r.counters().nullBytes, 3u);
  std::istringstream in2(file);
  SccReader keep(in2, {.keepNulls = true});
  EXPECT_EQ(values(readAll(keep)), (std::vector<int>{0x21, 0x00, 0x00, 0x00, 0x14, 0x2D}));
}

TEST(SccReader, LinesNotOfTheFormatAreReportedWithTheirNumber) {
  std::istringstream in(
      "00:00:00:00 9420\r\n"                // 1: no header; used all the same
      "00:00:01:00 9420 94g0 xyz 942f\r\n"  // 2: bad tokens: reported once, good words used
      "\r\n"                                // 3: blank
      "00:01:00;00 9420\r\n"                // 4: a frame number drop-frame time leaves out
      "hello there\r\n"                     // 5
      "00:00:05:00\r\n"                     // 6: a timecode and no words: fine
      "Scenarist_SCC V1.0\r\n");            // 7: a header in the middle
  SccReader r(in);
  std::vector<std::uint32_t> seen;
  r.setLineErrorHandler([&](const SccLineError& e) { seen.push_back(e.line); });
  const auto bytes = readAll(r);
  EXPECT_FALSE(r.headerSeen());
  EXPECT_EQ(values(bytes), (std::vector<int>{0x14, 0x20, 0x14, 0x20, 0x14, 0x2F}));
  EXPECT_EQ(bytes[4].frame, 33);  // the two bad tokens took frames 31 and 32
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{1, 2, 4, 5, 7}));
  ASSERT_EQ(r.lineErrors().size(), 5u);
  EXPECT_EQ(r.lineErrors()[0].reason, "not the header line \"Scenarist_SCC V1.0\"");
  EXPECT_EQ(r.lineErrors()[1].reason, "not a hexadecimal word: 94g0");
  EXPECT_EQ(r.lineErrors()[2].reason, "not a timecode: 00:01:00;00");
  EXPECT_EQ(r.lineErrors()[3].text, "hello there");
  EXPECT_EQ(r.counters().lineErrors, 5u);
  EXPECT_EQ(r.counters().captionLines, 3u);
}

// The byte order mark, spaces after the header and lines of nothing but spaces must not cause a
// missing-header report. The second input also checks that a last line without a line end is still
// read.
TEST(SccReader, HeaderMayFollowBlankLinesAndAByteOrderMark) {
  std::istringstream in("\xEF\xBB\xBFScenarist_SCC V1.0  \r\n00:00:00:00\t9420\n");
  SccReader r(in);
  EXPECT_EQ(values(readAll(r)), (std::vector<int>{0x14, 0x20}));
  EXPECT_TRUE(r.headerSeen());
  EXPECT_EQ(r.counters().lineErrors, 0u);
  std::istringstream in2("\n  \nScenarist_SCC V1.0\n00:00:00:00 9420");  // no final line end
  SccReader r2(in2);
  EXPECT_EQ(values(readAll(r2)), (std::vector<int>{0x14, 0x20}));
  EXPECT_TRUE(r2.headerSeen());
}

TEST(SccReader, EmptyInputGivesNothing) {
  std::istringstream in("");
  SccReader r(in);
  SccByte b;
  EXPECT_FALSE(r.next(b));
  // Asking again after the end must be harmless and give false once more.
  EXPECT_FALSE(r.next(b));
  EXPECT_FALSE(r.headerSeen());
  EXPECT_EQ(r.counters().lines, 0u);
}

TEST(SccReader, LineThatStartsBeforeThePreviousEndedFollowsOn) {
  std::istringstream in(
      "Scenarist_SCC V1.0\n"
      "00:00:01:00 9420 9420 9420\n"  // frames 30..32
      "00:00:01:01 942f\n"            // wants 31: goes out at 33
      "00:00:00:00 942c\n");          // backwards: 34
  SccReader r(in);
  const auto bytes = readAll(r);
  ASSERT_EQ(bytes.size(), 10u);
  EXPECT_EQ(bytes[6].frame, 33);
  EXPECT_EQ(bytes[8].frame, 34);
  EXPECT_EQ(r.counters().lateLines, 2u);
  // The step back is told, with its line; the overlap before it is not.
  EXPECT_EQ(r.counters().backwardLines, 1u);
  ASSERT_EQ(r.lineErrors().size(), 1u);
  EXPECT_EQ(r.lineErrors()[0].line, 4u);
  EXPECT_EQ(r.lineErrors()[0].reason,
            "timecode 00:00:00:00 goes back before 00:00:01:01 on line 3: sent right after the line before, "
            "not at its time");
}

TEST(SccReader, EveryStepBackIsReportedOnceAndTheLinesAfterItFollowOn) {
  // Two files joined: the second starts again at 00:00:00:00. Only the
  // lines where the timecode steps back are reported; a drop-frame timecode
  // compares by its frame number.
  std::istringstream in(
      "Scenarist_SCC V1.0\n"
      "00:10:00;00 9420\n"    // line 2
      "00:10:00;02 942f\n"    // line 3
      "00:00:00:00 9420\n"    // line 4: back
      "00:00:02:00 942f\n"    // line 5: forward again, still played on at once
      "\n"
      "00:00:01:00 942c\n");  // line 7: back again
  SccReader r(in);
  const auto bytes = readAll(r);
  ASSERT_EQ(bytes.size(), 10u);
  std::vector<std::int64_t> frames;
  // Takes every second byte, since the two bytes of a word share a frame.
  for (std::size_t i = 0; i < bytes.size(); i += 2) frames.push_back(bytes[i].frame);
  const std::int64_t start = *SccReader::timecodeFrame("00:10:00;00");
  EXPECT_EQ(frames, (std::vector<std::int64_t>{start, start + 2, start + 3, start + 4, start + 5}));
  EXPECT_EQ(r.counters().backwardLines, 2u);
  ASSERT_EQ(r.lineErrors().size(), 2u);
  EXPECT_EQ(r.lineErrors()[0].line, 4u);
  EXPECT_EQ(r.lineErrors()[1].line, 7u);
  EXPECT_NE(r.lineErrors()[1].reason.find("before 00:00:02:00 on line 5"), std::string::npos)
      << r.lineErrors()[1].reason;
  EXPECT_EQ(r.counters().lineErrors, 2u);
}

// Well-formed words are added until the line just passes the limit, so its length is the one thing
// wrong with it. None of its words come out, and the following line is read as usual.
TEST(SccReader, OverlongLineIsReportedAndSkipped) {
  std::string longLine = "00:00:00:00";
  while (longLine.size() <= SccReader::kMaxLineLength) longLine += " 9420";
  std::istringstream in("Scenarist_SCC V1.0\n" + longLine + "\n00:00:10:00 942c\n");
  SccReader r(in);
  const auto bytes = readAll(r);
  EXPECT_EQ(values(bytes), (std::vector<int>{0x14, 0x2C}));
  ASSERT_EQ(r.lineErrors().size(), 1u);
  EXPECT_EQ(r.lineErrors()[0].line, 2u);
  // The stored text is cut to 80 characters, so an overlong line does not end up whole in the
  // error list.
  EXPECT_EQ(r.lineErrors()[0].text.size(), 80u);
}

TEST(SccReader, KeepsTheFirstHundredErrorsAndCountsThemAll) {
  std::string file = "Scenarist_SCC V1.0\n";
  for (int i = 0; i < 250; ++i) file += "junk\n";
  std::istringstream in(file);
  SccReader r(in);
  int calls = 0;
  r.setLineErrorHandler([&](const SccLineError&) { ++calls; });
  readAll(r);
  EXPECT_EQ(r.lineErrors().size(), SccReader::kMaxStoredErrors);
  EXPECT_EQ(r.lineErrors().back().line, 101u);
  EXPECT_EQ(r.counters().lineErrors, 250u);
  EXPECT_EQ(calls, 250);
}

// A caption file made on the fly, line by line, that counts what was taken.
class GeneratedScc : public std::streambuf {
 public:
  // The first refill() puts the header in the buffer. It runs in the constructor's body, after the
  // member initialisers have set served, next_ and buf_.
  explicit GeneratedScc(int lines) : lines_(lines) { refill(); }
  std::size_t served = 0;

 protected:
  // Called when the get area is used up. It returns the current character without taking it, as
  // the streambuf contract asks, and makes the next line only on demand.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!refill()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  // Makes the header when next_ is 0, then captions 1 to lines_, then returns false at each
  // further call. The earlier text is overwritten, so memory use stays at one line.
  bool refill() {
    if (next_ > lines_) return false;
    if (next_ == 0) {
      buf_ = "Scenarist_SCC V1.0\n";
    } else {
      const int s = next_ * 2;  // one line every two seconds
      char tc[48];
      std::snprintf(tc, sizeof tc, "%02d:%02d:%02d:00", s / 3600, s / 60 % 60, s % 60);
      buf_ = std::string(tc) + "\t9420 9420 94ae 94ae 9152 9152 c8e9 a180 942f 942f\n\n";
    }
    ++next_;
    // Counts text when it is put in the buffer, so served may run up to one chunk ahead of what
    // the reader has taken.
    served += buf_.size();
    // Must follow the assignment to buf_, which may move its storage and leave the old get
    // pointers dangling.
    setg(buf_.data(), buf_.data(), buf_.data() + buf_.size());
    return true;
  }
  int lines_;
  int next_ = 0;
  std::string buf_;
};

TEST(SccReader, StreamsALongFileLineByLine) {
  // 30 hours of a caption every two seconds: 54000 lines, about 3.4 MB.
  GeneratedScc gen(54000);
  std::istream in(&gen);
  SccReader r(in);
  SccByte b;
  ASSERT_TRUE(r.next(b));
  // Only the first chunk has been taken from the stream.
  EXPECT_LE(gen.served, 70u * 1024);
  // Starts at 1 for the byte already taken above.
  std::uint64_t n = 1;
  SccByte last = b;
  while (r.next(b)) {
    // Equal frames are allowed because the two bytes of a word share one.
    ASSERT_GE(b.frame, last.frame);
    last = b;
    ++n;
  }
  EXPECT_EQ(n, 54000u * 19);  // 20 bytes a line, one null among them
  // Caption 54000 starts at 108000 seconds, which is 30:00:00:00, and its tenth word goes out 9
  // frames later. The dereference relies on an hour of 30 being accepted.
  EXPECT_EQ(last.frame, *SccReader::timecodeFrame("30:00:00:00") + 9);
  EXPECT_GT(gen.served, 3000000u);
  EXPECT_EQ(r.counters().lineErrors, 0u);
}

using SccIntoDecoder = testing::DecoderTest;

// Runs the reader's output through the decoder: the values go in as they come, without parity. The
// code pairs 9452 and 97a1 place the text on row 14, four columns in and then one more, which
// gives the five blanks in the dump.
TEST_F(SccIntoDecoder, PopOnCaptionFromAFile) {
  std::istringstream in(
      "Scenarist_SCC V1.0\n\n"
      "00:00:00:20\t9420 9420 94ae 94ae 9452 9452 97a1 97a1 c845 4c4c 4f20 574f 524c c4a1 942f 942f\n");
  SccReader r(in);
  SccByte b;
  int pages = 0;
  while (r.next(b)) {
    std::string out;
    if (l21.FilterL21(oneByte(b.value), out) == kStylePage) ++pages;
  }
  // The closing 942f is sent twice but must turn the page once. The dump shows the result: the
  // text is in the displayed memory, and the one being written is empty.
  EXPECT_EQ(pages, 1);
  EXPECT_EQ(dump(),
            "    DM = memory 2                       NM = memory 1 <write\n"
            "    12345678901234567890123456789012    12345678901234567890123456789012\n"
            "14 |     HELLO WORLD!               |* |                                |\n"
            "cursor 1:1 pop-on gate open\n");
}

}  // namespace
}  // namespace k21::line21
