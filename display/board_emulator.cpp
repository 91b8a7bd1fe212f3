/*
 * Decodes the board's byte stream one byte at a time, with a state machine that keeps its place
 * between feed calls. A closed frame goes to finishCommand or finishText, which check it, update
 * the rows, brightness or location, and hand it to apply for counting, logging and callbacks.
 * Malformed input goes to bad instead and leaves the board as it was. Call finish after the last
 * feed, because only then can an unclosed frame be told from one still arriving.
 */
#include "display/board_emulator.h"

#include "forms/text.h"

namespace k21::display {
namespace {

const std::string kBlankRow(BoardEmulator::kColumns, ' ');

// Codes 0x20 to 0x3F stand for 1 to 32, so a valid code may still name a row the board lacks;
// finishText rejects those.
bool isCode(unsigned char b) {
  return b >= 0x20 && b <= 0x3F;
}

std::string hexByte(unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  return std::string{kHex[b >> 4], kHex[b & 0x0F]};
}

std::string hexBytes(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (!out.empty()) out += ' ';
    out += hexByte(static_cast<unsigned char>(c));
  }
  return out;
}

}  // namespace

std::string mirrorRow(std::string_view row) {
  return std::string(row.rbegin(), row.rend());
}

BoardEmulator::BoardEmulator() {
  rows_.fill(kBlankRow);
}

// The parser state stays, so a frame half read at this moment still completes on the blank board.
// onChange is not called.
void BoardEmulator::clearBoard() {
  rows_.fill(kBlankRow);
  dim_ = false;
  location_ = BoardLocation::Default;
  reversed_ = false;
}

void BoardEmulator::feed(std::string_view bytes) {
  for (char c : bytes) {
    byte(static_cast<unsigned char>(c));
    // Advances after the byte is handled, so inside byte() offset_ is the position of the current
    // byte, which startFrame and the error reports rely on.
    ++offset_;
  }
}

void BoardEmulator::bad(std::uint64_t at, std::string message) {
  ++errorCount_;
  // Dropping the oldest report before adding keeps the list at 16 or fewer.
  if (errors_.size() == kKeptErrors) errors_.pop_front();
  errors_.push_back({at, std::move(message)});
  if (onError) onError(errors_.back());
}

bool BoardEmulator::finish() {
  switch (state_) {
    case State::Idle:
    case State::Skip:  // the bad bytes were reported where they began
      return false;
    case State::Start:
      // A 0x01 that closed skipped bytes is no frame of its own.
      if (quietStart_) return false;
      break;
    default:
      break;
  }
  // Back to Idle, so a second finish does not report the same frame again.
  state_ = State::Idle;
  bad(frameStart_, "frame cut off at the end of the input");
  return true;
}

void BoardEmulator::startFrame() {
  frameStart_ = offset_;
  state_ = State::Start;
}

// The frame grammar: 01 20 7F <command> 01, or 01 20 <row> <column> <text> 01.
// After a malformed frame everything up to the next 0x01 is skipped; that
// 0x01 may close the bad frame or open the next one, and the byte after it
// decides (`quietStart_`: nothing more is reported for the bad region).
void BoardEmulator::byte(unsigned char b) {
  switch (state_) {
    case State::Idle:
      if (b == 0x01) {
        startFrame();
        quietStart_ = false;
      } else {
        bad(offset_, "byte " + hexByte(b) + " outside a frame");
        state_ = State::Skip;
      }
      return;
    case State::Skip:
      if (b == 0x01) {
        startFrame();
        quietStart_ = true;
      }
      return;
    case State::Start:
      if (b == 0x20) {
        state_ = State::Head;
      } else if (b == 0x01) {
        // In 01 01 20 the first 0x01 is reported and the second opens the frame. After skipped
        // bytes the first merely closed the bad region, so nothing is reported.
        if (!quietStart_) bad(frameStart_, "0x01 not followed by 0x20");
        startFrame();
        quietStart_ = false;
      } else if (quietStart_) {
        // The 0x01 closed the skipped bytes; this one is outside a frame.
        state_ = State::Idle;
        // Handled again as Idle. It is neither 0x01 nor 0x20 here, so it is reported as outside a
        // frame and starts a new skip; the call nests only once.
        byte(b);
      } else {
        bad(frameStart_, "0x01 followed by " + hexByte(b) + " instead of 0x20");
        state_ = State::Skip;
      }
      return;
    case State::Head:
      if (b == 0x7F) {
        body_.clear();
        state_ = State::Command;
      } else if (isCode(b)) {
        row_ = b - 0x1F;
        state_ = State::Column;
      } else if (b == 0x01) {
        // This 0x01 counts as the end of the short frame, not as the start of another, so the next
        // frame needs its own.
        bad(frameStart_, "frame ends after 01 20");
        state_ = State::Idle;
      } else {
        bad(frameStart_, "byte " + hexByte(b) + " is neither 7F nor a row code");
        state_ = State::Skip;
      }
      return;
    case State::Command:
      if (b == 0x01) {
        finishCommand();
        state_ = State::Idle;
      } else if (body_.size() == 3) {
        bad(frameStart_, "command longer than three bytes");
        state_ = State::Skip;
      } else {
        body_ += static_cast<char>(b);
      }
      return;
    case State::Column:
      if (isCode(b)) {
        column_ = b - 0x1F;
        body_.clear();
        state_ = State::Text;
      } else if (b == 0x01) {
        bad(frameStart_, "text frame without a column code");
        state_ = State::Idle;
      } else {
        bad(frameStart_, "byte " + hexByte(b) + " is not a column code");
        state_ = State::Skip;
      }
      return;
    case State::Text:
      if (b == 0x01) {
        finishText();
        state_ = State::Idle;
      } else if (body_.size() == kMaxFrame) {
        // The 65th text byte lands here. Runs of 33 to 64 bytes are still collected, and
        // finishText reports them with their length and column.
        bad(frameStart_, "text frame longer than " + std::to_string(kMaxFrame) + " bytes");
        state_ = State::Skip;
      } else {
        body_ += static_cast<char>(b);
      }
      return;
  }
}

