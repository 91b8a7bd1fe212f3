/*
 * Runs one serial link for its window: open, close, dial, hang up, read and write. Whether the
 * link is open is asked of the port each time and not remembered here, because the port may close
 * during any wait that lets events through. Window writes pass through write(), which holds them
 * in held_ while hangUp() is running; hangUp() itself writes straight to the port.
 */
#include "serial/connection.h"

#include "core/nox.h"

namespace k21::serial {

namespace {
// The em dash of code page 1252, the program's text.
constexpr const char* kDash = " \x97 ";
}  // namespace

std::string describeOpenFailure(const std::string& device, OpenFailure kind, const std::string& systemText) {
  switch (kind) {
    case OpenFailure::NoSuchDevice:
      return device + ": no such device" + kDash + "map the port in Setup";
    case OpenFailure::PermissionDenied:
#ifdef _WIN32
      return device + ": access denied" + kDash + "is another program using the port?";
#else
      return device + ": permission denied" + kDash + "is this user in the dialout group?";
#endif
    case OpenFailure::Busy:
      return device + ": in use by another program" + (systemText.empty() ? "" : " (" + systemText + ")");
    case OpenFailure::Other:
      break;
  }
  return device + ": " + (systemText.empty() ? std::string("the device did not open") : systemText);
}

std::string linkTitle(Link link) {
  switch (link) {
    case Link::Output:
      return "Mirrorscape Display (LED board)";
    case Link::L21Serial:
      return "Line-21 Decoder (decoder box)";
    case Link::Ascii:
      return "Input: Ascii (Serial)";
  }
  return {};
}

// The reason is read from the port, so this must be called before another attempt changes it.
std::string openFailureMessage(Link link, const SerialPortControl& port) {
  std::string why = port.openFailure();
  if (why.empty()) why = "the port did not open";
  return std::string(kCouldntOpenPort) + "\n" + linkTitle(link) + ", COM" + std::to_string(port.port()) + ": " + why;
}

Connection::Connection(core::Nox& nox, SerialPortControl& port, Link link, LinkHooks h)
    : hooks(std::move(h)), nox_(nox), port_(port), link_(link) {}

bool Connection::isLinkOpen() const { return port_.portOpenState() >= 1; }

void Connection::openLink(FailureShown how) {
  if (isLinkOpen()) return;
  port_.openPort();
  if (link_ == Link::L21Serial) nox_.pumpEvents(kL21OpenPumpRounds);
  // Tested after the pumping, so the Line-21 port is judged by its state at the end of those
  // rounds.
  if (!isLinkOpen()) {
    const std::string text = openFailureMessage(link_, port_);
    if (how == FailureShown::Notice) nox_.env().messages.notify(text);
    else nox_.env().messages.message(text);
    if (openFailed) openFailed(text);
    return;
  }
  port_.clearPortBuffers();
  if (link_ == Link::L21Serial) port_.setLineControl(1);
  if (hooks.afterOpen) hooks.afterOpen();
}

// Returns when nothing is pending, the port closes, or the count has not fallen for
// kCloseDrainStallMs. Each fall restarts the clock: if the last one comes at 4000 ms, the wait
// ends at about 9000 ms, not 5000. A count that grows is not progress.
void Connection::waitForOutput() {
  auto& timers = nox_.env().timers;
  std::int64_t lastProgress = timers.nowMs();
  Long lastPending = port_.outputPending();
  while (lastPending >= 1 && isLinkOpen()) {
    nox_.env().pump.waitForEvents(10);
    Long pending = port_.outputPending();
    if (pending < lastPending) lastProgress = timers.nowMs();
    else if (timers.nowMs() - lastProgress >= kCloseDrainStallMs) return;
    lastPending = pending;
  }
}

void Connection::closeLink() {
  if (!isLinkOpen()) return;
  switch (link_) {
    case Link::Output:
      waitForOutput();
      // The device may have gone away while the output drained.
      if (!isLinkOpen()) return;
      break;
    case Link::Ascii:
      port_.clearPortBuffers();
      break;
    case Link::L21Serial:
      port_.setLineControl(0);
      port_.clearPortBuffers();
      break;
  }
  port_.closePort();
  if (isLinkOpen()) nox_.env().messages.message(kCouldntClosePort);
}

void Connection::dial(const std::string& number) {
  std::string command = "atdt" + number + "\r";
  if (isLinkOpen()) {
    // Through write(), so a number dialled during a hang-up waits behind "ATH\r".
    write(command);
  } else if (hooks.dialWhileClosed) {
    hooks.dialWhileClosed();
  }
}

void Connection::pause(Integer ms) {
  nox_.startPause(ms);
  while (!nox_.state().pauseElapsed) nox_.pumpInput();
}

void Connection::write(const std::string& bytes) {
  if (escaping_) held_ += bytes;
  else port_.writeText(bytes);
}

void Connection::hangUp() {
  // The pauses pump input, so this can be entered again from inside itself; escaping_ stops the
  // second call.
  if (!isLinkOpen() || escaping_) return;
  // Captions drained during the pauses make frames; in the guard time they
  // would spoil the escape (the modem would not see it, and the board would
  // show "+++ATH"), so they wait for it.
  escaping_ = true;
  // Drains first, then pauses, so that the guard time starts when the line has gone quiet. False
  // means the port closed meanwhile and the rest must not be sent.
  auto silence = [this] {
    waitForOutput();
    if (isLinkOpen()) pause(kHangUpPauseMs);
    return isLinkOpen();
  };
  bool done = silence();
  if (done) {
    port_.writeText("+++");
    done = silence();
  }
  if (done) port_.writeText("ATH\r");
  escaping_ = false;
  std::string held;
  // held_ is emptied even when the escape failed, so its bytes cannot turn up in a later hang-up.
  held.swap(held_);
  if (done && !held.empty()) port_.writeText(held);
}

void Connection::setupWithControlDialog(forms::Button& setupButton) {
  port_.setupDialog();
  setupButton.setCaption(describePort(port_));
  // What the operator set up is kept at once, not only when the window goes.
  savePortSettings(nox_, link_, port_);
  nox_.commitSettings();
}

void Connection::receive() {
  // Collected first and queued in one call, so the burst stays together. The mask keeps the low 8
  // bits of what readByte() returns.
  std::string burst;
  while (port_.bytesWaiting() >= 1) burst.push_back(static_cast<char>(port_.readByte() & 0xFF));
  nox_.queueInputs(burst);
}

}  // namespace k21::serial
