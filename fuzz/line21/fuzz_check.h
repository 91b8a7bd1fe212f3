// What the Line-21 fuzz targets check of the decoder after every byte.
#pragma once

#include "fuzz/fuzz_check.h"
#include "line21/in_l21.h"

namespace k21::line21::fuzzing {

// What must hold after every byte: the cursor on the page, and the roles.
inline void checkCursor(const InL21& l21) {
  const auto& s = l21.state();
  K21_FUZZ_CHECK(s.curRow >= 1 && s.curRow <= kRows);
  K21_FUZZ_CHECK(s.curCol >= 1 && s.curCol <= kCols);
  K21_FUZZ_CHECK(s.writeMemory == 1 || s.writeMemory == 2);
  K21_FUZZ_CHECK(s.captionMode >= 1 && s.captionMode <= 3);
  K21_FUZZ_CHECK((l21.DM() == 1 && l21.NM() == 2) || (l21.DM() == 2 && l21.NM() == 1));
}

// And the pages: both memories of 15 rows of exactly 32 characters, their
// pane texts 508 characters, the row accessors within 32.
inline void checkDecoder(const InL21& l21) {
  checkCursor(l21);
  for (Integer i = 0; i <= kRows + 1; ++i)
    K21_FUZZ_CHECK(l21.getExternalTextL21(i).size() <= static_cast<std::size_t>(kCols));
  for (Integer m = 1; m <= 2; ++m) {
    for (Integer i = 1; i <= kRows; ++i)
      K21_FUZZ_CHECK(l21.row(m, i).size() == static_cast<std::size_t>(kCols));
    K21_FUZZ_CHECK(l21.memoryText(m).size() == kMemoryTextLength);
  }
}

}  // namespace k21::line21::fuzzing
