#include "display/pipeline.h"

#include <algorithm>

namespace k21::display {
namespace {

constexpr Integer kPageRows = 15;

bool isStyle(Integer s) {
  return s == kStylePage || s == kStylePaint || s == kStyleLine;
}

// What a row of the board shows of a line: its first 32 characters.
std::string cutToBoard(std::string s) {
  if (s.size() > static_cast<std::size_t>(kBoardColumns)) s.resize(static_cast<std::size_t>(kBoardColumns));
  return s;
}

}  // namespace

// While one lives, the frames sent are the pipeline's own: it keeps track of
// what they put on the board. It also notices a change of the options that
// shape frames, which leaves the rows' looks unknown.
class DisplayPipeline::OwnFrames {
 public:
  explicit OwnFrames(DisplayPipeline& p) : p_(p) {
    ++p_.ownFrames_;
    p_.checkBoardOptions();
  }
  ~OwnFrames() { --p_.ownFrames_; }
  OwnFrames(const OwnFrames&) = delete;
  OwnFrames& operator=(const OwnFrames&) = delete;

 private:
  DisplayPipeline& p_;
};

int DisplayPipeline::lines() const {
  return std::clamp<int>(board_.options.lineCount, 0, kBoardRows);
}

bool DisplayPipeline::boardLive() {
  return state.filterRunning && board_.output().isLinkOpen();
}

// ---- the byte ----

void DisplayPipeline::doInput(Integer theStyle, const std::string& theLine) {
  (void)theLine;
  if (!state.listening) return;
  const Integer style = isStyle(theStyle) ? theStyle : kStyleNone;

  // The caption moves on: what waited for a pause goes to the board first,
  // as the page stood before this byte, so that nothing shown is skipped.
  if (style == kStylePage || style == kStyleLine) flushPaint();
  if (state.bufferRollup && (style == kStylePage || style == kStylePaint)) {
    flushCollected();
    startCollecting();
  }

  if (!state.bufferRollup) {
    loadCaptionRows();
    showPendingLines();
  } else {
    readPage();
    if (style == kStyleLine) {
      collectLines();
    } else {
      // The collected lines and, below them, the line in progress.
      Lines preview = bufferLines();
      for (const std::string& row : pageRows_) {
        if (preview.count >= lines()) break;
        preview.slot[static_cast<std::size_t>(++preview.count)] = row;
      }
      setPreview(preview);
    }
  }
  deliverToBoard(style);

  // Every byte while something waits tells that the stream has not paused.
  if (pending())
    host_.startTimer(BoardTimer::Pause, pending_ == Pending::Paint ? kPaintPauseMs : kRollupPauseMs);
}

void DisplayPipeline::readPage() {
  page_ = Lines{};
  pageRows_.clear();
  const int n = lines();
  for (Integer i = 1; i <= kPageRows; ++i) {
    std::string row = host_.getExternalText(i);
    if (row.empty()) continue;
    if (page_.count < n) page_.slot[static_cast<std::size_t>(++page_.count)] = row;
    pageRows_.push_back(std::move(row));
  }
}

void DisplayPipeline::loadCaptionRows() {
  readPage();
  state.bufferedCount = 0;
  for (int k = 1; k <= page_.count; ++k) {
    state.lineBuffer[static_cast<std::size_t>(k)] = page_.slot[static_cast<std::size_t>(k)];
    state.bufferedCount = static_cast<Integer>(k);
  }
}

DisplayPipeline::Lines DisplayPipeline::bufferLines() const {
  Lines l;
  l.count = std::clamp<int>(state.bufferedCount, 0, kBoardRows);
  for (int k = 1; k <= l.count; ++k)
    l.slot[static_cast<std::size_t>(k)] = state.lineBuffer[static_cast<std::size_t>(k)];
  return l;
}

void DisplayPipeline::setPreview(const Lines& l) {
  std::string text;
  for (int k = 1; k <= l.count; ++k) {
    if (k > 1) text += "\r\n";
    text += l.slot[static_cast<std::size_t>(k)];
  }
  host_.setPending(text);
}

void DisplayPipeline::showPendingLines() {
  setPreview(bufferLines());
}

void DisplayPipeline::deliverToBoard(Integer style) {
  if (state.bufferRollup && style == kStyleLine) {
    // A full page goes out, painted or not (with the filter stopped)
    // collecting starts again; a page that is not full waits for a pause.
    if (state.bufferedCount >= lines())
      finishPages(boardLive());
    else if (state.bufferedCount > collectedShown_ && boardLive())
      markPending(Pending::Rollup);
    return;
  }
  if (!state.filterRunning) return;
  updateBoard(style);
}

void DisplayPipeline::updateBoard(Integer style) {
  if (!board_.output().isLinkOpen()) return;
  switch (style) {
    case kStylePage:
      if (page_.count == 0)
        erasePage();
      else
        repaint(page_);
      break;
    case kStyleLine:
      if (!state.bufferRollup) rollIn(bufferLines());
      break;
    case kStylePaint:
      markPending(Pending::Paint);
      break;
    default:
      break;
  }
}

void DisplayPipeline::rollInLines() {
  rollIn(bufferLines());
}

void DisplayPipeline::repaintLines() {
  repaint(bufferLines());
}

// ---- Buffer Rollup ----

// Every non-empty row of the page at a finished line is a finished line
// (the filters leave one); an empty line moves nothing.
void DisplayPipeline::collectLines() {
  const int n = lines();
  for (const std::string& row : pageRows_) {
    if (n < 1) break;
    if (state.bufferedCount >= n) finishPages(boardLive());
    ++state.bufferedCount;
    state.lineBuffer[static_cast<std::size_t>(state.bufferedCount)] = row;
    state.nextRow = static_cast<Integer>(state.bufferedCount + 1);
  }
  showPendingLines();
}

// Paints each full page of collected lines (when `paint`) and keeps what
// follows it as the start of the next page.
void DisplayPipeline::finishPages(bool paint) {
  const int n = lines();
  if (n < 1) return;
  while (state.bufferedCount >= n) {
    if (paint) paintCollected();
    for (int k = n + 1; k <= state.bufferedCount; ++k)
      state.lineBuffer[static_cast<std::size_t>(k - n)] = state.lineBuffer[static_cast<std::size_t>(k)];
    state.bufferedCount = static_cast<Integer>(state.bufferedCount - n);
    state.nextRow = static_cast<Integer>(state.bufferedCount + 1);
    collectedShown_ = 0;
  }
  if (pending_ == Pending::Rollup && state.bufferedCount == 0) clearPending();
}

void DisplayPipeline::startCollecting() {
  state.bufferedCount = 0;
  state.nextRow = 1;
  collectedShown_ = 0;
  if (pending_ == Pending::Rollup) clearPending();
}

void DisplayPipeline::flushCollected() {
  if (pending_ != Pending::Rollup) return;
  clearPending();
  if (boardLive()) paintCollected();
}

void DisplayPipeline::setBufferRollup(bool on) {
  flushCollected();
  state.bufferRollup = on;
  startCollecting();
}

// The collected lines as a page. While the board still shows the lines of
// this page painted before (a page that grows after a pause), only the new
// lines are written; otherwise the whole page is repainted.
void DisplayPipeline::paintCollected() {
  Lines l = bufferLines();
  l.count = std::min(l.count, lines());
  bool growing = collectedShown_ > 0 && collectedShown_ <= l.count;
  for (int k = 1; growing && k <= collectedShown_; ++k) {
    const BoardRow& b = rows_[static_cast<std::size_t>(k)];
    growing = b.known && b.text == boardText(l.slot[static_cast<std::size_t>(k)]);
  }
  if (growing)
    paintInPlace(l);
  else
    repaint(l);
  collectedShown_ = l.count;
}

// ---- waiting for the pause ----

void DisplayPipeline::markPending(Pending what) {
  if (pending_ == what) return;
  if (pending_ == Pending::Paint) flushPaint();
  if (pending_ == Pending::Rollup) flushCollected();
  pending_ = what;
  host_.startTimer(BoardTimer::Latest, what == Pending::Paint ? kPaintLatestMs : kRollupLatestMs);
}

void DisplayPipeline::clearPending() {
  pending_ = Pending::None;
  host_.stopTimer(BoardTimer::Pause);
  host_.stopTimer(BoardTimer::Latest);
}

void DisplayPipeline::flushPaint() {
  if (pending_ != Pending::Paint) return;
  clearPending();
  if (boardLive()) paintInPlace(page_);
}

void DisplayPipeline::timerFired(BoardTimer which) {
  (void)which;
  flushPaint();
  flushCollected();
}

void DisplayPipeline::lineCountChanged() {
  const int n = board_.options.lineCount;
  if (n < 1 || n > kBoardRows) return;
  if (state.bufferRollup && state.bufferedCount >= n) finishPages(boardLive());
  if (!boardLive()) return;
  OwnFrames own(*this);
  clearUnusedRows();
}

// ---- the board ----

std::string DisplayPipeline::boardText(const std::string& line) {
  return cutToBoard(host_.wackyText(line));
}

void DisplayPipeline::erasePage() {
  OwnFrames own(*this);
  board_.DWErase();
  boardErased();
  clearUnusedRows();
}

void DisplayPipeline::repaint(const Lines& l) {
  OwnFrames own(*this);
  board_.sendDim();
  board_.DWErase();
  boardErased();
  clearUnusedRows();
  const int n = std::min(l.count, lines());
  for (int k = 1; k <= n; ++k) sendLine(boardText(l.slot[static_cast<std::size_t>(k)]), k);
  board_.sendBright();
}

// Each line is rolled in at the bottom row in use; the rows below it are
// cleared first, or the roll would lift what they show into the caption.
void DisplayPipeline::rollIn(const Lines& l) {
  OwnFrames own(*this);
  clearUnusedRows();
  board_.sendBright();
  const int bottom = lines();
  for (int k = 1; k <= l.count; ++k) {
    board_.sendRollup();
    if (board_.output().isLinkOpen()) {
      rows_[1] = rows_[2];
      rows_[2] = rows_[3];
      rows_[3] = BoardRow{true, {}};
    } else {
      forgetBoard();
    }
    sendLine(boardText(l.slot[static_cast<std::size_t>(k)]), bottom);
  }
}

// Only the rows that changed are written, without dimming the board: a row
// whose new text is at least as long as the old one covers it, any other
// is erased first.
void DisplayPipeline::paintInPlace(const Lines& l) {
  OwnFrames own(*this);
  clearUnusedRows();
  const int n = lines();
  for (int r = 1; r <= n; ++r) {
    const std::string want = r <= l.count ? boardText(l.slot[static_cast<std::size_t>(r)]) : std::string();
    const BoardRow& b = rows_[static_cast<std::size_t>(r)];
    if (b.known && b.text == want) continue;
    if (want.empty()) {
      eraseRow(r);
      continue;
    }
    if (!b.known || want.size() < b.text.size()) eraseRow(r);
    sendLine(want, r);
  }
}

void DisplayPipeline::clearUnusedRows() {
  for (int r = lines() + 1; r <= kBoardRows; ++r)
    if (lit(r)) eraseRow(r);
}

void DisplayPipeline::eraseRow(int row) {
  if (board_.options.sunrise)
    board_.sendLineAt(std::string(static_cast<std::size_t>(kBoardColumns), ' '), row, 1);
  else
    board_.sendCommand(eraseLineFrame(row));
  if (board_.output().isLinkOpen())
    rows_[static_cast<std::size_t>(row)] = BoardRow{true, {}};
  else
    forgetBoard();
}

// `text` as it goes to the board (transformed already).
void DisplayPipeline::sendLine(const std::string& text, int row) {
  board_.sendLineAt(text, row, 1);
  if (board_.output().isLinkOpen())
    rows_[static_cast<std::size_t>(row)] = BoardRow{true, cutToBoard(text)};
  else
    forgetBoard();
}

// After DWErase: the rows in use are blank.
void DisplayPipeline::boardErased() {
  if (!board_.output().isLinkOpen()) {
    forgetBoard();
    return;
  }
  for (int r = 1; r <= lines(); ++r) rows_[static_cast<std::size_t>(r)] = BoardRow{true, {}};
}

void DisplayPipeline::forgetBoard() {
  for (BoardRow& b : rows_) b.known = false;
}

void DisplayPipeline::frameSent() {
  if (ownFrames_ == 0) forgetBoard();
}

// Reversed or in Sunrise form, the same text sits elsewhere on the board: a
// row with text written under other options is no longer known.
void DisplayPipeline::checkBoardOptions() {
  if (board_.options.reverseText == rowsReversed_ && board_.options.sunrise == rowsSunrise_) return;
  rowsReversed_ = board_.options.reverseText;
  rowsSunrise_ = board_.options.sunrise;
  for (BoardRow& b : rows_)
    if (b.known && !b.text.empty()) b.known = false;
}

bool DisplayPipeline::lit(int row) const {
  const BoardRow& b = rows_[static_cast<std::size_t>(row)];
  return !b.known || !b.text.empty();
}

// ---- the startup caption ----

void DisplayPipeline::showStartupBarker(bool bDoIt, bool doStartupBarker,
                                        std::span<const std::string> startupLines) {
  OwnFrames own(*this);
  board_.DWErase();
  boardErased();
  // What the board showed before is not known: the rows beyond the ones in
  // use are cleared as well.
  for (int r = lines() + 1; r <= kBoardRows; ++r) eraseRow(r);
  if (!bDoIt && !doStartupBarker) return;
  const int n = std::min<int>(static_cast<int>(startupLines.size()), kBoardRows);
  for (int k = 1; k <= n; ++k) sendLine(startupLines[static_cast<std::size_t>(k - 1)], k);
}

}  // namespace k21::display
