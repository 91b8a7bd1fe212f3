// kestrova21-relay: the whole relay without a display. The program's own
// classes run headless: the main module, the main window's model, the
// Line-21 decoder window or the ASCII serial window as the input filter, and
// the output window, whose serial ports are the relay's input and output.
//
// It does what the output window does when shown with its port open and its
// filter started (erase the board, then the startup caption), then passes
// every input byte through the queue, the filter and the caption pipeline to
// the board. See relayHelp() for the command line.
#pragma once

#include <span>
#include <string>

namespace k21::tools {

struct RelayOptions {
  enum class Source { L21, Ascii };
  std::string in;
  std::string out;
  Source source = Source::L21;
  int lines = 3;
  bool reverse = true;
  bool sunrise = false;
  bool bufferRollup = false;
  bool wacky = false;
  bool startupCaption = true;
  bool realtime = false;
  // A timed caption file's show: the show time it starts at and the offset
  // of its captions (positive: later), as typed ("" for none).
  std::string start;
  std::string offset;
  // The board's web page on this port (0: none), on every interface when set.
  int webPort = 0;
  bool webNetwork = false;
  bool help = false;
};

// The arguments after the program's name. False with a one-line reason when
// they are not a valid command line (--help alone is valid).
bool parseRelayArgs(std::span<const std::string> args, RelayOptions& options, std::string& error);

std::string relayHelp();

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitInputReported = 1;  // lines of an .scc or timed caption file were reported
constexpr int kExitIo = 2;             // input unreadable, output unwritable, bad command line

// Runs the relay to the end of its input; returns the exit status. Messages
// go to standard error, board frames to the output.
int runRelay(const RelayOptions& options);

// Asks a running relay to end its input (from a signal handler: only sets a flag).
void requestRelayStop();

}  // namespace k21::tools
