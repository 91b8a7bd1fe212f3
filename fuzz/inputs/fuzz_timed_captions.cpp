// Any bytes as a SubRip or WebVTT file (the first byte picks the format the
// name would give): the reader must not crash, must give captions in start
// order within the bounds, each with its times in order and no empty line;
// problems name lines of the input. Every caption is laid out for the
// board: rows within 32 columns, states in time order.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "fuzz/inputs/timed_checks.h"
#include "inputs/timed_captions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace k21::inputs;
  if (size == 0) return 0;
  const TimedFormat format = (data[0] & 1) ? TimedFormat::WebVTT : TimedFormat::SubRip;
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  TimedReadResult r = readTimedCaptions(bytes, format);
  k21::fuzz::checkReadResult(r, bytes);
  k21::fuzz::checkBoardLayout(r.captions, 3);
  return 0;
}
