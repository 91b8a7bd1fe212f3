#include "display/frmBoardMonitor.h"

#include <algorithm>

#include "forms/text.h"

namespace k21::display {

namespace {
// Twips. The picture keeps a margin all round; the check box and the note
// sit in a line under it.
constexpr int kMargin = 120;
constexpr int kLineHeight = 255;
constexpr int kLineGap = 120;
constexpr int kFaceWidth = 1455;
}  // namespace

frmBoardMonitor::frmBoardMonitor(core::Nox& nox) : Form(nox.env(), "frmBoardMonitor", kTitle) {
  layout();
  // F1 opens the help, as in every window of the program.
  keyPreview = true;
  onKeyDown = [&nox](int& keyCode, int) {
    if (keyCode != forms::kKeyF1) return;
    keyCode = 0;
    nox.openHelp();
  };
  onResize = [this] { Form_Resize(); };
  chkFace.onClick = [this] { chkFace_Click(); };
  refresh();
}

void frmBoardMonitor::layout() {
  // The board's 195 by 36 dots at four pixels a dot (15 twips a pixel).
  setGeometry({0, 0, 12060, 3270});
  setScaleSize(11940, 2775);
  Form_Resize();
}

// The picture takes the whole window but for the line under it.
void frmBoardMonitor::Form_Resize() {
  const int w = std::max(scaleWidth(), 2 * kMargin + kFaceWidth);
  const int h = std::max(scaleHeight(), 3 * kMargin + kLineHeight + kLineGap);
  const int lineTop = h - kMargin - kLineHeight;
  picBoard.setGeometry({kMargin, kMargin, w - 2 * kMargin, lineTop - kLineGap - kMargin});
  chkFace.setGeometry({kMargin, lineTop, kFaceWidth, kLineHeight});
  lblView.setGeometry({kMargin + kFaceWidth + kMargin, lineTop, w - 3 * kMargin - kFaceWidth, kLineHeight});
}

void frmBoardMonitor::frameSent(std::string_view frame, bool portOpen) {
  // Without a display the monitor can never be opened.
  if (!env().host.showsWindows()) return;
  board_.feed(frame);
  portOpen_ = portOpen;
  refresh();
}

void frmBoardMonitor::setPortOpen(bool open) {
  if (portOpen_ == open) return;
  portOpen_ = open;
  refresh();
}

void frmBoardMonitor::refresh() {
  const bool face = chkFace.checked();
  for (int r = 1; r <= BoardEmulator::kRows; ++r)
    picBoard.setRow(r, face ? board_.row(r) : mirrorRow(board_.row(r)));
  picBoard.setMirrored(face);
  picBoard.setDim(board_.dim());
  picBoard.setGreyed(!portOpen_);
  lblView.setCaption(std::string(face ? kFaceNote : kReflectorNote) + (portOpen_ ? "" : kClosedNote));
}

void frmBoardMonitor::showBeside(forms::Form& beside) {
  const forms::Screen& screen = env().screen;
  const int sw = screen.widthTwips(), sh = screen.heightTwips();
  // A screen narrower than the window gets a smaller picture.
  if (width() > sw && sw > 0) setWidth(sw);
  const int w = width(), h = height();
  auto fits = [&](int left, int top) { return left >= 0 && top >= 0 && left + w <= sw && top + h <= sh; };
  int left = beside.left(), top = beside.top() + beside.height();
  if (!fits(left, top)) {
    const int rightLeft = beside.left() + beside.width();
    if (fits(rightLeft, beside.top())) {
      left = rightLeft;
      top = beside.top();
    } else {
      // Under it, moved in as far as the screen asks.
      left = std::max(0, std::min(left, sw - w));
      top = std::max(0, std::min(top, sh - h));
    }
  }
  move(left, top);
  show(forms::ShowMode::Modeless, &beside);
}

std::string frmBoardMonitor::shownText() const {
  std::string out;
  for (int r = 1; r <= forms::BoardView::kRows; ++r) {
    if (r > 1) out += '\n';
    for (char c : rtrimSpaces(picBoard.row(r))) {
      if (c == BoardEmulator::kBoardNote)
        out += "\u266A";
      else
        out += cp1252ToUtf8(std::string_view(&c, 1));
    }
  }
  return out;
}

}  // namespace k21::display
