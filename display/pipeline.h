// The caption pipeline: from each drained byte's caption style and the
// active filter's caption page to the board lines, the operator's preview
// and the frames that repaint the board or roll a line in at the bottom.
//
// Two things wait for the byte stream to pause instead of going to the
// board at once: text painted in paint-on mode (the board takes 960 bytes a
// second, so painting is coalesced, not repainted per character) and, with
// Buffer Rollup on, a page of finished roll-up lines that is not yet full.
// The window's timers tell the pipeline when the stream has paused.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "core/windows.h"
#include "display/board_protocol.h"
#include "forms/text.h"

namespace k21::display {

// The caption styles the pipeline acts on, as the filters return them. The
// paint-on style is the decoder's: a byte changed the displayed memory in
// paint-on mode.
inline constexpr Integer kStyleNone = core::styleNone;
inline constexpr Integer kStylePage = core::stylePage;
inline constexpr Integer kStylePaint = core::stylePaint;
inline constexpr Integer kStyleLine = core::styleLine;

// Painted text reaches the board once the stream has paused this long, and
// at the latest this long after the first change the board does not show.
inline constexpr int kPaintPauseMs = 200;
inline constexpr int kPaintLatestMs = 400;
// A page of buffered roll-up lines that is not full is painted once the
// stream has paused this long, and at the latest this long after its first
// line that the board does not show.
inline constexpr int kRollupPauseMs = 2000;
inline constexpr int kRollupLatestMs = 5000;

// The pipeline's two one-shot timers.
enum class BoardTimer { Pause, Latest };

struct DisplayState {
  bool listening = false;
  bool filterRunning = false;
  bool bufferRollup = false;
  // Without Buffer Rollup: the page's top rows. With it: the finished lines
  // collected for the next page.
  std::array<std::string, kBoardRows + 1> lineBuffer;  // slots 1..3
  Integer bufferedCount = 0;                           // slots 1..bufferedCount are current
  Integer nextRow = 1;                                 // buffer-rollup: the slot of the next line
};

// What the pipeline needs of its window.
class DisplayHost {
 public:
  virtual ~DisplayHost() = default;
  // Row i (1..15) of the active filter's page, trailing blanks removed.
  virtual std::string getExternalText(Integer i) = 0;
  // The preview box.
  virtual void setPending(const std::string& text) = 0;
  // The wacky-output transform of a caption line.
  virtual std::string wackyText(const std::string& line) = 0;
  // Starts a timer, or starts it again, to call the pipeline's timerFired
  // once after ms; stops one. Without timers, what waits for a pause goes
  // to the board with the next page or line.
  virtual void startTimer(BoardTimer which, int ms) {
    (void)which;
    (void)ms;
  }
  virtual void stopTimer(BoardTimer which) { (void)which; }
};

class DisplayPipeline {
 public:
  DisplayPipeline(DisplayHost& host, BoardProtocol& board) : host_(host), board_(board) {}

  DisplayState state;

  // Once per drained byte while LED output is on. Styles other than 1, 2
  // and 3 count as 0; `theLine` is not used (the rows come from the page).
  void doInput(Integer theStyle, const std::string& theLine);
  // Erases every row of the board and, when asked or when the preference is
  // on, writes the startup caption (at most three lines) at rows 1..,
  // column 1.
  void showStartupBarker(bool bDoIt, bool doStartupBarker, std::span<const std::string> startupLines);

  // A timer started through the host ran out: the stream has paused, and
  // what waits for the pause goes to the board.
  void timerFired(BoardTimer which);
  // Something waits for the stream to pause.
  bool pending() const { return pending_ != Pending::None; }
  // The line count changed: rows the board no longer uses are cleared.
  void lineCountChanged();
  // "Buffer Rollup" clicked: lines not yet on the board go there, and
  // collecting starts again at slot 1.
  void setBufferRollup(bool on);
  // A frame went to the board. One the pipeline did not send itself (an
  // operator's command) leaves it not knowing what the board shows.
  void frameSent();

  // The steps, public for the window and for tests.
  void loadCaptionRows();
  void showPendingLines();
  void deliverToBoard(Integer style);
  void updateBoard(Integer style);
  void rollInLines();
  void repaintLines();

 private:
  // Up to three board lines, slots 1..count.
  struct Lines {
    std::array<std::string, kBoardRows + 1> slot;
    int count = 0;
  };
  // What a board row shows as far as the pipeline knows: its text as sent
  // (transformed, cut at column 32), or not known.
  struct BoardRow {
    bool known = false;
    std::string text;
  };
  enum class Pending { None, Paint, Rollup };
  class OwnFrames;

  int lines() const;
  bool boardLive();
  void readPage();
  Lines bufferLines() const;
  void setPreview(const Lines& lines);

  // Buffer Rollup.
  void collectLines();
  void finishPages(bool paint);
  void startCollecting();
  void flushCollected();

  // Waiting for the pause.
  void markPending(Pending what);
  void clearPending();
  void flushPaint();

  // The board.
  void erasePage();
  void repaint(const Lines& lines);
  void rollIn(const Lines& lines);
  void paintInPlace(const Lines& lines);
  void paintCollected();
  void clearUnusedRows();
  void eraseRow(int row);
  void sendLine(const std::string& text, int row);
  void boardErased();
  void forgetBoard();
  void checkBoardOptions();
  bool lit(int row) const;
  std::string boardText(const std::string& line);

  DisplayHost& host_;
  BoardProtocol& board_;

  // The page as the last byte left it: its top rows, and every non-empty row.
  Lines page_;
  std::vector<std::string> pageRows_;
  Pending pending_ = Pending::None;
  // Buffer Rollup: how many of the collected lines the board shows.
  int collectedShown_ = 0;
  // What the board rows show, as far as the pipeline knows.
  std::array<BoardRow, kBoardRows + 1> rows_;
  bool rowsReversed_ = true;
  bool rowsSunrise_ = false;
  int ownFrames_ = 0;
};

}  // namespace k21::display
