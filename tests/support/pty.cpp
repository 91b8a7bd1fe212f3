/*
 * Opens a pseudo-terminal pair and plays the far end of a serial line through its non-blocking
 * master, while the slave is the device a program can open by path. Sending and reading are loops
 * over single non-blocking attempts, with short waits between them and a Deadline as the limit. A
 * descriptor of -1 means closed or never opened, and the methods then do nothing.
 */
#include "tests/support/pty.h"

#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/support/deadline.h"

namespace k21::test_support {

Pty::Pty() {
  char name[256] = {};
  if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
    master_ = slave_ = -1;
    return;
  }
  path_ = name;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
  // Raw mode turns off echo, line editing and newline translation, so bytes cross unchanged.
  termios raw{};
  ::tcgetattr(slave_, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave_, TCSANOW, &raw);
}

Pty::~Pty() {
  closeMaster();
  closeSlave();
}

std::size_t Pty::sendSome(std::string_view bytes) {
  if (master_ < 0 || bytes.empty()) return 0;
  ssize_t n = ::write(master_, bytes.data(), bytes.size());
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The limit is on time without progress, restarted by each accepted chunk, not on the whole
// transfer. On false, part of `bytes` may already have been sent.
bool Pty::send(std::string_view bytes, const std::function<void()>& whileFull, int stallMs) {
  std::size_t done = 0;
  Deadline stalled(stallMs);
  while (done < bytes.size()) {
    if (master_ < 0) return false;
    std::size_t n = sendSome(bytes.substr(done));
    if (n > 0) {
      done += n;
      stalled = Deadline(stallMs);
      continue;
    }
    if (stalled.passed()) return false;
    if (whileFull)
      whileFull();
    else
      wait(POLLOUT, 5);
  }
  return true;
}

std::string Pty::take() {
  std::string out;
  if (master_ < 0) return out;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(master_, buf, sizeof buf);
    if (n > 0) {
      out.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  return out;
}

// A hangup alone wakes the poll but gives false, as only the requested events count.
bool Pty::wait(short events, int ms) {
  if (master_ < 0) return false;
  pollfd p{master_, events, 0};
  return ::poll(&p, 1, ms) > 0 && (p.revents & events);
}

// Returns what has arrived even on timeout, so the caller must check the text itself. `enough`
// sees everything gathered so far, not just the last piece.
std::string Pty::readUntil(const std::function<bool(const std::string&)>& enough, int ms) {
  std::string got;
  Deadline deadline(ms);
  for (;;) {
    got += take();
    if (enough(got) || deadline.passed()) return got;
    waitReadable(static_cast<int>(std::min<long long>(deadline.leftMs(), 20)));
  }
}

// Needs `done` to hold and `quietMs` to pass without a byte. There is no overall limit, so `done`
// must come true eventually unless the master is closed.
std::string Pty::readUntilQuiet(const std::function<bool()>& done, int quietMs) {
  std::string got;
  Deadline quiet(quietMs);
  for (;;) {
    std::string more = take();
    if (!more.empty()) {
      got += more;
      quiet = Deadline(quietMs);
    } else if (master_ < 0 || (done() && quiet.passed())) {
      return got;
    }
    waitReadable(20);
  }
}

std::string missingDevice() {
  return "/dev/k21-no-such-device-" + std::to_string(::getpid());
}

// Settings belong to the terminal, not to one descriptor, so this shows what another process has
// set on the line.
termios Pty::slaveSettings() const {
  termios t{};
  if (slave_ >= 0) ::tcgetattr(slave_, &t);
  return t;
}

void Pty::closeMaster() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

void Pty::closeSlave() {
  if (slave_ >= 0) ::close(slave_);
  slave_ = -1;
}

}  // namespace k21::test_support
