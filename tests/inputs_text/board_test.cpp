// Captions of a file stepped to the board by the program's own output
// window, and read back from the bytes on its port by the board emulator:
// what the audience would see.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace k21::inputs
