#include "line21/in_l21.h"

#include <algorithm>

#include "line21/tables.h"

namespace k21::line21 {

namespace {

const std::string kBlankRow(kCols, ' ');

bool validMemory(Integer m) {
  return m == 1 || m == 2;
}
bool validRow(Integer i) {
  return i >= 1 && i <= kRows;
}

// The test pattern belongs to the physical memory: "1"s for memory 1, "2"s for memory 2.
char fillDigit(Integer m) {
  return m == 1 ? '1' : '2';
}

bool isPrintable(int a) {
  return a >= 0x20 && a < 0x7F;
}
bool isFirstByte(int a) {
  return a >= first::kLowest && a <= first::kHighest;
}

// The miscellaneous control codes are the only ones that pass through the
// channel gate.
bool isMiscFirst(int f) {
  return f == first::kMiscCC1 || f == first::kMiscCC1Field2 || f == first::kMiscCC2 ||
         f == first::kMiscCC2Field2;
}

// Preamble rows addressed by a first byte: {row for 0x40..0x5F, row for
// 0x60..0x7F}; 0 where the first byte addresses no row.
struct PacRows {
  Integer upper;
  Integer lower;
};
PacRows pacRows(int f) {
  switch (f) {
    case 0x11:
      return {1, 2};
    case 0x12:
      return {3, 4};
    case 0x15:
    case 0x1D:
      return {5, 6};
    case 0x16:
      return {7, 8};
    case 0x17:
      return {9, 10};
    case 0x10:
      return {11, 0};
    case 0x13:
      return {12, 13};
    case 0x14:
    case 0x1C:
      return {14, 15};
    default:
      return {0, 0};
  }
}

const char* modeName(Integer mode) {
  switch (mode) {
    case 1:
      return "pop-on";
    case 2:
      return "paint-on";
    case 3:
      return "roll-up";
    default:
      return "mode?";
  }
}

}  // namespace

CaptionMemory::CaptionMemory() {
  erase();
}

void CaptionMemory::erase() {
  for (auto& r : rows) r.assign(kCols, ' ');
  rowUsed.fill(false);
}

InL21::InL21(DecoderHost& host) : host_(host) {
  initL21();
}

// ---------------------------------------------------------------- memories

void InL21::eraseDM() {
  mem(dm_).erase();
}

void InL21::eraseNM() {
  mem(nm_).erase();
}

void InL21::fillMemory(Integer m) {
  if (!validMemory(m)) return;
  auto& memory = mem(m);
  for (auto& r : memory.rows) r.assign(kCols, fillDigit(m));
  memory.rowUsed.fill(true);
}

void InL21::flipMemories() {
  std::swap(dm_, nm_);
  if (DecoderWindow* w = host_.activeL21Window()) {
    w->cmdShowDM_Click();
    w->cmdShowNM_Click();
  }
}

std::string InL21::memoryText(Integer m) const {
  if (!validMemory(m)) return {};
  std::string text;
  text.reserve(kMemoryTextLength);
  const auto& memory = mem(m);
  for (int i = 0; i < kRows; ++i) {
    if (i > 0) text += "\r\n";
    text += memory.rows[static_cast<std::size_t>(i)];
  }
  return text;
}

std::string InL21::getExternalTextL21(Integer i) const {
  if (!validRow(i)) return {};
  return rtrimSpaces(row(dm_, i));
}

std::string InL21::getExternalTextTrimmedL21(Integer i) const {
  if (!validRow(i)) return {};
  return trimSpaces(row(dm_, i));
}

const std::string& InL21::row(Integer m, Integer i) const {
  if (!validMemory(m) || !validRow(i)) return kBlankRow;
  return mem(m).rows[static_cast<std::size_t>(i - 1)];
}

bool InL21::rowUsed(Integer m, Integer i) const {
  if (!validMemory(m) || !validRow(i)) return false;
  return mem(m).rowUsed[static_cast<std::size_t>(i - 1)];
}

void InL21::setRow(Integer m, Integer i, const std::string& text) {
  if (!validMemory(m) || !validRow(i)) return;
  mem(m).rows[static_cast<std::size_t>(i - 1)] = padOrCut(text, kCols);
}

// ---------------------------------------------------------------- decoder

void InL21::initL21() {
  dm_ = 1;
  nm_ = 2;
  memories_[0].erase();
  memories_[1].erase();
  st_ = State{};
  musicNoteChar_ = kMusicNoteChar;
}

void InL21::restartFlushTimer() {
  if (DecoderWindow* w = host_.activeL21Window()) w->restartFlushTimer();
}

Integer InL21::FilterL21(const std::string& inString, std::string& outString) {
  if (inString.empty()) {
    outString.clear();
    return kStyleNone;
  }
  // A CR in roll-up mode leaves its row on show until the next byte arrives,
  // whatever that byte is.
  if (st_.eraseDMPending) {
    eraseDM();
    st_.eraseDMPending = false;
  }
  style_ = kStyleNone;
  line_.clear();
  const char c = inString[0];
  const int a = static_cast<unsigned char>(c);

  if (!isPrintable(a)) {
    if (isFirstByte(a)) {
      // A first byte replaces one still waiting for its second byte.
      st_.firstBytePending = true;
      st_.pairFirst = a;
      st_.skipText = false;
    } else {
      // 0x00..0x0F (extended-data packets among them) and 0x7F upwards: what
      // follows is not caption text until the next first byte.
      st_.firstBytePending = false;
      st_.pairFirst = -1;
      st_.pairSecond = -1;
      st_.skipText = true;
    }
  } else if (st_.skipText) {
    // dropped
  } else if (st_.firstBytePending) {
    st_.pairSecond = a;
    processPair();
  } else {
    if (!st_.channelOpen) return kStyleNone;
    // Text ends a run of repeated pairs: the same pair after it acts again.
    st_.lastFirst = -1;
    st_.lastSecond = -1;
    putAtCursor(textCharTable[static_cast<std::size_t>(a)]);
  }

  if (st_.channelOpen) {
    if (DecoderWindow* w = host_.activeL21Window()) w->showMemoryPanes();
    outString = line_;
  } else {
    outString.clear();
  }
  if (style_ == kStyleLine && !outString.empty()) restartFlushTimer();
  return style_;
}

void InL21::processPair() {
  const int f = st_.pairFirst;
  const int s = st_.pairSecond;
  // Control codes are sent twice; every immediate repetition is dropped.
  if (!(f == st_.lastFirst && s == st_.lastSecond)) {
    if (isMiscFirst(f) && s >= kMiscLowest && s <= kMiscHighest) {
      const bool cc1 = f == first::kMiscCC1 || f == first::kMiscCC1Field2;
      const Integer needed = cc1 ? 0 : 1;
      st_.channelOpen = host_.l21Channel() == needed;
      if (st_.channelOpen) processMisc(f, s);
    } else if (s >= kPacLowest && s <= kPacHighest && pacRows(f).upper != 0) {
      processPreamble(f, s);
    } else if (f == first::kSpecial && s >= kMidRowLowest && s <= kMidRowHighest) {
      // A mid-row code occupies one column, shown as a space.
      setLine(' ');
      putAtCursor(' ');
    } else if (f == first::kSpecial && s >= kSpecialLowest && s <= kSpecialHighest) {
      const char sc =
          s == kSpecialMusicNote ? musicNoteChar_ : specialSet[static_cast<std::size_t>(s - kSpecialLowest)];
      setLine(sc);
      putAtCursor(sc);
    } else if ((f == first::kExtended1 || f == first::kExtended2) && s >= kExtendedLowest &&
               s <= kExtendedHighest) {
      const auto& set = f == first::kExtended1 ? extendedSet1 : extendedSet2;
      const char ec = set[static_cast<std::size_t>(s - kExtendedLowest)];
      setLine(ec);
      putExtended(ec);
    } else if (f == first::kTabs && s >= kTO1 && s <= kTO3) {
      moveCursor(st_.curRow, static_cast<Integer>(std::min(st_.curCol + (s - kTO1 + 1), kCols)));
    }
    // Anything else (first bytes 0x18..0x1B, 0x1E, 0x1F, and unassigned
    // second bytes) is ignored.
  }
  st_.lastFirst = f;
  st_.lastSecond = s;
  st_.pairFirst = -1;
  st_.pairSecond = -1;
  st_.firstBytePending = false;
}

void InL21::processMisc(int f, int s) {
  switch (static_cast<Misc>(s)) {
    case Misc::RCL:
      st_.captionMode = 1;
      st_.writeMemory = nm_;
      break;
    case Misc::BS:
      if (st_.curCol != 1) {
        moveCursor(st_.curRow, static_cast<Integer>(st_.curCol - 1));
        mem(st_.writeMemory)
            .rows[static_cast<std::size_t>(st_.curRow - 1)][static_cast<std::size_t>(st_.curCol - 1)] = ' ';
      }
      break;
    case Misc::RU2:
    case Misc::RU3:
    case Misc::RU4:
      if (st_.captionMode != 3) {
        eraseDM();
        eraseNM();
      }
      st_.writeMemory = dm_;
      st_.captionMode = 3;
      break;
    case Misc::RDC:
      st_.captionMode = 2;
      st_.writeMemory = dm_;
      break;
    case Misc::EDM:
      eraseDM();
      moveCursor(1, 1);
      style_ = kStylePage;
      break;
    case Misc::CR:
      if (st_.captionMode == 3) {
        // The field-2 form finishes the line without handing it out.
        if (f == first::kMiscCC1 || f == first::kMiscCC2) line_ = row(dm_, st_.curRow);
        moveCursor(15, 1);
        style_ = kStyleLine;
        st_.eraseDMPending = true;
      }
      break;
    case Misc::ENM:
      eraseNM();
      break;
    case Misc::EOC:
      flipMemories();
      moveCursor(1, 1);
      style_ = kStylePage;
      break;
    case Misc::AOF:
    case Misc::AON:
    case Misc::DER:
    case Misc::FON:
    case Misc::TR:
    case Misc::RTD:
      break;
  }
}

void InL21::processPreamble(int f, int s) {
  const PacRows rows = pacRows(f);
  const Integer r = (s & kPacLowerRowBit) ? rows.lower : rows.upper;
  if (r == 0) return;  // 0x10 addresses no row in its lower half
  if (s & kPacIndentBit) {
    const int n = s & 0x0F;
    moveCursor(r, static_cast<Integer>(4 * (n / 2) + 1));
  } else {
    // Colour and italics codes start the row at column 1, shown as a space.
    moveCursor(r, 1);
    setLine(' ');
  }
}

void InL21::moveCursor(Integer row, Integer col) {
  st_.curRow = row;
  st_.curCol = col;
  st_.wroteAtLastColumn = false;
}

void InL21::putAtCursor(char c) {
  auto& memory = mem(st_.writeMemory);
  const auto r = static_cast<std::size_t>(st_.curRow - 1);
  memory.rows[r][static_cast<std::size_t>(st_.curCol - 1)] = c;
  memory.rowUsed[r] = true;
  if (st_.curCol < kCols) {
    ++st_.curCol;
    st_.wroteAtLastColumn = false;
  } else {
    st_.wroteAtLastColumn = true;
  }
}

// The standard sends a plain fallback character first and then the extended
// code, which takes the fallback's place. At column 1 there is no character
// before the cursor: the extended character is written at the cursor as a
// text character is. At column 32 after a character written there, that
// character is the fallback.
void InL21::putExtended(char c) {
  if (st_.curCol == 1) {
    putAtCursor(c);
    return;
  }
  auto& memory = mem(st_.writeMemory);
  const auto r = static_cast<std::size_t>(st_.curRow - 1);
  const int col = st_.wroteAtLastColumn ? kCols : st_.curCol - 1;
  memory.rows[r][static_cast<std::size_t>(col - 1)] = c;
  memory.rowUsed[r] = true;
}

// ---------------------------------------------------------------- diagnostics

std::string InL21::dumpMemories(bool onlyShownRows) const {
  auto rtrim = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  const std::string ruler = "12345678901234567890123456789012";
  std::string out;
  auto role = [&](Integer m) {
    std::string t = (m == dm_ ? "DM" : "NM");
    t += " = memory ";
    t += static_cast<char>('0' + m);
    if (st_.writeMemory == m) t += " <write";
    return t;
  };
  out += rtrim("    " + padOrCut(role(dm_), kCols + 4) + role(nm_)) + "\n";
  out += "    " + ruler + "    " + ruler + "\n";
  for (Integer i = 1; i <= kRows; ++i) {
    const std::string& d = row(dm_, i);
    const std::string& n = row(nm_, i);
    const bool du = rowUsed(dm_, i), nu = rowUsed(nm_, i);
    if (onlyShownRows && !du && !nu && d == kBlankRow && n == kBlankRow) continue;
    std::string l;
    if (i < 10) l += ' ';
    l += std::to_string(i);
    l += " |" + d + "|" + (du ? "*" : " ") + " |" + n + "|" + (nu ? "*" : " ");
    out += cp1252ToUtf8(rtrim(l)) + "\n";
  }
  std::string s = "cursor " + std::to_string(st_.curRow) + ":" + std::to_string(st_.curCol) + " " +
                  modeName(st_.captionMode) + (st_.channelOpen ? " gate open" : " gate closed");
  if (st_.eraseDMPending) s += " erase-pending";
  if (st_.skipText) s += " skip-text";
  out += s + "\n";
  return out;
}

}  // namespace k21::line21
