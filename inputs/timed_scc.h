// A Scenarist caption file (.scc) as timed captions: its caption bytes
// (channel 1) are decoded at their timecodes by the program's Line-21
// decoder, and each caption the board would be given becomes one caption of
// the list, from the moment it appears to the moment it is replaced or
// erased. The timecodes are the show clock: a file whose first caption is
// at 01:00:00:00 has its first caption at show time 01:00:00.000.
//
// What is on show changes as the board's caption pipeline sees it change on
// the Line-21 input:
// - a page (end of caption, erase displayed memory, roll-up starting from
//   another mode): the displayed memory's rows;
// - a finished roll-up line (carriage return, or the roll-up flush once the
//   stream has paused kFlushIntervalMs with a line unfinished): the line
//   comes in below the rows on show, which keep the roll-up window's depth
//   (2, 3 or 4 rows). Such a caption is CaptionRows::RollUp: the board
//   shows its newest rows, the newest at the bottom;
// - painted text (paint-on): once the stream has paused kSccPaintPauseMs, and
//   at the latest kSccPaintLatestMs after the first change not yet shown;
//   a page or a finished line before then takes its place.
// A caption's lines are the rows on show, trimmed, top to bottom, empty rows
// left out, in code page 1252 as the decoder's character tables give them;
// the board shows them as the rows they were (CaptionRows::Keep), not
// wrapped anew: the captioner broke the lines where they are to be read.
// Rows that go blank end the caption; no two captions share a start time.
// A caption still on show at the end of the file ends kSccEndHoldMs after
// the last frame of the file (or after a flush or painting that comes later).
//
// Problems: every line the file reader reports (a missing header, a bad
// timecode, a token that is not a word, a timecode going back), and each
// line with a word that failed the parity check, with their line numbers;
// at most kMaxTimedProblems, one per line. Captions: at most
// kMaxTimedCaptions, then `partial` and the reading stops. Memory stays at
// one line of the file besides the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

#include "inputs/timed_captions.h"

namespace k21::inputs {

// The board's caption pipeline waits as long for painted text (see
// display/pipeline.h); the timed captions keep to the same moments.
inline constexpr std::int64_t kSccPaintPauseMs = 200;
inline constexpr std::int64_t kSccPaintLatestMs = 400;
// The last caption's time on show after the end of the file: the five
// seconds the relay runs its clock on at the end of an .scc file.
inline constexpr std::int64_t kSccEndHoldMs = 5000;

// `maxCaptions` (at most kMaxTimedCaptions) bounds the list.
TimedReadResult readSccTimedCaptions(std::istream& in, std::size_t maxCaptions = kMaxTimedCaptions);

}  // namespace k21::inputs
