// Pseudo-terminals for the serial tests, and helpers that run the Qt event
// loop until something has happened.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>


namespace k21::serial_pty {

// The one application object of the test program.
inline QApplication& testApp() {
  static int argc = 1;
  static char name[] = "k21_serial_pty_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// One pseudo-terminal. The test plays the far end on the master side; the
// port under test opens the slave by its path. The slave stays open here
// too, so its line settings can be read back.
class Pty {
 public:
  Pty() {
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) return;
    path_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(slave_, TCSANOW, &raw);
  }
  ~Pty() {
    closeMaster();
    if (slave_ >= 0) ::close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  bool ok() const { return master_ >= 0 && !path_.empty(); }
  const std::string& path() const { return path_; }
  int master() const { return master_; }
  int slave() const { return slave_; }

  // Writes everything (retrying while the line is full, pumping events so
  // the port can read).
  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      }
    }
  }
  // What has arrived so far.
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
  termios slaveSettings() const {
    termios t{};
    ::tcgetattr(slave_, &t);
    return t;
  }
  // The far end goes away.
  void closeMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::string path_;
};

// Collects what the far end receives, inside event processing, with the
// time each chunk arrived.
class FarEndReader {
 public:
  explicit FarEndReader(Pty& pty) : pty_(pty), notifier_(pty.master(), QSocketNotifier::Read) {
    clock_.start();
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { drain(); });
  }
  void drain() {
    std::string got = pty_.take();
    if (got.empty()) return;
    chunks.push_back({clock_.elapsed(), got});
    all += got;
  }
  void stop() { notifier_.setEnabled(false); }
  std::int64_t elapsed() const { return clock_.elapsed(); }
  struct Chunk {
    std::int64_t atMs;
    std::string bytes;
  };
  std::vector<Chunk> chunks;
  std::string all;

 private:
  Pty& pty_;
  QSocketNotifier notifier_;
  QElapsedTimer clock_;
};

// Runs the Qt event loop until `done` holds or `ms` have passed.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 3000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

inline void pumpFor(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace k21::serial_pty
