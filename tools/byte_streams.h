// The tools' inputs and outputs: a path names a file, a serial device or,
// as "-", standard input or output. A serial device is read and written
// through QSerialPort with the framing of a port's stored settings; every
// other path is read and written as bytes. Failures carry their reason, and
// nothing here throws.
#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "serial/port_settings.h"

namespace k21::tools {

enum class StreamKind {
  File,    // a regular file: all of it is there, read as fast as it can be
  Stream,  // standard input, a pipe or another device: bytes come as they come
  Serial,  // a serial device (a terminal device: a UART, a USB adapter, a pty)
};

// "standard input" / "standard output" for "-", else the path itself.
std::string inputName(const std::string& path);
std::string outputName(const std::string& path);

class ByteInput {
 public:
  enum class Result { Data, Timeout, End, Failed };

  virtual ~ByteInput() = default;
  // Opens the input; on failure returns null and sets `why`.
  static std::unique_ptr<ByteInput> open(const std::string& path, std::string& why);

  StreamKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  // Up to `max` bytes into `buf`, waiting at most timeoutMs (-1: without a
  // limit) for the first of them.
  virtual Result read(char* buf, std::size_t max, std::size_t& got, int timeoutMs) = 0;
  // A serial device's framing; other inputs ignore it.
  virtual bool setFraming(const serial::SerialSettings& s, std::string& why);
  // Why the last read failed.
  const std::string& error() const { return error_; }

 protected:
  ByteInput(StreamKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  StreamKind kind_;
  std::string name_;
  std::string error_;
};

class ByteOutput {
 public:
  virtual ~ByteOutput() = default;
  static std::unique_ptr<ByteOutput> open(const std::string& path, std::string& why);

  StreamKind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  // Buffered; false once a write has failed (the bytes are then dropped).
  bool write(std::string_view bytes);
  // Everything buffered out to the file or device.
  bool flush();
  virtual bool setFraming(const serial::SerialSettings& s, std::string& why);
  bool failed() const { return failed_; }
  const std::string& error() const { return error_; }
  std::uint64_t bytesWritten() const { return written_; }

 protected:
  ByteOutput(StreamKind kind, std::string name) : kind_(kind), name_(std::move(name)) {}
  // Writes all of the bytes or fails with error_ set.
  virtual bool writeOut(std::string_view bytes) = 0;
  void fail(std::string why) {
    failed_ = true;
    error_ = std::move(why);
  }

 private:
  static constexpr std::size_t kBufferSize = 64 * 1024;
  StreamKind kind_;
  std::string name_;
  std::string buffer_;
  bool failed_ = false;
  std::string error_;
  std::uint64_t written_ = 0;
};

// A std::istream's buffer over an input, for the caption file reader. A
// read failure ends the stream; failed() then tells it from the end.
class InputStreamBuf : public std::streambuf {
 public:
  explicit InputStreamBuf(ByteInput& in) : in_(in), buf_(kChunk) {}
  bool failed() const { return failed_; }

 protected:
  int_type underflow() override;

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  ByteInput& in_;
  std::vector<char> buf_;
  bool failed_ = false;
};

}  // namespace k21::tools
