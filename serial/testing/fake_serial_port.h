// A serial control for tests: records every write, lets the test deliver
// received bytes and carrier changes, and can refuse to open (with a
// reason) or close.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "serial/serial_port_control.h"
#include "serial/settings_holder.h"

namespace k21::serial::testing {

class FakeSerialPort : public SettingsHolder {
 public:
  explicit FakeSerialPort(Long initialPort = 1) : SettingsHolder(initialPort) {}

  Long portOpenState() const override { return open_ ? 1 : 0; }
  Long outputPending() const override { return pendingOutput > 0 ? 1 : 0; }
  void openPort() override {
    ++openCalls;
    if (refuseOpen || open_) return;
    open_ = true;
    if (portStateChanged) portStateChanged(1);
  }
  void closePort() override {
    ++closeCalls;
    closedWithPending = pendingOutput;
    if (refuseClose || !open_) return;
    open_ = false;
    if (portStateChanged) portStateChanged(0);
  }
  void clearPortBuffers() override {
    ++clearCalls;
    input.clear();
  }
  void writeText(const std::string& bytes) override {
    writes.push_back(bytes);
    written += bytes;
  }
  Long bytesWaiting() const override { return static_cast<Long>(input.size()); }
  Long readByte() override {
    if (input.empty()) return 0;
    unsigned char b = static_cast<unsigned char>(input.front());
    input.pop_front();
    return b;
  }
  void setLineControl(Long v) override { lineControl.push_back(v); }
  void setCarrierEventsEnabled(bool on) override { carrierEvents = on; }
  std::optional<bool> carrierDetect() override {
    if (!open_ || !carrierKnown) return std::nullopt;
    return carrier;
  }
  void setupDialog() override {
    ++setupCalls;
    if (onSetup) onSetup(*this);
  }
  std::string openFailure() const override { return open_ ? std::string() : refuseReason; }

  // ---- test side ----
  // Bytes arrive: they are buffered and dataReceived is raised once.
  void receive(const std::string& bytes) {
    for (char c : bytes) input.push_back(c);
    if (dataReceived) dataReceived();
  }
  // The carrier line changes level (the event is raised only while carrier
  // events are enabled).
  void carrierChange() {
    carrier = !carrier;
    if (carrierEvents && carrierChanged) carrierChanged();
  }
  // The line turns out unable to report carrier detect.
  void carrierLost() {
    carrierKnown = false;
    if (carrierUnavailable) carrierUnavailable();
  }
  // The device vanishes: the port closes by itself.
  void vanish() {
    if (!open_) return;
    open_ = false;
    if (portStateChanged) portStateChanged(0);
  }

  bool refuseOpen = false;
  // What openFailure() says while the port is closed.
  std::string refuseReason;
  bool refuseClose = false;
  int pendingOutput = 0;  // the test drains it, e.g. from an event hook
  int closedWithPending = 0;
  std::deque<char> input;
  std::vector<std::string> writes;
  std::string written;
  std::vector<Long> lineControl;
  bool carrierEvents = false;
  bool carrier = false;  // the carrier-detect line's level
  bool carrierKnown = true;
  int openCalls = 0, closeCalls = 0, clearCalls = 0, setupCalls = 0;
  std::function<void(FakeSerialPort&)> onSetup;

 private:
  bool open_ = false;
};

class FakeSerialPortFactory : public SerialPortFactory {
 public:
  std::unique_ptr<SerialPortControl> create(Long initialPort) override {
    auto p = std::make_unique<FakeSerialPort>(initialPort);
    made.push_back(p.get());
    return p;
  }
  std::vector<FakeSerialPort*> made;  // not owned
};

}  // namespace k21::serial::testing
