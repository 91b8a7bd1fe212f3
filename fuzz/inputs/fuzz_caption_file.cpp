// Any bytes as a caption file: the reader must not crash, must give the
// same captions from a stream as from memory, and every caption it gives
// must obey the format (no empty caption, no blank or comment line inside,
// lines stripped, within the bounds). Each caption is also laid on a page
// as the caption file window does it.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "inputs/caption_file.h"
#include "inputs/text_page.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace k21::inputs;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);

  CaptionList fromMemory;
  ReadResult m = readCaptions(bytes, fromMemory);
  K21_FUZZ_CHECK(m.ok());

  std::istringstream in{std::string(bytes)};
  CaptionList fromStream;
  ReadResult s = readCaptions(in, fromStream);
  K21_FUZZ_CHECK(s.ok());
  K21_FUZZ_CHECK(s.partial == m.partial);
  K21_FUZZ_CHECK(fromStream.count() == fromMemory.count());
  K21_FUZZ_CHECK(fromMemory.count() <= kMaxCaptions);

  for (std::size_t i = 1; i <= fromMemory.count(); ++i) {
    std::string_view c = fromMemory.caption(i);
    K21_FUZZ_CHECK(c == fromStream.caption(i));
    K21_FUZZ_CHECK(!c.empty() && c.size() <= kMaxCaptionBytes);
    CaptionPage page;
    k21::Integer row = 1;
    forEachCaptionLine(c, [&](std::string_view line) {
      K21_FUZZ_CHECK(!line.empty());
      K21_FUZZ_CHECK(line.front() != ' ' && line.back() != ' ');
      K21_FUZZ_CHECK(line.front() != ';' && line.front() != '_' && line.front() != '^');
      K21_FUZZ_CHECK(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);
      page.setRow(row, line);
      if (row <= kPageRows) ++row;
    });
    K21_FUZZ_CHECK(page.text().size() == 508);
  }
  return 0;
}