void BoardEmulator::finishCommand() {
  BoardFrame f{FrameKind::Bright, frameStart_, 0, 0, {}};
  const std::string& c = body_;
  bool changed = false;
  if (c == "\x7E\x20") {
    f.kind = FrameKind::BoardReset;
    changed = location_ != BoardLocation::Default || reversed_;
    location_ = BoardLocation::Default;
    reversed_ = false;
  } else if (c.size() == 2 && c[0] == '\x7E' && c[1] >= '\x25' && c[1] <= '\x28') {
    f.kind = FrameKind::Location;
    // 25 is front, 26 rear, 27 front reversed, 28 rear reversed.
    BoardLocation at = (c[1] == '\x25' || c[1] == '\x27') ? BoardLocation::Front : BoardLocation::Rear;
    bool rev = c[1] == '\x27' || c[1] == '\x28';
    changed = at != location_ || rev != reversed_;
    location_ = at;
    reversed_ = rev;
  } else if (c == "E  ") {
    f.kind = FrameKind::Reset;
    for (const auto& r : rows_) changed = changed || r != kBlankRow;
    rows_.fill(kBlankRow);
  } else if (c == "F  ") {
    f.kind = FrameKind::Rollup;
    // A roll changes nothing only if row 1 equals row 2, row 2 equals row 3 and row 3 is blank, so
    // one row that is not blank proves a change.
    for (const auto& r : rows_) changed = changed || r != kBlankRow;
    rows_[0] = rows_[1];
    rows_[1] = rows_[2];
    rows_[2] = kBlankRow;
  } else if (c == "/") {
    f.kind = FrameKind::Dim;
    changed = !dim_;
    dim_ = true;
  } else if (c == " ") {
    f.kind = FrameKind::Bright;
    changed = dim_;
    dim_ = false;
  } else {
    bad(frameStart_,
        c.empty() ? std::string("command frame without a command") : "unknown command " + hexBytes(c));
    // Returns before apply, so an unknown command is not counted as a frame read.
    return;
  }
  apply(f, changed);
}

void BoardEmulator::finishText() {
  if (row_ > kRows) {
    bad(frameStart_, "row " + std::to_string(row_) + " is not on the board");
    return;
  }
  std::string& line = rows_[static_cast<std::size_t>(row_ - 1)];
  BoardFrame f{FrameKind::Text, frameStart_, row_, column_, body_};
  // Must come before the control byte check below, which would reject 0x0F. The column code plays
  // no part in an erase.
  if (body_.size() == 1 && body_[0] == '\x0F') {
    f.kind = FrameKind::EraseLine;
    bool changed = line != kBlankRow;
    line = kBlankRow;
    apply(f, changed);
    return;
  }
  // The whole text is checked before the row is touched, so a rejected frame never leaves half its
  // text behind.
  for (char ch : body_) {
    if (static_cast<unsigned char>(ch) < 0x20) {
      bad(frameStart_, "control byte " + hexByte(static_cast<unsigned char>(ch)) + " in text");
      return;
    }
  }
  // At column 30 three bytes give 29 + 3 = 32 and fit; four give 33 and are refused.
  if (column_ - 1 + static_cast<int>(body_.size()) > kColumns) {
    bad(frameStart_, "text of " + std::to_string(body_.size()) + " bytes at column " +
                         std::to_string(column_) + " runs past column 32");
    return;
  }
  std::string before = line;
  // Replaces as many bytes as it inserts, so the row stays 32 bytes long.
  line.replace(static_cast<std::size_t>(column_ - 1), body_.size(), body_);
  apply(f, before != line);
}

void BoardEmulator::apply(const BoardFrame& f, bool changed) {
  ++frames_;
  if (recordFrames) log_.push_back(f);
  if (onFrame) onFrame(f);
  if (changed) {
    ++changes_;
    if (onChange) onChange();
  }
}

std::string BoardEmulator::render(bool mirrored, bool trimmed) const {
  std::string out;
  for (int r = 0; r < kRows; ++r) {
    std::string row =
        mirrored ? mirrorRow(rows_[static_cast<std::size_t>(r)]) : rows_[static_cast<std::size_t>(r)];
    // Trimming follows mirroring: "AB" and 30 blanks mirror to 30 blanks and "BA", and those
    // blanks now lead the row and stay.
    if (trimmed) row = rtrimSpaces(row);
    if (r > 0) out += '\n';
    for (char c : row) {
      if (c == kBoardNote)
        out += "\u266A";
      else
        out += cp1252ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

std::string BoardEmulator::face() const {
  return render(false, false);
}
std::string BoardEmulator::reflector() const {
  return render(true, false);
}
std::string BoardEmulator::faceTrimmed() const {
  return render(false, true);
}
std::string BoardEmulator::reflectorTrimmed() const {
  return render(true, true);
}

}  // namespace k21::display
