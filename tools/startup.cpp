#include "tools/startup.h"

#include <atomic>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace k21::tools {
namespace {

std::atomic<void (*)()> gRequestStop{nullptr};

void onStopSignal(int) {
  if (auto stop = gRequestStop.load()) stop();
}

}  // namespace

void ensureStandardStreams() {
#ifdef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) != -1) continue;
    int nul = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (nul >= 0 && nul != fd) {
      ::_dup2(nul, fd);
      ::_close(nul);
    }
  }
#else
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number: this one, as the lower ones are open by now.
    int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
#endif
}

void installStopSignals(void (*requestStop)()) {
  gRequestStop.store(requestStop);
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction sa {};
  sa.sa_handler = onStopSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  // The terminal or the session going away ends the input the same way.
  sigaction(SIGHUP, &sa, nullptr);
#else
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
#endif
}

}  // namespace k21::tools
