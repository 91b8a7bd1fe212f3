// The input queue, the capture loop and the pause timer.
//
// Every source appends bytes with queueInput; only drainInput takes them out,
// inside the capture loop (or a pause wait). The queue is a ring of 1024
// slots with 1-based indices; it is empty when both indices are equal, so it
// holds at most 1023 bytes. A byte that arrives while 1023 are pending is
// held behind the ring and moves in as soon as a slot frees, so a producer
// far ahead of the consumer delays bytes but never loses them.
#include <algorithm>
#include <limits>

#include "core/nox.h"

namespace k21::core {
namespace {

constexpr char kStartMarker[] = "[*** START CAPTURE ***]";
constexpr char kEndMarker[] = "[*** END CAPTURE ***]";
constexpr forms::Color kReadableControl = forms::rgb(255, 0, 0);

Integer nextSlot(Integer i) { return i >= kQueueSize ? Integer{1} : static_cast<Integer>(i + 1); }

// Bytes in the ring between read and write index. Indices outside 1..1024
// (before Main sets them) count as an empty ring.
std::size_t ringCount(const AppState& st) {
  if (st.qRead < 1 || st.qRead > kQueueSize || st.qWrite < 1 || st.qWrite > kQueueSize) return 0;
  return static_cast<std::size_t>((st.qWrite - st.qRead + kQueueSize) % kQueueSize);
}

// Keeps the nesting depth right however the loop is left (the process may
// end inside it).
struct DepthGuard {
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
  int& depth;
};

}  // namespace

void Nox::queueInput(int b) {
  const char c = static_cast<char>(static_cast<std::uint8_t>(b));
  queueInputs(std::string_view(&c, 1));
}

void Nox::queueInputs(std::string_view bytes) {
  if (bytes.empty()) return;
  constexpr Long kMaxCount = std::numeric_limits<Long>::max();
  const auto n = static_cast<Long>(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(kMaxCount)));
  st_.totChars = st_.totChars > kMaxCount - n ? kMaxCount : st_.totChars + n;
  // Without a display the byte counter, the status line and the history
  // panes are left as they are: nobody can read them.
  if (env_.host.showsWindows()) {
    std::shared_ptr<MainWindow> main = st_.frmNox;
    if (main) main->txtTotChars().setText(std::to_string(st_.totChars));
  }

  if (st_.qWrite < 1 || st_.qWrite > kQueueSize || st_.qRead < 1 || st_.qRead > kQueueSize) {
    // Not yet emptied: start the ring at its first slot.
    st_.qWrite = 1;
    st_.qRead = 1;
  }
  // Into the ring while it has room and nothing is held; behind it after.
  std::size_t room = held_.empty() ? kQueueSize - 1 - ringCount(st_) : 0;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (room == 0) {
      held_.push_back(byte);
      continue;
    }
    st_.inputQueue[static_cast<std::size_t>(st_.qWrite)] = byte;
    st_.qWrite = nextSlot(st_.qWrite);
    --room;
  }
  drainSoon();
}

bool Nox::takeByte(std::uint8_t& b) {
  if (ringCount(st_) == 0) return false;
  b = st_.inputQueue[static_cast<std::size_t>(st_.qRead)];
  st_.qRead = nextSlot(st_.qRead);
  // A slot is free again: the oldest held byte takes it, behind every byte
  // already in the ring.
  if (!held_.empty()) {
    st_.inputQueue[static_cast<std::size_t>(st_.qWrite)] = held_.front();
    st_.qWrite = nextSlot(st_.qWrite);
    held_.pop_front();
  }
  return true;
}

std::string Nox::dequeueInput() {
  std::uint8_t b = 0;
  return takeByte(b) ? oneByte(b) : std::string();
}

void Nox::emptyQueue() {
  st_.qWrite = 1;
  st_.qRead = 1;
  held_.clear();
}

std::size_t Nox::pendingBytes() const { return ringCount(st_) + held_.size(); }

