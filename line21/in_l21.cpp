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

// Preamble rows addressed by a first byte (channel-1 form): {row for 0x40..0x5F, row for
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
  rollUpWindow_.erase();
  st_ = State{};
  musicNoteChar_ = kMusicNoteChar;
}

void InL21::restartFlushTimer() {
  ++flushArmings_;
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
  ownByte_ = false;
  const char c = inString[0];
  const int a = static_cast<unsigned char>(c);

  if (!isPrintable(a)) {
    if (isFirstByte(a)) {
      // A first byte replaces one still waiting for its second byte.
      st_.firstBytePending = true;
      st_.pairFirst = a;
      st_.skipText = false;
      ownByte_ = selectedChannel(a);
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
    ownByte_ = true;
    putAtCursor(textCharTable[static_cast<std::size_t>(a)]);
  }

  if (st_.channelOpen) {
    if (DecoderWindow* w = host_.activeL21Window()) w->showMemoryPanes();
    outString = line_;
  } else {
    outString.clear();
  }
  // The flush falls due 5 s after the channel's stream last went on with an
  // unfinished roll-up line.
  if (ownByte_ && rollUpLineWaiting()) restartFlushTimer();
  return style_;
}

Integer InL21::flushRollUp(std::string& outString) {
  outString.clear();
  if (!rollUpLineWaiting()) return kStyleNone;
  if (st_.firstBytePending && selectedChannel(st_.pairFirst)) {
    // Half a pair of the channel has arrived: its second byte may still
    // change the line. Later.
    restartFlushTimer();
    return kStyleNone;
  }
  outString = row(dm_, st_.curRow);
  moveCursor(15, 1);
  st_.eraseDMPending = true;
  st_.lineUnfinished = false;
  return kStyleLine;
}

namespace {

// What a control pair is, by its first byte in the channel-1 form.
enum class PairKind { Misc, Preamble, MidRow, Special, Extended, Tab, Unassigned };

PairKind pairKind(int f1, int s) {
  if ((f1 == first::kMiscCC1 || f1 == first::kMiscCC1Field2) && s >= kMiscLowest && s <= kMiscHighest)
    return PairKind::Misc;
  if (s >= kPacLowest && s <= kPacHighest) {
    const PacRows rows = pacRows(f1);
    return ((s & kPacLowerRowBit) ? rows.lower : rows.upper) != 0 ? PairKind::Preamble : PairKind::Unassigned;
  }
  if (f1 == first::kSpecial && s >= kMidRowLowest && s <= kMidRowHighest) return PairKind::MidRow;
  if (f1 == first::kSpecial && s >= kSpecialLowest && s <= kSpecialHighest) return PairKind::Special;
  if ((f1 == first::kExtended1 || f1 == first::kExtended2) && s >= kExtendedLowest && s <= kExtendedHighest)
    return PairKind::Extended;
  if (f1 == first::kTabs && s >= kTO1 && s <= kTO3) return PairKind::Tab;
  return PairKind::Unassigned;
}

}  // namespace

bool InL21::selectedChannel(int f) const {
  const Integer wanted = host_.l21Channel();
  return (f & first::kChannel2Bit) ? wanted == 1 : wanted == 0;
}

Integer InL21::modeMemory() const {
  return st_.captionMode == 1 ? nm_ : dm_;
}

bool InL21::rollUpLineWaiting() const {
  if (st_.captionMode != 3 || !st_.lineUnfinished) return false;
  const auto& memory = mem(dm_);
  return std::any_of(memory.rows.begin(), memory.rows.end(), [](const std::string& r) { return r != kBlankRow; });
}

void InL21::processPair() {
  const int f = st_.pairFirst;
  const int s = st_.pairSecond;
  st_.pairFirst = -1;
  st_.pairSecond = -1;
  st_.firstBytePending = false;
  if (f == st_.lastFirst && s == st_.lastSecond) {
    // Control codes are sent twice; the second copy is redundant and
    // dropped. A third copy is a code of its own again.
    st_.lastFirst = -1;
    st_.lastSecond = -1;
    ownByte_ = selectedChannel(f);
    return;
  }
  st_.lastFirst = f;
  st_.lastSecond = s;
  // The first byte says the channel (0x18..0x1F: channel 2); the codes of
  // both channels are otherwise alike.
  const int f1 = f & ~first::kChannel2Bit;
  const PairKind kind = pairKind(f1, s);
  // Codes no decoder acts on (first bytes with no code at that second byte)
  // leave the gate as it is.
  if (kind == PairKind::Unassigned) return;
  // Every code switches the gate to its channel: a code of another channel
  // closes it and is not acted on.
  st_.channelOpen = selectedChannel(f);
  if (!st_.channelOpen) return;
  ownByte_ = true;
  switch (kind) {
    case PairKind::Misc:
      processMisc(s, f1 == first::kMiscCC1Field2);
      break;
    case PairKind::Preamble:
      processPreamble(f1, s);
      break;
    case PairKind::MidRow:
      // A mid-row code occupies one column, shown as a space.
      setLine(' ');
      putAtCursor(' ');
      break;
    case PairKind::Special: {
      const char sc =
          s == kSpecialMusicNote ? musicNoteChar_ : specialSet[static_cast<std::size_t>(s - kSpecialLowest)];
      setLine(sc);
      putAtCursor(sc);
      break;
    }
    case PairKind::Extended: {
      const auto& set = f1 == first::kExtended1 ? extendedSet1 : extendedSet2;
      const char ec = set[static_cast<std::size_t>(s - kExtendedLowest)];
      setLine(ec);
      putExtended(ec);
      break;
    }
    case PairKind::Tab:
      moveCursor(st_.curRow, static_cast<Integer>(std::min(st_.curCol + (s - kTO1 + 1), kCols)));
      break;
    case PairKind::Unassigned:
      break;
  }
}

void InL21::processMisc(int s, bool field2) {
  switch (static_cast<Misc>(s)) {
    case Misc::RCL:
      if (st_.captionMode == 3) restoreRollUpWindow();
      st_.captionMode = 1;
      st_.writeMemory = nm_;
      st_.lineUnfinished = false;
      break;
    case Misc::BS: {
      auto& r = mem(st_.writeMemory).rows[static_cast<std::size_t>(st_.curRow - 1)];
      if (st_.wroteAtLastColumn) {
        // The character before the cursor is the one written at column 32.
        r[kCols - 1] = ' ';
        st_.wroteAtLastColumn = false;
        wrote();
      } else if (st_.curCol != 1) {
        moveCursor(st_.curRow, static_cast<Integer>(st_.curCol - 1));
        r[static_cast<std::size_t>(st_.curCol - 1)] = ' ';
        wrote();
      }
      break;
    }
    case Misc::DER: {
      // From the cursor to the end of the row. After a character written at
      // column 32 the cursor stands past the row: nothing is left to delete.
      if (st_.wroteAtLastColumn) break;
      auto& r = mem(st_.writeMemory).rows[static_cast<std::size_t>(st_.curRow - 1)];
      r.replace(static_cast<std::size_t>(st_.curCol - 1), std::string::npos,
                static_cast<std::size_t>(kCols - st_.curCol + 1), ' ');
      wrote();
      break;
    }
    case Misc::RU2:
    case Misc::RU3:
    case Misc::RU4:
      // From another mode the display is erased: the board must not keep the
      // old caption above the first roll-up lines.
      if (st_.captionMode != 3) {
        eraseDM();
        eraseNM();
        rollUpWindow_.erase();
        st_.lineUnfinished = false;
        style_ = kStylePage;
      }
      st_.writeMemory = dm_;
      st_.captionMode = 3;
      st_.rollUpDepth = static_cast<Integer>(s - static_cast<int>(Misc::RU2) + 2);
      break;
    case Misc::RDC:
      if (st_.captionMode == 3) restoreRollUpWindow();
      st_.captionMode = 2;
      st_.writeMemory = dm_;
      st_.lineUnfinished = false;
      break;
    case Misc::EDM:
      eraseDM();
      rollUpWindow_.erase();
      moveCursor(1, 1);
      st_.lineUnfinished = false;
      style_ = kStylePage;
      break;
    case Misc::CR:
      if (st_.captionMode == 3) {
        // The field-2 form finishes the line without handing it out.
        if (!field2) line_ = row(dm_, st_.curRow);
        rollUpWindowCR();
        moveCursor(15, 1);
        style_ = kStyleLine;
        st_.eraseDMPending = true;
        st_.lineUnfinished = false;
      }
      break;
    case Misc::ENM:
      eraseNM();
      break;
    case Misc::EOC:
      rollUpWindow_.erase();
      flipMemories();
      moveCursor(1, 1);
      // Each mode writes into its own memory: a pop-on caption sent without
      // a fresh RCL goes into the new non-displayed memory and pops on at its
      // own EOC.
      st_.writeMemory = modeMemory();
      style_ = kStylePage;
      break;
    case Misc::AOF:
    case Misc::AON:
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

// The displayed memory of roll-up mode holds only the line being built: the
// finished lines are on the board. The standard's displayed memory keeps the
// roll-up window (the last 2, 3 or 4 rows up to the base row), and when the
// stream goes on in pop-on or paint-on without erasing it, those rows are
// still on show and stay in the memories; rollUpWindow_ keeps them for then.
void InL21::keepRollUpRows() {
  const auto& d = mem(dm_);
  for (std::size_t i = 0; i < static_cast<std::size_t>(kRows); ++i) {
    if (!d.rowUsed[i]) continue;
    rollUpWindow_.rows[i] = d.rows[i];
    rollUpWindow_.rowUsed[i] = d.rows[i] != kBlankRow;
  }
}

void InL21::rollUpWindowCR() {
  keepRollUpRows();
  // The rows of the window move up one; the base row is free for the next
  // line; rows outside the window are erased.
  const Integer base = st_.curRow;
  const Integer top = std::max<Integer>(1, static_cast<Integer>(base - st_.rollUpDepth + 1));
  auto& w = rollUpWindow_;
  for (Integer r = 1; r <= kRows; ++r) {
    const auto i = static_cast<std::size_t>(r - 1);
    if (r >= top && r < base) {
      w.rows[i] = w.rows[i + 1];
      w.rowUsed[i] = w.rowUsed[i + 1];
    } else {
      w.rows[i] = kBlankRow;
      w.rowUsed[i] = false;
    }
  }
}

void InL21::restoreRollUpWindow() {
  keepRollUpRows();
  auto& d = mem(dm_);
  d.rows = rollUpWindow_.rows;
  d.rowUsed = rollUpWindow_.rowUsed;
  st_.eraseDMPending = false;
  rollUpWindow_.erase();
}

void InL21::moveCursor(Integer row, Integer col) {
  st_.curRow = row;
  st_.curCol = col;
  st_.wroteAtLastColumn = false;
}

void InL21::wrote() {
  if (st_.captionMode == 3) st_.lineUnfinished = true;
  // Painted text is on show at once.
  if (st_.captionMode == 2 && st_.writeMemory == dm_ && style_ == kStyleNone) style_ = kStylePaint;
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
  wrote();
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
  wrote();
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
