// End-to-end helpers: pseudo-terminals standing in for the decoder box's
// and the LED board's serial lines, a settings file for the program, and
// the board emulator reading what the output line carries.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "display/board_emulator.h"

namespace k21::e2e {

// One pseudo-terminal: the test is the far end on the master side, the
// program opens the slave by its path. The slave is also kept open here, in
// raw mode, so nothing is echoed or changed before the program sets it up.
class Pty {
 public:
  Pty() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // A program started by the test must not inherit either end.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }
  int master() const { return master_; }

  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0)
        done += static_cast<std::size_t>(n);
      else
        wait(POLLOUT, 5);
    }
  }
  // Everything that has arrived, without waiting.
  std::string take() {
    std::string out;
    char buf[4096];
    for (;;) {
      ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }
  // Waits up to ms for the line to become readable (or writable).
  bool wait(short events, int ms) {
    pollfd p{master_, events, 0};
    return ::poll(&p, 1, ms) > 0;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// The board at the far end of the output line.
struct BoardReader {
  display::BoardEmulator board;
  std::string bytes;
  void pull(Pty& out) {
    std::string got = out.take();
    bytes += got;
    board.feed(got);
  }
};

using Clock = std::chrono::steady_clock;

// Repeats step() (every few ms) until done() holds or ms have passed.
inline bool waitFor(const std::function<bool()>& done, int ms, const std::function<void()>& step) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    step();
    if (done()) return true;
    if (Clock::now() >= until) return false;
  }
}

// A fresh folder under the system's temporary folder, removed at the end.
struct TempFolder {
  std::filesystem::path path;
  explicit TempFolder(const std::string& name) {
    path = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

inline void writeFile(const std::filesystem::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

// Caption bytes as a decoder box sends them (channel 1; control pairs twice).
namespace cc {
inline std::string pair(int a, int b) {
  return {static_cast<char>(a), static_cast<char>(b)};
}
inline std::string ctrl(int a, int b) {
  return pair(a, b) + pair(a, b);
}
inline std::string RCL() {
  return ctrl(0x14, 0x20);
}
inline std::string EOC() {
  return ctrl(0x14, 0x2F);
}
inline std::string ENM() {
  return ctrl(0x14, 0x2E);
}
inline std::string RU3() {
  return ctrl(0x14, 0x26);
}
inline std::string CR() {
  return ctrl(0x14, 0x2D);
}
inline std::string PAC(int row) {
  static const int first[16] = {0,    0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
  static const int second[16] = {0,    0x40, 0x60, 0x40, 0x60, 0x40, 0x60, 0x40,
                                 0x60, 0x40, 0x60, 0x40, 0x40, 0x60, 0x40, 0x60};
  return ctrl(first[row], second[row]);
}
inline std::string popOn(const std::vector<std::string>& rows) {
  std::string s = RCL() + ENM();
  int row = 15 - static_cast<int>(rows.size()) + 1;
  for (const std::string& r : rows) s += PAC(row++) + r;
  return s + EOC();
}
inline std::string rollUp(const std::vector<std::string>& lines) {
  std::string s = RU3() + PAC(15);
  for (const std::string& l : lines) s += l + CR();
  return s;
}
}  // namespace cc

}  // namespace k21::e2e
