/*
 * Makes a named pipe and writes Linux input events into it, for the program under test to read as
 * a keyboard's. The first press() waits until a reader has opened the pipe, and later presses
 * reuse that open end. The destructor closes it and removes the pipe.
 */
#include "tests/support/key_fifo.h"

#include <fcntl.h>
#include <linux/input.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

#include "tests/support/deadline.h"

namespace k21::test_support {

KeyboardPipe::KeyboardPipe() {
  static std::atomic<int> serial{0};
  path_ = "/dev/shm/k21_keys_" + std::to_string(::getpid()) + "_" + std::to_string(serial++);
  // A program that has gone closes the pipe: a key then fails, it does not end the test.
  std::signal(SIGPIPE, SIG_IGN);
  ::unlink(path_.c_str());
  // A pipe left over under the same name would make mkfifo fail, hence the removal first.
  made_ = ::mkfifo(path_.c_str(), 0600) == 0;
}

KeyboardPipe::~KeyboardPipe() {
  if (fd_ >= 0) ::close(fd_);
  if (made_) ::unlink(path_.c_str());
}

bool KeyboardPipe::openWriter(int waitMs) {
  if (fd_ >= 0) return true;
  // Opening a pipe's write end without blocking fails until a reader has it.
  Deadline deadline(waitMs);
  while (fd_ < 0) {
    // ENXIO means that there is no reader yet and is tried again every 20 ms; another error ends
    // the wait at once.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ >= 0 || errno != ENXIO || deadline.passed()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return fd_ >= 0;
}

bool KeyboardPipe::press(int code, bool shift, int waitMs) {
  if (!made_ || !openWriter(waitMs)) return false;
  std::vector<input_event> events;
  auto add = [&](unsigned short type, unsigned short c, int value) {
    input_event e{};
    e.type = type;
    e.code = c;
    e.value = value;
    events.push_back(e);
  };
  // A report closes each change of a key. Shift+F5 gives eight events: Shift down, F5 down, F5 up,
  // Shift up, with a report after each.
  auto key = [&](int c, int value) {
    add(EV_KEY, static_cast<unsigned short>(c), value);
    add(EV_SYN, SYN_REPORT, 0);
  };
  if (shift) key(kLinuxKeyLeftShift, 1);
  key(code, 1);
  key(code, 0);
  if (shift) key(kLinuxKeyLeftShift, 0);
  const auto* bytes = reinterpret_cast<const char*>(events.data());
  std::size_t left = events.size() * sizeof(input_event), done = 0;
  while (left > 0) {
    ssize_t n = ::write(fd_, bytes + done, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace k21::test_support
