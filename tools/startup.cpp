#include "tools/startup.h"

#include <atomic>
#include <csignal>

namespace k21::tools {
namespace {

std::atomic<void (*)()> gRequestStop{nullptr};

void onStopSignal(int) {
  if (auto stop = gRequestStop.load()) stop();
}

}  // namespace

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
#else
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
#endif
}

}  // namespace k21::tools
