// The Line-21 decoder module: the two caption memories and the decoder that
// fills them from a channel-1 caption byte stream. One instance exists in the
// program, shared by both Line-21 windows.
#pragma once

#include <array>
#include <string>

#include "forms/text.h"
#include "line21/decoder_window.h"

namespace k21::line21 {

constexpr int kRows = 15;
constexpr int kCols = 32;
// The bullet of code page 1252 stands for the music note inside the program.
constexpr char kMusicNoteChar = static_cast<char>(149);

struct CaptionMemory {
  std::array<std::string, kRows> rows;  // index 0 is row 1; each exactly 32 chars
  std::array<bool, kRows> rowUsed{};
};

class InL21 {
 public:
  explicit InL21(DecoderHost& host);

  // ---- caption memories ----
  void eraseDM();
  void eraseNM();
  void fillMemory(Integer m);
  void flipMemories();
  std::string memoryText(Integer m) const;
  std::string getExternalTextL21(Integer i) const;
  std::string getExternalTextTrimmedL21(Integer i) const;
  Integer DM() const { return dm_; }
  Integer NM() const { return nm_; }
  // Row i (1..15) of memory m (1 or 2), all 32 characters.
  const std::string& row(Integer m, Integer i) const;
  // Writes a whole row (padded or cut to 32) of memory m; the windows' test button uses it.
  void setRow(Integer m, Integer i, const std::string& text);

  // ---- decoder ----
  void initL21();
  Integer FilterL21(const std::string& inString, std::string& outString);
  void restartFlushTimer();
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
  };
  const State& state() const { return st_; }

 private:
  DecoderHost& host_;
  std::array<CaptionMemory, 2> memories_;
  Integer dm_ = 1, nm_ = 2;
  State st_;
  char musicNoteChar_ = kMusicNoteChar;
};

}  // namespace k21::line21
