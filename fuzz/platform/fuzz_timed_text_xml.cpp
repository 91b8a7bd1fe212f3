// Any bytes as a digital-cinema timed text file: the reader must not crash,
// hang or expand the file; it gives captions in start order within the
// bounds, each with its times in order and no empty or space-edged line,
// never more text than the file holds (no entity is expanded); problems
// name lines of the input; the same bytes read the same. Every caption is
// laid out for the board: rows within 32 columns, states in time order.
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz/fuzz_check.h"
#include "fuzz/inputs/timed_checks.h"
#include "inputs/timed_captions.h"
#include "platform/timed_text_xml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace k21::inputs;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::istringstream in(bytes);
  TimedReadResult r = k21::platform::readCinemaTimedText(in);
  K21_FUZZ_CHECK(!r.partial || size > 0);
  for (std::size_t i = 0; i < r.problems.size(); ++i) {
    K21_FUZZ_CHECK(!r.problems[i].text.empty());
    if (i > 0) K21_FUZZ_CHECK(r.problems[i - 1].line <= r.problems[i].line);
  }
  const std::size_t textBytes = k21::fuzz::checkReadResult(r, bytes);
  K21_FUZZ_CHECK(textBytes <= size);

  std::istringstream again(bytes);
  TimedReadResult r2 = k21::platform::readCinemaTimedText(again);
  K21_FUZZ_CHECK(r2.status == r.status && r2.partial == r.partial && r2.captions == r.captions);
  K21_FUZZ_CHECK(r2.problems.size() == r.problems.size());

  k21::fuzz::checkBoardLayout(r.captions, 3);
  return 0;
}
