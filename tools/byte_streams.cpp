/*
 * Gives files, pipes, terminals and serial devices one reading and one writing interface. The two
 * open functions find out what a path is and choose either a plain descriptor or a Qt serial port;
 * framing is set afterwards and matters only for the latter. Reads go straight to the device,
 * while writes gather in ByteOutput's buffer until flush passes them to the derived class's
 * writeOut. Destroying an output does not send that buffer, so callers must flush first.
 * InputStreamBuf puts a standard stream buffer on top of an input.
 */
#include "tools/byte_streams.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QSerialPort>
#include <QString>
#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <io.h>
#else
#include <poll.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

namespace k21::tools {
namespace {

#ifdef _WIN32
// Windows has no controlling terminal, so the flag is empty and the open calls can be the same on
// both platforms.
constexpr int kNoCtty = 0;
int sysRead(int fd, char* buf, std::size_t n) {
  return ::_read(fd, buf, static_cast<unsigned>(n));
}
int sysWrite(int fd, const char* buf, std::size_t n) {
  return ::_write(fd, buf, static_cast<unsigned>(n));
}
int sysClose(int fd) {
  return ::_close(fd);
}
bool isTerminal(int fd) {
  return ::_isatty(fd) != 0;
}
// Without this flag the Windows runtime translates line endings and takes Ctrl-Z for the end of a
// file, which would damage a binary stream.
constexpr int kBinary = _O_BINARY;
using StatBuf = struct _stat64;
int sysOpen(const char* path, int flags, int mode = 0) { return ::_open(path, flags, mode); }
int sysStat(const char* path, StatBuf* st) { return ::_stat64(path, st); }
int sysFstat(int fd, StatBuf* st) { return ::_fstat64(fd, st); }
#ifndef S_ISDIR
#define S_ISDIR(m) (((m) & _S_IFMT) == _S_IFDIR)
#endif
#ifndef S_ISREG
#define S_ISREG(m) (((m) & _S_IFMT) == _S_IFREG)
#endif
#ifndef S_ISCHR
#define S_ISCHR(m) (((m) & _S_IFMT) == _S_IFCHR)
#endif
#else
using StatBuf = struct stat;
int sysOpen(const char* path, int flags, int mode = 0) { return ::open(path, flags, mode); }
int sysStat(const char* path, StatBuf* st) { return ::stat(path, st); }
int sysFstat(int fd, StatBuf* st) { return ::fstat(fd, st); }
// Keeps a terminal device opened here from becoming the process's controlling terminal, whose
// hang-up or interrupt character would then signal the program.
constexpr int kNoCtty = O_NOCTTY;
ssize_t sysRead(int fd, char* buf, std::size_t n) {
  return ::read(fd, buf, n);
}
ssize_t sysWrite(int fd, const char* buf, std::size_t n) {
  return ::write(fd, buf, n);
}
int sysClose(int fd) {
  return ::close(fd);
}
bool isTerminal(int fd) {
  return ::isatty(fd) != 0;
}
constexpr int kBinary = 0;
#endif

// Call this straight after the failing call, since any later system call may change errno.
std::string lastSystemError() {
  return std::strerror(errno);
}

// Writes taking longer than this without any progress count as a stalled
// device: the board's line must not hang the relay.
constexpr int kStallMs = 5000;

// What an open descriptor is.
StreamKind kindOf(int fd, bool& isDirectory) {
  isDirectory = false;
  StatBuf st {};
  // A descriptor that cannot be examined is treated as a stream; if it is unusable, the first read
  // or write reports why.
  if (sysFstat(fd, &st) != 0) return StreamKind::Stream;
  if (S_ISDIR(st.st_mode)) {
    // The flag is the real answer here, and the kind returned with it carries no meaning.
    isDirectory = true;
    return StreamKind::File;
  }
  if (S_ISREG(st.st_mode)) return StreamKind::File;
#ifndef _WIN32
  // Only a character device that is a terminal counts as serial; /dev/null, for one, is a
  // character device but stays a stream.
  if (S_ISCHR(st.st_mode) && isTerminal(fd)) return StreamKind::Serial;
#endif
  return StreamKind::Stream;
}

bool isPseudoTerminal(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return false;
#else
  StatBuf st {};
  // A path that cannot be examined counts as no pseudo-terminal, so a refused setting is then
  // reported, not ignored.
  if (sysStat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  // Unix98 pseudo-terminal slaves.
  const unsigned m = major(st.st_rdev);
  return m >= 136 && m <= 143;
#endif
}

// ---- files, pipes, standard input and output ----

class FdInput : public ByteInput {
 public:
  FdInput(int fd, bool owned, StreamKind kind, std::string name)
      : ByteInput(kind, std::move(name)), fd_(fd), owned_(owned) {}
  ~FdInput() override {
    // Standard input is passed in as not owned and stays open for the rest of the process.
    if (owned_) sysClose(fd_);
  }

  Result read(char* buf, std::size_t max, std::size_t& got, int timeoutMs) override {
    got = 0;
#ifndef _WIN32
    // Regular files skip the wait because poll finds them ready at all times. For the rest, a
    // negative timeout waits without limit.
    if (kind_ != StreamKind::File) {
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, timeoutMs);
      if (r < 0) {
        // An interrupted wait is reported as a timeout, not retried, so that a caller can look at
        // its stop flag after a signal.
        if (errno == EINTR) return Result::Timeout;
        error_ = lastSystemError();
        return Result::Failed;
      }
      if (r == 0) return Result::Timeout;
    }
#else
    (void)timeoutMs;
#endif
    for (;;) {
      auto n = sysRead(fd_, buf, max);
      if (n > 0) {
        got = static_cast<std::size_t>(n);
        return Result::Data;
      }
      // When the far end of a pipe closes, poll returns and the read gives 0, which is the end. A
      // `max` of 0 would look the same, so callers must offer some room.
      if (n == 0) return Result::End;
      if (errno == EINTR) return Result::Timeout;
      error_ = lastSystemError();
      return Result::Failed;
    }
  }

 private:
  int fd_;
  bool owned_;
};

class FdOutput : public ByteOutput {
 public:
  FdOutput(int fd, bool owned, StreamKind kind, std::string name)
      : ByteOutput(kind, std::move(name)), fd_(fd), owned_(owned) {}
  ~FdOutput() override {
    if (owned_) sysClose(fd_);
  }

