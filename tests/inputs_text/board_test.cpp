// Captions of a file stepped to the board by the program's own output
// window, and read back from the bytes on its port by the board emulator:
// what the audience would see.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "display/board_emulator.h"
#include "rig.h"

namespace k21::inputs {
namespace {

std::string fixture(const std::string& name) {
  return std::string(K21_TEXT_FIXTURES) + "/" + name;
}

class CaptionsOnTheBoard : public testing::Rig {
 protected:
  CaptionsOnTheBoard() {
    factory.realOutput = true;
    main->outDW.setValue(1);  // LED output on: the output window opens its port
    out = factory.board.lock();
    outPort = ports.made.back();
    main->tds.click();
    w = factory.tds.lock();
  }
  // The board as it stands after everything written so far.
  std::string board() {
    emu.feed(outPort->written.substr(fed));
    fed = outPort->written.size();
    EXPECT_TRUE(emu.errors().empty()) << emu.errors().front().message;
    // With "Reverse Text" the audience reads the board in its reflector.
    return out->chkReverse.checked() ? emu.reflectorTrimmed() : emu.faceTrimmed();
  }

  std::shared_ptr<display::frmOutDW> out;
  testing::TimedPort* outPort = nullptr;
  std::shared_ptr<frmInTDS> w;
  display::BoardEmulator emu;
  std::size_t fed = 0;
};

TEST_F(CaptionsOnTheBoard, SendRewindAndEraseAsTheAudienceReadsThem) {
  ASSERT_TRUE(out);
  ASSERT_TRUE(out->isLinkOpen());
  fx.files.answer = forms::ChosenFile{fixture("two_captions.tds"), "two_captions.tds"};
  w->cmdSelectTDSFile.click();
  // Caption 1 waits on deck; the board, erased when the output window
  // opened, shows nothing of it yet.
  EXPECT_EQ(board(), "\n\n");

  EXPECT_TRUE(w->keyDown(forms::kKeyPageDown, 0));
  EXPECT_EQ(board(), "WHERE ARE YOU GOING?\nHOME, I THINK.\n");
  w->bSend.click();
  EXPECT_EQ(board(), "GOOD NIGHT.\n\n");
  w->bRewind.click();
  EXPECT_EQ(board(), "\n\n");
  w->mnuSend.click();
  EXPECT_EQ(board(), "GOOD NIGHT.\n\n");
  EXPECT_TRUE(w->keyDown(forms::kKeyE, 0));
  EXPECT_EQ(board(), "\n\n");
}

TEST_F(CaptionsOnTheBoard, CodePage1252AndTheMusicNoteReachTheBoard) {
  fx.files.answer = forms::ChosenFile{fixture("cp1252.txt"), "cp1252.txt"};
  w->cmdSelectTDSFile.click();
  board();
  w->bSend.click();
  EXPECT_EQ(board(),
            "CAF\xc3\x89 \xe2\x80\x9cQUOTED\xe2\x80\x9d \xe2\x82\xac 5\n\xe2\x99\xaa LA LA \xe2\x99\xaa\n");
}

// ASCII text lines on the board, as the program's output window rolls them
// in: a line longer than the board's row goes out a row at a time, broken
// at a space, nothing lost or overwritten.
class AsciiOnTheBoard : public testing::Rig {
 protected:
  AsciiOnTheBoard() {
    st.DoStartupBarker = false;
    factory.realOutput = true;
    main->outDW.setValue(1);
    out = factory.board.lock();
    outPort = ports.made.back();
    main->ascii.click();
  }
  std::string board() {
    emu.feed(outPort->written.substr(fed));
    fed = outPort->written.size();
    EXPECT_TRUE(emu.errors().empty()) << emu.errors().front().message;
    return emu.reflectorTrimmed();
  }

