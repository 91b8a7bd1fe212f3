// The digital-cinema timed text (.xml): the subtitle files of a cinema
// package, read with Qt's XML reader into the timed captions' list.
//
// Two forms are read: the reel of the standard form (root SubtitleReel, in
// any year's 428-7 namespace), whose TimeIn and TimeOut are "HH:MM:SS:EE" in
// editable units of its TimeCodeRate, counted from its StartTime; and the
// older form (root DCSubtitle), whose times are "HH:MM:SS:TTT" in ticks of
// 4 ms (or "HH:MM:SS.sss"). Each Text element is one line; a subtitle's lines
// are ordered top to bottom as the audience sees them (Valign/Vposition,
// VAlign/VPosition). Formatting (Font, Italic, Space, the Ruby annotation)
// is dropped as the SubRip reader drops <i>; image subtitles have no text
// and are told as problems.
//
// Outside input can be anything. The file is fed to the XML reader a piece
// at a time and never read past kMaxCinemaXmlBytes; a document type that
// declares anything of its own (an internal subset, where entities live) is
// refused before the XML reader sees it, so no entity is ever expanded and
// nothing outside the file is fetched. Malformed XML keeps the captions read
// before it, the error told with its line.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "inputs/timed_captions.h"

namespace k21::platform {

// The most of a file that is read (then `partial`).
inline constexpr std::uint64_t kMaxCinemaXmlBytes = std::uint64_t{256} << 20;
// The most the XML reader is fed without giving back one token (a single
// text, tag or comment that long is no subtitle file's).
inline constexpr std::uint64_t kMaxCinemaXmlTokenBytes = std::uint64_t{16} << 20;

inputs::TimedReadResult readCinemaTimedText(std::istream& in);

// Makes the timed captions' readers read .xml files with the reader above.
void installTimedTextReaders();

}  // namespace k21::platform
