// Timed caption files: SubRip (.srt) and WebVTT (.vtt), read line by line
// into one list of captions, each with the time it appears, the time it
// goes and its text lines in the board's code page 1252. Two more formats
// come into the same list: Scenarist files (.scc), whose caption bytes are
// decoded at their timecodes (timed_scc.h), and the digital-cinema timed
// text (.xml), read in the platform layer with Qt's XML reader and
// installed here at start-up (setTimedReader).
//
// Text: a file that starts with a UTF-8 byte order mark is UTF-8; otherwise
// each line that is valid UTF-8 is read as UTF-8 and any other line as code
// page 1252 (what older SubRip files are written in). Characters the board's
// code page lacks become the nearest it has (letters without their accents,
// dashes and quotes as ASCII where needed); the music notes become the
// board's music note, kTimedMusicNote. Formatting is dropped: <i>, <b>, <u>,
// <font ...> and WebVTT's <c.x>, <v Name>, <ruby>, inline timestamps, the
// {\an8}-style override blocks, and WebVTT's character references are
// resolved (&amp; &lt; &gt; &nbsp; ...).
//
// Outside input can be anything: a cue whose timing line cannot be read is
// skipped and named by its line number among the problems; a line keeps at
// most kMaxTimedLineBytes, a caption at most kMaxTimedCaptionLines lines,
// and the list at most kMaxTimedCaptions captions (then `partial`).
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace k21::inputs {

// The byte the board shows as a music note (the decoder's choice as well).
inline constexpr char kTimedMusicNote = static_cast<char>(149);

inline constexpr std::size_t kMaxTimedLineBytes = 4096;
inline constexpr std::size_t kMaxTimedCaptionLines = 32;
inline constexpr std::size_t kMaxTimedCaptions = 1 << 20;
inline constexpr std::size_t kMaxTimedProblems = 50;

// How a caption's lines become the board's rows (timed_layout.h).
enum class CaptionRows {
  Wrap,    // text lines, wrapped anew to fill the board's rows
  Keep,    // rows placed as they are to be read, each one row of the board
  RollUp,  // the rows of a roll-up window, the newest last
};

struct TimedCaption {
  std::int64_t startMs = 0;
  std::int64_t endMs = 0;
  std::vector<std::string> lines;  // code page 1252, never empty lines
  CaptionRows rows = CaptionRows::Wrap;
  bool operator==(const TimedCaption&) const = default;
};

enum class TimedFormat { SubRip, WebVTT, Scenarist, CinemaXml };

struct TimedProblem {
  std::size_t line = 0;  // 1-based line of the file
  std::string text;
};

enum class TimedStatus {
  Ok,
  CannotOpen,  // missing, no permission
  ReadError,   // opened, reading failed part way
  NoCaptions,  // read, but not one caption in it
  NoReader,    // a format this program was built without a reader for
};

struct TimedReadResult {
  TimedStatus status = TimedStatus::Ok;
  bool partial = false;
  std::vector<TimedCaption> captions;  // in order of start time (stable)
  std::vector<TimedProblem> problems;  // at most kMaxTimedProblems
  bool ok() const { return status == TimedStatus::Ok; }
};

// The format a file name's ending names: ".vtt" is WebVTT, ".scc"
// Scenarist, ".xml" the digital-cinema timed text, anything else SubRip. A
// file whose first line is "WEBVTT" is read as WebVTT whatever its name.
TimedFormat timedFormatOfName(std::string_view name);

// A reader of a format read outside this layer, from the whole stream.
using TimedStreamReader = TimedReadResult (*)(std::istream& in);
// Installs (or, with nullptr, removes) the reader of `format`; without one,
// reading that format gives NoReader.
void setTimedReader(TimedFormat format, TimedStreamReader reader);

TimedReadResult readTimedCaptions(std::istream& in, TimedFormat format);
TimedReadResult readTimedCaptions(std::string_view bytes, TimedFormat format);
// Opens a file by its UTF-8 path; the format from its name.
TimedReadResult readTimedCaptionFile(const std::string& utf8Path);

// "hh:mm:ss,mmm" / "hh:mm:ss.mmm" with optional hours ("mm:ss.mmm"):
// milliseconds, or -1 when the text is not a time.
std::int64_t parseCueTime(std::string_view text);
// Milliseconds as "HH:MM:SS.mmm" (negative times with a leading '-').
std::string formatShowTime(std::int64_t ms);
// A typed time or offset: "HH:MM:SS", "MM:SS" or "SS", each with an
// optional ".mmm" (or ",mmm") and a leading + or -. False when the text is
// not one; `ms` is then unchanged.
bool parseTypedTime(std::string_view text, std::int64_t& ms);

// UTF-8 text to board bytes: each character the code page has as itself,
// any other as the nearest it has ('?' when there is none); an invalid
// UTF-8 sequence is one '?'.
std::string toBoardText(std::string_view utf8);
// Formatting dropped from a decoded line (tags, override blocks, WebVTT
// character references).
std::string stripCaptionMarkup(std::string_view line, TimedFormat format);

}  // namespace k21::inputs
