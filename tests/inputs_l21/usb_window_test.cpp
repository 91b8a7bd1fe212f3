// The Line-21 board window over the simulated board, a real main module and
// the real decoder.
#include <gtest/gtest.h>

#include "inputs/board_registers.h"
#include "line21/in_l21.h"
#include "tests/inputs_l21/l21_fixture.h"

namespace k21::inputs::testing {
namespace {

using namespace board;
using Call = SimulatedBoard::Call;

// Boards are added to the fixture's simulated board before loadedWindow(), because the scan runs
// inside load() and a board added later would not be listed. Tests then drive the window through
// USB_ReadAndQueueData() for a single read cycle, or activated() for the whole capture loop. They
// check the recorded board calls, the queued bytes or what reaches the output side.
class UsbWindowTest : public L21Test {
 protected:
  // A board window, loaded (scan, information call, initialisation) and
  // marked as the active filter, without its capture loop.
  std::shared_ptr<frmL21USB> loadedWindow() {
    auto w = std::static_pointer_cast<frmL21USB>(factory.makeL21USB(nox));
    st.frmL21USB = w;
    st.bIFL21USB = true;
    w->load();
    return w;
  }
  // Copies the whole list in order, first entry included, so one comparison catches a missing,
  // extra or misplaced board.
  std::vector<std::string> entries(const frmL21USB& w) {
    return {w.cboBrdLst.items().begin(), w.cboBrdLst.items().end()};
  }
  // Spreads the word over four registers, low byte first. For example 0xC000C1C8 at 0x54 puts C8
  // in 0x54, C1 in 0x55, 00 in 0x56 and C0 in 0x57.
  static void setWord(SimulatedBoard::Board& b, RegisterOffset reg, std::uint32_t word) {
    for (int i = 0; i < 4; ++i)
      b.setRegister(static_cast<RegisterOffset>(reg + i), static_cast<std::uint8_t>(word >> (8 * i)));
  }
};

TEST(BoardAddressText, UpperCaseHexWithoutLeadingZeros) {
  EXPECT_EQ(boardAddressText(0x300), "300");
  EXPECT_EQ(boardAddressText(0xCC00), "CC00");
  EXPECT_EQ(boardAddressText(0x2A0), "2A0");
  EXPECT_EQ(boardAddressText(0), "0");
}

// Recording starts only after loading, so the scan's own probes are not counted. With board kind 0
// a read cycle must return before it makes a single board call.
TEST_F(UsbWindowTest, NoBoardListsOnlyTheFirstEntryAndReadsNothing) {
  auto w = loadedWindow();
  EXPECT_EQ(entries(*w), std::vector<std::string>{"No Board Currently Selected"});
  EXPECT_EQ(w->cboBrdLst.listIndex(), 0);
  EXPECT_EQ(w->boardKind, 0);
  board.recordCalls = true;
  w->USB_ReadAndQueueData();
  EXPECT_TRUE(board.calls.empty());
}

// Probe order matters beyond this test: it fixes the order of the list and which board is selected
// at start. Recording has to be on before load(), and the other calls are filtered out so that
// only the probes are compared.
TEST_F(UsbWindowTest, ScanProbesTheEighteenAddressesInOrder) {
  board.recordCalls = true;
  auto w = loadedWindow();
  std::vector<BoardAddress> probed;
  for (const Call& c : board.calls)
    if (c.name == "CHECK_BOARD") probed.push_back(c.address);
  EXPECT_EQ(probed, std::vector<BoardAddress>(kProbeAddresses.begin(), kProbeAddresses.end()));
  // The information call follows the scan.
  EXPECT_EQ(board.calls.back().name, "GET_DLL_INFO");
}

// In 0x34 the upper digit 3 gives the name PCI-LTC/RG1, while bit 2 of the lower digit lets
// initialisation go on. The list entry also carries the address as a number, 0x300, beside its hex
// text.
TEST_F(UsbWindowTest, PciBoardAt300WithRegister8x34IsListedAsRG1) {
  board.addPciBoard(0x300, 0x34, "B2");
  auto w = loadedWindow();
  EXPECT_EQ(entries(*w),
            (std::vector<std::string>{"No Board Currently Selected", "PCI-LTC/RG1 (rev. B2 )  at  300"}));
  EXPECT_EQ(w->cboBrdLst.listIndex(), 1);
  EXPECT_EQ(w->cboBrdLst.itemData(1), 0x300);
  EXPECT_EQ(w->boardAddress, 0x300);
  EXPECT_EQ(w->boardKind, 4);
}

// PrintTo makes a failing case show its short name instead of a dump of the struct's bytes.
struct EntryCase {
  const char* what;
  std::function<void(SimulatedBoard&)> setUp;
  std::vector<std::string> entries;  // after the first
  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }
};

class ScanNaming : public UsbWindowTest, public ::testing::WithParamInterface<EntryCase> {};

// The setup must run before the window loads. The expected list is the fixed first entry followed
// by the case's own, so a case with no entries checks that nothing was added.
TEST_P(ScanNaming, ListEntries) {
  GetParam().setUp(board);
  auto w = loadedWindow();
  std::vector<std::string> want{"No Board Currently Selected"};
  want.insert(want.end(), GetParam().entries.begin(), GetParam().entries.end());
  EXPECT_EQ(entries(*w), want);
}

// The comparison is exact, spacing included: IOR and MMR entries have no revision and single
// spaces around "at", while ISA and PCI entries have "(rev. 03 )" and double spaces.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ScanNaming,
    ::testing::Values(
        EntryCase{
            "IorAtCC00", [](SimulatedBoard& b) { b.addBoard(0xCC00, kBoardIOR); }, {"PC-LTC/IOR at CC00"}},
        EntryCase{"MmrAt200", [](SimulatedBoard& b) { b.addBoard(0x200, kBoardMMR); }, {"PC-LTC/MMR at 200"}},
        EntryCase{"IsaVitc",
                  [](SimulatedBoard& b) { b.addIsaBoard(0x220, kIsaFamilyVITC, "RDR", "03"); },
                  {"PC-VITC/RDR (rev. 03 )  at  220"}},
        EntryCase{"IsaLtcAndVltc",
                  [](SimulatedBoard& b) {
                    // Two boards of different families in one scan: each must get its own family,
                    // model and revision, with nothing carried over from the board before it.
                    b.addIsaBoard(0x280, kIsaFamilyLTC, "GEN", "11");
                    b.addIsaBoard(0x2A0, kIsaFamilyVLTC, "RG2", "12");
                  },
                  {"PC-LTC/GEN (rev. 11 )  at  280", "PC-VLTC/RG2 (rev. 12 )  at  2A0"}},
        // An unknown family or model keeps the previous name (empty at first).
        EntryCase{
            "IsaUnknownFamily", [](SimulatedBoard& b) { b.addIsaBoard(0x320, 0x11, "XYZ", "01"); }, {"320"}},
        EntryCase{
            "PciUnlistedModelFirst", [](SimulatedBoard& b) { b.addPciBoard(0x1000, 0x64, "01"); }, {"1000"}},
        EntryCase{"PciUnlistedModelAfterNamed",
                  [](SimulatedBoard& b) {
                    // 0xC4 names the first board, but 0xB4 has no name of its own, so the second
                    // entry keeps the whole previous text, revision included. It reads rev. 01
                    // although that board reports 02; only the address 1100 is its own.
                    b.addPciBoard(0x1000, 0xC4, "01");
                    b.addPciBoard(0x1100, 0xB4, "02");
                  },
                  {"PCI-VITC/RG1 (rev. 01 )  at  1000", "PCI-VITC/RG1 (rev. 01 )  at  1100"}},
        // A kind outside 1..4 is probed but not listed.
        EntryCase{"UnknownKind", [](SimulatedBoard& b) { b.addBoard(0x380, 7); }, {}}),
    [](const auto& info) { return std::string(info.param.what); });

