// kestrova21-board: see tools/board_reader.h and --help.
#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/board_reader.h"

namespace {

void onStopSignal(int) {
  k21::tools::requestBoardStop();
}

void installSignals() {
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

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  k21::tools::BoardReaderOptions options;
  std::string error;
  if (!k21::tools::parseBoardArgs(args, options, error)) {
    std::fprintf(stderr, "kestrova21-board: %s (see --help)\n", error.c_str());
    return 2;
  }
  if (options.help) {
    const std::string help = k21::tools::boardHelp();
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  installSignals();
  QCoreApplication app(argc, argv);
  return k21::tools::runBoard(options);
}
