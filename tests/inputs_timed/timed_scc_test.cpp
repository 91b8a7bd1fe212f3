// Scenarist caption files read as timed captions: small files against the
// captions, their times (frames of 1001/30 ms from the timecodes) and the
// problems with their lines.
#include "inputs/timed_scc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "inputs/timed_layout.h"
#include "line21/scc_reader.h"
#include "tests/support/scc_captions.h"

namespace k21::inputs {
namespace {

using namespace test_support::scc;
using Lines = std::vector<std::string>;

// The time of a frame counted from 00:00:00:00.
std::int64_t ms(std::int64_t frame) {
  return line21::SccReader::frameToMs(frame);
}

// Captions as text, one a line, for comparisons that say what differs.
std::string describe(const std::vector<TimedCaption>& captions) {
  std::string out;
  for (const TimedCaption& c : captions) {
    out += std::to_string(c.startMs) + "-" + std::to_string(c.endMs) + (c.rows == CaptionRows::RollUp ? " roll-up" : c.rows == CaptionRows::Keep ? " kept" : " wrapped") + ":";
    for (const std::string& l : c.lines) out += " [" + l + "]";
    out += "\n";
  }
  return out;
}

TimedReadResult read(const std::string& scc) {
  std::istringstream in(scc);
  return readSccTimedCaptions(in);
}

// A caption shown with its rows as they were placed; one of roll-up rows.
TimedCaption kept(std::int64_t start, std::int64_t end, Lines lines) {
  return TimedCaption{start, end, std::move(lines), CaptionRows::Keep};
}
TimedCaption roll(std::int64_t start, std::int64_t end, Lines lines) {
  return TimedCaption{start, end, std::move(lines), CaptionRows::RollUp};
}

const Code kMidRowItalics{0x11, 0x2E};
const std::string kNote(1, kTimedMusicNote);

struct SccCase {
  const char* name;
  std::string scc;
  std::vector<TimedCaption> captions;
  std::vector<std::size_t> problemLines = {};
  TimedStatus status = TimedStatus::Ok;
};

void PrintTo(const SccCase& c, std::ostream* os) { *os << c.name; }

// Every code goes twice (the second copy is dropped), every word is one
// frame: the comments count the frames the codes that act fall on.
const SccCase kCases[] = {
    {"pop_on",
     // 30 RCL, 32 row, 34..36 text, 37 EOC; 90 EDM
     Captions().at("00:00:01:00").code(RCL).code(Row15).text("HELLO").code(EOC).at("00:00:03:00").code(EDM).scc(),
     {kept(ms(37), ms(90), {"HELLO"})}},
    {"two_captions_back_to_back",
     // 36 EOC; 60 RCL ... 73 EOC: the second replaces the first at once; 120 EDM
     Captions()
         .at("00:00:01:00").code(RCL).code(Row15).text("ONE").code(EOC)
         .at("00:00:02:00").code(RCL).code(ENM).code(Row14).text("TWO").code(Row15).text("LINES").code(EOC)
         .at("00:00:04:00").code(EDM)
         .scc(),
     {kept(ms(36), ms(73), {"ONE"}), kept(ms(73), ms(120), {"TWO", "LINES"})}},
    {"erased_then_erased_again_just_before_the_next",
     // A: 35 EOC, 60 EDM. B: 97 EOC. C loaded, 127 EDM takes B off, 129 EOC.
     Captions()
         .at("00:00:01:00").code(RCL).code(Row15).text("A").code(EOC)
         .at("00:00:02:00").code(EDM)
         .at("00:00:03:00").code(RCL).code(ENM).code(Row15).text("B").code(EOC)
         .at("00:00:04:00").code(RCL).code(ENM).code(Row15).text("C").code(EDM).code(EOC)
         .at("00:00:06:00").code(EDM)
         .scc(),
     {kept(ms(35), ms(60), {"A"}), kept(ms(97), ms(127), {"B"}), kept(ms(129), ms(180), {"C"})}},
    {"rows_top_to_bottom_trimmed_with_the_decoder_characters",
     // Row 1 and row 15 (8 columns in): é from the text table, the note,
     // an italics mid-row code shown as a space. 45 EOC, 90 EDM.
     Captions()
         .at("00:00:01:00").code(RCL).code(rowAt(1)).text("TOP").code(rowAt(15, 8)).text("CAF\\").code(Note)
         .code(kMidRowItalics).text("OK").code(EOC)
         .at("00:00:03:00").code(EDM)
         .scc(),
     {kept(ms(45), ms(90), {"TOP", "CAF\xE9" + kNote + " OK"})}},
    {"roll_up_two_rows",
     // 36, 64, 95: carriage returns; FOUR is never finished: 124 EDM.
     Captions()
         .at("00:00:01:00").code(RU2).code(Row15).text("ONE").code(CR)
         .at("00:00:02:00").code(Row15).text("TWO").code(CR)
         .at("00:00:03:00").code(Row15).text("THREE").code(CR)
         .at("00:00:04:00").code(Row15).text("FOUR").code(EDM)
         .scc(),
     {roll(ms(36), ms(64), {"ONE"}), roll(ms(64), ms(95), {"ONE", "TWO"}),
      roll(ms(95), ms(124), {"TWO", "THREE"})}},
    {"roll_up_three_rows",
     // Carriage returns at 35, 38, 41, 44; 90 EDM.
     Captions()
         .at("00:00:01:00").code(RU3).code(Row15).text("A").code(CR).text("B").code(CR).text("C").code(CR)
         .text("D").code(CR)
         .at("00:00:03:00").code(EDM)
         .scc(),
     {roll(ms(35), ms(38), {"A"}), roll(ms(38), ms(41), {"A", "B"}), roll(ms(41), ms(44), {"A", "B", "C"}),
      roll(ms(44), ms(90), {"B", "C", "D"})}},
    {"roll_up_line_left_unfinished_comes_after_the_pause",
     // WAIT's last byte at 35, flushed 5 s later; GO finished at 303; the
     // file ends at 304 and the caption stays its hold after that.
     Captions()
         .at("00:00:01:00").code(RU2).code(Row15).text("WAIT")
         .at("00:00:10:00").code(Row15).text("GO").code(CR)
         .scc(),
     {roll(ms(35) + 5000, ms(303), {"WAIT"}), roll(ms(303), ms(304) + kSccEndHoldMs, {"WAIT", "GO"})}},
    {"roll_up_line_at_the_end_of_the_file",
     Captions().at("00:00:01:00").code(RU2).code(Row15).text("END").scc(),
     {roll(ms(35) + 5000, ms(35) + 5000 + kSccEndHoldMs, {"END"})}},
    {"roll_up_then_pop_on",
     // 36 CR; the pop-on caption's EOC at 68 replaces the roll-up rows.
     Captions()
         .at("00:00:01:00").code(RU2).code(Row15).text("ROLL").code(CR)
         .at("00:00:02:00").code(RCL).code(ENM).code(Row15).text("POP").code(EOC)
         .scc(),
     {roll(ms(36), ms(68), {"ROLL"}), kept(ms(68), ms(69) + kSccEndHoldMs, {"POP"})}},
    {"paint_on_shown_once_the_stream_pauses",
     // Painted at 34..36, shown 200 ms after the last byte; 90 EDM.
     Captions().at("00:00:01:00").code(RDC).code(Row15).text("PAINT").at("00:00:03:00").code(EDM).scc(),
     {kept(ms(36) + kSccPaintPauseMs, ms(90), {"PAINT"})}},
    {"paint_on_longer_than_the_latest_wait",
     // Painted from 34 to 48: what stands 400 ms after the first change is
     // shown then (12 words), the rest once the stream pauses.
     Captions()
         .at("00:00:01:00").code(RDC).code(Row15).text("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123")
         .at("00:00:03:00").code(EDM)
         .scc(),
     {kept(ms(34) + kSccPaintLatestMs, ms(48) + kSccPaintPauseMs, {"ABCDEFGHIJKLMNOPQRSTUVWX"}),
      kept(ms(48) + kSccPaintPauseMs, ms(90), {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"})}},
    {"paint_on_erased_before_the_pause_is_never_shown",
     Captions().at("00:00:01:00").code(RDC).code(Row15).text("GONE").code(EDM).scc(),
     {},
     {},
     TimedStatus::NoCaptions},
    {"drop_frame_timecodes_keep_to_the_clock",
     // 00:10:00;00 is frame 17982; EOC 5 frames on. 00:10:01;00 is 601 s.
     Captions().at("00:10:00;00").code(RCL).code(Row15).text("T").code(EOC).at("00:10:01;00").code(EDM).scc(),
     {kept(600166, 601000, {"T"})}},
    {"non_drop_timecodes_run_slow",
     Captions().at("00:10:00:00").code(RCL).code(Row15).text("T").code(EOC).at("00:10:01:00").code(EDM).scc(),
     {kept(600767, 601601, {"T"})}},
    {"channel_2_ignored",
     // Channel 2's caption, its end of caption and erase leave channel 1's
     // memories alone; channel 1's EOC at 120 shows the empty memory.
     Captions()
         .at("00:00:01:00").code(RCL).code(Row15).text("ONE").code(EOC)
         .at("00:00:02:00").code(channel2(RCL)).code(channel2(Row15)).text("TWO").code(channel2(EOC))
         .code(channel2(EDM)).text("MORE")
         .at("00:00:04:00").code(EOC)
         .scc(),
     {kept(ms(36), ms(120), {"ONE"})}},
    {"bad_words_and_lines",
     "Scenarist_SCC V1.0\n"
     "\n"
     "00:00:01:00 9420 94g0 9470 c849 942f\n"  // 3: not a word (its frame passes)
     "some notes\n"                            // 4
     "00:00:03:00 942c\n"
     "00:00:04:00 9420 9470 4fcb 4849 942f\n"  // 6: H without its parity bit
     "00:00:06:00 942c\n"
     "00:00:05:00 942c\n",  // 8: goes back
     {kept(ms(34), ms(90), {"HI"}), kept(ms(124), ms(180), {"OK"})},
     {3, 4, 6, 8}},
    {"header_only", "Scenarist_SCC V1.0\n", {}, {}, TimedStatus::NoCaptions},
    {"loaded_but_never_shown", Captions().at("00:00:01:00").code(RCL).code(Row15).text("HIDDEN").scc(), {}, {},
     TimedStatus::NoCaptions},
    {"not_a_caption_file", "hello\nworld\n", {}, {1, 2}, TimedStatus::NoCaptions},
};

class SccFiles : public ::testing::TestWithParam<SccCase> {};

TEST_P(SccFiles, GiveTheCaptionsAtTheirTimes) {
  const SccCase& c = GetParam();
  const TimedReadResult r = read(c.scc);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(describe(r.captions), describe(c.captions));
  EXPECT_EQ(r.captions, c.captions);
  std::vector<std::size_t> lines;
  for (const TimedProblem& p : r.problems) lines.push_back(p.line);
  EXPECT_EQ(lines, c.problemLines);
  EXPECT_FALSE(r.partial);
}

INSTANTIATE_TEST_SUITE_P(Snippets, SccFiles, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SccTimedCaptions, ProblemsSayWhatIsWrong) {
  const TimedReadResult r = read(
      "00:00:01:00 9420 94g0 9470 c849 942f\n"
      "00:00:02:00 9470 4849\n");
  ASSERT_EQ(r.problems.size(), 2u);
  EXPECT_EQ(r.problems[0].line, 1u);  // no header; the line is read all the same
  EXPECT_EQ(r.problems[0].text, "not the header line \"Scenarist_SCC V1.0\"");
  EXPECT_EQ(r.problems[1].line, 2u);
  EXPECT_EQ(r.problems[1].text, "word 4849 failed the parity check: skipped");
  ASSERT_EQ(r.captions.size(), 1u);
  EXPECT_EQ(r.captions[0].lines, Lines{"HI"});
}

TEST(SccTimedCaptions, ProblemsAreBounded) {
  std::string scc = "Scenarist_SCC V1.0\n";
  for (int i = 0; i < 200; ++i) scc += "not a caption line\n";
  scc += "00:01:00:00 9420 9470 c849 942f\n";
  const TimedReadResult r = read(scc);
  EXPECT_EQ(r.problems.size(), kMaxTimedProblems);
  EXPECT_EQ(r.problems.back().line, kMaxTimedProblems + 1);
  ASSERT_EQ(r.captions.size(), 1u);  // the captions after them still count
  EXPECT_TRUE(r.ok());
}

TEST(SccTimedCaptions, TheListStopsAtItsBoundAndSaysSo) {
  Captions c;
  for (int s = 1; s <= 6; ++s)
    c.at("00:00:0" + std::to_string(s) + ":00").code(RCL).code(ENM).code(Row15).text("N").code(EOC).code(EDM);
  std::istringstream in(c.scc());
  const TimedReadResult r = readSccTimedCaptions(in, 3);
  ASSERT_EQ(r.captions.size(), 3u);
  EXPECT_TRUE(r.partial);
  EXPECT_TRUE(r.ok());
  EXPECT_EQ(r.captions[2].startMs, ms(90 + 7));
}

TEST(SccTimedCaptions, AStreamThatFailsPartWayIsAReadError) {
  struct Failing : std::streambuf {
    std::string s_ = "Scenarist_SCC V1.0\n\n00:00:01:00 9420 9470 c849 942f\n";
    bool served_ = false;
    int_type underflow() override {
      if (served_) throw std::ios_base::failure("disk gone");
      served_ = true;
      setg(s_.data(), s_.data(), s_.data() + s_.size());
      return traits_type::to_int_type(*gptr());
    }
  } buf;
  std::istream in(&buf);
  const TimedReadResult r = readSccTimedCaptions(in);
  EXPECT_EQ(r.status, TimedStatus::ReadError);
  EXPECT_TRUE(r.captions.empty());
}

TEST(SccTimedCaptions, ReadByNameThroughTheTimedReader) {
  const std::string scc =
      Captions().at("01:00:00:00").code(RCL).code(Row15).text("REEL ONE").code(EOC).at("01:00:02:00").code(EDM).scc();
  EXPECT_EQ(timedFormatOfName("Film.SCC"), TimedFormat::Scenarist);
  const TimedReadResult r = readTimedCaptions(scc, TimedFormat::Scenarist);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.captions.size(), 1u);
  // The file's own clock: an hour in.
  EXPECT_EQ(r.captions[0].startMs, ms(108000 + 8));
  EXPECT_EQ(r.captions[0].lines, Lines{"REEL ONE"});
}

// Roll-up rows on the board: one page a state, the newest rows at the
// bottom, each row as it was (not joined to the next), on two lines and three.
TEST(SccTimedCaptions, RollUpReadsLineByLineOnASmallBoard) {
  const TimedReadResult r = read(Captions()
                                     .at("00:00:01:00").code(RU3).code(Row15)
                                     .text("THE NIGHT WAS").code(CR)
                                     .text("COLD AND").code(CR)
                                     .text("THE ROAD LONG.").code(CR)
                                     .text("WE WALKED ON.").code(CR)
                                     .at("00:00:05:00").code(EDM)
                                     .scc());
  ASSERT_EQ(r.captions.size(), 4u);
  auto rowsOn = [&](std::size_t boardLines) {
    std::vector<Lines> pages;
    for (const BoardCue& cue : layoutForBoard(r.captions, 32, boardLines)) pages.push_back(cue.rows);
    return pages;
  };
  EXPECT_EQ(rowsOn(2), (std::vector<Lines>{{"THE NIGHT WAS"},
                                           {"THE NIGHT WAS", "COLD AND"},
                                           {"COLD AND", "THE ROAD LONG."},
                                           {"THE ROAD LONG.", "WE WALKED ON."},
                                           {}}));
  EXPECT_EQ(rowsOn(3), (std::vector<Lines>{{"THE NIGHT WAS"},
                                           {"THE NIGHT WAS", "COLD AND"},
                                           {"THE NIGHT WAS", "COLD AND", "THE ROAD LONG."},
                                           {"COLD AND", "THE ROAD LONG.", "WE WALKED ON."},
                                           {}}));
}

}  // namespace
}  // namespace k21::inputs
