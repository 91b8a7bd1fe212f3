// The serial control on QSerialPort. Port number n is a device name from
// the settings store (section "Devices", key "COMn"), so an adapter at
// /dev/ttyUSB0 is one line of settings. Settings take effect at the next
// open. Events (port opened or closed, data, carrier) reach the handlers
// only inside event processing; a device that vanishes while open closes
// the port and is reported once as closed.
#pragma once

#include <QObject>
#include <QSerialPort>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/settings_store.h"
#include "serial/serial_port_control.h"
#include "serial/settings_holder.h"

namespace k21::platform {

inline constexpr const char* kDevicesSection = "Devices";
// How often the carrier-detect line is looked at while its events are on.
inline constexpr int kCarrierPollMs = 50;

// The device a port number stands for when the store names none: "COMn" on
// Windows, "/dev/ttyS{n-1}" elsewhere; empty for numbers below 1.
std::string defaultDeviceForPort(Long n);
// The store's "Devices"/"COMn" entry, or the default.
std::string deviceForPort(core::SettingsStore& settings, Long n);
// The key of port n in the "Devices" section ("COM2").
std::string deviceKey(Long n);

// Why `device` did not open, from the serial port's error and the system's
// text: "/dev/ttyUSB0: permission denied — is this user in the dialout
// group?" (serial::describeOpenFailure).
std::string openFailureOf(const std::string& device, QSerialPort::SerialPortError error,
                          const std::string& systemText);

class QtSerialPort : public QObject, public serial::SettingsHolder {
  Q_OBJECT
 public:
  QtSerialPort(core::SettingsStore& settings, Long initialPort, QObject* parent = nullptr);
  ~QtSerialPort() override;

  Long portOpenState() const override { return state_ == State::Open ? 1 : 0; }
  std::string deviceOf(Long n) const override { return deviceForPort(settings_, n); }
  std::vector<std::string> devicesFound() const override;
  Long outputPending() const override;
  void openPort() override;
  void closePort() override;
  void clearPortBuffers() override;
  void writeText(const std::string& bytes) override;
  Long bytesWaiting() const override;
  Long readByte() override;
  void setLineControl(Long v) override;
  void setCarrierEventsEnabled(bool on) override;
  // Reads the line; a line that cannot tell is then treated as one for the
  // rest of this open (carrierUnavailable is raised once).
  std::optional<bool> carrierDetect() override;
  void setupDialog() override;

  // The carrier-detect line: true raised, false dropped, empty when the
  // port cannot tell (a pseudo-terminal has no such line). The default
  // reads the port's pins; tests put a fake line in its place.
  using CarrierProbe = std::function<std::optional<bool>()>;
  void setCarrierProbe(CarrierProbe probe);
  // Runs the setup dialog modally; the default shows QtSerialSetupDialog.
  // Tests replace it to answer the dialog.
  using SetupRunner = std::function<void(QtSerialPort&)>;
  void setSetupRunner(SetupRunner runner) { setupRunner_ = std::move(runner); }

  // The device opened last (or to be opened), and the text of the last
  // open failure, for diagnostics.
  std::string deviceName() const;
  const std::string& lastError() const { return lastError_; }
  std::string openFailure() const override { return state_ == State::Open ? std::string() : lastError_; }
  core::SettingsStore& settings() const { return settings_; }
  QSerialPort& device() { return *serial_; }

 private:
  enum class State { Closed, Open, Lost };
  bool applyFraming(std::string& why);
  void onError(QSerialPort::SerialPortError error);
  void finishLoss(std::uint64_t generation);
  void closeDevice();
  void postState(Long state);
  void pollCarrier();
  void restartCarrierPolling();
  std::optional<bool> readCarrierPin();
  void carrierCannotTell();

  core::SettingsStore& settings_;
  std::unique_ptr<QSerialPort> serial_;
  QTimer carrierTimer_;
  State state_ = State::Closed;
  std::uint64_t generation_ = 0;
  bool carrierEvents_ = false;
  std::optional<bool> lastCarrier_;
  bool carrierUnknown_ = false;
  bool carrierUnknownTold_ = false;
  CarrierProbe probe_;
  SetupRunner setupRunner_;
  std::string lastError_;
};

class QtSerialPortFactory : public serial::SerialPortFactory {
 public:
  explicit QtSerialPortFactory(core::SettingsStore& settings) : settings_(settings) {}
  std::unique_ptr<serial::SerialPortControl> create(Long initialPort) override;

 private:
  core::SettingsStore& settings_;
};

}  // namespace k21::platform