struct ModelCase {
  std::uint8_t config;
  const char* name;
  friend void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }
};

class PciModels : public UsbWindowTest, public ::testing::WithParamInterface<ModelCase> {};

// The count is asserted first so that item 1 is sure to exist when it is read.
TEST_P(PciModels, Register8UpperBitsNameFamilyAndModel) {
  board.addPciBoard(0xDE00, GetParam().config, "R7");
  auto w = loadedWindow();
  ASSERT_EQ(w->cboBrdLst.listCount(), 2);
  EXPECT_EQ(w->cboBrdLst.item(1), std::string(GetParam().name) + " (rev. R7 )  at  DE00");
}

// Only the upper four bits choose the name: 0x3F gives the same name as 0x34 in the test above,
// and 0xF4 shows again that set lower bits change nothing. The names are compared with letter
// case, so 0xA0 must give "GeN".
INSTANTIATE_TEST_SUITE_P(Table, PciModels,
                         ::testing::Values(ModelCase{0x10, "PCI-LTC/RDR"}, ModelCase{0x20, "PCI-LTC/GEN"},
                                           ModelCase{0x3F, "PCI-LTC/RG1"}, ModelCase{0x40, "PCI-VITC/RDR"},
                                           ModelCase{0x50, "PCI-VLTC/RDR"}, ModelCase{0x70, "PCI-VLTC/RG2"},
                                           ModelCase{0x80, "PCI-VITC/GEN"}, ModelCase{0xA0, "PCI-VLTC/GeN"},
                                           ModelCase{0xC0, "PCI-VITC/RG1"}, ModelCase{0xD0, "PCI-VLTC/RG3"},
                                           ModelCase{0xF4, "PCI-VLTC/RG1"}));

