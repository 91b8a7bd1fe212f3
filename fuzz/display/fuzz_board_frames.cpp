// Any byte stream as the board's input (what the board reader takes from a
// serial line or a capture file): the reader never leaves its three rows of
// 32 cells, reports each problem at an offset it has read, in order, and
// reads the same whether the stream comes whole or in pieces.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "display/board_emulator.h"
#include "fuzz/fuzz_check.h"

using k21::display::BoardEmulator;

namespace {

void checkBoard(const BoardEmulator& b) {
  for (int r = 1; r <= BoardEmulator::kRows; ++r) {
    K21_FUZZ_CHECK(b.row(r).size() == static_cast<std::size_t>(BoardEmulator::kColumns));
    for (char c : b.row(r)) K21_FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
  }
  std::uint64_t last = 0;
  for (const auto& e : b.errors()) {
    K21_FUZZ_CHECK(e.offset < b.bytesRead());
    K21_FUZZ_CHECK(e.offset >= last);
    K21_FUZZ_CHECK(!e.message.empty());
    last = e.offset;
  }
  K21_FUZZ_CHECK(b.changeCount() <= b.framesRead());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  BoardEmulator whole;
  whole.feed(in);
  checkBoard(whole);
  K21_FUZZ_CHECK(whole.bytesRead() == size);

  // The same stream in pieces whose lengths come from the stream itself.
  BoardEmulator pieces;
  std::size_t at = 0;
  while (at < size) {
    std::size_t n = 1 + static_cast<std::size_t>(data[at]) % 7;
    if (n > size - at) n = size - at;
    pieces.feed(in.substr(at, n));
    at += n;
  }
  checkBoard(pieces);
  K21_FUZZ_CHECK(pieces.face() == whole.face());
  K21_FUZZ_CHECK(pieces.dim() == whole.dim());
  K21_FUZZ_CHECK(pieces.location() == whole.location());
  K21_FUZZ_CHECK(pieces.reversedText() == whole.reversedText());
  K21_FUZZ_CHECK(pieces.errorCount() == whole.errorCount());
  K21_FUZZ_CHECK(whole.errors().size() <= BoardEmulator::kKeptErrors);
  K21_FUZZ_CHECK(pieces.framesRead() == whole.framesRead());
  K21_FUZZ_CHECK(pieces.changeCount() == whole.changeCount());
  return 0;
}