void Nox::runCapture() {
  DepthGuard depth(captureDepth_);
  std::shared_ptr<MainWindow> main = st_.frmNox;
  const std::string start = st_.NewLine + kStartMarker + st_.NewLine;
  if (main) {
    main->rtbRawHistory().setInsertColor(forms::kBlack);
    main->rtbReadHistory().setInsertColor(forms::kBlack);
    main->rtbRawHistory().insertAtCaret(start);
    main->rtbReadHistory().insertAtCaret(start);
  }

  st_.bStopCapture = false;
  while (!st_.bStopCapture) pumpInput();
  if (captureDepth_ == 1) watchBoard(false);

  // A loop nested inside this one has ended too; the end markers take the
  // panes' current insertion colour.
  const std::string end = st_.NewLine + kEndMarker + st_.NewLine;
  main = st_.frmNox;
  if (main) {
    for (forms::RichTextPane* pane : {&main->rtbRawHistory(), &main->rtbReadHistory()}) {
      pane->caretToEnd();
      pane->insertAtCaret(end);
      pane->caretToEnd();
    }
  }
}

void Nox::stopCapture() { st_.bStopCapture = true; }

void Nox::pumpInput() {
  // One round of events. With bytes still queued (a zero byte ended the last
  // pass) only what is pending runs. Otherwise the cycle waits for the next
  // event instead of spinning: every source that can queue a byte, and every
  // handler that can set bStopCapture or pauseElapsed, runs from an event.
  // The board is the exception, it is read here, so while a board is read
  // the wait is cut short to poll it at its data rate; with none selected
  // the loop waits like any other.
  bool board = false;
  if (st_.bIFL21USB) {
    std::shared_ptr<L21UsbWindow> usb = st_.frmL21USB;
    board = usb && usb->readsBoard();
  }
  watchBoard(board && captureDepth_ > 0);
  if (pendingBytes() > 0) env_.pump.processPendingEvents();
  else if (board) env_.pump.waitForEvents(kBoardPollMs);
  else env_.pump.waitForEvents(-1);

  if (st_.bIFL21USB) {
    std::shared_ptr<L21UsbWindow> usb = st_.frmL21USB;
    if (usb) readBoard(*usb);
  }
  drainInput();
}

bool Nox::loopWouldDrain() const {
  return captureDepth_ > 0 && !st_.bStopCapture && !shuttingDown_ && !draining_;
}

void Nox::drainSoon() {
  if (drainPosted_ || !loopWouldDrain()) return;
  drainPosted_ = true;
  env_.pump.post([weak = std::weak_ptr<Nox*>(self_)] {
    std::shared_ptr<Nox*> self = weak.lock();
    if (!self) return;
    Nox& nox = **self;
    nox.drainPosted_ = false;
    if (nox.loopWouldDrain()) nox.drainInput();
  });
}

void Nox::readBoard(L21UsbWindow& usb) {
  ++boardReads_;
  struct Done {
    Nox& nox;
    ~Done() {
      --nox.boardReads_;
      nox.lastBoardReadMs_ = nox.env_.timers.nowMs();
    }
  } done{*this};
  usb.USB_ReadAndQueueData();
}

void Nox::watchBoard(bool on) {
  if (on == (boardWatch_ != 0)) return;
  if (on) {
    lastBoardReadMs_ = env_.timers.nowMs();
    boardWatch_ = env_.timers.start(kBoardWatchMs, [this] { boardWatchTick(); });
  } else {
    env_.timers.cancel(boardWatch_);
    boardWatch_ = 0;
  }
}

void Nox::boardWatchTick() {
  std::shared_ptr<L21UsbWindow> usb = st_.bIFL21USB ? st_.frmL21USB : nullptr;
  if (captureDepth_ == 0 || shuttingDown_ || !usb || !usb->readsBoard()) {
    watchBoard(false);
    return;
  }
  // The loop itself reads the board while it turns; the watch steps in only
  // when it has not for a whole interval.
  if (boardReads_ > 0 || !loopWouldDrain()) return;
  if (env_.timers.nowMs() - lastBoardReadMs_ < kBoardWatchMs) return;
  readBoard(*usb);
  drainInput();
}

