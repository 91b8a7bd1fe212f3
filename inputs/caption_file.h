// Caption files (TDS or plain text), read as code page 1252 text line by
// line. Lines end at CR LF, LF or a lone CR. Each line is stripped of
// leading and trailing spaces; a line beginning with ";", "_" or "^" is a
// comment and is skipped (it neither belongs to a caption nor ends one); an
// empty line ends the caption being collected (a run of them counts once);
// every other line is caption text. A caption's lines are joined with CR LF,
// and a caption still open at the end of the file is the last one.
//
// What is held: every caption of the file, in one text buffer with an end
// offset per caption, so a file costs about its own size. Outside input can
// be anything, so each piece is bounded and reading never holds more than
// one line buffer beyond the list:
//   - a caption keeps at most kMaxCaptionBytes of text: the rest of an
//     over-long line is skipped while it is read, and lines that would take
//     a caption past the bound are left out of it;
//   - the list holds at most kMaxCaptions captions and kMaxListBytes of
//     text; reading stops there.
// Either way the result says `partial`, so the operator can be told. Real
// caption files are a few hundred kilobytes with captions of a few hundred
// bytes, far inside every bound.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace k21::inputs {

inline constexpr std::size_t kMaxCaptionBytes = 64 * 1024;
inline constexpr std::size_t kMaxCaptions = 1 << 20;
inline constexpr std::size_t kMaxListBytes = 256 * 1024 * 1024;

// The captions of a file, numbered from 1.
class CaptionList {
 public:
  std::size_t count() const { return ends_.size(); }
  bool empty() const { return ends_.empty(); }
  // Caption i, 1..count(); empty outside.
  std::string_view caption(std::size_t i) const;
  std::size_t textBytes() const { return text_.size(); }
  void clear();
  void add(std::string_view caption);
  void swap(CaptionList& other) noexcept;

 private:
  std::string text_;
  std::vector<std::uint64_t> ends_;
};

// Collects captions from lines by the format's rules.
class CaptionCollector {
 public:
  explicit CaptionCollector(CaptionList& out) : out_(out) {}
  // One line as read, without its line end; at most kMaxCaptionBytes of it
  // (the reader cuts longer lines and says so with `cut`).
  void line(std::string_view raw, bool cut = false);
  // End of input: a caption still being collected is added.
  void finish();
  // False once the list is full; further lines are ignored.
  bool accepting() const { return !full_; }
  // Something was left out (a bound was reached).
  bool partial() const { return partial_; }

 private:
  void endCaption();
  CaptionList& out_;
  std::string current_;
  bool open_ = false;
  bool full_ = false;
  bool partial_ = false;
};

enum class ReadStatus {
  Ok,
  CannotOpen,  // missing, no permission, ...
  ReadError,   // opened, but reading failed part way (a folder, an I/O error)
};

struct ReadResult {
  ReadStatus status = ReadStatus::Ok;
  // Ok, but a bound was reached: not everything of the file is held.
  bool partial = false;
  bool ok() const { return status == ReadStatus::Ok; }
};

// Reads captions from a byte stream (binary: the line ends are found here).
// `out` is filled only on success; on a read error it is left empty.
ReadResult readCaptions(std::istream& in, CaptionList& out);
// The same from bytes in memory (tests, fuzzing).
ReadResult readCaptions(std::string_view bytes, CaptionList& out);
// Opens the file named by a UTF-8 path and reads it; `out` is replaced only
// on success, so a file that cannot be read leaves the previous list.
ReadResult readCaptionFile(const std::string& utf8Path, CaptionList& out);

}  // namespace k21::inputs
