// kestrova21-relay: see tools/relay.h and --help.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/relay.h"

namespace {

void onStopSignal(int) {
  k21::tools::requestRelayStop();
}

void installSignals() {
#ifndef _WIN32
  // A reader that went away is a write error with its reason, not a silent death.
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  k21::tools::RelayOptions options;
  std::string error;
  if (!k21::tools::parseRelayArgs(args, options, error)) {
    std::fprintf(stderr, "kestrova21-relay: %s (see --help)\n", error.c_str());
    return k21::tools::kExitIo;
  }
  if (options.help) {
    const std::string help = k21::tools::relayHelp();
    std::fwrite(help.data(), 1, help.size(), stdout);
    return k21::tools::kExitOk;
  }
  installSignals();
  // The serial devices and the settings file are reached through Qt's core.
  QCoreApplication app(argc, argv);
  return k21::tools::runRelay(options);
}
