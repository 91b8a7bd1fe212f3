// The "Serial Port Setup" dialog: edits one window's serial control and
// that window's Setup caption. Shown without blocking; "OK" applies the
// choice to the control (nothing is stored until the window is hidden),
// "Cancel" changes nothing.
#pragma once

#include <memory>

#include "forms/controls.h"
#include "forms/form.h"
#include "serial/port_settings.h"
#include "serial/serial_port_control.h"

namespace k21::core {
class Nox;
}

namespace k21::serial {

class frmSerialConfig : public forms::Form {
 public:
  // `link` gives the default baud rate used when the baud box does not hold
  // a usable number. The port and the button must outlive the dialog: the
  // window that opens it keeps it (see open()).
  frmSerialConfig(core::Nox& nox, SerialPortControl& port, forms::Button& setupButton,
                  Link link = Link::L21Serial);

  // Creates a dialog on `port` and shows it modeless, owned by `owner`.
  static std::shared_ptr<frmSerialConfig> open(core::Nox& nox, SerialPortControl& port,
                                               forms::Button& setupButton, Link link, forms::Form* owner);

  forms::Label lblPort{*this, "lblPort", "Port:"};
  forms::Label lblBaud{*this, "lblBaud", "Baud Rate:"};
  forms::Label lblParity{*this, "lblParity", "Parity:"};
  forms::Label lblDataBits{*this, "lblDataBits", "Data Bits:"};
  forms::Label lblStopBits{*this, "lblStopBits", "Stop Bits:"};
  // The devices the system reports, so the operator sees what each port
  // number can stand for (the port list names each number's device).
  forms::Label lblFound{*this, "lblFound"};
  forms::ComboBox cmbPort{*this, "cmbPort", true};
  forms::ComboBox cmbBaud{*this, "cmbBaud", false};
  forms::ComboBox cmbParity{*this, "cmbParity", true};
  forms::ComboBox cmbDataBits{*this, "cmbDataBits", true};
  forms::ComboBox cmbStopBits{*this, "cmbStopBits", true};
  forms::Button cmdOK{*this, "cmdOK", "OK"};
  forms::Button cmdCancel{*this, "cmdCancel", "Cancel"};

  void Form_Load();
  void cmdOK_Click();
  void cmdCancel_Click();
  // Enter accepts, Esc cancels.
  void Form_KeyDown(int& keyCode, int shift);

 private:
  core::Nox& nox_;
  SerialPortControl& port_;
  forms::Button& setupButton_;
  Link link_;
};

}  // namespace k21::serial
