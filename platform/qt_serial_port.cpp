#include "platform/qt_serial_port.h"

#include <QApplication>
#include <QMetaObject>
#include <QSerialPortInfo>
#include <limits>

#include "forms/text.h"
#include "platform/qt_serial_setup_dialog.h"
#include "serial/connection.h"
#include "serial/port_settings.h"

#if defined(Q_OS_UNIX)
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif
#if defined(Q_OS_LINUX)
#include <sys/sysmacros.h>
#endif

namespace k21::platform {
namespace {

Long clampToLong(long long v) {
  if (v > std::numeric_limits<Long>::max()) return std::numeric_limits<Long>::max();
  if (v < 0) return 0;
  return static_cast<Long>(v);
}

QString toQString(const std::string& cp1252) {
  return QString::fromStdString(cp1252ToUtf8(cp1252));
}

// A pseudo-terminal has no line: it keeps 8 data bits and no parity
// whatever is asked, so framing it refuses is no reason to fail the open.
bool isPseudoTerminal(const QSerialPort& port) {
#if defined(Q_OS_LINUX)
  struct stat st {};
  if (::fstat(static_cast<int>(port.handle()), &st) == 0 && S_ISCHR(st.st_mode)) {
    unsigned m = major(st.st_rdev);
    if (m >= 136 && m <= 143) return true;  // the pty slaves' device numbers
  }
#endif
  return port.portName().startsWith(QStringLiteral("/dev/pts/"));
}

}  // namespace

std::string openFailureOf(const std::string& device, QSerialPort::SerialPortError error,
                          const std::string& systemText) {
  using serial::OpenFailure;
  OpenFailure kind = OpenFailure::Other;
  switch (error) {
    case QSerialPort::DeviceNotFoundError:
      kind = OpenFailure::NoSuchDevice;
      break;
    case QSerialPort::PermissionError:
      // Also what a device another program holds (its lock file, or the
      // device itself busy) gives; a lock file that cannot be made is told
      // in the system's words.
      kind =
          systemText.find("creating lock file") != std::string::npos ? OpenFailure::Other : OpenFailure::Busy;
#if defined(Q_OS_UNIX)
      if (::access(device.c_str(), R_OK | W_OK) != 0 && errno == EACCES) kind = OpenFailure::PermissionDenied;
#else
      kind = OpenFailure::PermissionDenied;
#endif
      break;
    case QSerialPort::OpenError:
      kind = OpenFailure::Busy;
      break;
    default:
      break;
  }
#if defined(Q_OS_UNIX)
  if (kind == OpenFailure::Other) {
    struct stat st {};
    // A name with no device behind it, or a serial device without its
    // hardware (a /dev/ttyS port the machine does not have).
    if (::stat(device.c_str(), &st) != 0 && errno == ENOENT) kind = OpenFailure::NoSuchDevice;
    for (int e : {EIO, ENXIO, ENODEV})
      if (systemText == std::strerror(e)) kind = OpenFailure::NoSuchDevice;
  }
#endif
  return serial::describeOpenFailure(device, kind, systemText);
}

std::string defaultDeviceForPort(Long n) {
  if (n < 1) return {};
#if defined(Q_OS_WIN)
  return "COM" + std::to_string(n);
#else
  return "/dev/ttyS" + std::to_string(n - 1);
#endif
}

std::string deviceKey(Long n) {
  return "COM" + std::to_string(n);
}

std::string deviceForPort(core::SettingsStore& settings, Long n) {
  if (n < 1) return {};
  std::string dev = trimSpaces(settings.get(kDevicesSection, deviceKey(n), defaultDeviceForPort(n)));
  return dev.empty() ? defaultDeviceForPort(n) : dev;
}

QtSerialPort::QtSerialPort(core::SettingsStore& settings, Long initialPort, QObject* parent)
    : QObject(parent),
      SettingsHolder(initialPort),
      settings_(settings),
      serial_(std::make_unique<QSerialPort>()) {
  connect(serial_.get(), &QSerialPort::errorOccurred, this, &QtSerialPort::onError);
  connect(serial_.get(), &QSerialPort::readyRead, this, [this] {
    if (!dataReceived) return;
    auto handler = dataReceived;  // the handler may replace itself
    handler();
  });
  carrierTimer_.setInterval(kCarrierPollMs);
  connect(&carrierTimer_, &QTimer::timeout, this, &QtSerialPort::pollCarrier);
}

QtSerialPort::~QtSerialPort() {
  portStateChanged = nullptr;
  carrierChanged = nullptr;
  carrierUnavailable = nullptr;
  dataReceived = nullptr;
  carrierTimer_.stop();
  serial_->disconnect(this);
  if (serial_->isOpen()) serial_->close();
}

std::string QtSerialPort::deviceName() const {
  return deviceForPort(settings_, port());
}

std::vector<std::string> QtSerialPort::devicesFound() const {
  std::vector<std::string> out;
  for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
    std::string where = info.systemLocation().toStdString();
    const std::string what = info.description().toStdString();
    out.push_back(utf8ToCp1252(what.empty() ? where : where + " (" + what + ")"));
  }
  return out;
}

