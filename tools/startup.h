// The start-up the command-line tools share: the command line read (a wrong
// one told on standard error), --help printed, the stop signals routed to
// the tool, then the tool run with Qt's core application up (the serial
// devices and the settings file are reached through it).
#pragma once

#include <QCoreApplication>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

namespace k21::tools {

// Both tools end with 2 on a wrong command line, 0 after --help.
inline constexpr int kExitBadCommandLine = 2;

template <class Options>
struct Tool {
  const char* name;  // in messages: "kestrova21-relay: ..."
  bool (*parse)(std::span<const std::string> args, Options& options, std::string& error);
  std::string (*help)();
  // Called from a signal handler: may only set a flag.
  void (*requestStop)();
  int (*run)(const Options& options);
};

// Descriptors 0, 1 and 2 that are closed are opened on the null device, before
// anything else opens a file: a file opened later would otherwise take the
// number of a closed standard stream, and "-" would read or write that file.
// With standard input closed, "-" is then an empty input.
void ensureStandardStreams();

// SIGINT, SIGTERM and (off Windows) SIGHUP call `requestStop`. Off Windows,
// SIGPIPE is ignored: a reader that went away is a write error with its
// reason, not a silent death.
void installStopSignals(void (*requestStop)());

template <class Options>
int runTool(const Tool<Options>& tool, int argc, char** argv) {
  ensureStandardStreams();
  std::vector<std::string> args(argv + 1, argv + argc);
  Options options;
  std::string error;
  if (!tool.parse(args, options, error)) {
    std::fprintf(stderr, "%s: %s (see --help)\n", tool.name, error.c_str());
    return kExitBadCommandLine;
  }
  if (options.help) {
    const std::string help = tool.help();
    std::fwrite(help.data(), 1, help.size(), stdout);
    return 0;
  }
  installStopSignals(tool.requestStop);
  QCoreApplication app(argc, argv);
  return tool.run(options);
}

}  // namespace k21::tools
