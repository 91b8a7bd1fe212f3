/*
 * Turns a stream of board frames into printed pictures of the board, with the options taken from
 * the command line. runBoard opens the input and then the output, feeds each chunk read to a board
 * emulator and prints what boardBlock makes of the emulator's state, either after changes or once
 * at the end. The emulator reports frames and errors through callbacks that run inside that loop.
 * An atomic flag, set by requestBoardStop and looked at before each read, is the only state shared
 * with the outside.
 */
#include "tools/board_reader.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/qt_settings_store.h"
#include "serial/port_settings.h"
#include "tools/byte_streams.h"

#ifndef _WIN32
#include <poll.h>
#endif

namespace k21::tools {
namespace {

constexpr const char* kProgram = "kestrova21-board";
constexpr std::size_t kChunk = 64 * 1024;
// A live input is looked at least this often (for a stop request).
constexpr int kLiveSliceMs = 200;

// Nothing sets this back to false, so after a stop request a later run in the same process would
// end before its first read.
std::atomic<bool> gStopRequested{false};

// The line is put together first and written in one call, so that output from elsewhere is less
// likely to land in the middle of it.
void say(const std::string& text) {
  std::string line = std::string(kProgram) + ": " + text + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

// Reports shown one by one; the rest are counted and summed up at the end.
constexpr std::uint64_t kShownErrors = 100;

// The output is a pipe whose reading end has closed: the next write would
// fail with a broken pipe. Looked at while nothing is written (without
// --trace nothing is printed until the end), so the reader stops reading
// once its reader has gone.
bool readerGone(const ByteOutput& output) {
#ifndef _WIN32
  // A regular file has no reading end that could close.
  if (output.kind() != StreamKind::Stream) return false;
  // Descriptor 1 is standard output, the only output runBoard opens. No events are asked for,
  // since poll reports POLLERR regardless, and the timeout of 0 keeps the check from waiting.
  pollfd p{1, 0, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & POLLERR) != 0;
#else
  (void)output;
  return false;
#endif
}

}  // namespace

// Options are stored as they are met, so `o` may be partly filled when this returns false. --help
// does not end the parsing: a wrong argument after it still fails. If --in is given twice, the
// last one wins.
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
        // Moving `i` on keeps the value from being parsed as an argument itself. Whatever follows
        // is taken, so "--in --trace" reads from a path named "--trace".
        v = args[++i];
      } else {
        // 5 is the length of "--in=", so "--in=a=b" gives the path "a=b".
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
      // A lone "-" ends up here too, as the test above leaves it out: standard input is named with
      // --in -.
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
              default). A device is read until SIGINT, SIGTERM or SIGHUP.
  --trace     print the board after every frame that changes what it shows,
              instead of once at the end. While the board is dimmed (as it
              is while a caption is repainted), its changes show when it is
              bright again; the last block is the board at the end.
  --face      print the board's own face instead of the reflector's view.
  --help      this text.

Malformed frames are reported on standard error with the offset of their
first byte in the stream, and skipped; a frame cut off at the end of the
input is reported too. After the first 100 they are counted, and the count
and the offsets of the last few are given at the end.

A write to standard output that fails (a full disk, a reader that has gone
away as after "| head") is reported and ends the reader at once.

Exit status: 0; 1 when malformed frames were reported; 2 when the input
cannot be read, the output cannot be written or the command line is wrong.
)";
}

// Splits the view at its newlines and frames each piece: "a\nb" becomes "|a|", "|b|" and an empty
// line. The last piece is framed even when empty, so a view ending in a newline would give an
// extra "||".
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
    // The framing has to be set before the first read, or bytes would be taken at the port's
    // previous settings.
    if (!input->setFraming(s, why)) {
      say("cannot read " + input->name() + ": " + why);
      return 2;
    }
  }
  std::unique_ptr<ByteOutput> output = ByteOutput::open("-", why);
  if (!output) {
    say("cannot write " + outputName("-") + ": " + why);
    return 2;
  }
  // Written at once: a board printed is a board seen.
  auto print = [&](const std::string& text) { return output->write(text) && output->flush(); };

  display::BoardEmulator board;
  // Counts up to 100 are shown, 101 prints the notice, and later ones stay silent until the
  // summary. The callbacks hold references to locals of this function, which is sound because they
  // run only while it feeds or finishes the board.
  board.onError = [&](const display::BoardError& e) {
    const std::uint64_t n = board.errorCount();
    if (n <= kShownErrors) say("offset " + std::to_string(e.offset) + ": " + e.message);
    if (n == kShownErrors + 1) say("more malformed frames: counted, not shown one by one");
  };
  // What was printed last: at first the blank board.
  std::string shown = boardBlock(board, options.face);
  if (options.trace) {
    board.onFrame = [&](const display::BoardFrame&) {
      // `shown` is left alone while the board is dim, so the next bright frame is compared with
      // what was really printed last.
      if (board.dim() || output->failed()) return;
      std::string now = boardBlock(board, options.face);
      if (now == shown) return;
      shown = std::move(now);
      print(shown);
    };
  }

  std::vector<char> buf(kChunk);
  // A file is read without a time limit. Other inputs may stay silent for long, so their reads
  // return every 200 ms to let the loop look at the stop flag.
  const bool live = input->kind() != StreamKind::File;
  bool ended = false;
  int status = 0;
  for (;;) {
    // Nobody reads what would be printed (`| head` has ended): stop.
    if (gStopRequested.load() || output->failed() || readerGone(*output)) break;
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
    ended = r == ByteInput::Result::End;
    break;
  }
  // Only a real end of input finishes the board. After a stop request or a failed read, a
  // half-received frame is no sign of a malformed stream.
  if (ended) board.finish();

  const std::string last = boardBlock(board, options.face);
  // With --trace the last block is printed only if it differs from the one printed before, as when
  // the input ends while the board is dim. This is also reached after a failed read, so what had
  // arrived is still shown.
  if (!output->failed() && !readerGone(*output) && (!options.trace || last != shown)) print(last);
  if (output->failed() || readerGone(*output)) {
    // When only readerGone noticed the closed pipe, no write has failed and the output has no
    // error text, so the broken-pipe text is supplied here.
    say("cannot write " + output->name() + ": " +
        (output->failed() ? output->error() : std::string(std::strerror(EPIPE))));
    status = 2;
  }
  const std::uint64_t malformed = board.errorCount();
  if (malformed > kShownErrors) {
    std::string offsets;
    for (const display::BoardError& e : board.errors())
      offsets += (offsets.empty() ? "" : ", ") + std::to_string(e.offset);
    say(std::to_string(malformed) + " malformed frames in all; the last at offsets " + offsets);
  }
  // Status 2 is kept even if frames were malformed as well: a failed read or write outranks them.
  if (status == 0 && malformed > 0) status = 1;
  return status;
}

// Only stores the flag and returns; the run ends when its loop next looks, within about 200 ms on
// a live input.
void requestBoardStop() {
  gStopRequested.store(true);
}

}  // namespace k21::tools
