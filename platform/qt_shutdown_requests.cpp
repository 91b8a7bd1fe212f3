#include "platform/qt_shutdown_requests.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace k21::platform {
namespace {

#ifndef _WIN32
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};
// The pipe the handler writes to (write end) and the event loop reads (read end).
int gPipe[2] = {-1, -1};
std::atomic<bool> gRequested{false};

void onSignal(int sig) {
  if (gRequested.exchange(true)) {
    // Asked again while the shut-down runs: the signal's own action, now.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    return;
  }
  const int saved = errno;
  const char byte = static_cast<char>(sig);
  [[maybe_unused]] ssize_t n = ::write(gPipe[1], &byte, 1);
  errno = saved;
}
#endif

}  // namespace

ShutdownRequests::ShutdownRequests(std::function<void()> shutDown, std::function<void()> saveNow)
    : shutDown_(std::move(shutDown)), saveNow_(std::move(saveNow)) {
#ifndef _WIN32
  if (gPipe[0] < 0 && ::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) gPipe[0] = gPipe[1] = -1;
  if (gPipe[0] >= 0) {
    gRequested = false;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { signalled(); });
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
  }
#endif
  if (QCoreApplication* app = QCoreApplication::instance()) {
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { shutDown_(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(app))
      connect(gui, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { saveNow_(); });
  }
}

ShutdownRequests::~ShutdownRequests() {
#ifndef _WIN32
  for (int sig : kSignals) std::signal(sig, SIG_DFL);
  delete notifier_;
  notifier_ = nullptr;
  // The pipe stays for the process's life: a late signal still has a place to go.
#endif
}

void ShutdownRequests::signalled() {
#ifndef _WIN32
  char bytes[16];
  while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
  }
#endif
  // The shut-down processes events: this notifier must not fire inside it.
  notifier_->setEnabled(false);
  shutDown_();
}

}  // namespace k21::platform
