// The serial control's own settings dialog: port number (each shown with
// the device it stands for), the device for that number, chosen from the
// devices the system reports or typed, and baud, parity, data and stop
// bits.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QString>

#include "core/settings_store.h"
#include "serial/port_settings.h"

namespace k21::platform {

class QtSerialSetupDialog : public QDialog {
  Q_OBJECT
 public:
  QtSerialSetupDialog(core::SettingsStore& settings, const serial::SerialSettings& current,
                      QWidget* parent = nullptr);

  // The settings as the dialog shows them; a port number or baud rate the
  // dialog cannot show keeps the value it was opened with.
  serial::SerialSettings chosen() const;
  // The device named for the chosen port number.
  QString chosenDevice() const;
  // Stores the chosen device for the chosen port number in the "Devices"
  // section when it differs from what the port number stood for.
  void storeDeviceChoice();

  QComboBox* portBox() const { return port_; }
  QComboBox* deviceBox() const { return device_; }
  QComboBox* baudBox() const { return baud_; }
  QComboBox* parityBox() const { return parity_; }
  QComboBox* dataBitsBox() const { return dataBits_; }
  QComboBox* stopBitsBox() const { return stopBits_; }
  QLabel* foundLabel() const { return found_; }
  QDialogButtonBox* buttons() const { return buttons_; }

 private:
  void portChosen(int index);
  void refreshOk();

  core::SettingsStore& settings_;
  serial::SerialSettings current_;
  QComboBox* port_;
  QComboBox* device_;
  QComboBox* baud_;
  QComboBox* parity_;
  QComboBox* dataBits_;
  QComboBox* stopBits_;
  QLabel* found_;
  QDialogButtonBox* buttons_;
};

}  // namespace k21::platform
