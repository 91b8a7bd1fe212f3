#include "tests/platform/qt_app.h"

#include <ctime>

namespace k21::platform::testing {

QApplication& qtApp() {
  static int argc = 1;
  static char name[] = "k21_platform_tests";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    return a;
  }();
  return *app;
}

bool processUntil(const std::function<bool()>& done, int ms) {
  auto start = Clock::now();
  while (!done()) {
    if (msSince(start) > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

double cpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
}

}  // namespace k21::platform::testing
