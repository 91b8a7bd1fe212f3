// Noise on the decoder box's line: random bytes, 0 to 255, for a while, in
// bursts of up to 1.5 KiB at 3000 bytes a second (25 times what a decoder
// box sends at 1200 baud). The program must keep its event loop turning,
// keep every invariant of its decoder, panes, queue and board output after
// every tick, send the board only well-formed frames, hold its memory, and
// decode a real caption as soon as the noise stops.
//
//   K21_FAULT_NOISE_SECONDS=300   a longer run (default 20 s)
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "line21/in_l21.h"
#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

long residentKiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// The first invariant that does not hold, or empty.
std::string brokenInvariant(Rig& rig) {
  const line21::InL21& l21 = rig.nox->l21();
  const auto& st = l21.state();
  if (st.curRow < 1 || st.curRow > line21::kRows || st.curCol < 1 || st.curCol > line21::kCols)
    return "decoder cursor at " + std::to_string(st.curRow) + ":" + std::to_string(st.curCol);
  if (!((l21.DM() == 1 && l21.NM() == 2) || (l21.DM() == 2 && l21.NM() == 1))) return "memory roles";
  for (Integer m = 1; m <= 2; ++m) {
    for (Integer i = 1; i <= line21::kRows; ++i)
      if (l21.row(m, i).size() != static_cast<std::size_t>(line21::kCols)) return "a row not 32 characters";
  }
  auto w = rig.serialWindow();
  if (!w) return "the decoder box's window is gone";
  // The panes follow the memories while the decoder's text gate is open;
  // a pair decoded while it is closed waits for the next byte that opens it.
  if (st.channelOpen && !w->panesStale()) {
    if (w->rtbDM.text() != l21.memoryText(l21.DM())) return "displayed memory pane out of step";
    if (w->rtbNM.text() != l21.memoryText(l21.NM())) return "non-displayed memory pane out of step";
  }
  auto main = rig.nox->state().frmNox;
  // Emptied when over the limit, before the next byte: the limit, one
  // byte, and a capture marker at most.
  for (forms::RichTextPane* pane : {&main->rtbRawHistory(), &main->rtbReadHistory()})
    if (pane->length() > core::kHistoryLimit + 64)
      return pane->name() + " holds " + std::to_string(pane->length());
  for (const auto& run : main->rtbReadHistory().runs())
    if (run.color != forms::kBlack && run.color != forms::rgb(255, 0, 0)) return "a readable pane colour";
  auto out = rig.outWindow();
  if (!out) return "the output window is gone";
  const display::DisplayState& ds = out->displayState();
  if (ds.bufferedCount < 0 || ds.bufferedCount > display::kBoardRows) return "board line buffer count";
  for (const std::string& line : ds.lineBuffer)
    if (line.size() > static_cast<std::size_t>(line21::kCols)) return "a buffered board line over 32";
  if (!rig.board.board.errors().empty()) return "board frame: " + rig.board.board.errors().front().message;
  for (int r = 1; r <= display::BoardEmulator::kRows; ++r)
    if (rig.board.board.row(r).size() != static_cast<std::size_t>(display::BoardEmulator::kColumns))
      return "a board row not 32 cells";
  return {};
}

TEST(Noise, RandomBytesOnTheDecoderBoxsLineForAWhile) {
  const long seconds = envNumber("K21_FAULT_NOISE_SECONDS", 20);
  constexpr double kRate = 3000;
  std::string broken;
  std::uint64_t checks = 0;
  long residentAtStart = 0, residentAtEnd = 0;
  std::size_t mostPending = 0;
  Rig rig("k21_fault_noise");
  std::unique_ptr<LineWriter> writer;
  QElapsedTimer drainedIn;

  Script s;
  s.everyTick = [&] {
    rig.pullBoard();
    if (!writer) return;
    mostPending = std::max(mostPending, rig.nox->pendingBytes());
    ++checks;
    if (broken.empty()) broken = brokenInvariant(rig);
  };
  s.then(
      "the decoder box's port captures", [&] { return rig.capturing(); }, 15000);
  s.act("the noise starts", [&] {
    residentAtStart = residentKiB();
    s.measuring = true;
    writer = std::make_unique<LineWriter>(rig.inLine->master(),
                                          randomBytes(static_cast<std::size_t>(kRate * seconds), 2021), 1536,
                                          kRate, 1200);
  });
  s.then(
      "it goes on for a while", [&] { return writer->done(); }, static_cast<int>(seconds * 1000 + 20000));
  s.act("and stops", [&] {
    s.measuring = false;
    drainedIn.start();
  });
  s.then("what came is drained",
         [&] { return rig.ports->tap.bytes.size() >= writer->written() && rig.nox->pendingBytes() == 0; });
  s.act("a real caption comes in", [&] {
    residentAtEnd = residentKiB();
    // A control code the noise did not end with, so the caption's own
    // first code is not taken for a repetition.
    rig.inLine->send(e2e::cc::ctrl(0x14, 0x2C) + popOn({"AFTER THE NOISE"}));
  });
  s.then(
      "it reaches the board", [&] { return rig.boardShows("AFTER THE NOISE"); }, 5000);
  s.atEnd = [&] { rig.nox->stopCapture(); };
  rig.run(s);

  EXPECT_EQ(s.failure(), "") << rig.board.board.reflector();
  EXPECT_EQ(broken, "") << "after " << checks << " checks";
  // The event loop kept turning all through the noise: ticks came every
  // second on average, and none was held back for long. The margins hold
  // under the sanitizers on a busy machine; how short the gaps are on a
  // quiet one is a figure of bench/perf (run_perf burst panes).
  EXPECT_GT(checks, static_cast<std::uint64_t>(seconds));
  EXPECT_LE(s.longestGapMs(), 10000);
  // (Under the address sanitizer freed memory is held back on purpose.)
  if (!underSanitizers()) {
    EXPECT_LE(residentAtEnd - residentAtStart, 32 * 1024);
  }
  EXPECT_TRUE(rig.messages.shown.empty()) << rig.messages.shown.front();
  std::printf(
      "[ noise ] %zu random bytes over %ld s: %llu invariant checks, longest event gap %lld ms, most "
      "pending %zu, resident %+ld KiB, %llu board frames\n",
      writer ? writer->written() : 0, seconds, static_cast<unsigned long long>(checks),
      static_cast<long long>(s.longestGapMs()), mostPending, residentAtEnd - residentAtStart,
      static_cast<unsigned long long>(rig.board.board.framesRead()));
}

}  // namespace
}  // namespace k21::faults
