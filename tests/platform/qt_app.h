// The one QApplication of the platform tests, on the offscreen platform.
#pragma once

#include <QApplication>
#include <chrono>
#include <functional>

namespace k21::platform::testing {

QApplication& qtApp();

// Processes events until `done` holds or `ms` pass; true when it held.
bool processUntil(const std::function<bool()>& done, int ms = 10000);

// CPU time this process has used, in milliseconds.
double cpuMs();

// A name shared by a test and the death-test child it starts: the child is a
// fresh run of this program that inherits the environment.
QString sharedToken();

using Clock = std::chrono::steady_clock;
inline double msSince(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace k21::platform::testing
