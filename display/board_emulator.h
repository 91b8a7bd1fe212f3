// Reads the frames sent to the LED caption board back into what the board
// shows: three rows of 32 columns, dim or bright, and its location (front or
// rear, text reversed or not). The bytes may arrive in any pieces; a frame
// that does not follow the board's protocol is reported with the offset of
// its first byte in the stream and skipped. Reports are counted; only the
// last kKeptErrors are kept, so a stream of noise costs no memory.
//
// The face is what the board itself shows; the reflector view mirrors every
// row, which is what the audience reads when the text was sent reversed.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace k21::display {

enum class BoardLocation { Default, Front, Rear };

// One frame the board understood.
enum class FrameKind { BoardReset, Location, Reset, Rollup, Dim, Bright, EraseLine, Text };

struct BoardFrame {
  FrameKind kind;
  std::uint64_t offset;  // of its first byte
  int row = 0;           // EraseLine, Text
  int column = 0;        // Text
  std::string text;      // Text: the bytes as sent
};

struct BoardError {
  std::uint64_t offset;
  std::string message;
};

class BoardEmulator {
 public:
  static constexpr int kRows = 3;
  static constexpr int kColumns = 32;
  // Text frames carry at most 32 bytes of text; longer runs are not the board's.
  static constexpr std::size_t kMaxFrame = 64;
  static constexpr char kBoardNote = '\x7F';
  // How many of the latest reports errors() keeps.
  static constexpr std::size_t kKeptErrors = 16;

  BoardEmulator();

  // Feeds the next bytes of the stream.
  void feed(std::string_view bytes);

  // Row 1..3 as the board shows it: 32 bytes, blanks where nothing is lit,
  // the board's music note as 0x7F.
  const std::string& row(int r) const { return rows_.at(static_cast<std::size_t>(r - 1)); }
  bool dim() const { return dim_; }
  BoardLocation location() const { return location_; }
  bool reversedText() const { return reversed_; }

  // The board's face and the reflector view, one line per row, UTF-8, the
  // note as "♪", joined with "\n" (no trailing newline).
  std::string face() const;
  std::string reflector() const;
  // The same with trailing blanks of every row removed (for golden text).
  std::string faceTrimmed() const;
  std::string reflectorTrimmed() const;

  // Counts frames that changed what the board shows or how.
  std::uint64_t changeCount() const { return changes_; }
  std::uint64_t framesRead() const { return frames_; }
  std::uint64_t bytesRead() const { return offset_; }
  // The last kKeptErrors reports, oldest first; errorCount() counts them all.
  const std::deque<BoardError>& errors() const { return errors_; }
  std::uint64_t errorCount() const { return errorCount_; }
  // The end of the stream: a frame begun and not closed is reported (at
  // the offset of its 0x01). True when there was one.
  bool finish();
  // Every understood frame in order (kept only while recordFrames is set).
  bool recordFrames = false;
  const std::vector<BoardFrame>& frames() const { return log_; }

  std::function<void(const BoardFrame&)> onFrame;
  std::function<void()> onChange;
  std::function<void(const BoardError&)> onError;

  // Back to a blank, bright board at its default location; counters kept.
  void clearBoard();

 private:
  enum class State { Idle, Start, Head, Command, Column, Text, Skip };
  void byte(unsigned char b);
  void startFrame();
  void finishCommand();
  void finishText();
  void bad(std::uint64_t at, std::string message);
  void apply(const BoardFrame& f, bool changed);
  std::string render(bool mirrored, bool trimmed) const;

  std::array<std::string, kRows> rows_;
  bool dim_ = false;
  BoardLocation location_ = BoardLocation::Default;
  bool reversed_ = false;

  State state_ = State::Idle;
  std::uint64_t offset_ = 0;      // of the next byte
  std::uint64_t frameStart_ = 0;  // of the current frame's 0x01
  bool quietStart_ = false;
  int row_ = 0, column_ = 0;
  std::string body_;
  std::uint64_t changes_ = 0, frames_ = 0;
  std::deque<BoardError> errors_;
  std::uint64_t errorCount_ = 0;
  std::vector<BoardFrame> log_;
};

// The reflector's view of a row: its characters in reverse order.
std::string mirrorRow(std::string_view row);

}  // namespace k21::display
