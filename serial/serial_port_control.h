// The serial control every port-owning window holds: settings properties,
// open / close, pending output, write, receive, its own setup dialog and the
// carrier-detect event. platform/ implements it on QSerialPort; tests use
// serial/testing/fake_serial_port.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "forms/text.h"

namespace k21::serial {

// Parity codes and stop-bits codes as stored and shown.
enum ParityCode : Long {
  kParityNone = 0,
  kParityOdd = 1,
  kParityEven = 2,
  kParityMark = 3,
  kParitySpace = 4
};
enum StopBitsCode : Long { kStopOne = 0, kStopOneAndHalf = 1, kStopTwo = 2 };

class SerialPortControl {
 public:
  virtual ~SerialPortControl() = default;

  // Settings; a change takes effect at the next open.
  virtual Long port() const = 0;
  virtual void setPort(Long v) = 0;
  virtual Long baud() const = 0;
  virtual void setBaud(Long v) = 0;
  virtual Long parity() const = 0;
  virtual void setParity(Long v) = 0;
  virtual Long dataBits() const = 0;
  virtual void setDataBits(Long v) = 0;
  virtual Long stopBits() const = 0;
  virtual void setStopBits(Long v) = 0;

  // 1 or more while open, below 1 while closed.
  virtual Long portOpenState() const = 0;
  // 1 or more while written bytes still wait to go out.
  virtual Long outputPending() const = 0;
  virtual void openPort() = 0;
  virtual void closePort() = 0;
  // Discards pending input and output.
  virtual void clearPortBuffers() = 0;
  // Sends the bytes in order (code page 1252 string, one byte per char).
  virtual void writeText(const std::string& bytes) = 0;
  virtual Long bytesWaiting() const = 0;
  // The next received byte 0..255, removed from the receive buffer.
  virtual Long readByte() = 0;
  // Drives the DTR line: 1 raised, 0 dropped.
  virtual void setLineControl(Long v) = 0;
  virtual void setCarrierEventsEnabled(bool on) = 0;
  // The carrier-detect line now: true raised, false dropped; empty while the
  // port is closed or when the line cannot tell (a pseudo-terminal, many USB
  // adapters).
  virtual std::optional<bool> carrierDetect() = 0;
  // The control's own settings dialog; blocks until the operator closes it.
  virtual void setupDialog() = 0;
  // The device port number `n` stands for ("/dev/ttyS1"); empty when the
  // control cannot tell.
  virtual std::string deviceOf(Long n) const {
    (void)n;
    return {};
  }
  // The serial devices the system reports, each as "device (what it is)".
  virtual std::vector<std::string> devicesFound() const { return {}; }

  // Why the last openPort left the port closed, naming the device
  // ("/dev/ttyUSB0: permission denied ..."; see describeOpenFailure); empty
  // when it opened or the control cannot tell.
  virtual std::string openFailure() const { return {}; }

  // Events, delivered inside event processing.
  std::function<void(Long state)> portStateChanged;
  std::function<void()> carrierChanged;
  // The open port turned out unable to report carrier detect (raised once
  // per open, when the line was first looked at for carrier events).
  std::function<void()> carrierUnavailable;
  std::function<void()> dataReceived;
};

// Makes the serial controls of the windows. `initialPort` is the port the
// control starts with before any setting is applied (2 for the output
// window, 1 for the input windows); 9600 baud, no parity, 8 data bits, one
// stop bit.
class SerialPortFactory {
 public:
  virtual ~SerialPortFactory() = default;
  virtual std::unique_ptr<SerialPortControl> create(Long initialPort) = 0;
};

}  // namespace k21::serial
