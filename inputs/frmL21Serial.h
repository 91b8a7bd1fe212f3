// "Line-21 Decoder": the input window of a Line-21 caption decoder box on a
// serial port ("L21Port", 1200 baud, odd parity, 7 data bits by default).
// Every received burst goes into the input queue in order of arrival; the
// capture loop runs while the port is open (inside the "Open" action). The
// decoded caption memories are shown and tested as in the board window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/nox.h"
#include "inputs/l21_window_common.h"
#include "serial/connection.h"
#include "serial/frmSerialConfig.h"
#include "serial/serial_port_control.h"

namespace k21::inputs {

class frmL21Serial : public L21DecoderForm<core::L21Window> {
 public:
  frmL21Serial(core::Nox& nox, serial::SerialPortFactory& ports);
  ~frmL21Serial() override;

  void showForm() override;
  void hideForm() override;
  // "Open" / "Close": closes an open port (ending the capture loop), else
  // opens it and runs the capture loop until it ends.
  void cmdPortOpen_Click();
  void cmdPortSetup_Click();
  void cmdPortDial_Click();
  void cmdPortHangup_Click();
  void Command1_Click();

  forms::Frame fraSerial{*this, "fraSerial", "Serial Port:"};
  forms::Button cmdPortSetup{*this, "cmdPortSetup", "Setup"};
  forms::Button cmdPortOpen{*this, "cmdPortOpen", "Open"};
  forms::Label Label9{*this, "Label9", "          Setup              Open/Close"};
  forms::TextBox tbDial{*this, "tbDial"};
  forms::Button cmdPortDial{*this, "cmdPortDial", "Dial"};
  forms::Button cmdPortHangup{*this, "cmdPortHangup", "Hang"};
  forms::Label lblOpenPortDummy{*this, "lblOpenPortDummy", "Open the port!"};
  forms::Button Command1{*this, "Command1", "Command1"};

 private:
  // The serial control is created before the members below that refer to it.
  std::unique_ptr<serial::SerialPortControl> port_;

 public:
  serial::SerialPortControl& SerialPort;

 private:
  void Form_Load();
  void SerialPort_DataReceived();
  void SerialPort_PortStateChanged(Long state);
  bool isLinkOpen() const { return link_.isLinkOpen(); }
  void openLink() { link_.openLink(); }
  void closeLink() { link_.closeLink(); }
  void hangUp() { link_.hangUp(); }
  void showPortHint(bool show) { lblOpenPortDummy.setVisible(show); }

  serial::Connection link_;
  // The setup dialogs opened from this window; they edit its serial control
  // and go with the window.
  std::vector<std::shared_ptr<serial::frmSerialConfig>> setupDialogs_;
};

}  // namespace k21::inputs
