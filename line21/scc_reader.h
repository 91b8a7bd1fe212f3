// Reader of Scenarist caption files (.scc): the header line
// "Scenarist_SCC V1.0", then lines of a timecode and hexadecimal words, each
// word the two caption bytes of one video frame, each byte with odd parity.
//
// The reader turns a file into the 7-bit bytes a Line-21 decoder box would
// send, each with the time of its frame, pulling one line at a time from a
// std::istream: memory stays at one line (at most kMaxLineLength characters)
// whatever the length of the file.
//
//   std::ifstream f(path, std::ios::binary);
//   SccReader reader(f);
//   SccByte b;
//   while (reader.next(b)) queue(b.value);   // b.timeMs paces a real-time run
//   if (reader.counters().lineErrors) ...    // reader.lineErrors() has the first ones
//
// Times: 29.97 frames per second (1001/30 ms a frame). A line's first word
// goes out in the frame its timecode names, each further word one frame
// later. "HH:MM:SS:FF" counts 30 frame numbers to the second; "HH:MM:SS;FF"
// is drop-frame time: frame numbers 00 and 01 are left out at the start of
// every minute except every tenth, so the timecode stays on the clock.
// A box sends one word per frame: a line whose timecode lies before the
// frame after the previous line's last word follows on right after it
// (counted as a late line), so times never go backwards. A timecode earlier
// than the previous line's (a reel reset, two files joined) is reported
// besides: its line and the lines after it follow on at once, one word a
// frame, until their timecodes are later than the words sent so far.
//
// Outcomes for bad input, none of them fatal:
// - a word whose byte (either one) fails the parity check is skipped and
//   counted (parityErrors); its frame passes with nothing sent; a handler
//   may be told of each, with its line;
// - a line that is not of the format is reported with its line number
//   (lineErrors, the handler): a first line other than the header, a bad
//   timecode (the line is skipped), a token that is not four hexadecimal
//   digits (skipped; its frame passes), a line longer than kMaxLineLength
//   (skipped), a timecode earlier than the previous line's (played as
//   above, counted in backwardLines). Each line is reported at most once.
//   Blank lines are ignored.
// - Null bytes (0x00, the padding of 0x80 words) carry nothing and are not
//   handed out unless Options::keepNulls is set; they are counted.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace k21::line21 {

struct SccByte {
  std::uint8_t value = 0;   // 7-bit byte, parity removed
  std::int64_t timeMs = 0;  // time of its frame from 00:00:00:00, in ms (rounded)
  std::int64_t frame = 0;   // frame number from 00:00:00:00 at 29.97 fps
  std::uint32_t line = 0;   // line number (1-based) the byte came from
};

struct SccLineError {
  std::uint32_t line = 0;  // 1-based
  std::string reason;      // e.g. "not a hexadecimal word: 94g0"
  std::string text;        // the line, cut to 80 characters
};

struct SccCounters {
  std::uint64_t lines = 0;         // lines read, blank ones included
  std::uint64_t captionLines = 0;  // lines with a valid timecode
  std::uint64_t words = 0;         // well-formed words, parity failures included
  std::uint64_t parityErrors = 0;  // words skipped for parity
  std::uint64_t bytes = 0;         // bytes handed out
  std::uint64_t nullBytes = 0;     // 0x00 bytes (handed out only with keepNulls)
  std::uint64_t lateLines = 0;     // lines moved on behind the previous line's words
  std::uint64_t backwardLines = 0; // lines whose timecode is earlier than the previous line's
  std::uint64_t lineErrors = 0;    // lines reported
};

class SccReader {
 public:
  static constexpr std::string_view kHeader = "Scenarist_SCC V1.0";
  static constexpr std::size_t kMaxLineLength = 65536;
  static constexpr std::size_t kMaxStoredErrors = 100;

  struct Options {
    bool keepNulls = false;
  };

  explicit SccReader(std::istream& in);
  SccReader(std::istream& in, Options options);

  // The next byte; false at the end of the input (or on a read error).
  bool next(SccByte& out);

  // Called once for every reported line, as it is met.
  void setLineErrorHandler(std::function<void(const SccLineError&)> handler) {
    onError_ = std::move(handler);
  }
  // Called for every word skipped for its parity, with its line (1-based)
  // and the word as written.
  void setParityErrorHandler(std::function<void(std::uint32_t line, std::string_view word)> handler) {
    onParityError_ = std::move(handler);
  }
  // The first kMaxStoredErrors reported lines; counters().lineErrors counts them all.
  const std::vector<SccLineError>& lineErrors() const { return errors_; }
  const SccCounters& counters() const { return counters_; }
  bool headerSeen() const { return headerSeen_; }

  // ---- helpers, public for tests ----
  static bool oddParity(std::uint8_t b);
  // The frame number a timecode names; nothing when it is not a valid
  // "HH:MM:SS:FF" or "HH:MM:SS;FF" (hours 00..99).
  static std::optional<std::int64_t> timecodeFrame(std::string_view tc);
  static std::int64_t frameToMs(std::int64_t frame);

 private:
  bool readLine();
  void startLine();
  void report(std::string reason);
  // The next whitespace-separated token of the current line, or empty at its end.
  std::string_view nextToken();

  std::istream& in_;
  Options options_;
  std::function<void(const SccLineError&)> onError_;
  std::function<void(std::uint32_t, std::string_view)> onParityError_;
  std::vector<SccLineError> errors_;
  SccCounters counters_;

  // Input buffering.
  std::string chunk_;
  std::size_t chunkPos_ = 0;
  bool eof_ = false;

  // The current line.
  std::string line_;
  bool lineTooLong_ = false;
  std::uint32_t lineNo_ = 0;
  std::size_t tokPos_ = 0;
  bool inWords_ = false;
  bool lineReported_ = false;
  std::int64_t lineFrame_ = 0;
  std::int64_t wordIndex_ = 0;

  bool headerChecked_ = false;
  bool headerSeen_ = false;
  std::int64_t nextFreeFrame_ = 0;
  // The previous caption line's timecode and where it was.
  std::optional<std::int64_t> prevFrame_;
  std::string prevTimecode_;
  std::uint32_t prevLine_ = 0;
  std::optional<SccByte> pendingLow_;
};

}  // namespace k21::line21
