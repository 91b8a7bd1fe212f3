// The caption pipeline: from each drained byte's caption style and the
// active filter's caption page to the board lines, the operator's preview
// and the frames that repaint the board or roll a line in at the bottom.
#pragma once

#include <array>
#include <span>
#include <string>

#include "display/board_protocol.h"
#include "forms/text.h"

namespace k21::display {

struct DisplayState {
  bool listening = false;
  bool filterRunning = false;
  bool bufferRollup = false;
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
};

class DisplayPipeline {
 public:
  DisplayPipeline(DisplayHost& host, BoardProtocol& board) : host_(host), board_(board) {}

  DisplayState state;

  // Once per drained byte while LED output is on. Styles other than 1 and 3
  // count as 0; `theLine` is not used (the rows come from the page).
  void doInput(Integer theStyle, const std::string& theLine);
  // Erases the board and, when asked or when the preference is on, writes
  // the startup caption (at most three lines) at rows 1.., column 1.
  void showStartupBarker(bool bDoIt, bool doStartupBarker, std::span<const std::string> startupLines);

  // The steps, public for the window and for tests.
  void loadCaptionRows();
  void loadCaptionRowsFrom(Integer start);
  void showPendingLines();
  void deliverToBoard(Integer style);
  void updateBoard(Integer style);
  void rollInLines();
  void repaintLines();

 private:
  int lines() const;
  DisplayHost& host_;
  BoardProtocol& board_;
};

}  // namespace k21::display
