#include "serial/frmSerialConfig.h"

#include "core/nox.h"
#include "core/settings_store.h"

namespace k21::serial {
namespace {

constexpr int kRow = 420;  // twips between rows
constexpr int kLabelLeft = 240, kLabelWidth = 1200;
constexpr int kBoxLeft = 1560, kBoxWidth = 1560, kBoxHeight = 315;

void place(forms::Label& label, forms::ComboBox& box, int row) {
  int top = 240 + row * kRow;
  label.setGeometry({kLabelLeft, top + 45, kLabelWidth, 255});
  box.setGeometry({kBoxLeft, top, kBoxWidth, kBoxHeight});
}

}  // namespace

frmSerialConfig::frmSerialConfig(core::Nox& nox, SerialPortControl& port, forms::Button& setupButton, Link link)
    : Form(nox.env(), "frmSerialConfig", "Serial Port Setup"),
      nox_(nox),
      port_(port),
      setupButton_(setupButton),
      link_(link) {
  setGeometry({0, 0, 3500, 3300});
  setScaleSize(3390, 2800);
  resizable = false;
  place(lblPort, cmbPort, 0);
  place(lblBaud, cmbBaud, 1);
  place(lblParity, cmbParity, 2);
  place(lblDataBits, cmbDataBits, 3);
  place(lblStopBits, cmbStopBits, 4);
  cmdOK.setGeometry({360, 2340, 1200, 375});
  cmdCancel.setGeometry({1920, 2340, 1200, 375});

  for (const char* p : {"COM1:", "COM2:", "COM3:", "COM4:", "COM5:", "COM6:", "COM7:", "COM8:"}) cmbPort.addItem(p);
  for (const char* b : {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
    cmbBaud.addItem(b);
  for (const char* p : {"None", "Odd", "Even", "Mark", "Space"}) cmbParity.addItem(p);
  for (const char* d : {" 5", " 6", " 7", " 8"}) cmbDataBits.addItem(d);
  for (const char* s : {" 1", " 1.5", " 2"}) cmbStopBits.addItem(s);

  onLoad = [this] { Form_Load(); };
  cmdOK.onClick = [this] { cmdOK_Click(); };
  cmdCancel.onClick = [this] { cmdCancel_Click(); };
}

std::shared_ptr<frmSerialConfig> frmSerialConfig::open(core::Nox& nox, SerialPortControl& port,
                                                       forms::Button& setupButton, Link link, forms::Form* owner) {
  auto dialog = forms::makeForm<frmSerialConfig>(nox, port, setupButton, link);
  dialog->show(forms::ShowMode::Modeless, owner);
  return dialog;
}

void frmSerialConfig::Form_Load() {
  cmbPort.setListIndex(port_.port() - 1);
  cmbBaud.setText(std::to_string(port_.baud()));
  cmbParity.setListIndex(port_.parity());
  cmbDataBits.setListIndex(port_.dataBits() - 5);
  cmbStopBits.setListIndex(port_.stopBits());
}

void frmSerialConfig::cmdOK_Click() {
  // A list left without a choice (the control held a value the list cannot
  // show) keeps the control's value.
  if (cmbPort.listIndex() >= 0) port_.setPort(cmbPort.listIndex() + 1);
  long long baud = 0;
  if (core::parseInteger(cmbBaud.text(), 1, 2147483647LL, baud) && validBaud(baud)) {
    port_.setBaud(static_cast<Long>(baud));
  } else {
    Long def = linkInfo(link_).defaults.baud;
    port_.setBaud(def);
    nox_.env().messages.message("The baud rate \"" + cmbBaud.text() + "\" is not a number; using " +
                                std::to_string(def) + ".");
  }
  if (cmbParity.listIndex() >= 0) port_.setParity(cmbParity.listIndex());
  if (cmbDataBits.listIndex() >= 0) port_.setDataBits(cmbDataBits.listIndex() + 5);
  if (cmbStopBits.listIndex() >= 0) port_.setStopBits(cmbStopBits.listIndex());
  setupButton_.setCaption(describePort(port_));
  // Kept at once, not only when the link's window goes.
  savePortSettings(nox_, link_, port_);
  nox_.commitSettings();
  hide();
}

void frmSerialConfig::cmdCancel_Click() { hide(); }

}  // namespace k21::serial
