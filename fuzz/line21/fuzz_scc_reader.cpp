// Arbitrary text as a caption file: the reader's bytes, times and counters
// stay consistent, and its bytes keep the decoder within its invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_check.h"
#include "line21/in_l21.h"
#include "line21/scc_reader.h"

namespace {

using namespace k21::line21;
using k21::Integer;

class Host : public DecoderHost {
 public:
  Integer l21Channel() const override { return 0; }
  DecoderWindow* activeL21Window() override { return nullptr; }
};

// Drains one reader byte by byte into a fresh decoder, checking each byte as it comes and the
// totals once the reader has run dry.
void readOnce(const std::string& file, bool keepNulls) {
  std::istringstream in(file);
  SccReader reader(in, {.keepNulls = keepNulls});
  std::uint64_t reported = 0;
  // Starts at 0, so the first reported line must be at least 1.
  std::uint32_t lastReported = 0;
  reader.setLineErrorHandler([&](const SccLineError& e) {
    K21_FUZZ_CHECK(e.line > lastReported);  // once per line, in order
    K21_FUZZ_CHECK(e.text.size() <= 80);
    lastReported = e.line;
    ++reported;
  });
  Host host;
  InL21 l21(host);
  SccByte b, last;
  std::uint64_t n = 0;
  std::string out;
  while (reader.next(b)) {
    K21_FUZZ_CHECK(b.value < 0x80);
    K21_FUZZ_CHECK(keepNulls || b.value != 0);
    K21_FUZZ_CHECK(b.timeMs == SccReader::frameToMs(b.frame));
    // The counters are read in mid-run: a byte may not name a line beyond those counted so far.
    K21_FUZZ_CHECK(b.line >= 1 && b.line <= reader.counters().lines);
    // Before the first byte there is no previous one to compare with.
    if (n > 0) {
      K21_FUZZ_CHECK(b.frame >= last.frame);
      K21_FUZZ_CHECK(b.line >= last.line);
    }
    last = b;
    ++n;
    l21.FilterL21(std::string(1, static_cast<char>(b.value)), out);
  }
  // Runs once after the stream, so a file that yields no bytes still has its decoder checked.
  k21::line21::fuzzing::checkDecoder(l21);
  const auto& c = reader.counters();
  K21_FUZZ_CHECK(c.bytes == n);
  K21_FUZZ_CHECK(c.lineErrors == reported);
  K21_FUZZ_CHECK(reader.lineErrors().size() <= SccReader::kMaxStoredErrors);
  K21_FUZZ_CHECK(reader.lineErrors().size() ==
                 std::min<std::uint64_t>(reported, SccReader::kMaxStoredErrors));
  K21_FUZZ_CHECK(c.parityErrors <= c.words);
  // Each word without a parity error accounts for two bytes, either delivered or dropped as nulls.
  // With 10 words, 1 parity error and 4 nulls dropped, 14 + 4 = 18; with nulls kept, all 18 are in
  // c.bytes already, so nullBytes is multiplied by 0.
  K21_FUZZ_CHECK(c.bytes + c.nullBytes * (keepNulls ? 0 : 1) == 2 * (c.words - c.parityErrors));
  K21_FUZZ_CHECK(c.captionLines <= c.lines);
  // Once next() has returned false, asking again must not yield another byte.
  SccByte after;
  K21_FUZZ_CHECK(!reader.next(after));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string file(reinterpret_cast<const char*>(data), size);
  readOnce(file, false);
  readOnce(file, true);
  return 0;
}