 protected:
  bool writeOut(std::string_view bytes) override {
    while (!bytes.empty()) {
      // The system may take only part of the bytes: of 10 offered and 4 taken, the remaining 6 are
      // offered on the next pass.
      auto n = sysWrite(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
#ifndef _WIN32
        // The descriptor is non-blocking and full, so wait until it takes bytes again. A blocking
        // descriptor waits inside the write itself, where this limit does not apply.
        if (errno == EAGAIN) {
          pollfd p{fd_, POLLOUT, 0};
          if (::poll(&p, 1, kStallMs) > 0) continue;
          fail("output stalled");
          return false;
        }
#endif
        fail(lastSystemError());
        return false;
      }
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  }

 private:
  int fd_;
  bool owned_;
};

// ---- serial devices ----

bool applyFraming(QSerialPort& port, const std::string& path, const serial::SerialSettings& s,
                  std::string& why) {
  using S = QSerialPort;
  // A pseudo-terminal has no line to frame: what it refuses does not matter.
  const bool pty = isPseudoTerminal(path);
  // On a pseudo-terminal a refusal counts as success, and the error it left is cleared so that it
  // is not mistaken for a later one.
  auto accepted = [&](bool ok) {
    if (!ok && pty) port.clearError();
    return ok || pty;
  };
  // The value is checked first, so a bad one never reaches the port and is refused even on a
  // pseudo-terminal.
  if (!serial::validBaud(s.baud) || !accepted(port.setBaudRate(static_cast<qint32>(s.baud)))) {
    why = "baud rate " + std::to_string(s.baud) + " not accepted";
    return false;
  }
  static const S::DataBits kData[] = {S::Data5, S::Data6, S::Data7, S::Data8};
  // The table starts at 5 bits, so 8 data bits are entry 3, Data8. The check before it must keep
  // the index in range.
  if (!serial::validDataBits(s.dataBits) || !accepted(port.setDataBits(kData[s.dataBits - 5]))) {
    why = std::to_string(s.dataBits) + " data bits not accepted";
    return false;
  }
  static const S::Parity kParity[] = {S::NoParity, S::OddParity, S::EvenParity, S::MarkParity,
                                      S::SpaceParity};
  // The parity code is the index itself: 0 is none, 2 is even and 4 is space. The order of the
  // table must match those codes.
  if (!serial::validParity(s.parity) || !accepted(port.setParity(kParity[s.parity]))) {
    why = "parity code " + std::to_string(s.parity) + " not accepted";
    return false;
  }
  S::StopBits stop = S::OneStop;
  if (s.stopBits == serial::kStopTwo) stop = S::TwoStop;
#ifdef _WIN32
  if (s.stopBits == serial::kStopOneAndHalf) stop = S::OneAndHalfStop;
#else
  // Qt supports one and a half stop bits on Windows only, so elsewhere two are used, the longer
  // choice.
  if (s.stopBits == serial::kStopOneAndHalf) stop = S::TwoStop;
#endif
  if (!accepted(port.setStopBits(stop))) {
    why = "stop bits not accepted";
    return false;
  }
  if (!accepted(port.setFlowControl(S::NoFlowControl))) {
    why = "flow control not accepted";
    return false;
  }
  // Start with no error left over, because SerialInput::read decides between a timeout and a
  // failure by the port's error.
  port.clearError();
  return true;
}

// A device that went away (adapter pulled, far end hung up) fails its
// reads with whatever the system error happened to be ("Invalid argument"):
// that text would mislead.
std::string describeError(const QSerialPort& port) {
  // The first two cases replace the system's text; other errors keep the text Qt gives them.
  switch (port.error()) {
    case QSerialPort::ResourceError:
      return "the device is gone";
    case QSerialPort::ReadError:
      return "the device hung up or is gone (read error)";
    default:
      return port.errorString().toStdString();
  }
}

std::unique_ptr<QSerialPort> openSerial(const std::string& path, QIODevice::OpenMode mode, std::string& why) {
  auto port = std::make_unique<QSerialPort>();
  port->setPortName(QString::fromStdString(path));
  if (!port->open(mode)) {
    why = port->errorString().toStdString();
    return nullptr;
  }
  return port;
}

class SerialInput : public ByteInput {
 public:
  // The base class is built first and gets a copy of the path; only then is the path moved into
  // the member.
  SerialInput(std::unique_ptr<QSerialPort> port, std::string path)
      : ByteInput(StreamKind::Serial, path), port_(std::move(port)), path_(std::move(path)) {}

