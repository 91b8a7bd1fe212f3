#include "serial/connection.h"

#include "core/nox.h"

namespace k21::serial {

Connection::Connection(core::Nox& nox, SerialPortControl& port, Link link, LinkHooks h)
    : hooks(std::move(h)), nox_(nox), port_(port), link_(link) {}

bool Connection::isLinkOpen() const { return port_.portOpenState() >= 1; }

void Connection::openLink() {
  if (isLinkOpen()) return;
  port_.openPort();
  if (link_ == Link::L21Serial) nox_.pumpEvents(kL21OpenPumpRounds);
  if (!isLinkOpen()) {
    nox_.env().messages.message(kCouldntOpenPort);
    return;
  }
  port_.clearPortBuffers();
  if (link_ == Link::L21Serial) port_.setLineControl(1);
  if (hooks.afterOpen) hooks.afterOpen();
}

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
    port_.writeText(command);
  } else if (hooks.dialWhileClosed) {
    hooks.dialWhileClosed();
  }
}

void Connection::pause(Integer ms) {
  nox_.startPause(ms);
  while (!nox_.state().pauseElapsed) nox_.pumpInput();
}

void Connection::hangUp() {
  if (!isLinkOpen()) return;
  pause(kHangUpPauseMs);
  if (!isLinkOpen()) return;
  port_.writeText("+++");
  pause(kHangUpPauseMs);
  if (!isLinkOpen()) return;
  port_.writeText("ATH\r");
}

void Connection::setupWithControlDialog(forms::Button& setupButton) {
  port_.setupDialog();
  setupButton.setCaption(describePort(port_));
  // What the operator set up is kept at once, not only when the window goes.
  savePortSettings(nox_, link_, port_);
  nox_.commitSettings();
}

void Connection::receive() {
  std::string burst;
  while (port_.bytesWaiting() >= 1) burst.push_back(static_cast<char>(port_.readByte() & 0xFF));
  nox_.queueInputs(burst);
}

}  // namespace k21::serial