bool QtSerialPort::applyFraming(std::string& why) {
  using S = QSerialPort;
  const bool pty = isPseudoTerminal(*serial_);
  // What the device refuses fails the open (a wrong framing garbles every
  // byte), except where there is no line to frame.
  auto accepted = [&](bool ok) {
    if (!ok && pty) {
      serial_->clearError();
      return true;
    }
    return ok;
  };
  if (!serial::validBaud(baud()) || !accepted(serial_->setBaudRate(baud()))) {
    why = "baud rate " + std::to_string(baud()) + " not accepted";
    return false;
  }
  static const S::DataBits kData[] = {S::Data5, S::Data6, S::Data7, S::Data8};
  if (!serial::validDataBits(dataBits()) || !accepted(serial_->setDataBits(kData[dataBits() - 5]))) {
    why = std::to_string(dataBits()) + " data bits not accepted";
    return false;
  }
  static const S::Parity kParity[] = {S::NoParity, S::OddParity, S::EvenParity, S::MarkParity,
                                      S::SpaceParity};
  if (!serial::validParity(parity()) || !accepted(serial_->setParity(kParity[parity()]))) {
    why = "parity code " + std::to_string(parity()) + " not accepted";
    return false;
  }
  bool stopOk = false;
  switch (stopBits()) {
    case serial::kStopOne:
      stopOk = accepted(serial_->setStopBits(S::OneStop));
      break;
    case serial::kStopOneAndHalf:
#if defined(Q_OS_WIN)
      stopOk = accepted(serial_->setStopBits(S::OneAndHalfStop));
#else
      // The two-stop-bit setting is what a UART sends as 1.5 stop bits with
      // five data bits; with more data bits the longer gap is still read
      // by a receiver set for fewer stop bits.
      stopOk = accepted(serial_->setStopBits(S::TwoStop));
#endif
      break;
    case serial::kStopTwo:
      stopOk = accepted(serial_->setStopBits(S::TwoStop));
      break;
    default:
      break;
  }
  if (!stopOk) {
    why = "stop-bits code " + std::to_string(stopBits()) + " not accepted";
    return false;
  }
  if (!accepted(serial_->setFlowControl(S::NoFlowControl))) {
    why = "flow control not accepted";
    return false;
  }
  return true;
}

void QtSerialPort::openPort() {
  if (state_ == State::Open) return;
  if (state_ == State::Lost) finishLoss(generation_);
  lastError_.clear();
  std::string dev = deviceForPort(settings_, port());
  if (dev.empty()) {
    lastError_ = "no device is mapped to this port \x97 map the port in Setup";
    return;
  }
  serial_->setPortName(toQString(dev));
  if (!serial_->open(QIODevice::ReadWrite)) {
    lastError_ = openFailureOf(dev, serial_->error(), serial_->errorString().toStdString());
    serial_->clearError();
    return;
  }
  std::string why;
  if (!applyFraming(why)) {
    lastError_ = dev + ": " + why;
    serial_->close();
    serial_->clearError();
    return;
  }
  serial_->clearError();
  state_ = State::Open;
  ++generation_;
  carrierUnknown_ = false;
  carrierUnknownTold_ = false;
  restartCarrierPolling();
  postState(1);
}

void QtSerialPort::closeDevice() {
  carrierTimer_.stop();
  if (serial_->isOpen()) serial_->close();
  serial_->clearError();
}

void QtSerialPort::closePort() {
  switch (state_) {
    case State::Closed:
      return;
    case State::Lost:
      finishLoss(generation_);
      return;
    case State::Open:
      closeDevice();
      state_ = State::Closed;
      postState(0);
      return;
  }
}

void QtSerialPort::onError(QSerialPort::SerialPortError error) {
  // A vanished device (adapter pulled, far end gone) shows as a resource
  // error, or, when the line was hung up, as a read that finds nothing
  // though the device said it had data; either comes many times in a row:
  // the first one closes the port.
  if (state_ != State::Open) return;
  if (error != QSerialPort::ResourceError && error != QSerialPort::ReadError) return;
  state_ = State::Lost;
  carrierTimer_.stop();
  lastError_ = deviceName() + ": " + serial_->errorString().toStdString();
  std::uint64_t g = generation_;
  // Closing inside the device's own signal is not safe: finish afterwards.
  QMetaObject::invokeMethod(
      this, [this, g] { finishLoss(g); }, Qt::QueuedConnection);
}

void QtSerialPort::finishLoss(std::uint64_t generation) {
  if (state_ != State::Lost || generation != generation_) return;
  closeDevice();
  state_ = State::Closed;
  postState(0);
}

