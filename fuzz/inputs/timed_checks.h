// What the timed caption files' fuzz targets check of whatever a reader
// gave and of its board layout.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "inputs/timed_captions.h"
#include "inputs/timed_layout.h"

namespace k21::fuzz {

// A reader's result within its bounds, for a file of `bytes` whose lines
// end in CR, LF or both: problems naming lines of the file; captions in
// start order, each with its times in order and at least one line, no line
// empty, longer than the bound or edged with a space. Returns the bytes of
// text the captions hold.
inline std::size_t checkReadResult(const inputs::TimedReadResult& r, std::string_view bytes) {
  K21_FUZZ_CHECK(r.ok() || r.status == inputs::TimedStatus::NoCaptions);
  K21_FUZZ_CHECK(r.ok() == !r.captions.empty());
  K21_FUZZ_CHECK(r.problems.size() <= inputs::kMaxTimedProblems);
  std::size_t lines = 1;
  for (char c : bytes) lines += (c == '\n' || c == '\r');
  for (const inputs::TimedProblem& p : r.problems) K21_FUZZ_CHECK(p.line >= 1 && p.line <= lines);
  std::size_t textBytes = 0;
  for (std::size_t i = 0; i < r.captions.size(); ++i) {
    const inputs::TimedCaption& c = r.captions[i];
    K21_FUZZ_CHECK(c.startMs >= 0 && c.endMs >= c.startMs);
    if (i > 0) K21_FUZZ_CHECK(r.captions[i - 1].startMs <= c.startMs);
    K21_FUZZ_CHECK(!c.lines.empty() && c.lines.size() <= inputs::kMaxTimedCaptionLines);
    for (const std::string& l : c.lines) {
      K21_FUZZ_CHECK(!l.empty() && l.size() <= inputs::kMaxTimedLineBytes);
      K21_FUZZ_CHECK(l.front() != ' ' && l.back() != ' ');
      textBytes += l.size();
    }
  }
  return textBytes;
}

// The board layout of the captions read: board states in time order, none
// with more rows than the board has or wider than 32 columns, an erase
// exactly where a state has no rows, each shown state naming one of the
// laid-out captions.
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
