// Any bytes as a SubRip or WebVTT file (the first byte picks the format the
// name would give): the reader must not crash, must give captions in start
// order within the bounds, each with its times in order and no empty line;
// problems name lines of the input. Every caption is laid out for the
// board: rows within 32 columns, states in time order.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/inputs/timed_layout_check.h"
#include "inputs/timed_captions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace k21::inputs;
  if (size == 0) return 0;
  const TimedFormat format = (data[0] & 1) ? TimedFormat::WebVTT : TimedFormat::SubRip;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  TimedReadResult r = readTimedCaptions(bytes, format);
  K21_FUZZ_CHECK(r.ok() || r.status == TimedStatus::NoCaptions);
  K21_FUZZ_CHECK(r.ok() == !r.captions.empty());
  K21_FUZZ_CHECK(r.problems.size() <= kMaxTimedProblems);
  std::size_t lines = 1;
  for (char c : bytes) lines += (c == '\n' || c == '\r');
  for (const TimedProblem& p : r.problems) K21_FUZZ_CHECK(p.line >= 1 && p.line <= lines);
  for (std::size_t i = 0; i < r.captions.size(); ++i) {
    const TimedCaption& c = r.captions[i];
    K21_FUZZ_CHECK(c.startMs >= 0 && c.endMs >= c.startMs);
    if (i > 0) K21_FUZZ_CHECK(r.captions[i - 1].startMs <= c.startMs);
    K21_FUZZ_CHECK(!c.lines.empty() && c.lines.size() <= kMaxTimedCaptionLines);
    for (const std::string& l : c.lines) {
      K21_FUZZ_CHECK(!l.empty() && l.size() <= kMaxTimedLineBytes);
      K21_FUZZ_CHECK(l.front() != ' ' && l.back() != ' ');
    }
  }

  k21::fuzz::checkBoardLayout(r.captions, 3);
  return 0;
}