// The board at 0x300 is added first but listed second, since the list follows the probe order and
// 0x1100 is probed earlier. Choosing entry 0 leaves address and kind as they were; choosing entry
// 2 replaces both, and the name is kept without the address at its end.
TEST_F(UsbWindowTest, TwoBoardsFirstProbedIsSelectedAndTheFirstEntryChangesNothing) {
  board.addPciBoard(0x300, 0x34, "A1");
  board.addIsaBoard(0x1100, kIsaFamilyLTC, "RDR", "05");
  auto w = loadedWindow();
  ASSERT_EQ(w->cboBrdLst.listCount(), 3);
  EXPECT_EQ(w->cboBrdLst.item(1), "PC-LTC/RDR (rev. 05 )  at  1100");
  EXPECT_EQ(w->boardAddress, 0x1100);
  EXPECT_EQ(w->boardKind, kBoardISA);
  w->cboBrdLst.setListIndex(0);
  EXPECT_EQ(w->boardAddress, 0x1100);
  EXPECT_EQ(w->boardKind, kBoardISA);
  w->cboBrdLst.setListIndex(2);
  EXPECT_EQ(w->boardAddress, 0x300);
  EXPECT_EQ(w->boardKind, kBoardPCI);
  EXPECT_EQ(w->boardName, "PCI-LTC/RG1 (rev. A1 )  at  ");
}

// The exact sequence is checked because each step builds on the one before. Register 8 is read to
// test bit 2, the control register is read as 0x05 and cleared, the four bytes at 0x20 and two
// commands are sent, and control is written back last as 0x45, the old 0x05 with 0x40 added.
TEST_F(UsbWindowTest, InitialisationOfAPciBoard) {
  auto& b = board.addPciBoard(0x300, 0x34, "A1");
  b.setRegister(kRegControl, 0x05);
  board.recordCalls = true;
  auto w = loadedWindow();
  auto first = std::find(board.calls.begin(), board.calls.end(), Call{"GET_DLL_INFO", 0, 0, 0});
  ASSERT_NE(first, board.calls.end());
  // Drops the scan and the information call. The assertion above is needed because first + 1 would
  // be invalid if the call had not been found.
  std::vector<Call> init(first + 1, board.calls.end());
  EXPECT_EQ(init, (std::vector<Call>{{"READ_1BYTE", 0x300, 0x08, 0x34},
                                     {"READ_1BYTE", 0x300, 0x2E, 0x05},
                                     {"WRITE_1BYTE", 0x300, 0x2E, 0x00},
                                     {"WRITE_4BYTES", 0x300, 0x20, 0x80808080u},
                                     {"SEND_COMMAND", 0x300, 0, 0x5A},
                                     {"SEND_COMMAND", 0x300, 0, 0x2F},
                                     {"WRITE_1BYTE", 0x300, 0x2E, 0x45}}));
  EXPECT_TRUE(b.captureOn());
}