void Nox::drainInput() {
  if (draining_) return;
  draining_ = true;
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{draining_};
  // Style and line live for the whole pass: a byte that no filter handles
  // passes on what the previous byte of the pass left.
  CaptionStyle style = styleNone;
  std::string line;
  const bool shown = env_.host.showsWindows();
  // The output window, held while a call may run events that drop it; taken
  // again whenever the module's own reference has changed.
  std::shared_ptr<OutputWindow> out;

  std::uint8_t code = 0;
  while (takeByte(code)) {
    const std::string ch = oneByte(code);
    if (code == 0) {
      // The zero byte is consumed; what follows waits for the next pass.
      if (shown) doStatus("null byte");
      return;
    }
    if (shown) doStatus("");

    std::shared_ptr<MainWindow> main = shown ? st_.frmNox : nullptr;
    if (main) {
      forms::RichTextPane& raw = main->rtbRawHistory();
      if (raw.length() > kHistoryLimit) {
        st_.totChars = 0;
        raw.setText("");
      }
      raw.setInsertColor(forms::kBlack);
      raw.insertAtCaret(ch);
      raw.caretToEnd();

      forms::RichTextPane& readable = main->rtbReadHistory();
      if (readable.length() > kHistoryLimit) readable.setText("");
      if (code < 32) {
        readable.setInsertColor(kReadableControl);
        readable.insertAtCaret(oneByte(code + 64));
      } else {
        readable.setInsertColor(forms::kBlack);
        readable.insertAtCaret(ch);
      }
      readable.caretToEnd();
    }

    // The active filter, flags tested in their fixed order. The window is
    // held for the call: a filter may run events that drop it.
    if (st_.bIFL21Serial || st_.bIFL21USB) {
      style = l21_.FilterL21(ch, line);
    } else if (st_.bIFAscii) {
      std::shared_ptr<InputFilterWindow> w = st_.frmInAscii;
      if (w) style = w->FilterAscii(ch, line);
    } else if (st_.bIFKey) {
      std::shared_ptr<InputFilterWindow> w = st_.frmInKey;
      if (w) style = w->FilterAscii(ch, line);
    } else if (st_.bIFTDS) {
      std::shared_ptr<InputFilterWindow> w = st_.frmInTDS;
      if (w) style = w->FilterAscii(ch, line);
    } else if (st_.bIFTimed) {
      std::shared_ptr<InputFilterWindow> w = st_.frmInTimed;
      if (w) style = w->FilterAscii(ch, line);
    }

    if (st_.bOutDW) {
      if (out != st_.frmOutDW) out = st_.frmOutDW;
      if (out) out->doInput(style, line);
    } else {
      out.reset();
    }
  }
}

void Nox::flushL21() {
  if (!st_.bIFL21Serial && !st_.bIFL21USB) return;
  // Only a capture loop decodes what is queued; outside one the bytes wait
  // (and go when the port opens again), and the flush goes first.
  const std::uint64_t armed = l21_.flushArmings();
  if (captureDepth_ > 0) {
    // Each pass takes at least one byte (a zero byte ends a pass).
    for (std::size_t passes = pendingBytes(); passes > 0 && pendingBytes() > 0; --passes) drainInput();
  }
  // A byte among them went on with the line and armed the flush again: the
  // stream has not paused.
  if (l21_.flushArmings() != armed) return;
  std::string line;
  const CaptionStyle style = l21_.flushRollUp(line);
  if (style == styleNone || !st_.bOutDW) return;
  std::shared_ptr<OutputWindow> out = st_.frmOutDW;
  if (out) out->doInput(style, line);
}

void Nox::startPause(Integer ms) {
  st_.pauseElapsed = false;
  std::shared_ptr<MainWindow> main = st_.frmNox;
  if (!main) {
    // No timer to wait on: a wait would never end.
    st_.pauseElapsed = true;
    return;
  }
  main->GeneralTimer().setInterval(ms);
  main->GeneralTimer().setTimerEnabled(true);
}

void Nox::GeneralTimer_Timer() {
  std::shared_ptr<MainWindow> main = st_.frmNox;
  if (main) {
    main->GeneralTimer().setInterval(0);
    main->GeneralTimer().setTimerEnabled(false);
  }
  st_.pauseElapsed = true;
}

}  // namespace k21::core
