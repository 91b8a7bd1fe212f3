// The caption page of the three text input windows and the byte rules they
// share: 15 rows of exactly 32 characters, rows and columns from 1, blank
// meaning spaces.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "core/windows.h"
#include "forms/text.h"

namespace k21::inputs {

inline constexpr Integer kPageRows = 15;
inline constexpr Integer kRowWidth = 32;

class CaptionPage {
 public:
  CaptionPage() { clear(); }

  // Every row becomes 32 spaces.
  void clear();
  // Row i (1..15), always 32 characters; a row outside the page reads blank.
  const std::string& row(Integer i) const;
  // Puts text into row i, padded or cut to 32; outside the page nothing happens.
  void setRow(Integer i, std::string_view text);
  // One character at (row, col); outside the page nothing happens.
  void setChar(Integer row, Integer col, char c);
  // The whole page as one text: the 15 rows joined by CR LF, none after the
  // last row, so always 508 characters.
  std::string text() const;
  // The row accessors of every text filter: the row without trailing (or
  // without leading and trailing) spaces; empty outside 1..15.
  std::string externalText(Integer i) const;
  std::string externalTextTrimmed(Integer i) const;

 private:
  std::array<std::string, kPageRows> rows_;
};

// Where characters go and where a line-end run stands, for the line rule of
// the ASCII serial and caption file windows.
struct LineCursor {
  Integer curRow = 1;
  Integer curCol = 1;
  // A line was returned: the next byte blanks the page first.
  bool pageDone = false;
  // A carriage return or line feed came last (control bytes in between do
  // not end the run), or a full row was just handed out at a space.
  bool lastWasLineEnd = false;
  // The end of a full row that was handed out, with the character that did
  // not fit: it starts the fresh row once the page is blanked.
  std::string carry;
};

// The line rule, for one byte (the first character of inString):
//  - the page is blanked first when the previous byte ended a line (and, for
//    the caption file window, `blankResetsRow`, the row goes back to 1);
//    what a full row carried over is then written from column 1;
//  - a printable byte (32..126) is written at the cursor and the column
//    moves on, columns 1 to 32;
//  - a printable byte that finds the row full hands the row out as a
//    finished line (styleLine), broken at its last space when it has one
//    after a word: the word after that space and the byte itself go on on
//    a fresh row. A space that finds the row full is the break itself, and
//    without a space the whole row goes out and the byte starts the fresh
//    row. The space at the break is not carried; when nothing is carried,
//    a line end right after adds no empty line;
//  - CR or LF returns the current row as a finished line (styleLine), once
//    per run of line ends;
//  - anything else changes nothing.
// outString is the finished row (32 characters) with styleLine, else empty.
// A cursor below the page (a caption that filled all 15 rows) writes
// nothing, its column going back to 1 after column 32, and returns a blank
// row at a line end.
core::CaptionStyle filterLine(CaptionPage& page, LineCursor& cur, const std::string& inString,
                              std::string& outString, bool blankResetsRow);

// The keyboard window's word characters: digits, ASCII letters and codes
// 192 to 255. Everything else (space, punctuation, 128..191) is a break.
bool isWordChar(unsigned char c);

// The 1-based position of the last break character of s; `wrapWidth` when
// s has none.
Long findBreakColumn(std::string_view s, Long wrapWidth);

// The wrap width a box's text gives: its numeric value rounded half to
// even; below 1 (an empty or non-numeric box) gives 32, above 32767 gives
// 32767.
Integer wrapWidthFromText(std::string_view text);
inline constexpr Integer kDefaultWrapWidth = 32;

// Splits at each CR LF (a caption's lines).
template <class F>
void forEachCaptionLine(std::string_view caption, F&& f) {
  std::size_t start = 0;
  for (;;) {
    std::size_t p = caption.find("\r\n", start);
    if (p == std::string_view::npos) {
      f(caption.substr(start));
      return;
    }
    f(caption.substr(start, p - start));
    start = p + 2;
  }
}

}  // namespace k21::inputs
