#include "inputs/frmInKey.h"

#include <memory>

namespace k21::inputs {

namespace {
// The typing box and its ruler share one fixed-pitch font, so each digit of
// the ruler stands over one column of the box.
const forms::Font kTypingFont{"MS Gothic", 14.25};
}  // namespace

frmInKey::frmInKey(core::Nox& nox) : Form(nox.env(), "frmInKey", "Input: Ascii (Keyboard)"), nox_(nox) {
  keyPreview = true;
  setGeometry({0, 0, 6000, 2370});
  setScaleSize(5880, 1890);
  Label1.setGeometry({120, 90, 5640, 435});
  Label1.setFont(kTypingFont);
  tbInput.setGeometry({120, 540, 5640, 435});
  tbInput.setFont(kTypingFont);
  Label2.setGeometry({120, 1035, 1155, 255});
  tbWrapWidth.setGeometry({1320, 990, 615, 315});
  lblNotify.setGeometry({2100, 1035, 3660, 255});
  lblNotify.setForeColor(forms::kRed);

  onLoad = [this] { Form_Load(); };
  onActivate = [this] { Form_Activate(); };
  onKeyDown = [this](int& k, int s) { Form_KeyDown(k, s); };
  tbInput.onKeyPress = [this](int& k) { tbInput_KeyPress(k); };
  tbWrapWidth.onChange = [this] { tbWrapWidth_Change(); };
  timerNotify.onTimer = [this] { timerNotify_Timer(); };
}

void frmInKey::showForm() {
  // The capture loop below can outlive the selection's reference to this
  // window (another filter selected from inside it).
  std::shared_ptr<forms::Form> keep = shared_from_this();
  std::shared_ptr<core::MainWindow> main = nox_.state().frmNox;
  forms::Form* owner = main ? &main->form() : nullptr;
  if (owner) move(owner->left(), owner->height());
  setDefaultWrapWidth();
  show(forms::ShowMode::Modeless, owner);
  showNotice(true, kNotice);
  nox_.runCapture();
}

void frmInKey::hideForm() {
  hide();
}

void frmInKey::resetPage() {
  curRow_ = 1;
  curCol_ = 1;
  clearPage();
  pageDone_ = false;
}

void frmInKey::Form_Activate() {
  setFocus(tbInput);
}

void frmInKey::Form_KeyDown(int& keyCode, int shift) {
  (void)shift;
  if (keyCode == forms::kKeyF1) {
    keyCode = 0;
    nox_.openHelp();
  }
}

void frmInKey::tbInput_KeyPress(int& keyAscii) {
  int a = keyAscii;
  if (a == 13) {
    nox_.queueInput(13);
    keyAscii = 0;
    return;
  }
  if (a < 32 || a > 255) return;  // editing keys: the box's own business
  std::string s = tbInput.text();
  if (static_cast<Long>(s.size()) < wrapWidth_) return;
  // The line is full: it is sent up to and including its last break
  // character, and typing goes on with the rest and the typed character.
  Long r = findBreakColumn(s);
  std::size_t cut = static_cast<std::size_t>(r);
  carryText_ = s.substr(cut) + oneByte(a);
  tbInput.setText(s.substr(0, cut));
  nox_.queueInput(13);
  carryPending_ = true;
  keyAscii = 0;
}

void frmInKey::tbWrapWidth_Change() {
  wrapWidth_ = wrapWidthFromText(tbWrapWidth.text());
}

void frmInKey::showNotice(bool show, const std::string& message) {
  if (show) {
    lblNotify.setCaption(message);
    lblNotify.setVisible(true);
    timerNotify.setInterval(kNoticeMs);
    timerNotify.setTimerEnabled(true);
    for (int i = 0; i < 3; ++i) nox_.doBeep();
  } else {
    lblNotify.setVisible(false);
    timerNotify.setInterval(0);
    timerNotify.setTimerEnabled(false);
  }
}

core::CaptionStyle frmInKey::FilterAscii(const std::string& inString, std::string& outString) {
  if (pageDone_) {
    clearPage();
    pageDone_ = false;
  }
  outString.clear();
  core::CaptionStyle style = core::styleNone;
  if (inString.empty()) return style;
  char c = inString[0];
  unsigned char a = static_cast<unsigned char>(c);
  if (a >= 32 && a <= 126) {
    if (curCol_ + 1 <= kRowWidth) {
      page_.setChar(curRow_, curCol_, c);
      ++curCol_;
      carryText_.clear();
      carryPending_ = false;
    } else {
      // Column 32 is left free; the character waits for the typing box.
      carryText_ = std::string(1, c);
      carryPending_ = true;
      curCol_ = 1;
    }
  } else if (a == 13) {
    page_.setRow(curRow_, tbInput.text());
    curCol_ = 1;
    outString = page_.row(curRow_);
    style = core::styleLine;
    clearInputBox();
    pageDone_ = true;
    if (carryPending_) {
      tbInput.setText(carryText_);
      tbInput.setSelection(static_cast<int>(carryText_.size()), 0);
      carryPending_ = false;
    }
  }
  return style;
}

}  // namespace k21::inputs
