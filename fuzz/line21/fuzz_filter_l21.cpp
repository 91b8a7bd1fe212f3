// Arbitrary byte streams into the Line-21 decoder. The first byte picks the
// channel (0..8, its value mod 9) and, from 128 up, that the roll-up flush
// falls due every 13th byte; the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "line21/in_l21.h"

namespace {

using namespace k21::line21;
using k21::Integer;

class Window : public DecoderWindow {
 public:
  explicit Window(const InL21*& l21) : l21_(l21) {}
  void showMemoryPanes() override {
    // Draw the panes now and then, as the program does when it gets round to it.
    if (++calls_ % 64 == 0 && l21_) {
      K21_FUZZ_CHECK(l21_->memoryText(l21_->NM()).size() == kMemoryTextLength);
      K21_FUZZ_CHECK(l21_->memoryText(l21_->DM()).size() == kMemoryTextLength);
    }
  }
  void restartFlushTimer() override {}
  void cmdShowDM_Click() override {}
  void cmdShowNM_Click() override {}

 private:
  const InL21*& l21_;
  unsigned calls_ = 0;
};

class Host : public DecoderHost {
 public:
  explicit Host(DecoderWindow& w) : w_(w) {}
  Integer l21Channel() const override { return channel; }
  DecoderWindow* activeL21Window() override { return &w_; }
  Integer channel = 0;

 private:
  DecoderWindow& w_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const InL21* shared = nullptr;
  Window window(shared);
  Host host(window);
  host.channel = static_cast<Integer>(data[0] % 9);
  const bool flushes = data[0] >= 128;
  InL21 l21(host);
  shared = &l21;
  std::string in(1, '\0'), out;
  for (std::size_t i = 1; i < size; ++i) {
    in[0] = static_cast<char>(data[i]);
    const Integer style = l21.FilterL21(in, out);
    K21_FUZZ_CHECK(style == kStyleNone || style == kStylePage || style == kStylePaint || style == kStyleLine);
    K21_FUZZ_CHECK(out.size() <= static_cast<std::size_t>(kCols));
    if (style == kStyleLine) K21_FUZZ_CHECK(out.empty() || out.size() == static_cast<std::size_t>(kCols));
    // Painting happens in paint-on mode only.
    if (style == kStylePaint) K21_FUZZ_CHECK(l21.state().captionMode == 2);
    if (flushes && i % 13 == 0) {
      const auto pairBefore = l21.state();
      const Integer flushed = l21.flushRollUp(out);
      K21_FUZZ_CHECK(flushed == kStyleNone || flushed == kStyleLine);
      K21_FUZZ_CHECK(flushed == kStyleNone ? out.empty() : out.size() == static_cast<std::size_t>(kCols));
      // The flush is no pair.
      K21_FUZZ_CHECK(l21.state().lastFirst == pairBefore.lastFirst && l21.state().lastSecond == pairBefore.lastSecond);
      K21_FUZZ_CHECK(l21.state().pairFirst == pairBefore.pairFirst);
      // Once: nothing is left to finish.
      K21_FUZZ_CHECK(flushed == kStyleNone || l21.flushRollUp(out) == kStyleNone);
    }
    k21::line21::fuzzing::checkCursor(l21);
    // A row changes one character at a time: checking the pages every few
    // bytes and at the end finds any change of length.
    if (i % 16 == 0) k21::line21::fuzzing::checkDecoder(l21);
  }
  k21::line21::fuzzing::checkDecoder(l21);
  return 0;
}
