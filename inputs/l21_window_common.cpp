#include "inputs/l21_window_common.h"

#include "line21/in_l21.h"

namespace k21::inputs {

namespace {

const forms::Font kPaneFont{"MS Gothic", 8.5};

// Layout, in twips.
constexpr int kMargin = 120;
constexpr int kRulerWidth = 300;   // the row rulers beside the panes
constexpr int kPaneWidth = 3600;   // 32 columns of the pane font and its margins
constexpr int kPaneHeight = 3600;  // 15 rows and the margins
constexpr int kRulerHeight = 390;  // the column rulers under the panes
constexpr int kHeadingHeight = 255;
constexpr int kColumnGap = 360;
constexpr int kButtonWidth = 900, kButtonHeight = 375, kButtonGap = 60;

}  // namespace

std::string designMemoryText() {
  std::string text;
  for (int i = 0; i < line21::kRows; ++i) {
    if (i > 0) text += "\r\n";
    text += kColumnRuler;
  }
  return text;
}

template <class Iface>
L21DecoderForm<Iface>::L21DecoderForm(core::Nox& nox, std::string name, std::string caption)
    : Form(nox.env(), std::move(name), std::move(caption)), nox_(nox), shown_(nox.env().host.showsWindows()) {
  keyPreview = true;
  resizable = false;

  for (const char* ch : {"CC1", "CC2", "CC3", "CC4", "T1", "T2", "T3", "T4", "XDS"}) lbChannel.addItem(ch);
  lbChannel.setVisible(false);
  Label5.setVisible(false);

  for (forms::RichTextPane* p : {&rtbDM, &rtbNM, &RichTextBox1, &RichTextBox2, &RichTextBox3, &RichTextBox4})
    p->setFont(kPaneFont);
  rtbDM.setText(designMemoryText());
  rtbNM.setText(designMemoryText());

  cmdEDM.onClick = [this] { cmdEDM_Click(); };
  cmdShowDM.onClick = [this] { cmdShowDM_Click(); };
  cmdFillDM.onClick = [this] { cmdFillDM_Click(); };
  cmdENM.onClick = [this] { cmdENM_Click(); };
  cmdShowNM.onClick = [this] { cmdShowNM_Click(); };
  cmdFillNM.onClick = [this] { cmdFillNM_Click(); };
  cmdFlip.onClick = [this] { cmdFlip_Click(); };
  cmdInit.onClick = [this] { cmdInit_Click(); };
  lbChannel.onClick = [this] { lbChannel_Click(); };
  TimerFlushTimer.onTimer = [this] { TimerFlushTimer_Timer(); };
  timerPaneRefresh.onTimer = [this] { refreshPanes(); };

  onKeyDown = [this](int& keyCode, int) {
    if (keyCode == forms::kKeyF1) nox_.openHelp();
  };
  // The window keeps its designed size.
  onResize = [this] {
    if (designedWidth_ <= 0 || windowState() != forms::WindowState::Normal) return;
    if (width() != designedWidth_ || height() != designedHeight_)
      setGeometry({left(), top(), designedWidth_, designedHeight_});
  };
  // The close box does nothing: the window goes only through hideForm.
  onQueryUnload = [](bool& cancel) { cancel = true; };
}

template <class Iface>
int L21DecoderForm<Iface>::placeMemoryControls(int top) {
  const int leftPane = kMargin + kRulerWidth;
  const int rightRuler = leftPane + kPaneWidth + kColumnGap;
  const int rightPane = rightRuler + kRulerWidth;

  Label1.setGeometry({leftPane, top, kPaneWidth, kHeadingHeight});
  Label2.setGeometry({rightPane, top, kPaneWidth, kHeadingHeight});
  const int paneTop = top + kHeadingHeight + 45;
  RichTextBox1.setGeometry({kMargin, paneTop, kRulerWidth, kPaneHeight});
  rtbDM.setGeometry({leftPane, paneTop, kPaneWidth, kPaneHeight});
  RichTextBox4.setGeometry({rightRuler, paneTop, kRulerWidth, kPaneHeight});
  rtbNM.setGeometry({rightPane, paneTop, kPaneWidth, kPaneHeight});
  const int rulerTop = paneTop + kPaneHeight;
  RichTextBox2.setGeometry({leftPane, rulerTop, kPaneWidth, kRulerHeight});
  RichTextBox3.setGeometry({rightPane, rulerTop, kPaneWidth, kRulerHeight});

  const int testTop = rulerTop + kRulerHeight + 75;
  auto row = [&](forms::Label& heading, int x, std::initializer_list<forms::Button*> buttons, int y) {
    heading.setGeometry({x, y + 60, 825, kHeadingHeight});
    int bx = x + 840;
    for (forms::Button* b : buttons) {
      b->setGeometry({bx, y, kButtonWidth, kButtonHeight});
      bx += kButtonWidth + kButtonGap;
    }
  };
  row(Label3, kMargin, {&cmdEDM, &cmdShowDM, &cmdFillDM}, testTop);
  row(Label4, rightRuler, {&cmdENM, &cmdShowNM, &cmdFillNM}, testTop);
  const int secondTop = testTop + kButtonHeight + kButtonGap;
  cmdFlip.setGeometry({kMargin + 840, secondTop, kButtonWidth, kButtonHeight});
  cmdInit.setGeometry({kMargin + 840 + kButtonWidth + kButtonGap, secondTop, kButtonWidth, kButtonHeight});
  return secondTop + kButtonHeight;
}

template <class Iface>
void L21DecoderForm<Iface>::recordDesignedSize() {
  designedWidth_ = width();
  designedHeight_ = height();
}

template <class Iface>
void L21DecoderForm<Iface>::showMemoryPanes() {
  panesStale_ = true;
  if (!shown_) return;
  // Armed once per stale spell, so a steady stream cannot postpone the fill.
  if (!timerPaneRefresh.timerEnabled()) timerPaneRefresh.setTimerEnabled(true);
}

template <class Iface>
void L21DecoderForm<Iface>::refreshPanes() {
  timerPaneRefresh.setTimerEnabled(false);
  if (!panesStale_) return;
  panesStale_ = false;
  line21::InL21& l21 = nox_.l21();
  rtbNM.setText(l21.memoryText(l21.NM()));
  rtbDM.setText(l21.memoryText(l21.DM()));
}

template <class Iface>
void L21DecoderForm<Iface>::restartFlushTimer() {
  TimerFlushTimer.setTimerEnabled(false);
  TimerFlushTimer.setInterval(kFlushIntervalMs);
  TimerFlushTimer.setTimerEnabled(true);
}

// The test buttons first bring stale panes up to date, so that what a pane
// shows afterwards is what it would have shown had it been filled at once:
// only "Show" and "FLIP" refresh a pane after their action.

template <class Iface>
void L21DecoderForm<Iface>::cmdShowDM_Click() {
  if (!shown_) {
    showMemoryPanes();
    return;
  }
  refreshPanes();
  line21::InL21& l21 = nox_.l21();
  rtbDM.setText(l21.memoryText(l21.DM()));
}

template <class Iface>
void L21DecoderForm<Iface>::cmdShowNM_Click() {
  if (!shown_) {
    showMemoryPanes();
    return;
  }
  refreshPanes();
  line21::InL21& l21 = nox_.l21();
  rtbNM.setText(l21.memoryText(l21.NM()));
}

template <class Iface>
void L21DecoderForm<Iface>::cmdEDM_Click() {
  refreshPanes();
  nox_.l21().eraseDM();
}

template <class Iface>
void L21DecoderForm<Iface>::cmdENM_Click() {
  refreshPanes();
  nox_.l21().eraseNM();
}

template <class Iface>
void L21DecoderForm<Iface>::cmdFillDM_Click() {
  refreshPanes();
  nox_.l21().fillMemory(nox_.l21().DM());
}

template <class Iface>
void L21DecoderForm<Iface>::cmdFillNM_Click() {
  refreshPanes();
  nox_.l21().fillMemory(nox_.l21().NM());
}

template <class Iface>
void L21DecoderForm<Iface>::cmdFlip_Click() {
  refreshPanes();
  // The decoder re-shows the panes of the active Line-21 window.
  nox_.l21().flipMemories();
}

template <class Iface>
void L21DecoderForm<Iface>::cmdInit_Click() {
  refreshPanes();
  nox_.l21().initL21();
}

template <class Iface>
void L21DecoderForm<Iface>::lbChannel_Click() {
  nox_.state().l21Channel = static_cast<Integer>(lbChannel.listIndex());
}

template <class Iface>
void L21DecoderForm<Iface>::selectDefaultChannel() {
  lbChannel.setListIndex(0);
}

// Once: the decoder arms the timer again whenever the stream leaves a
// roll-up line unfinished. The flush is no byte of the stream, so it can
// never fall between the two bytes of a pair or the two copies of a code.
template <class Iface>
void L21DecoderForm<Iface>::TimerFlushTimer_Timer() {
  TimerFlushTimer.setTimerEnabled(false);
  if (nox_.activeL21Window() != this) return;
  nox_.flushL21();
}

template class L21DecoderForm<core::L21Window>;
template class L21DecoderForm<core::L21UsbWindow>;

}  // namespace k21::inputs
