/*
 * Shows the serial settings in widgets and reads them back, while nothing reaches the settings
 * store until storeDeviceChoice() is called. The constructor fills the lists first, then connects
 * the signals and selects the current values, so no handler meets a half-built dialog. From then
 * on a change of port reloads the device text, and a change of baud rate decides whether OK can be
 * pressed. chosen() starts from the settings passed in and replaces just the fields that hold a
 * usable choice. Accepting the dialog merely closes it; the caller fetches the results.
 */
#include "platform/qt_serial_setup_dialog.h"

#include <QFormLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QSerialPortInfo>
#include <QVBoxLayout>
#include <limits>

#include "forms/text.h"
#include "platform/qt_serial_port.h"

namespace k21::platform {
namespace {

// The port list runs from COM1 to COM8, and the code relies on list index = port number - 1.
constexpr int kPorts = 8;

QString fromStore(const std::string& cp1252) { return QString::fromStdString(cp1252ToUtf8(cp1252)); }
std::string toStore(const QString& s) { return utf8ToCp1252(s.toStdString()); }

QString portItemText(core::SettingsStore& settings, int n) {
  return QStringLiteral("COM%1:   %2").arg(n).arg(fromStore(deviceForPort(settings, n)));
}

}  // namespace

QtSerialSetupDialog::QtSerialSetupDialog(core::SettingsStore& settings, const serial::SerialSettings& current,
                                         QWidget* parent)
    : QDialog(parent), settings_(settings), current_(current) {
  setWindowTitle(tr("Serial Port Setup"));
  setObjectName(QStringLiteral("QtSerialSetupDialog"));

  port_ = new QComboBox(this);
  port_->setObjectName(QStringLiteral("port"));
  for (int n = 1; n <= kPorts; ++n) port_->addItem(portItemText(settings_, n), n);

  device_ = new QComboBox(this);
  device_->setObjectName(QStringLiteral("device"));
  device_->setEditable(true);
  QStringList found;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    QString where = info.systemLocation();
    QString what = info.description();
    // The tooltip joins description and manufacturer with a comma, and drops the comma when the
    // description is empty.
    if (!info.manufacturer().isEmpty()) what += (what.isEmpty() ? QString() : QStringLiteral(", ")) + info.manufacturer();
    device_->addItem(where);
    device_->setItemData(device_->count() - 1, what, Qt::ToolTipRole);
    found << (what.isEmpty() ? where : QStringLiteral("%1 (%2)").arg(where, what));
  }
  found_ = new QLabel(found.isEmpty() ? tr("Devices found: none")
                                      : tr("Devices found: %1").arg(found.join(QStringLiteral(", "))),
                      this);
  found_->setObjectName(QStringLiteral("found"));
  found_->setWordWrap(true);

