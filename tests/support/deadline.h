// Waiting with a deadline on the steady clock. A deadline here bounds how
// long a test waits for something to happen before it reports that it did
// not; it is never what a test asserts about speed.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace k21::test_support {

using Clock = std::chrono::steady_clock;

class Deadline {
 public:
  explicit Deadline(long long ms) : end_(Clock::now() + std::chrono::milliseconds(ms)) {}
  bool passed() const { return Clock::now() >= end_; }
  // Milliseconds left, 0 once passed.
  long long leftMs() const {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - Clock::now()).count();
    return left > 0 ? left : 0;
  }

 private:
  Clock::time_point end_;
};

// Runs `step` (reading a line, say), then asks `done`, until it holds
// (true) or `ms` have passed (false).
inline bool waitFor(const std::function<bool()>& done, long long ms, const std::function<void()>& step) {
  Deadline deadline(ms);
  for (;;) {
    step();
    if (done()) return true;
    if (deadline.passed()) return false;
  }
}

// Asks `done` every `pollMs` until it holds (true) or `ms` have passed; it
// is asked once more at the end, so a slow last change counts.
inline bool waitFor(const std::function<bool()>& done, long long ms, int pollMs = 20) {
  Deadline deadline(ms);
  while (!deadline.passed()) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(pollMs));
  }
  return done();
}

}  // namespace k21::test_support