// 0x30 differs from 0x34 only in bit 2. Reading it must be the last call, so the control register
// is neither read nor written and capture stays off.
TEST_F(UsbWindowTest, InitialisationStopsWithoutLine21AndIsOnlyForPciBoards) {
  auto& b = board.addPciBoard(0x300, 0x30, "A1");  // bit 2 clear
  board.recordCalls = true;
  loadedWindow();
  EXPECT_EQ(board.calls.back(), (Call{"READ_1BYTE", 0x300, 0x08, 0x30}));
  EXPECT_FALSE(b.captureOn());

  // A second simulated board keeps the PCI board above out of this scan. For an ISA board nothing
  // may follow the information call, not even the read of register 8.
  SimulatedBoard isa;
  isa.addIsaBoard(0x300, kIsaFamilyLTC, "RDR", "01");
  isa.recordCalls = true;
  auto w = forms::makeForm<frmL21USB>(nox, isa);
  w->load();
  EXPECT_EQ(isa.calls.back().name, "GET_DLL_INFO");
}

// The expected bytes are a std::string because they may contain zero bytes, which a plain C string
// could not hold.
struct WordCase {
  const char* what;
  RegisterOffset reg;
  std::uint32_t word;
  std::string bytes;
  friend void PrintTo(const WordCase& c, std::ostream* os) { *os << c.what; }
};

class DataWords : public UsbWindowTest, public ::testing::WithParamInterface<WordCase> {};

// Pinning the status register makes the cycle go on to the data words although nothing was fed.
// The register under test is set after loading.
TEST_P(DataWords, BytesQueuedFromOneWord) {
  auto& b = board.addPciBoard(0x300);
  auto w = loadedWindow();
  b.pin(kRegStatus, kStatusDataReady);
  setWord(b, GetParam().reg, GetParam().word);
  w->USB_ReadAndQueueData();
  EXPECT_EQ(takeQueued(), GetParam().bytes);
}

// 0xC000C1C8 gives 0x48 then 0x41: low byte first, with the top bit of each removed. The highest
// byte must be 0xC0, so 0x40, 0xC1 and 0x80 queue nothing, and the byte below it is ignored. A
// null pair is queued only from 0x50. It is built with a count because a literal would end at the
// first zero byte.
INSTANTIATE_TEST_SUITE_P(
    Table, DataWords,
    ::testing::Values(WordCase{"NullPairFrom50", 0x50, 0xC0008080u, std::string(2, '\0')},
                      WordCase{"NullPairFrom54", 0x54, 0xC0008080u, ""},
                      WordCase{"NullPairFrom58", 0x58, 0xC0008080u, ""},
                      WordCase{"NullPairFrom5C", 0x5C, 0xC0008080u, ""},
                      WordCase{"ParityDropped", 0x54, 0xC000C1C8u, "\x48\x41"},
                      WordCase{"UnusedBitsIgnored", 0x5C, 0xC0FFC1C8u, "\x48\x41"},
                      WordCase{"NotNew", 0x50, 0x4000C1C8u, ""}, WordCase{"OtherTag", 0x50, 0xC100C1C8u, ""},
                      WordCase{"TagZero", 0x58, 0x8000C1C8u, ""}),
    [](const auto& info) { return std::string(info.param.what); });

// The word at 0x58 is not new and is skipped without ending the cycle, so 0x5C is still read.
// Three pairs are queued, hence three rounds of the event pump and not four.
TEST_F(UsbWindowTest, FourWordsInRegisterOrderOnePumpPerPair) {
  auto& b = board.addPciBoard(0x300);
  auto w = loadedWindow();
  b.pin(kRegStatus, kStatusDataReady);
  setWord(b, 0x50, captionWord('A', 'B'));
  setWord(b, 0x54, captionWord('C', 'D'));
  setWord(b, 0x58, 0);  // not new
  setWord(b, 0x5C, captionWord('E', 'F'));
  int before = fx.pump.processCount();
  w->USB_ReadAndQueueData();
  EXPECT_EQ(fx.pump.processCount() - before, 3);
  EXPECT_EQ(takeQueued(), "ABCDEF");
}

// Status 0x01 announces data, but mode 0x1F is not 0x1E, so no data word is read. The write of 0
// to 0x2F must come all the same.
TEST_F(UsbWindowTest, ModeRegisterNot1EReadsNoDataButReleases) {
  auto& b = board.addPciBoard(0x300);
  auto w = loadedWindow();
  b.feedPair('H', 'I');
  b.pin(kRegCaptureMode, 0x1F);
  board.recordCalls = true;
  w->USB_ReadAndQueueData();
  EXPECT_EQ(board.calls, (std::vector<Call>{{"READ_1BYTE", 0x300, 0xFE, 0x01},
                                            {"READ_1BYTE", 0x300, 0x0F, 0x1F},
                                            {"WRITE_1BYTE", 0x300, 0x2F, 0x00}}));
  EXPECT_EQ(nox.pendingBytes(), 0u);
}