void QtSerialPort::postState(Long state) {
  QMetaObject::invokeMethod(
      this,
      [this, state] {
        if (!portStateChanged) return;
        auto handler = portStateChanged;
        handler(state);
      },
      Qt::QueuedConnection);
}

Long QtSerialPort::outputPending() const {
  if (state_ != State::Open) return 0;
  long long n = serial_->bytesToWrite();
#if defined(Q_OS_UNIX) && defined(TIOCOUTQ)
  // Bytes the system still holds for the line.
  int queued = 0;
  if (::ioctl(static_cast<int>(serial_->handle()), TIOCOUTQ, &queued) == 0 && queued > 0) n += queued;
#endif
  return clampToLong(n);
}

void QtSerialPort::clearPortBuffers() {
  if (state_ != State::Open) return;
  serial_->clear(QSerialPort::AllDirections);
  serial_->clearError();
}

void QtSerialPort::writeText(const std::string& bytes) {
  if (state_ != State::Open || bytes.empty()) return;
  serial_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  // Hand the bytes to the line now: left to the device's write notifier they
  // would wait for the next event round, behind whatever it paints first.
  // What the line cannot take yet stays buffered for the notifier.
  serial_->flush();
}

Long QtSerialPort::bytesWaiting() const {
  return serial_->isOpen() ? clampToLong(serial_->bytesAvailable()) : 0;
}

Long QtSerialPort::readByte() {
  char c = 0;
  if (!serial_->isOpen() || !serial_->getChar(&c)) return 0;
  return static_cast<unsigned char>(c);
}

void QtSerialPort::setLineControl(Long v) {
  if (state_ != State::Open) return;
  // Some devices (a pseudo-terminal) have no DTR line; that is not an error here.
  serial_->setDataTerminalReady(v != 0);
  serial_->clearError();
}

void QtSerialPort::setCarrierEventsEnabled(bool on) {
  carrierEvents_ = on;
  restartCarrierPolling();
}

void QtSerialPort::setCarrierProbe(CarrierProbe probe) {
  probe_ = std::move(probe);
  carrierUnknown_ = false;
  carrierUnknownTold_ = false;
  restartCarrierPolling();
}

std::optional<bool> QtSerialPort::readCarrierPin() {
  if (probe_) return probe_();
  QSerialPort::PinoutSignals pins = serial_->pinoutSignals();
  if (serial_->error() != QSerialPort::NoError) {
    serial_->clearError();
    return std::nullopt;
  }
  return (pins & QSerialPort::DataCarrierDetectSignal) != 0;
}

void QtSerialPort::restartCarrierPolling() {
  carrierTimer_.stop();
  lastCarrier_.reset();
  if (!carrierEvents_ || state_ != State::Open || carrierUnknown_) return;
  // The line's state now is the baseline; only later changes are events.
  lastCarrier_ = readCarrierPin();
  if (!lastCarrier_) {
    carrierCannotTell();
    return;
  }
  carrierTimer_.start();
}

std::optional<bool> QtSerialPort::carrierDetect() {
  if (state_ != State::Open || carrierUnknown_) return std::nullopt;
  std::optional<bool> level = readCarrierPin();
  if (!level) carrierCannotTell();
  return level;
}

void QtSerialPort::carrierCannotTell() {
  carrierUnknown_ = true;
  carrierTimer_.stop();
  lastCarrier_.reset();
  if (carrierUnknownTold_) return;
  carrierUnknownTold_ = true;
  const std::uint64_t g = generation_;
  QMetaObject::invokeMethod(
      this,
      [this, g] {
        if (g != generation_ || state_ != State::Open || !carrierUnavailable) return;
        auto handler = carrierUnavailable;
        handler();
      },
      Qt::QueuedConnection);
}

void QtSerialPort::pollCarrier() {
  if (!carrierEvents_ || state_ != State::Open) {
    carrierTimer_.stop();
    return;
  }
  std::optional<bool> now = readCarrierPin();
  if (!now) {
    carrierCannotTell();
    return;
  }
  bool changed = lastCarrier_ && *now != *lastCarrier_;
  lastCarrier_ = now;
  if (changed && carrierChanged) {
    auto handler = carrierChanged;
    handler();
  }
}

void QtSerialPort::setupDialog() {
  if (setupRunner_) {
    setupRunner_(*this);
    return;
  }
  QtSerialSetupDialog dialog(settings_, serial::settingsOf(*this), QApplication::activeWindow());
  if (dialog.exec() != QDialog::Accepted) return;
  serial::applySettings(dialog.chosen(), *this, true);
  dialog.storeDeviceChoice();
}

std::unique_ptr<serial::SerialPortControl> QtSerialPortFactory::create(Long initialPort) {
  return std::make_unique<QtSerialPort>(settings_, initialPort);
}

}  // namespace k21::platform
