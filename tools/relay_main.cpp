// kestrova21-relay: see tools/relay.h and --help.
#include "tools/relay.h"
#include "tools/startup.h"

int main(int argc, char** argv) {
  using namespace k21::tools;
  // runTool returns its own constant for a wrong command line; the build stops if relay.h's status
  // differs.
  static_assert(kExitBadCommandLine == kExitIo);
  const Tool<RelayOptions> relay{"kestrova21-relay", parseRelayArgs, relayHelp, requestRelayStop, runRelay};
  return runTool(relay, argc, argv);
}
