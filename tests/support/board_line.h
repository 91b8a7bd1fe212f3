// The LED board at the far end of the program's output line: every byte the
// line carried, and the board emulator fed with them.
#pragma once

#include <string>

#include "display/board_emulator.h"
#include "tests/support/pty.h"

namespace k21::test_support {

struct BoardReader {
  display::BoardEmulator board;
  std::string bytes;
  // Reads what has arrived on `line` so far.
  void pull(Pty& line) {
    std::string got = line.take();
    bytes += got;
    board.feed(got);
  }
};

}  // namespace k21::test_support