  std::shared_ptr<display::frmOutDW> out;
  testing::TimedPort* outPort = nullptr;
  display::BoardEmulator emu;
  std::size_t fed = 0;
};

struct LongLineCase {
  const char* name;
  std::string text;
  std::string board;  // the reflector view, rows joined by "\n"
};

class LongLines : public AsciiOnTheBoard, public ::testing::WithParamInterface<LongLineCase> {
 public:
  friend void PrintTo(const LongLineCase& c, std::ostream* os) { *os << c.name; }
};

TEST_P(LongLines, ShowEveryCharacter) {
  ASSERT_TRUE(out);
  ASSERT_TRUE(st.bIFAscii);
  feed(GetParam().text);
  EXPECT_EQ(board(), GetParam().board);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LongLines,
    ::testing::Values(
        LongLineCase{"FitsTheRow", std::string(32, 'x') + "\r\n", "\n\n" + std::string(32, 'x')},
        LongLineCase{"BreaksAtASpace", "WHERE ARE YOU GOING AT THIS TIME OF NIGHT?\r\n",
                     "\nWHERE ARE YOU GOING AT THIS TIME\nOF NIGHT?"},
        LongLineCase{"ThreeRows",
                     "ONE TWO THREE FOUR FIVE SIX SEVEN EIGHT NINE TEN ELEVEN TWELVE THIRTEEN FOURTEEN\n",
                     "ONE TWO THREE FOUR FIVE SIX\nSEVEN EIGHT NINE TEN ELEVEN\nTWELVE THIRTEEN FOURTEEN"},
        LongLineCase{"AWordLongerThanTheRow", "SUPERCALIFRAGILISTICEXPIALIDOCIOUS!\r",
                     "\nSUPERCALIFRAGILISTICEXPIALIDOCIO\nUS!"},
        LongLineCase{"ThenAShortOne", "IT WAS THE BEST OF TIMES, IT WAS THE WORST OF TIMES\r\nTHE END\r\n",
                     "IT WAS THE BEST OF TIMES, IT WAS\nTHE WORST OF TIMES\nTHE END"}),
    [](const auto& info) { return std::string(info.param.name); });


// A feature-shaped caption file played on the show clock to the real output
// window: every board state the layout gives reaches the board, as the
// audience reads it, within one video frame of its time.
class TimedShowOnTheBoard : public testing::Rig {
 protected:
  TimedShowOnTheBoard() {
    factory.realOutput = true;
    main->outDW.setValue(1);
    out = factory.board.lock();
    outPort = ports.made.back();
    main->timed.click();
    w = factory.timed.lock();
  }
  std::shared_ptr<display::frmOutDW> out;
  testing::TimedPort* outPort = nullptr;
  std::shared_ptr<frmInTimed> w;
};

std::string srtTime(std::int64_t ms) {
  char b[32];
  std::snprintf(b, sizeof b, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return b;
}

TEST_F(TimedShowOnTheBoard, EveryPageReachesTheBoardWithinAFrameOfItsTime) {
  ASSERT_TRUE(out && w);
  ASSERT_TRUE(out->isLinkOpen());
  // 300 captions: long lines, italics, music notes, speaker dashes, some
  // following at once, some overlapping the next, some longer than the board.
  std::string srt;
  std::int64_t t = 5000;
  for (int i = 1; i <= 300; ++i) {
    std::string text;
    if (i % 10 == 0) text = "<i>\xE2\x99\xAA Over the hills and far away \xE2\x99\xAA</i>";
    else if (i % 7 == 0) text = "- Did you see where he went?\n- Down by the river, past the old mill.";
    else if (i % 11 == 0)
      text = "This caption is far too long for the board, it goes on and on about the weather,\n"
             "the harvest, the neighbours, and the long winter that is surely coming this year.";
    else text = "Caption " + std::to_string(i) + " of the feature, with a fairly long line.";
    const std::int64_t len = i % 5 == 0 ? 3500 : 2000;
    srt += std::to_string(i) + "\r\n" + srtTime(t) + " --> " + srtTime(t + len) + "\r\n" + text + "\r\n\r\n";
    t += i % 4 == 0 ? len : i % 5 == 0 ? 2500 : len + 700;  // at once, overlapping, or with a gap
  }
  std::string path = (std::filesystem::temp_directory_path() / ("k21_show_" + std::to_string(::getpid()) + ".srt")).string();
  std::ofstream(path, std::ios::binary) << srt;
  fx.files.answer = forms::ChosenFile{path, "film.srt"};
  w->cmdBrowse.click();
  std::filesystem::remove(path);
  ASSERT_EQ(w->captions().size(), 300u);

  const std::size_t before = outPort->timedWrites.size();
  const std::int64_t clock0 = fx.clock.nowMs();  // show time 00:00:00
  w->cmdStart.click();
  fx.clock.advance(t + 5000);

  // The board as it stood after each write, with the write's time.
  display::BoardEmulator emu;
  emu.feed(outPort->written.substr(0, [&] {
    std::size_t n = 0;
    for (std::size_t k = 0; k < before; ++k) n += outPort->timedWrites[k].second.size();
    return n;
  }()));
  std::vector<std::pair<std::int64_t, std::string>> states;
  for (std::size_t k = before; k < outPort->timedWrites.size(); ++k) {
    emu.feed(outPort->timedWrites[k].second);
    states.emplace_back(outPort->timedWrites[k].first - clock0, emu.reflectorTrimmed());
  }
  EXPECT_EQ(emu.errorCount(), 0u);

  std::size_t from = 0;
  std::int64_t worst = 0;
  for (const BoardCue& cue : w->cues()) {
    std::string want;
    for (int r = 0; r < 3; ++r) {
      if (r) want += "\n";
      if (static_cast<std::size_t>(r) < cue.rows.size()) {
        std::string row = cue.rows[static_cast<std::size_t>(r)];
        std::string shown;
        for (char c : row) shown += c == kTimedMusicNote ? std::string("\xE2\x99\xAA") : cp1252ToUtf8(std::string(1, c));
        want += shown;
      }
    }
    std::size_t k = from;
    while (k < states.size() && !(states[k].first >= cue.atMs && states[k].second == want)) ++k;
    ASSERT_LT(k, states.size()) << "never shown: " << want << " due " << cue.atMs;
    EXPECT_LE(states[k].first - cue.atMs, 33) << want;
    worst = std::max(worst, states[k].first - cue.atMs);
    from = k;
  }
  RecordProperty("worst_late_ms", static_cast<int>(worst));
  std::printf("board states: %zu, latest %lld ms after its time\n", w->cues().size(), static_cast<long long>(worst));
  EXPECT_GT(w->cues().size(), 330u);  // the long captions' second pages, the erases
}

}  // namespace
}  // namespace k21::inputs
