/*
 * Builds the board's frames as byte strings and sends them through BoardOutput. Fixed commands are
 * converted from readable notation, while caption text passes through textFrame, which cuts,
 * reverses and places it without that conversion. Every sender ends in sendCommand, which tests
 * the link for each frame. The options are read at each send, so a change applies from the next
 * frame on.
 */
#include "display/board_protocol.h"

#include <algorithm>

#include "display/readable.h"

namespace k21::display {
namespace {

// Maps 1 to 0x20 and 32 to 0x3F; callers check the range first.
char code(int n) {
  return static_cast<char>(n + 0x1F);
}

// The fixed pieces of frames, in bytes, worked out once. A code byte
// (0x20..0x3F) is never the escape mark, so a frame is its pieces' bytes
// joined with its code bytes.
struct FixedBytes {
  std::string frameStart = fromReadable(cmd::kFrameStart);
  std::string frameEnd = fromReadable(cmd::kFrameEnd);
  std::string eraseLineTail = fromReadable(cmd::kEraseLineTail);
  std::string dim = fromReadable(cmd::kDim);
  std::string bright = fromReadable(cmd::kBright);
};
// Converted on first use and then shared by all frames.
const FixedBytes& fixedBytes() {
  static const FixedBytes bytes;
  return bytes;
}

}  // namespace

std::string reverseLine(std::string_view text) {
  return std::string(text.rbegin(), text.rend());
}

std::string boardTextBytes(std::string_view text, char musicNote) {
  std::string out(text);
  for (char& c : out) {
    // The note is tested first, so a note character below 0x20 would still become the note and not
    // a blank.
    if (c == musicNote)
      c = kBoardMusicNote;
    else if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  }
  return out;
}

std::string eraseLineFrame(int row) {
  if (row < 1 || row > kBoardRows) return {};
  std::string frame = fixedBytes().frameStart;
  frame += code(row);
  frame += fixedBytes().eraseLineTail;
  return frame;
}

std::string textFrame(const BoardOptions& options, std::string_view text, int row, int column,
                      char musicNote) {
  if (row < 1 || row > kBoardRows || column < 1 || column > kBoardColumns) return {};
  // What lies past column 32 is not on the board.
  text = text.substr(0, static_cast<std::size_t>(kBoardColumns + 1 - column));
  // Reversal comes after the cut, so the end of the caption is lost, not its beginning. "ABC" at
  // column 31 is cut to "AB", reversed to "BA" and starts at 34 - 31 - 2 = 1.
  std::string body = options.reverseText ? reverseLine(text) : std::string(text);
  // Reversed, the text takes the mirror image of its columns; an empty text
  // would start past column 32, so it stays at 32.
  int start = options.reverseText
                  ? std::min(kBoardColumns + 2 - column - static_cast<int>(text.size()), kBoardColumns)
                  : column;
  body = boardTextBytes(body, musicNote);

  std::string frame;
  frame.reserve(fixedBytes().frameStart.size() + 2 + kBoardColumns + fixedBytes().frameEnd.size());
  frame += fixedBytes().frameStart;
  frame += code(row);
  if (options.sunrise) {
    // The column code stays 1 and start - 1 blanks move the text into place, so a start of 5 sends
    // four blanks first.
    frame += code(1);
    frame.append(static_cast<std::size_t>(start - 1), ' ');
  } else {
    frame += code(start);
  }
  frame += body;
  frame += fixedBytes().frameEnd;
  return frame;
}

void BoardProtocol::sendCommand(const std::string& bytes) {
  // Read once, so what frameSent is told matches what is then done with the frame.
  const bool open = out_.isLinkOpen();
  out_.frameSent(bytes, open);
  if (open)
    out_.writeText(bytes);
  else
    out_.showNotice(kOpenPortFirst);
}

void BoardProtocol::sendBoardReset() {
  sendCommand(fromReadable(cmd::kBoardReset));
}

void BoardProtocol::sendBoardFront() {
  sendCommand(fromReadable(options.reverseText ? cmd::kBoardFrontReversed : cmd::kBoardFront));
}

void BoardProtocol::sendBoardRear() {
  sendCommand(fromReadable(options.reverseText ? cmd::kBoardRearReversed : cmd::kBoardRear));
}

void BoardProtocol::toggleBoardLocation() {
  if (options.boardAtFront) {
    options.boardAtFront = false;
    sendBoardRear();
  } else {
    options.boardAtFront = true;
    sendBoardFront();
  }
}

void BoardProtocol::sendReset() {
  sendCommand(fromReadable(cmd::kReset));
}
void BoardProtocol::sendRollup() {
  sendCommand(fromReadable(cmd::kRollup));
}
void BoardProtocol::sendDim() {
  sendCommand(fixedBytes().dim);
}
void BoardProtocol::sendBright() {
  sendCommand(fixedBytes().bright);
}

void BoardProtocol::sendLineAt(std::string_view text, int row, int column) {
  std::string frame = textFrame(options, text, row, column, musicNoteChar);
  if (frame.empty()) return;
  // Each repeat is a write of its own and tests the link again.
  for (int i = 0; i < textFrameRepeats(options); ++i) sendCommand(frame);
}

void BoardProtocol::DWErase() {
  // Caps the count at the board's three rows; a count of zero or less erases no row.
  const int lines = std::min<int>(options.lineCount, kBoardRows);
  if (!options.sunrise) {
    for (int r = 1; r <= lines; ++r) sendCommand(eraseLineFrame(r));
    return;
  }
  // Sunrise overwrites the rows with blanks between a dim and a bright command. Each row goes out
  // four times, so three rows make 1 + 12 + 1 = 14 frames, and the last one asks for bright
  // whatever was set before.
  sendDim();
  const std::string blanks(kBoardColumns, ' ');
  for (int r = 1; r <= lines; ++r) sendLineAt(blanks, r, 1);
  sendBright();
}

}  // namespace k21::display
