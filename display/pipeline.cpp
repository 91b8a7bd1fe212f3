#include "display/pipeline.h"

#include <algorithm>

namespace k21::display {
namespace {
constexpr Integer kPageRows = 15;
}

int DisplayPipeline::lines() const {
  return std::min<int>(board_.options.lineCount, kBoardRows);
}

void DisplayPipeline::doInput(Integer theStyle, const std::string& theLine) {
  (void)theLine;
  if (!state.listening) return;
  const Integer style = theStyle;
  if (!state.bufferRollup || style == 1) {
    loadCaptionRows();
  } else if (style == 3) {
    loadCaptionRowsFrom(state.nextRow);
    ++state.nextRow;
  } else {
    // The line in progress, previewed in the slots it will fill.
    loadCaptionRowsFrom(state.nextRow);
  }
  showPendingLines();
  deliverToBoard(style);
  if (state.nextRow > board_.options.lineCount) {
    state.bufferedCount = 0;
    state.nextRow = 1;
  }
}

void DisplayPipeline::loadCaptionRows() {
  state.bufferedCount = 0;
  int k = 1;
  const int n = lines();
  for (Integer i = 1; i <= kPageRows; ++i) {
    std::string row = host_.getExternalText(i);
    if (!row.empty() && k <= n) {
      state.lineBuffer[static_cast<std::size_t>(k)] = std::move(row);
      state.bufferedCount = static_cast<Integer>(k);
      ++k;
    }
  }
}

void DisplayPipeline::loadCaptionRowsFrom(Integer start) {
  int k = start;
  const int n = lines();
  for (Integer i = 1; i <= kPageRows; ++i) {
    std::string row = host_.getExternalText(i);
    if (row.empty()) continue;
    if (k >= 1 && k <= n) {
      state.lineBuffer[static_cast<std::size_t>(k)] = std::move(row);
      state.bufferedCount = static_cast<Integer>(k);
    }
    ++k;
  }
}

void DisplayPipeline::showPendingLines() {
  std::string text;
  for (int k = 1; k <= state.bufferedCount && k <= kBoardRows; ++k) {
    if (k > 1) text += "\r\n";
    text += state.lineBuffer[static_cast<std::size_t>(k)];
  }
  host_.setPending(text);
}

void DisplayPipeline::deliverToBoard(Integer style) {
  if (!state.filterRunning) return;
  if (!state.bufferRollup) {
    updateBoard(style);
    return;
  }
  if (style == 3) {
    if (state.bufferedCount == board_.options.lineCount) {
      updateBoard(3);
      state.bufferedCount = 0;
    }
  } else if (style == 1) {
    updateBoard(1);
  }
}

void DisplayPipeline::updateBoard(Integer style) {
  if (!board_.output().isLinkOpen()) return;
  if (style == 1) {
    if (state.bufferedCount == 0)
      board_.DWErase();
    else
      repaintLines();
  } else if (style == 3) {
    if (!state.bufferRollup) {
      rollInLines();
    } else if (state.nextRow > board_.options.lineCount) {
      repaintLines();
      state.bufferedCount = 0;
      state.nextRow = 1;
    }
  }
}

void DisplayPipeline::rollInLines() {
  board_.sendBright();
  for (int k = 1; k <= state.bufferedCount && k <= kBoardRows; ++k) {
    board_.sendRollup();
    board_.sendLineAt(host_.wackyText(state.lineBuffer[static_cast<std::size_t>(k)]),
                      board_.options.lineCount, 1);
  }
}

void DisplayPipeline::repaintLines() {
  board_.sendDim();
  board_.DWErase();
  for (int k = 1; k <= state.bufferedCount && k <= kBoardRows; ++k)
    board_.sendLineAt(host_.wackyText(state.lineBuffer[static_cast<std::size_t>(k)]), k, 1);
  board_.sendBright();
}

void DisplayPipeline::showStartupBarker(bool bDoIt, bool doStartupBarker,
                                        std::span<const std::string> startupLines) {
  board_.DWErase();
  if (!bDoIt && !doStartupBarker) return;
  const int n = std::min<int>(static_cast<int>(startupLines.size()), kBoardRows);
  for (int k = 1; k <= n; ++k) board_.sendLineAt(startupLines[static_cast<std::size_t>(k - 1)], k, 1);
}

}  // namespace k21::display
