// The five settings properties of a serial control (port, baud, parity, data
// bits, stop bits), kept as plain values for the control's next open. Every
// control derives from this and implements the rest of SerialPortControl.
#pragma once

#include "forms/text.h"
#include "serial/port_settings.h"
#include "serial/serial_port_control.h"

namespace k21::serial {

class SettingsHolder : public SerialPortControl {
 public:
  // `initialPort` as the factory is given it; 9600 baud, no parity, 8 data
  // bits, one stop bit.
  explicit SettingsHolder(Long initialPort) { settings_.port = initialPort; }

  Long port() const override { return settings_.port; }
  void setPort(Long v) override { settings_.port = v; }
  Long baud() const override { return settings_.baud; }
  void setBaud(Long v) override { settings_.baud = v; }
  Long parity() const override { return settings_.parity; }
  void setParity(Long v) override { settings_.parity = v; }
  Long dataBits() const override { return settings_.dataBits; }
  void setDataBits(Long v) override { settings_.dataBits = v; }
  Long stopBits() const override { return settings_.stopBits; }
  void setStopBits(Long v) override { settings_.stopBits = v; }

 private:
  SerialSettings settings_;
};

}  // namespace k21::serial