// Status 0x00 ends the cycle at once: no mode read and no release write, so three idle cycles cost
// exactly three reads.
TEST_F(UsbWindowTest, EmptyCycleIsOneRead) {
  board.addPciBoard(0x300);
  auto w = loadedWindow();
  board.recordCalls = true;
  for (int i = 0; i < 3; ++i) w->USB_ReadAndQueueData();
  EXPECT_EQ(board.calls, std::vector<Call>(3, Call{"READ_1BYTE", 0x300, 0xFE, 0x00}));
}

// Unlike the test without a board, one is selected here and its kind is set. The read cycle must
// still make no board call for it.
TEST_F(UsbWindowTest, KindOneToThreeIsListedButNeverRead) {
  board.addBoard(0x200, kBoardMMR);
  auto w = loadedWindow();
  EXPECT_EQ(w->boardKind, kBoardMMR);
  board.recordCalls = true;
  w->USB_ReadAndQueueData();
  EXPECT_TRUE(board.calls.empty());
}

// showForm() alone does not start capture, as firstActivation is still true after it. activated()
// then blocks in the loop until the scheduled stop, so the check for a second activation has to
// run from a timed callback. A second loop would raise the depth to 2.
TEST_F(UsbWindowTest, FirstActivationStartsCaptureOnce) {
  board.addPciBoard(0x300);
  outputOn();
  auto w = loadedWindow();
  w->showForm();
  EXPECT_EQ(st.InputFilterType, 2);
  EXPECT_EQ(w->top(), main->height());
  EXPECT_TRUE(w->firstActivation);
  int loops = 0;
  after(10, [&] {
    loops = nox.captureDepth();
    w->activated();  // a second activation inside the loop starts nothing
    loops = std::max(loops, nox.captureDepth());
  });
  stopAfter(20);
  w->activated();
  EXPECT_EQ(loops, 1);
  EXPECT_FALSE(w->firstActivation);
  // The loop polled the board without waiting long between cycles.
  EXPECT_GT(board.reads[kRegStatus], 5);
}

// The board filter is selected from inside another filter's capture loop:
// that loop reads the board too, and the board window's first activation
// comes in the event round of one of its read cycles.
TEST_F(UsbWindowTest, LoopStartedFromAReadCyclesEventRoundReadsOnInOrder) {
  // Posting to the pump makes the activation arrive in an event round, so the inner loop starts
  // while the outer cycle is unfinished; depth 2 confirms the nesting. Words read by the outer
  // cycle but queued only after the inner loop would put the letters out of order. The capture
  // marks and line breaks are removed before comparing, searching from the start each time because
  // erasing shifts the positions.
  auto& b = board.addPciBoard(0x300);
  auto w = loadedWindow();
  b.feedBytes("ABCDEFGH");
  after(1, [&] { fx.pump.post([&] { w->activated(); }); });
  int depth = 0;
  after(30, [&] { depth = nox.captureDepth(); });
  stopAfter(50);
  nox.runCapture();
  EXPECT_EQ(depth, 2);
  std::string drained = main->raw.text();
  for (const std::string marker : {"[*** START CAPTURE ***]", "[*** END CAPTURE ***]", "\r\n"})
    for (auto at = drained.find(marker); at != std::string::npos; at = drained.find(marker))
      drained.erase(at, marker.size());
  EXPECT_EQ(drained, "ABCDEFGH");
  EXPECT_EQ(b.pendingWords(), 0u);
}

// The bytes and the stop are set up first because activated() returns only when the loop ends.
// "MORE" has no carriage return after it, so it is missing from the output events and leaves the
// flush timer running.
TEST_F(UsbWindowTest, CaptionsFromTheBoardReachTheOutputSide) {
  auto& b = board.addPciBoard(0x300);
  outputOn();
  b.feedBytes(cc::popOn({"FROM THE", "BOARD"}));
  b.feedBytes(cc::RU2() + cc::PAC(15) + "ROLL" + cc::CR() + "MORE");
  stopAfter(1000);
  nox.selectInputFilter(core::FilterKind::L21USB);
  auto w = factory.usb.lock();
  ASSERT_TRUE(w);
  w->activated();
  EXPECT_EQ(b.pendingWords(), 0u);
  // Roll-up after the pop-on caption erased the board first.
  EXPECT_EQ(out->events(), (std::vector<std::string>{"P:FROM THE|BOARD", "P:", "L:ROLL"}));
  EXPECT_EQ(w->rtbDM.text(), memoryText(nox.l21().DM()));
  // The unfinished roll-up line armed the flush timer.
  EXPECT_TRUE(w->TimerFlushTimer.timerEnabled());
}