  Result read(char* buf, std::size_t max, std::size_t& got, int timeoutMs) override {
    got = 0;
    // Bytes already buffered are taken first, because waitForReadyRead waits for new ones and
    // could time out with data at hand.
    if (port_->bytesAvailable() == 0 && !port_->waitForReadyRead(timeoutMs)) {
      const auto e = port_->error();
      if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) {
        // Cleared so that this timeout is not still set when the next read looks at the error.
        port_->clearError();
        return Result::Timeout;
      }
      error_ = describeError(*port_);
      return Result::Failed;
    }
    const qint64 n = port_->read(buf, static_cast<qint64>(max));
    if (n < 0) {
      error_ = describeError(*port_);
      return Result::Failed;
    }
    got = static_cast<std::size_t>(n);
    // Reading nothing is a timeout, not an end: a serial line has no end of input, so this class
    // never returns End.
    return got > 0 ? Result::Data : Result::Timeout;
  }

  bool setFraming(const serial::SerialSettings& s, std::string& why) override {
    return applyFraming(*port_, path_, s, why);
  }

 private:
  std::unique_ptr<QSerialPort> port_;
  std::string path_;
};

class SerialOutput : public ByteOutput {
 public:
  SerialOutput(std::unique_ptr<QSerialPort> port, std::string path)
      : ByteOutput(StreamKind::Serial, path), port_(std::move(port)), path_(std::move(path)) {}
  ~SerialOutput() override {
    // What is still on its way goes out before the port closes.
    if (!failed() && port_->bytesToWrite() > 0) port_->waitForBytesWritten(kStallMs);
  }

  bool setFraming(const serial::SerialSettings& s, std::string& why) override {
    return applyFraming(*port_, path_, s, why);
  }

 protected:
  bool writeOut(std::string_view bytes) override {
    // Qt queues the bytes and sends them later, so a short count here is a failure and not a
    // partial write to carry on with.
    if (port_->write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size())) {
      fail(describeError(*port_));
      return false;
    }
    // Waits until the queue is empty, so success means the bytes have left Qt's buffer. The limit
    // applies to each wait and not to the whole, so a slow line that keeps moving is not taken for
    // a stalled one.
    while (port_->bytesToWrite() > 0) {
      if (!port_->waitForBytesWritten(kStallMs)) {
        const auto e = port_->error();
        fail(e == QSerialPort::TimeoutError || e == QSerialPort::NoError ? std::string("output stalled")
                                                                         : describeError(*port_));
        return false;
      }
    }
    return true;
  }

 private:
  std::unique_ptr<QSerialPort> port_;
  std::string path_;
};

}  // namespace

