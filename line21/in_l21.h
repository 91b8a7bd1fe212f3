// The Line-21 decoder module: the two caption memories and the decoder that
// fills them from a channel-1 caption byte stream. One instance exists in the
// program, shared by both Line-21 windows.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "forms/text.h"
#include "line21/decoder_window.h"

namespace k21::line21 {

constexpr int kRows = 15;
constexpr int kCols = 32;
// The bullet of code page 1252 stands for the music note inside the program.
constexpr char kMusicNoteChar = static_cast<char>(149);
// Length of memoryText: 15 rows of 32 characters joined by CR LF.
constexpr std::size_t kMemoryTextLength = kRows * kCols + (kRows - 1) * 2;

// The styles FilterL21 returns (the values of core's CaptionStyle).
constexpr Integer kStyleNone = 0;
constexpr Integer kStylePage = 1;
// Paint-on: the byte changed the displayed memory in place (text, a
// special or extended character, a mid-row space, a backspace, a delete to
// the end of the row). The output side reads the page again when it gets
// round to it.
constexpr Integer kStylePaint = 2;
constexpr Integer kStyleLine = 3;

struct CaptionMemory {
  CaptionMemory();
  // Every row 32 spaces, rowUsed false.
  void erase();
  std::array<std::string, kRows> rows;  // index 0 is row 1; each exactly 32 chars
  std::array<bool, kRows> rowUsed{};
};

class InL21 {
 public:
  explicit InL21(DecoderHost& host);

  // ---- caption memories ----
  void eraseDM();
  void eraseNM();
  // m is 1 or 2; any other number does nothing.
  void fillMemory(Integer m);
  void flipMemories();
  // 508 characters for m = 1 or 2; the empty string for any other number.
  std::string memoryText(Integer m) const;
  std::string getExternalTextL21(Integer i) const;
  std::string getExternalTextTrimmedL21(Integer i) const;
  Integer DM() const { return dm_; }
  Integer NM() const { return nm_; }
  // Row i (1..15) of memory m (1 or 2), all 32 characters; 32 spaces for
  // numbers out of range.
  const std::string& row(Integer m, Integer i) const;
  bool rowUsed(Integer m, Integer i) const;
  // Writes a whole row (padded or cut to 32) of memory m; the windows' test
  // button uses it. rowUsed is left as it is. Out-of-range numbers do nothing.
  void setRow(Integer m, Integer i, const std::string& text);

  // ---- decoder ----
  void initL21();
  // One byte: the first character of inString. An empty inString is no byte:
  // nothing changes and style 0 comes back with outString empty. A text byte
  // while the gate is closed returns at once and leaves outString as it was.
  Integer FilterL21(const std::string& inString, std::string& outString);
  void restartFlushTimer();
  // The roll-up flush, once the stream has paused: a roll-up line with text
  // since the last carriage return is finished as a carriage return
  // finishes it (style 3, the row as the line, the displayed memory erased
  // at the next byte). It is not a byte: the pair in progress and the last
  // pair stay as they are, so a doubled code around it is still one code.
  // Nothing happens outside roll-up mode, without an unfinished line, or
  // while a pair of the selected channel waits for its second byte (the
  // flush timer is then armed again). Returns the style; outString is the
  // line, or empty.
  Integer flushRollUp(std::string& outString);
  // How often the decoder has armed the flush timer (it does so after each
  // byte of its channel that leaves a roll-up line unfinished).
  std::uint64_t flushArmings() const { return flushArmings_; }
  char musicNoteChar() const { return musicNoteChar_; }
  void setMusicNoteChar(char c) { musicNoteChar_ = c; }

  // Decoder state, readable for the windows' diagnostics and for tests.
  struct State {
    Integer writeMemory = 2;
    Integer curRow = 1;
    Integer curCol = 1;
    Integer captionMode = 1;
    bool eraseDMPending = false;
    bool skipText = false;
    bool firstBytePending = false;
    int pairFirst = -1, pairSecond = -1;  // -1: empty
    int lastFirst = -1, lastSecond = -1;
    bool channelOpen = false;
    // The last thing that placed the cursor was a character written at
    // column 32 (the cursor could not move on): the character just before
    // the cursor is then the one at column 32 itself.
    bool wroteAtLastColumn = false;
    // Roll-up: something was written since the last carriage return (or
    // flush), so the line being built has not reached the board yet.
    bool lineUnfinished = false;
    // Rows of the roll-up window (RU2, RU3, RU4).
    Integer rollUpDepth = 2;
  };
  const State& state() const { return st_; }

  // Both memories side by side (displayed left, non-displayed right) under a
  // column ruler, rows numbered, '*' after a row whose rowUsed is set, then
  // one line of decoder state. UTF-8, lines end in '\n', no trailing blanks.
  // With onlyShownRows, rows blank and unused in both memories are left out.
  std::string dumpMemories(bool onlyShownRows = false) const;

 private:
  CaptionMemory& mem(Integer m) { return memories_[static_cast<std::size_t>(m - 1)]; }
  const CaptionMemory& mem(Integer m) const { return memories_[static_cast<std::size_t>(m - 1)]; }
  // Writes c at the cursor of the write memory as a text character does.
  void putAtCursor(char c);
  // An extended character: replaces the fallback character just before the cursor.
  void putExtended(char c);
  void processPair();
  // A control pair of the selected channel; f is its first byte in the
  // channel-1 form.
  void actOnPair(int f, int s, bool field2);
  void processMisc(int s, bool field2);
  void processPreamble(int f, int s);
  void moveCursor(Integer row, Integer col);
  void setLine(char c) { line_.assign(1, c); }
  // After a change to the memory characters are written into.
  void wrote();
  // The memory that text goes into in the current mode: the non-displayed
  // one while composing a pop-on caption, the displayed one otherwise.
  Integer modeMemory() const;
  // Whether a code with this first byte belongs to the selected channel.
  bool selectedChannel(int f) const;
  bool rollUpLineWaiting() const;
  // The standard's roll-up window, kept beside the displayed memory.
  void keepRollUpRows();
  void rollUpWindowCR();
  // Leaving roll-up for pop-on or paint-on: the window is on show again.
  void restoreRollUpWindow();

  DecoderHost& host_;
  std::array<CaptionMemory, 2> memories_;
  CaptionMemory rollUpWindow_;
  Integer dm_ = 1, nm_ = 2;
  State st_;
  char musicNoteChar_ = kMusicNoteChar;
  Integer style_ = kStyleNone;  // result of the call in progress
  std::string line_;            // line of the call in progress
  bool ownByte_ = false;        // the call's byte belongs to the selected channel
  std::uint64_t flushArmings_ = 0;
};

}  // namespace k21::line21
