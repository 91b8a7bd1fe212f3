// A serial control for tests: records every write, lets the test deliver
// received bytes and carrier changes, and can refuse to open or close.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "serial/serial_port_control.h"

namespace k21::serial::testing {

class FakeSerialPort : public SerialPortControl {
 public:
  explicit FakeSerialPort(Long initialPort = 1) : port_(initialPort) {}

  Long port() const override { return port_; }
  void setPort(Long v) override { port_ = v; }
  Long baud() const override { return baud_; }
  void setBaud(Long v) override { baud_ = v; }
  Long parity() const override { return parity_; }
  void setParity(Long v) override { parity_ = v; }
  Long dataBits() const override { return dataBits_; }
  void setDataBits(Long v) override { dataBits_ = v; }
  Long stopBits() const override { return stopBits_; }
  void setStopBits(Long v) override { stopBits_ = v; }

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
  void setupDialog() override {
    ++setupCalls;
    if (onSetup) onSetup(*this);
  }

  // ---- test side ----
  // Bytes arrive: they are buffered and dataReceived is raised once.
  void receive(const std::string& bytes) {
    for (char c : bytes) input.push_back(c);
    if (dataReceived) dataReceived();
  }
  // The carrier line changes (raised only while carrier events are enabled).
  void carrierChange() {
    if (carrierEvents && carrierChanged) carrierChanged();
  }
  // The device vanishes: the port closes by itself.
  void vanish() {
    if (!open_) return;
    open_ = false;
    if (portStateChanged) portStateChanged(0);
  }

  bool refuseOpen = false;
  bool refuseClose = false;
  int pendingOutput = 0;  // the test drains it, e.g. from an event hook
  int closedWithPending = 0;
  std::deque<char> input;
  std::vector<std::string> writes;
  std::string written;
  std::vector<Long> lineControl;
  bool carrierEvents = false;
  int openCalls = 0, closeCalls = 0, clearCalls = 0, setupCalls = 0;
  std::function<void(FakeSerialPort&)> onSetup;

 private:
  bool open_ = false;
  Long port_;
  Long baud_ = 9600;
  Long parity_ = 0;
  Long dataBits_ = 8;
  Long stopBits_ = 0;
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