std::string inputName(const std::string& path) {
  return path == "-" ? "standard input" : path;
}
std::string outputName(const std::string& path) {
  return path == "-" ? "standard output" : path;
}

// Inputs without a line have nothing to frame and report success, so callers need not ask for the
// kind first.
bool ByteInput::setFraming(const serial::SerialSettings&, std::string&) {
  return true;
}
bool ByteOutput::setFraming(const serial::SerialSettings&, std::string&) {
  return true;
}

std::unique_ptr<ByteInput> ByteInput::open(const std::string& path, std::string& why) {
  bool isDirectory = false;
  if (path == "-") {
    const StreamKind k = kindOf(0, isDirectory);
    // A terminal on standard input is read as it is set, not reframed.
    return std::make_unique<FdInput>(0, false, k == StreamKind::Serial ? StreamKind::Stream : k,
                                     inputName(path));
  }
  const int fd = sysOpen(path.c_str(), O_RDONLY | kNoCtty | kBinary);
  if (fd < 0) {
    why = lastSystemError();
    return nullptr;
  }
  const StreamKind k = kindOf(fd, isDirectory);
  if (isDirectory) {
    sysClose(fd);
    why = std::strerror(EISDIR);
    return nullptr;
  }
  if (k != StreamKind::Serial) return std::make_unique<FdInput>(fd, true, k, path);
  // The descriptor served only to find out the kind. It is closed before Qt opens the same device
  // by its path.
  sysClose(fd);
  auto port = openSerial(path, QIODevice::ReadOnly, why);
  if (!port) return nullptr;
  return std::make_unique<SerialInput>(std::move(port), path);
}

std::unique_ptr<ByteOutput> ByteOutput::open(const std::string& path, std::string& why) {
  bool isDirectory = false;
  if (path == "-") {
    const StreamKind k = kindOf(1, isDirectory);
    return std::make_unique<FdOutput>(1, false, k == StreamKind::Serial ? StreamKind::Stream : k,
                                      outputName(path));
  }
  // A device is looked at before anything is truncated.
  StatBuf st {};
  const bool exists = sysStat(path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    why = std::strerror(EISDIR);
    return nullptr;
  }
  // Only a regular file, or a path where nothing exists yet, is created and emptied; a device or
  // pipe is opened as it stands.
  const bool regular = !exists || S_ISREG(st.st_mode);
  const int fd = sysOpen(path.c_str(), O_WRONLY | kNoCtty | kBinary | (regular ? O_CREAT | O_TRUNC : 0), 0666);
  if (fd < 0) {
    why = lastSystemError();
    return nullptr;
  }
  const StreamKind k = kindOf(fd, isDirectory);
  if (k != StreamKind::Serial) return std::make_unique<FdOutput>(fd, true, k, path);
  sysClose(fd);
  auto port = openSerial(path, QIODevice::WriteOnly, why);
  if (!port) return nullptr;
  return std::make_unique<SerialOutput>(std::move(port), path);
}

bool ByteOutput::write(std::string_view bytes) {
  // After a failure nothing more is accepted or counted, so a caller may write on and ask about
  // failure later.
  if (failed_) return false;
  buffer_.append(bytes);
  written_ += bytes.size();
  // The buffer is sent whole once it reaches the limit, so one large write can take it well past
  // kBufferSize first.
  if (buffer_.size() >= kBufferSize) return flush();
  return true;
}

bool ByteOutput::flush() {
  if (failed_) return false;
  if (buffer_.empty()) return true;
  const bool ok = writeOut(buffer_);
  // Emptied even when writeOut failed: part of it may already be out, and sending it again would
  // repeat those bytes.
  buffer_.clear();
  return ok;
}

// Called when the stream has used up its characters. It refills the whole buffer and returns the
// first character without consuming it. A failed read is remembered, so later calls give
// end-of-file without touching the input again.
InputStreamBuf::int_type InputStreamBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  if (failed_) return traits_type::eof();
  for (;;) {
    std::size_t got = 0;
    switch (in_.read(buf_.data(), buf_.size(), got, -1)) {
      case ByteInput::Result::Data:
        setg(buf_.data(), buf_.data(), buf_.data() + got);
        return traits_type::to_int_type(*gptr());
      case ByteInput::Result::Timeout:
        // With no time limit a timeout still comes from an interrupted or empty read. It is not
        // the end of the stream, so the loop reads again.
        continue;
      case ByteInput::Result::End:
        return traits_type::eof();
      case ByteInput::Result::Failed:
        failed_ = true;
        return traits_type::eof();
    }
  }
}

}  // namespace k21::tools
