// Any bytes as a caption file: the reader must not crash, must give the
// same captions from a stream as from memory, and every caption it gives
// must obey the format (no empty caption, no blank or comment line inside,
// lines stripped, within the bounds). Each caption is also laid on a page
// as the caption file window does it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "inputs/caption_file.h"
#include "inputs/text_page.h"

// A broken invariant stops the run with a message; the fuzzer records it.
#define check(cond)                                                                      \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "invariant broken: %s (%s:%d)\n", #cond, __FILE__, __LINE__); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace k21::inputs;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  CaptionList fromMemory;
  ReadResult m = readCaptions(bytes, fromMemory);
  check(m.ok());

  std::istringstream in{std::string(bytes)};
  CaptionList fromStream;
  ReadResult s = readCaptions(in, fromStream);
  check(s.ok());
  check(s.partial == m.partial);
  check(fromStream.count() == fromMemory.count());
  check(fromMemory.count() <= kMaxCaptions);

  for (std::size_t i = 1; i <= fromMemory.count(); ++i) {
    std::string_view c = fromMemory.caption(i);
    check(c == fromStream.caption(i));
    check(!c.empty() && c.size() <= kMaxCaptionBytes);
    CaptionPage page;
    k21::Integer row = 1;
    forEachCaptionLine(c, [&](std::string_view line) {
      check(!line.empty());
      check(line.front() != ' ' && line.back() != ' ');
      check(line.front() != ';' && line.front() != '_' && line.front() != '^');
      check(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);
      page.setRow(row, line);
      if (row <= kPageRows) ++row;
    });
    check(page.text().size() == 508);
  }
  return 0;
}