  baud_ = new QComboBox(this);
  baud_->setObjectName(QStringLiteral("baud"));
  baud_->setEditable(true);
  for (const char* b : {"300", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"})
    baud_->addItem(QString::fromLatin1(b));
  // The validator stops letters while typing but lets the field be emptied, so refreshOk() still
  // has to check the text.
  baud_->lineEdit()->setValidator(new QIntValidator(1, std::numeric_limits<int>::max(), baud_));

  parity_ = new QComboBox(this);
  parity_->setObjectName(QStringLiteral("parity"));
  // The order matters: the list index is itself the parity value, None 0 to Space 4.
  parity_->addItems({tr("None"), tr("Odd"), tr("Even"), tr("Mark"), tr("Space")});
  dataBits_ = new QComboBox(this);
  dataBits_->setObjectName(QStringLiteral("dataBits"));
  dataBits_->addItems({QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")});
  stopBits_ = new QComboBox(this);
  stopBits_->setObjectName(QStringLiteral("stopBits"));
  // The index is the stored value here too: 0 means 1 stop bit, 1 means 1.5 and 2 means 2.
  stopBits_->addItems({QStringLiteral("1"), QStringLiteral("1.5"), QStringLiteral("2")});

  buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* form = new QFormLayout;
  form->addRow(tr("Port:"), port_);
  form->addRow(tr("Device:"), device_);
  form->addRow(QString(), found_);
  form->addRow(tr("Baud Rate:"), baud_);
  form->addRow(tr("Parity:"), parity_);
  form->addRow(tr("Data Bits:"), dataBits_);
  form->addRow(tr("Stop Bits:"), stopBits_);
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(form);
  outer->addWidget(buttons_);

  // Values the lists cannot show leave the list without a choice.
  connect(port_, &QComboBox::currentIndexChanged, this, &QtSerialSetupDialog::portChosen);
  // Port 3 selects index 2; port 12 is not in the list and gives -1, no choice.
  port_->setCurrentIndex(current.port >= 1 && current.port <= kPorts ? current.port - 1 : -1);
  // Called directly because adding the first item already made index 0 current: for port 1 the
  // line above changes nothing and sends no signal.
  portChosen(port_->currentIndex());
  baud_->setCurrentText(QString::number(current.baud));
  parity_->setCurrentIndex(serial::validParity(current.parity) ? current.parity : -1);
  // The list starts at 5 bits, so 8 data bits are index 3; chosen() adds the 5 again.
  dataBits_->setCurrentIndex(serial::validDataBits(current.dataBits) ? current.dataBits - 5 : -1);
  stopBits_->setCurrentIndex(serial::validStopBits(current.stopBits) ? current.stopBits : -1);
  connect(baud_, &QComboBox::currentTextChanged, this, &QtSerialSetupDialog::refreshOk);
  refreshOk();
}

// Replaces the device text with the one stored for the new port, so text typed for the previous
// port is lost unless it was stored before. Without a port the box is emptied and disabled.
void QtSerialSetupDialog::portChosen(int index) {
  device_->setEnabled(index >= 0);
  device_->setCurrentText(index >= 0 ? fromStore(deviceForPort(settings_, index + 1)) : QString());
}

void QtSerialSetupDialog::refreshOk() {
  bool ok = false;
  // Empty text or a number too large for long long leaves ok false, which disables OK.
  long long v = baud_->currentText().trimmed().toLongLong(&ok);
  buttons_->button(QDialogButtonBox::Ok)->setEnabled(ok && serial::validBaud(v));
}

// An index of -1 means the list could not show the value, so the one from current_ survives: a
// port 12 passed in comes back as 12 unless another port is picked.
serial::SerialSettings QtSerialSetupDialog::chosen() const {
  serial::SerialSettings s = current_;
  if (port_->currentIndex() >= 0) s.port = port_->currentIndex() + 1;
  bool ok = false;
  long long baud = baud_->currentText().trimmed().toLongLong(&ok);
  if (ok && serial::validBaud(baud)) s.baud = static_cast<Long>(baud);
  if (parity_->currentIndex() >= 0) s.parity = parity_->currentIndex();
  if (dataBits_->currentIndex() >= 0) s.dataBits = dataBits_->currentIndex() + 5;
  if (stopBits_->currentIndex() >= 0) s.stopBits = stopBits_->currentIndex();
  return s;
}

QString QtSerialSetupDialog::chosenDevice() const { return device_->currentText().trimmed(); }

void QtSerialSetupDialog::storeDeviceChoice() {
  if (port_->currentIndex() < 0) return;
  Long n = port_->currentIndex() + 1;
  // Converted to the store's encoding first, because deviceForPort() returns text in that form and
  // the comparison below is by bytes.
  std::string dev = toStore(chosenDevice());
  // A device equal to the default is not written, so the port goes on following the default.
  // Emptying the box does not remove an existing entry.
  if (dev.empty() || dev == deviceForPort(settings_, n)) return;
  settings_.set(kDevicesSection, deviceKey(n), dev);
  port_->setItemText(n - 1, portItemText(settings_, n));
}

}  // namespace k21::platform
