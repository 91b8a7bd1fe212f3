// The LED caption board's frames and the senders that put them on the
// output link. Every frame is 0x01 0x20 ... 0x01: a command frame carries
// 0x7F and one to three command bytes, a text frame a row code, a column
// code (row or column + 0x1F) and the text. Commands are kept in readable
// notation and converted just before they are sent.
//
// Caption text never takes part in the readable conversion: its characters
// reach the board as their own bytes (a "û" in a caption is the byte 0xFB,
// not the start of an escape), control bytes in it are sent as blanks and
// the music-note character becomes the board's note, 0x7F. Text that runs
// past column 32 is cut at column 32, so row and column codes always lie in
// 0x20..0x3F and the Sunrise padding is never negative.
#pragma once

#include <string>
#include <string_view>

#include "forms/text.h"

namespace k21::display {

inline constexpr int kBoardColumns = 32;
inline constexpr int kBoardRows = 3;
// The character that stands for the music note inside the program (149,
// the bullet of code page 1252); on the board it is the byte 0x7F.
inline constexpr char kMusicNoteChar = static_cast<char>(149);
inline constexpr char kBoardMusicNote = '\x7F';
// A text frame whose whole text is this byte erases its row.
inline constexpr char kEraseLineByte = '\x0F';

// The command frames, in readable notation ("\xFB" is the mark "û").
// clang-format off
namespace cmd {
inline constexpr std::string_view kBoardReset = "\xFB" "01" "\xFB" "20" "\xFB" "7f" "\xFB" "7e" "\xFB" "20" "\xFB" "01";
inline constexpr std::string_view kBoardFront = "\xFB" "01" "\xFB" "20" "\xFB" "7f" "\xFB" "7e" "\xFB" "25" "\xFB" "01";
inline constexpr std::string_view kBoardFrontReversed = "\xFB" "01" "\xFB" "20" "\xFB" "7f" "\xFB" "7e" "\xFB" "27" "\xFB" "01";
inline constexpr std::string_view kBoardRear = "\xFB" "01" "\xFB" "20" "\xFB" "7f" "\xFB" "7e" "\xFB" "26" "\xFB" "01";
inline constexpr std::string_view kBoardRearReversed = "\xFB" "01" "\xFB" "20" "\xFB" "7f" "\xFB" "7e" "\xFB" "28" "\xFB" "01";
inline constexpr std::string_view kReset = "\xFB" "01" "\xFB" "20" "\xFB" "7FE  " "\xFB" "01";
inline constexpr std::string_view kRollup = "\xFB" "01" "\xFB" "20" "\xFB" "7f" "\xFB" "46" "\xFB" "20" "\xFB" "20" "\xFB" "01";
inline constexpr std::string_view kDim = "\xFB" "01" "\xFB" "20" "\xFB" "7F/" "\xFB" "01";
inline constexpr std::string_view kBright = "\xFB" "01" "\xFB" "20" "\xFB" "7F " "\xFB" "01";
// Framing of text frames, before and after the row and column codes and text.
inline constexpr std::string_view kFrameStart = "\xFB" "01" "\xFB" "20";
inline constexpr std::string_view kFrameEnd = "\xFB" "01";
// The erase-line frame after its row code: column 1, the byte 0F, the end.
inline constexpr std::string_view kEraseLineTail = "\xFB" "20" "\xFB" "0f" "\xFB" "01";
}  // namespace cmd
// clang-format on

// The output settings that shape frames.
struct BoardOptions {
  bool reverseText = true;
  bool sunrise = false;
  Integer lineCount = 3;  // 1..3
  bool boardAtFront = true;
};

// The text with its characters in reverse order.
std::string reverseLine(std::string_view text);

// Caption text as the bytes that go between a text frame's codes: the music
// note becomes 0x7F, bytes below 0x20 become blanks, everything else stays.
std::string boardTextBytes(std::string_view text, char musicNote = kMusicNoteChar);

// The erase-line frame of a row (1..3): 01 20 (row+0x1F) 20 0F 01.
std::string eraseLineFrame(int row);

// The text frame that puts `text` at row and column under the options: the
// reversal, the Sunrise form (padded from column 1) and the cut at column 32
// applied. Empty when the row lies outside 1..3 or the column outside 1..32.
// In Sunrise form the frame is sent four times (textFrameRepeats).
std::string textFrame(const BoardOptions& options, std::string_view text, int row, int column,
                      char musicNote = kMusicNoteChar);
inline int textFrameRepeats(const BoardOptions& options) {
  return options.sunrise ? 4 : 1;
}

// Where the frames go: the output link and the window's status notice.
class BoardOutput {
 public:
  virtual ~BoardOutput() = default;
  virtual bool isLinkOpen() = 0;
  // One frame, in one write.
  virtual void writeText(const std::string& bytes) = 0;
  // The 5-second status notice with the notice beep.
  virtual void showNotice(const std::string& text) = 0;
  // Every frame on its way out, before the open test: whether it is written
  // or dropped, `linkOpen` tells which. The board monitor listens here.
  virtual void frameSent(const std::string& bytes, bool linkOpen) {
    (void)bytes;
    (void)linkOpen;
  }
};

inline constexpr const char* kOpenPortFirst = "Open port first.";

// The senders. Each frame is one write; a frame sent while the link is
// closed is dropped and reported with "Open port first.".
class BoardProtocol {
 public:
  explicit BoardProtocol(BoardOutput& out) : out_(out) {}

  BoardOptions options;
  char musicNoteChar = kMusicNoteChar;

  void sendCommand(const std::string& bytes);
  void sendBoardReset();
  void sendBoardFront();
  void sendBoardRear();
  void toggleBoardLocation();
  void sendReset();
  void sendRollup();
  void sendDim();
  void sendBright();
  void sendLineAt(std::string_view text, int row, int column);
  void DWErase();

  BoardOutput& output() { return out_; }

 private:
  BoardOutput& out_;
};

}  // namespace k21::display
