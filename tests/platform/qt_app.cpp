/*
 * Starts the platform tests' QApplication on first use and keeps it for the rest of the process.
 * Around it stand helpers that pump its events until a condition holds, measure the process's CPU
 * time, and pass a common token to child processes through the environment.
 */
#include "tests/platform/qt_app.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <ctime>
#endif

namespace k21::platform::testing {

QApplication& qtApp() {
  // QApplication keeps referring to argc and argv for its whole life, so both need static storage.
  static int argc = 1;
  static char name[] = "k21_platform_tests";
  static char* argv[] = {name, nullptr};
  // Qt picks its platform while the QApplication is constructed, so this has to come first; a
  // platform already set in the environment wins.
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
#ifdef _WIN32
  FILETIME created, ended, kernel, user;
  GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
  auto ms = [](FILETIME f) {
    // A FILETIME counts units of 100 ns in two 32-bit halves, so the high half weighs 2^32 and
    // 10,000 units make a millisecond.
    return (static_cast<double>(f.dwHighDateTime) * 4294967296.0 + f.dwLowDateTime) / 1e4;
  };
  return ms(kernel) + ms(user);
#else
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1000.0 + static_cast<double>(ts.tv_nsec) / 1e6;
#endif
}

QString sharedToken() {
  QByteArray token = qgetenv("K21_TEST_PARENT");
  if (token.isEmpty()) {
    token = QByteArray::number(QCoreApplication::applicationPid());
    qputenv("K21_TEST_PARENT", token);
  }
  return QString::fromLatin1(token);
}

}  // namespace k21::platform::testing
