// The caption list of a feature film as the booth gets it, made up here:
// "The Harbour Lights", 1 h 45 min, some 700 captions of dialogue written
// for these tests. It has what real caption files hold: lines too long for
// one board row, captions too long for one board page, voice-over in
// italics, sung lines between music notes, two speakers in one caption
// behind dashes, accented names, captions that overlap the next one, one
// that starts with another, and runs of captions that follow one another
// at once. Every time is a multiple of 125 ms (three frames at 24 frames a
// second), so the three file forms written below hold the same times.
//
// The stretch from 00:41:00 on (kDenseFromMs) is written out by hand: a
// scene where the captions come thick and fast, the one the whole-program
// tests and the lateness measurement play.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace k21::test_support {

struct FilmCaption {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::vector<std::string> lines;  // UTF-8, as a caption editor would break them
  bool italic = false;             // voice-over
  bool top = false;                // placed at the top of the picture
  // The text as the audience reads it on the board: the lines joined by
  // single blanks, without formatting.
  std::string text() const;
};

inline constexpr std::int64_t kDenseFromMs = 41 * 60 * 1000;

// The film's captions in file order (by start time). The same every call.
const std::vector<FilmCaption>& filmCaptions();

// The index of the first caption starting at or after `ms`.
std::size_t firstCaptionFrom(std::int64_t ms);

// The list written as a SubRip file: UTF-8 with a byte order mark, CRLF
// line ends, <i> for italics, {\an8} for captions at the top.
std::string filmAsSubRip();
// As WebVTT: a header with a title, a STYLE block and NOTE blocks, cue
// identifiers on some cues, cue settings (line, position, align), <i>.
std::string filmAsWebVtt();
// As digital-cinema timed text: a SubtitleReel with TimeCodeRate 24, each
// caption a Subtitle with TimeIn/TimeOut "HH:MM:SS:EE" and one Text element
// a line with its Valign and Vposition; italics in a Font element.
std::string filmAsCinemaXml();

// "HH:MM:SS.mmm".
std::string clockText(std::int64_t ms);

}  // namespace k21::test_support
