#include "inputs/text_page.h"

namespace k21::inputs {
namespace {

const std::string& blankRow() {
  static const std::string blank(kRowWidth, ' ');
  return blank;
}

bool onPage(Integer i) {
  return i >= 1 && i <= kPageRows;
}

}  // namespace

void CaptionPage::clear() {
  for (auto& r : rows_) r = blankRow();
}

const std::string& CaptionPage::row(Integer i) const {
  return onPage(i) ? rows_[static_cast<std::size_t>(i - 1)] : blankRow();
}

void CaptionPage::setRow(Integer i, std::string_view text) {
  if (onPage(i)) rows_[static_cast<std::size_t>(i - 1)] = padOrCut(text, kRowWidth);
}

void CaptionPage::setChar(Integer row, Integer col, char c) {
  if (onPage(row) && col >= 1 && col <= kRowWidth)
    rows_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = c;
}

std::string CaptionPage::text() const {
  std::string t;
  t.reserve(kPageRows * (kRowWidth + 2));
  for (Integer i = 1; i <= kPageRows; ++i) {
    if (i > 1) t += "\r\n";
    t += row(i);
  }
  return t;
}

std::string CaptionPage::externalText(Integer i) const {
  return onPage(i) ? rtrimSpaces(row(i)) : std::string();
}

std::string CaptionPage::externalTextTrimmed(Integer i) const {
  return onPage(i) ? trimSpaces(row(i)) : std::string();
}

namespace {

// A full row handed out before `next`, the printable byte that did not fit:
// the row as the finished line (up to its last space after a word, when it
// has one), and what goes on on the fresh row.
struct RowBreak {
  std::string line;
  std::string carry;
};

RowBreak breakFullRow(const std::string& row, char next) {
  RowBreak b;
  // A space that does not fit is the break itself: the row ends a word.
  const std::size_t at = next == ' ' ? std::string::npos : row.find_last_of(' ');
  if (at != std::string::npos && row.find_first_not_of(' ') < at) {
    b.line = row.substr(0, at);
    b.carry = row.substr(at + 1);
  } else {
    b.line = row;
  }
  b.carry += next;
  const std::size_t first = b.carry.find_first_not_of(' ');
  b.carry = first == std::string::npos ? std::string() : b.carry.substr(first);
  return b;
}

}  // namespace

core::CaptionStyle filterLine(CaptionPage& page, LineCursor& cur, const std::string& inString,
                              std::string& outString, bool blankResetsRow) {
  if (cur.pageDone) {
    page.clear();
    if (blankResetsRow) cur.curRow = 1;
    cur.pageDone = false;
    if (!cur.carry.empty()) {
      page.setRow(cur.curRow, cur.carry);
      cur.curCol = static_cast<Integer>(cur.carry.size() + 1);
      cur.carry.clear();
    }
  }
  outString.clear();
  core::CaptionStyle style = core::styleNone;
  if (inString.empty()) return style;
  char c = inString[0];
  unsigned char a = static_cast<unsigned char>(c);
  if (a >= 32 && a <= 126) {
    cur.lastWasLineEnd = false;
    if (cur.curCol <= kRowWidth) {
      page.setChar(cur.curRow, cur.curCol, c);
      ++cur.curCol;
    } else if (cur.curRow < 1 || cur.curRow > kPageRows) {
      // Below the page nothing is written: the column only goes round.
      cur.curCol = 1;
    } else {
      // The row is full: it goes out as a finished line, and the rest of
      // the text goes on on a fresh row once the page has been blanked.
      RowBreak b = breakFullRow(page.row(cur.curRow), c);
      page.setRow(cur.curRow, b.line);
      cur.carry = std::move(b.carry);
      cur.curCol = 1;
      outString = page.row(cur.curRow);
      style = core::styleLine;
      cur.pageDone = true;
      cur.lastWasLineEnd = cur.carry.empty();
    }
  } else if (a == 13 || a == 10) {
    if (!cur.lastWasLineEnd) {
      cur.curCol = 1;
      outString = page.row(cur.curRow);
      style = core::styleLine;
      cur.pageDone = true;
    }
    cur.lastWasLineEnd = true;
  }
  return style;
}

bool isWordChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 192;
}

Long findBreakColumn(std::string_view s, Long wrapWidth) {
  for (std::size_t i = s.size(); i > 0; --i)
    if (!isWordChar(static_cast<unsigned char>(s[i - 1]))) return static_cast<Long>(i);
  return wrapWidth;
}

Integer wrapWidthFromText(std::string_view text) {
  // roundToInteger rounds half to even and clamps into -32768..32767, so a
  // width above 32767 comes back as exactly 32767.
  Integer w = roundToInteger(val(text));
  return w < 1 ? kDefaultWrapWidth : w;
}

}  // namespace k21::inputs