// The board delivers a null pair every frame while no caption comes: that
// is no caption data, and the paused line is still finished.
TEST_F(UsbWindowTest, NullPairsFromTheBoardDoNotHoldTheFlushBack) {
  // The pace of 1001/30 is about 33.4 ms a frame on the simulated clock. At 4 s only the erase has
  // gone out; by 8 s the line has followed. The "null byte" status at 7 s proves that null pairs
  // kept coming, so they cannot have restarted the timer each time.
  auto& b = board.addPciBoard(0x300);
  b.nullsWhenIdle = true;
  board.pacePerFrame([this] { return fx.clock.nowMs(); }, 1001.0 / 30.0);
  outputOn();
  b.feedBytes(cc::RU2() + cc::PAC(15) + "PAUSED");
  std::vector<std::string> at4000;
  after(4000, [&] { at4000 = out->events(); });
  // Null pairs still coming in at 7 s.
  std::string statusAt7000;
  after(7000, [&] { statusAt7000 = main->lastStatus; });
  stopAfter(8000);
  nox.selectInputFilter(core::FilterKind::L21USB);
  factory.usb.lock()->activated();
  EXPECT_EQ(at4000, std::vector<std::string>{"P:"});
  EXPECT_EQ(statusAt7000, "null byte");
  EXPECT_EQ(out->events(), (std::vector<std::string>{"P:", "L:PAUSED"}));
}

// The first 5000 ms let the timer fire once and switch itself off. It is then armed again so that
// hideForm() has a running timer to stop, and the further 20000 ms show that no late tick queues
// anything.
TEST_F(UsbWindowTest, TheFlushTimerActsOnceAndHidingStopsIt) {
  board.addPciBoard(0x300);
  auto w = loadedWindow();
  w->showForm();
  w->restartFlushTimer();
  fx.clock.advance(5000);
  // Nothing to finish: nothing is queued, and the timer is off until the
  // decoder arms it again.
  EXPECT_EQ(nox.pendingBytes(), 0u);
  EXPECT_FALSE(w->TimerFlushTimer.timerEnabled());
  w->restartFlushTimer();
  w->hideForm();
  EXPECT_FALSE(w->TimerFlushTimer.timerEnabled());
  EXPECT_TRUE(st.bStopCapture);
  EXPECT_FALSE(w->visible());
  fx.clock.advance(20000);
  EXPECT_EQ(nox.pendingBytes(), 0u);
}

// Selecting the serial filter blocks in its loop until the click on the board's menu item, so both
// callbacks must be scheduled beforehand. lastPort() is called inside them because each serial
// window has its own port, open only by then.
TEST_F(UsbWindowTest, SwitchingBetweenTheFiltersWhileCaptionsFlow) {
  auto& b = board.addPciBoard(0x300);
  outputOn();
  // The serial box sends a caption, then the operator moves to the board,
  // which plays one, then back to the serial box.
  after(10, [&] { lastPort().receive(cc::popOn({"SERIAL ONE"})); });
  after(20, [&] {
    b.feedBytes(cc::popOn({"BOARD TWO"}));
    main->l21USB.click();  // ends the serial loop
  });
  nox.selectInputFilter(core::FilterKind::L21Serial);
  ASSERT_TRUE(factory.serial.expired());
  // This shared pointer keeps the board window alive after the switch back, so its flush timer can
  // still be checked at the end.
  auto usb = factory.usb.lock();
  ASSERT_TRUE(usb);
  after(100, [&] { main->l21Serial.click(); });
  after(110, [&] { lastPort().receive(cc::popOn({"SERIAL THREE"})); });
  stopAfter(200);
  usb->activated();
  EXPECT_FALSE(usb->TimerFlushTimer.timerEnabled());
  EXPECT_EQ(out->events(), (std::vector<std::string>{"P:SERIAL ONE", "P:BOARD TWO", "P:SERIAL THREE"}));
}

}  // namespace
}  // namespace k21::inputs::testing
