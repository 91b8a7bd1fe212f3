/*
 * A dialog that edits the settings of one serial port. The constructor lays out the controls and
 * fills the lists, Form_Load selects the port's current values, and OK writes the choices back,
 * renames the caller's setup button and saves. The list positions are themselves the encoding of
 * the values, so the order of the items must match the conversions in Form_Load and cmdOK_Click.
 */
#include "serial/frmSerialConfig.h"

#include "core/nox.h"
#include "core/settings_store.h"

namespace k21::serial {
namespace {

constexpr int kRow = 420;  // twips between rows
constexpr int kLabelLeft = 240, kLabelWidth = 1200;
// Wide enough for a port number with its device ("COM2:   /dev/ttyUSB1").
constexpr int kBoxLeft = 1560, kBoxWidth = 3480, kBoxHeight = 315;
// Just below the five rows: 240 + 5 * 420 = 2340.
constexpr int kFoundTop = 240 + 5 * kRow, kFoundHeight = 765;

// Row 2 puts its box at 240 + 2 * 420 = 1080 and its label at 1125; the extra 45 lowers the label
// against the taller box.
void place(forms::Label& label, forms::ComboBox& box, int row) {
  int top = 240 + row * kRow;
  label.setGeometry({kLabelLeft, top + 45, kLabelWidth, 255});
  box.setGeometry({kBoxLeft, top, kBoxWidth, kBoxHeight});
}

}  // namespace

frmSerialConfig::frmSerialConfig(core::Nox& nox, SerialPortControl& port, forms::Button& setupButton,
                                 Link link)
    : Form(nox.env(), "frmSerialConfig", "Serial Port Setup"),
      nox_(nox),
      port_(port),
      setupButton_(setupButton),
      link_(link) {
  setGeometry({0, 0, 5400, 4230});
  setScaleSize(5280, 3720);
  resizable = false;
  place(lblPort, cmbPort, 0);
  place(lblBaud, cmbBaud, 1);
  place(lblParity, cmbParity, 2);
  place(lblDataBits, cmbDataBits, 3);
  place(lblStopBits, cmbStopBits, 4);
  // Spans both columns: 1560 + 3480 - 240 = 4800 twips wide.
  lblFound.setGeometry({kLabelLeft, kFoundTop, kBoxLeft + kBoxWidth - kLabelLeft, kFoundHeight});
  cmdOK.setGeometry({1560, kFoundTop + kFoundHeight + 120, 1200, 375});
  cmdCancel.setGeometry({2880, kFoundTop + kFoundHeight + 120, 1200, 375});
  keyPreview = true;
  onKeyDown = [this](int& keyCode, int shift) { Form_KeyDown(keyCode, shift); };

  // Added in port order, so COM3 sits at index 2; ports without a device are listed too, which
  // keeps index and number in step.
  for (Long n = 1; n <= 8; ++n) {
    std::string item = "COM" + std::to_string(n) + ":";
    const std::string device = port_.deviceOf(n);
    if (!device.empty()) item += "   " + device;
    cmbPort.addItem(item);
  }
  std::string found;
  for (const std::string& d : port_.devicesFound()) found += (found.empty() ? "" : ", ") + d;
  lblFound.setCaption("Devices found: " + (found.empty() ? std::string("none") : found));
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
                                                       forms::Button& setupButton, Link link,
                                                       forms::Form* owner) {
  auto dialog = forms::makeForm<frmSerialConfig>(nox, port, setupButton, link);
  dialog->show(forms::ShowMode::Modeless, owner);
  return dialog;
}

void frmSerialConfig::Form_Load() {
  // Ports count from 1 and data bits from 5, so COM2 selects index 1 and 8 data bits index 3.
  // Parity and stop bits are used as indexes unchanged.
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
  // The baud box holds text, so it is parsed and then checked with validBaud(). Text that fails
  // either test gives the link's default rate and a message, and the dialog still saves and
  // closes.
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
  // After the setters, so the caption describes the new values.
  setupButton_.setCaption(describePort(port_));
  // Kept at once, not only when the link's window goes.
  savePortSettings(nox_, link_, port_);
  nox_.commitSettings();
  hide();
}

// Nothing reaches the port before OK, so hiding the dialog is enough to discard the edits.
void frmSerialConfig::cmdCancel_Click() {
  hide();
}

void frmSerialConfig::Form_KeyDown(int& keyCode, int) {
  if (keyCode == forms::kKeyReturn) {
    // keyCode is a reference: clearing it tells the caller that the key has been used.
    keyCode = 0;
    cmdOK_Click();
  } else if (keyCode == forms::kKeyEscape) {
    keyCode = 0;
    cmdCancel_Click();
  }
}

}  // namespace k21::serial
