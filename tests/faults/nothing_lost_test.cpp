// Nothing lost: a long randomized stream goes into the decoder box's line
// in bursts of up to 8 KiB, far more than the input queue holds (1023
// bytes), as fast as the line takes them. Every byte the line carried must
// be read by the port, go through the queue and the drain in order, and be
// decoded: what the drain passed on (the raw history pane sees each byte
// just before the decoder does) is the stream itself, without the zero
// bytes the drain consumes (the roll-up flush adds no byte); and a decoder
// of our own, fed the same with the flushes where they fell, ends where the
// program's decoder ended.
//
//   K21_FAULT_STREAM_BYTES=20000000   a longer stream (default 256 KiB)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "line21/in_l21.h"
#include "tests/faults/fault_rig.h"

namespace k21::faults {
namespace {

class NoWindow : public line21::DecoderHost {
 public:
  Integer l21Channel() const override { return 0; }
  line21::DecoderWindow* activeL21Window() override { return nullptr; }
};

// "same" or where two byte strings first differ.
std::string difference(const std::string& got, const std::string& want) {
  if (got == want) return "same";
  std::size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "first difference at byte " + std::to_string(i) + " of " + std::to_string(want.size()) + " (got " +
         std::to_string(got.size()) + " bytes)";
}

TEST(NothingLost, EveryByteReceivedIsDecodedInOrderThroughBurstsLargerThanTheQueue) {
  const auto total = static_cast<std::size_t>(envNumber("K21_FAULT_STREAM_BYTES", 256 * 1024));
  std::string drained;
  bool collecting = false;
  // Bytes drained when each flush fell due, and when it had drained what was
  // queued then.
  std::vector<std::pair<std::size_t, std::size_t>> flushes;
  std::size_t mostHeld = 0;
  Rig rig("k21_fault_nothing_lost");
  std::unique_ptr<LineWriter> writer;
  const ReceiveTap& tap = rig.ports->tap;
  std::size_t tapStart = 0;
  QElapsedTimer clock;

  Script s;
  s.everyTick = [&] { rig.pullBoard(); };
  s.then(
      "the decoder box's port captures", [&] { return rig.capturing(); }, 15000);
  s.act("the stream starts", [&] {
    forms::RichTextPane& raw = rig.nox->state().frmNox->rtbRawHistory();
    watch(raw, [&, pane = &raw](forms::Prop p) {
      if (p != forms::Prop::Inserted || !collecting) return;
      const forms::RichTextPane::Run& r = pane->lastInsert();
      drained.append(pane->text(), r.start, r.length);
      mostHeld = std::max(mostHeld, rig.nox->heldBytes());
    });
    auto w = rig.serialWindow();
    w->TimerFlushTimer.onTimer = [&, flush = w->TimerFlushTimer.onTimer] {
      const std::size_t due = drained.size();
      flush();
      flushes.emplace_back(due, drained.size());
    };
    tapStart = tap.bytes.size();
    collecting = true;
    clock.start();
    writer = std::make_unique<LineWriter>(rig.inLine->master(), randomBytes(total, 2108), 8192, 50e6, 1802);
  });
  s.then(
      "all of it is read and drained",
      [&] { return writer->done() && tap.bytes.size() - tapStart >= total && rig.nox->pendingBytes() == 0; },
      static_cast<int>(60000 + total / 20));
  s.atEnd = [&] {
    collecting = false;
    rig.nox->stopCapture();
  };
  rig.run(s);
  const std::int64_t ms = clock.elapsed();
  ASSERT_EQ(s.failure(), "") << (writer ? std::to_string(writer->written()) : std::string("0"))
                             << " written, " << tap.bytes.size() - tapStart << " read, "
                             << rig.nox->pendingBytes() << " pending";

  // The port read the line's bytes, all of them, in order.
  const std::string received = tap.bytes.substr(tapStart);
  EXPECT_EQ(difference(received, writer->stream()), "same");

  // The drain passed them on in order, the zero bytes consumed.
  std::string expected = received;
  std::erase(expected, '\0');
  EXPECT_EQ(difference(drained, expected), "same");

  // And the decoder decoded them: one of our own, fed the same, with each
  // flush where it fell (after the bytes it drained first, and only when
  // none of them went on with the line), ends alike.
  NoWindow host;
  line21::InL21 reference(host);
  reference.initL21();
  std::string line;
  std::size_t fed = 0;
  auto feedTo = [&](std::size_t n) {
    for (; fed < n && fed < expected.size(); ++fed) reference.FilterL21(std::string(1, expected[fed]), line);
  };
  for (const auto& [due, drainedFirst] : flushes) {
    feedTo(due);
    const std::uint64_t armed = reference.flushArmings();
    feedTo(drainedFirst);
    if (reference.flushArmings() == armed) reference.flushRollUp(line);
  }
  feedTo(expected.size());
  EXPECT_EQ(rig.nox->l21().dumpMemories(), reference.dumpMemories());

  // The bursts were larger than the queue: the port delivered more than
  // 1023 bytes in one receive event, and bytes waited behind the queue.
  EXPECT_GT(tap.largestBurst, static_cast<std::size_t>(core::kQueueSize - 1));
  EXPECT_GT(mostHeld, 0u);
  EXPECT_TRUE(rig.board.board.errors().empty());
  std::printf(
      "[ nothing lost ] %zu bytes in %lld ms (%.0f bytes/s) in %llu receive events, largest %zu, most "
      "held behind the queue %zu, %zu flushes, %zu zero bytes\n",
      total, static_cast<long long>(ms), 1000.0 * static_cast<double>(total) / static_cast<double>(ms),
      static_cast<unsigned long long>(tap.events), tap.largestBurst, mostHeld, flushes.size(),
      static_cast<std::size_t>(std::count(received.begin(), received.end(), '\0')));
}

}  // namespace
}  // namespace k21::faults
