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

core::CaptionStyle filterLine(CaptionPage& page, LineCursor& cur, const std::string& inString,
                              std::string& outString, bool blankResetsRow) {
  if (cur.pageDone) {
    page.clear();
    if (blankResetsRow) cur.curRow = 1;
    cur.pageDone = false;
  }
  outString.clear();
  core::CaptionStyle style = core::styleNone;
  if (inString.empty()) return style;
  char c = inString[0];
  unsigned char a = static_cast<unsigned char>(c);
  if (a >= 32 && a <= 126) {
    cur.lastWasLineEnd = false;
    if (cur.curCol + 1 <= kRowWidth) {
      page.setChar(cur.curRow, cur.curCol, c);
      ++cur.curCol;
    } else {
      // Column 32 is never written; the row starts over from column 1.
      cur.curCol = 1;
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
