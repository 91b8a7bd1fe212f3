// Pseudo-terminals for the serial tests (tests/support/), and helpers that
// run the Qt event loop until something has happened.
#pragma once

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
#include <string_view>
#include <vector>

#include "tests/support/pty.h"

namespace k21::serial_pty {

// The one application object of the test program.
inline QApplication& testApp() {
  static int argc = 1;
  static char name[] = "k21_serial_pty_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* a = new QApplication(argc, argv);
  return *a;
}

// One pseudo-terminal (tests/support/pty.h). The test plays the far end on
// the master side; the port under test opens the slave by its path. The
// slave stays open here too, so its line settings can be read back.
class Pty : public test_support::Pty {
 public:
  // Writes everything, pumping events while the line is full so the port
  // can read.
  bool send(std::string_view bytes) {
    return test_support::Pty::send(bytes, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); });
  }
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

// Runs the Qt event loop until `done` holds or `ms` have passed (a deadline
// for something that comes at once on a quiet machine; generous, so that a
// busy one does not fail the test).
inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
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
