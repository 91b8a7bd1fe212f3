// Any caption text through the board protocol (what a caption source can put
// on a page): every frame the system sends is one the board reads without a
// problem, and the reflector shows the text's first 32 characters where the
// text was meant to go, whatever bytes the caption holds.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/board_emulator.h"
#include "display/board_protocol.h"
#include "forms/text.h"
#include "fuzz/fuzz_check.h"

using namespace k21::display;

namespace {

class Collect : public BoardOutput {
 public:
  bool isLinkOpen() override { return true; }
  void writeText(const std::string& b) override { bytes += b; }
  void showNotice(const std::string&) override {}
  std::string bytes;
};

// What the board shows for caption text.
std::string expectedCells(std::string_view text) {
  std::string out = boardTextBytes(text.substr(0, 32));
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  Collect out;
  BoardProtocol board(out);
  board.options.reverseText = data[0] & 1;
  board.options.sunrise = data[0] & 2;
  board.options.lineCount = static_cast<k21::Integer>(1 + (data[0] >> 2) % 3);
  const int row = 1 + data[1] % 3;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

  board.DWErase();
  board.sendLineAt(text, row, 1);
  board.sendRollup();
  board.sendBright();

  BoardEmulator b;
  b.feed(out.bytes);
  K21_FUZZ_CHECK(b.errors().empty());
  // The line was rolled up by one row after it was written.
  const int shown = row - 1;
  if (shown >= 1) {
    std::string cells = board.options.reverseText ? mirrorRow(b.row(shown)) : b.row(shown);
    std::string expected = expectedCells(text);
    K21_FUZZ_CHECK(cells.substr(0, expected.size()) == expected);
    K21_FUZZ_CHECK(k21::rtrimSpaces(cells.substr(expected.size())).empty());
  }
  K21_FUZZ_CHECK(k21::rtrimSpaces(b.row(3)).empty());
  return 0;
}
