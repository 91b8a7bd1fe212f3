#include "tools/board_reader.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/qt_settings_store.h"
#include "serial/port_settings.h"
#include "tools/byte_streams.h"

namespace k21::tools {
namespace {

constexpr const char* kProgram = "kestrova21-board";
constexpr std::size_t kChunk = 64 * 1024;
// A live input is looked at least this often (for a stop request).
constexpr int kLiveSliceMs = 200;

std::atomic<bool> gStopRequested{false};

void say(const std::string& text) {
  std::string line = std::string(kProgram) + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

bool parseBoardArgs(std::span<const std::string> args, BoardReaderOptions& o, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--trace") {
      o.trace = true;
    } else if (a == "--face") {
      o.face = true;
    } else if (a == "--in" || a.rfind("--in=", 0) == 0) {
      std::string v;
      if (a == "--in") {
        if (i + 1 >= args.size()) {
          error = "--in needs a value";
          return false;
        }
        v = args[++i];
      } else {
        v = a.substr(5);
      }
      if (v.empty()) {
        error = "--in needs a path";
        return false;
      }
      o.in = v;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      error = "unknown option " + a;
      return false;
    } else {
      error = "unexpected argument \"" + a + "\"";
      return false;
    }
  }
  return true;
}

std::string boardHelp() {
  return R"(Usage: kestrova21-board [--in PATH] [--trace] [--face]

Reads the frames sent to the LED caption board and prints the board as the
audience reads it in the reflector: three lines, each "|", the board's 32
columns and "|", in UTF-8 (the board's music note, byte 0x7F, as "♪"), then
an empty line.

  --in PATH   where the frames come from: a file, a serial device (framed as
              the stored "DWPort" settings) or - for standard input (the
              default). A device is read until SIGINT or SIGTERM.
  --trace     print the board after every frame that changes what it shows,
              instead of once at the end. While the board is dimmed (as it
              is while a caption is repainted), its changes show when it is
              bright again; the last block is the board at the end.
  --face      print the board's own face instead of the reflector's view.
  --help      this text.

Malformed frames are reported on standard error with the offset of their
first byte in the stream, and skipped.

Exit status: 0; 1 when malformed frames were reported; 2 when the input
cannot be read or the command line is wrong.
)";
}

std::string boardBlock(const display::BoardEmulator& board, bool face) {
  const std::string view = face ? board.face() : board.reflector();
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t nl = view.find('\n', start);
    out += '|';
    out.append(view, start, nl == std::string::npos ? std::string::npos : nl - start);
    out += "|\n";
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  out += '\n';
  return out;
}

int runBoard(const BoardReaderOptions& options) {
  std::string why;
  std::unique_ptr<ByteInput> input = ByteInput::open(options.in, why);
  if (!input) {
    say("cannot read " + inputName(options.in) + ": " + why);
    return 2;
  }
  if (input->kind() == StreamKind::Serial) {
    // The board's side of the output line, framed as the relay frames it.
    platform::QtSettingsStore store;
    serial::SerialSettings s = serial::readPortSettings(store, serial::Link::Output).settings;
    if (!input->setFraming(s, why)) {
      say("cannot read " + input->name() + ": " + why);
      return 2;
    }
  }

  display::BoardEmulator board;
  std::uint64_t malformed = 0;
  board.onError = [&](const display::BoardError& e) {
    ++malformed;
    say("offset " + std::to_string(e.offset) + ": " + e.message);
  };
  // What was printed last: at first the blank board.
  std::string shown = boardBlock(board, options.face);
  if (options.trace) {
    board.onFrame = [&](const display::BoardFrame&) {
      if (board.dim()) return;
      std::string now = boardBlock(board, options.face);
      if (now == shown) return;
      shown = std::move(now);
      print(shown);
    };
  }

  std::vector<char> buf(kChunk);
  const bool live = input->kind() != StreamKind::File;
  int status = malformed > 0 ? 1 : 0;
  for (;;) {
    if (gStopRequested.load()) break;
    std::size_t got = 0;
    const ByteInput::Result r = input->read(buf.data(), buf.size(), got, live ? kLiveSliceMs : -1);
    if (r == ByteInput::Result::Data) {
      board.feed(std::string_view(buf.data(), got));
      continue;
    }
    if (r == ByteInput::Result::Timeout) continue;
    if (r == ByteInput::Result::Failed) {
      say("cannot read " + input->name() + ": " + input->error());
      status = 2;
    }
    break;
  }

  const std::string last = boardBlock(board, options.face);
  if (!options.trace || last != shown) print(last);
  if (status == 0 && malformed > 0) status = 1;
  return status;
}

void requestBoardStop() {
  gStopRequested.store(true);
}

}  // namespace k21::tools
