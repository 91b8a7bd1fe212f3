// Timed captions laid out for the board: each caption's text word-wrapped
// to the board's width and cut into pages of the board's line count, every
// page with the time it is shown, and an erase where the board should go
// blank. The result is the whole show as board states in time order; the
// show clock only looks up which state is due.
//
// Wrapping: a caption's lines are joined into paragraphs and wrapped anew
// at spaces, so the board's rows are filled; a line that begins with a
// speaker dash ("-" or an en/em dash) or a music note starts a new row, so
// each speaker keeps their own. A word longer than a row is cut.
//
// Time: a caption that needs more pages than one shares its time among
// them in proportion to their length in characters. A caption shows until
// its end time, or until the next caption starts when that is sooner
// (captions starting at the same moment are shown together as one). The
// board is erased at a caption's end, except when the next caption starts
// within kTimedJoinGapMs of it: then that caption replaces it directly.
//
// Captions of Scenarist files are not wrapped: each row stays the row it
// was (cut at the board's width). Kept rows more than the board has are
// pages sharing the time as above; a roll-up caption of more rows than the
// board has shows its newest ones, one page for its whole time, so each new
// line comes in at the bottom as on a roll-up display. Captions of
// different kinds merged at one moment are wrapped.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "inputs/timed_captions.h"

namespace k21::inputs {

inline constexpr std::int64_t kTimedJoinGapMs = 40;

struct BoardCue {
  std::int64_t atMs = 0;
  std::vector<std::string> rows;  // empty: the board is erased
  // The caption shown (0-based index into the laid-out list), or npos for an erase.
  std::size_t caption = static_cast<std::size_t>(-1);
  bool operator==(const BoardCue&) const = default;
};

// The rows of one caption at `width` columns.
std::vector<std::string> wrapForBoard(const std::vector<std::string>& lines, std::size_t width);
// A caption's rows at `width` columns, by its kind: wrapped, or each line
// as it is (cut at `width`, blanks at its end dropped).
std::vector<std::string> boardRows(const TimedCaption& caption, std::size_t width);

// Captions sorted by start time; those that start together are merged into
// one (their lines in order, the later end). `merged` receives that list,
// whose indices BoardCue::caption refers to.
std::vector<BoardCue> layoutForBoard(const std::vector<TimedCaption>& captions, std::size_t width,
                                     std::size_t rows, std::vector<TimedCaption>* merged = nullptr);

// The index of the last cue due at `ms` (atMs <= ms), or npos before the first.
std::size_t cueAt(const std::vector<BoardCue>& cues, std::int64_t ms);

}  // namespace k21::inputs
