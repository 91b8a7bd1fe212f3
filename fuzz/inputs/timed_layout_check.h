// What every timed caption file's fuzz target checks of the board layout of
// whatever captions it read: board states in time order, none with more
// rows than the board has or wider than 32 columns, an erase exactly where
// a state has no rows, each shown state naming one of the laid-out
// captions.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "inputs/timed_captions.h"
#include "inputs/timed_layout.h"

namespace k21::fuzz {

inline void checkBoardLayout(const std::vector<inputs::TimedCaption>& captions, std::size_t boardRows) {
  std::vector<inputs::TimedCaption> merged;
  const std::vector<inputs::BoardCue> cues = inputs::layoutForBoard(captions, 32, boardRows, &merged);
  for (std::size_t i = 0; i < cues.size(); ++i) {
    if (i > 0) K21_FUZZ_CHECK(cues[i - 1].atMs <= cues[i].atMs);
    K21_FUZZ_CHECK(cues[i].rows.size() <= boardRows);
    K21_FUZZ_CHECK(cues[i].rows.empty() == (cues[i].caption == static_cast<std::size_t>(-1)));
    if (!cues[i].rows.empty()) K21_FUZZ_CHECK(cues[i].caption < merged.size());
    for (const std::string& row : cues[i].rows) K21_FUZZ_CHECK(!row.empty() && row.size() <= 32);
  }
}

}  // namespace k21::fuzz
