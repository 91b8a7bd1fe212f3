// kestrova21-board: reads the frames sent to the LED caption board (a file,
// a serial device or standard input) into the board emulator and prints the
// board as the audience reads it in the reflector, or the board's own face.
#pragma once

#include <span>
#include <string>

#include "display/board_emulator.h"

namespace k21::tools {

struct BoardReaderOptions {
  std::string in = "-";
  bool trace = false;
  bool face = false;
  bool help = false;
};

bool parseBoardArgs(std::span<const std::string> args, BoardReaderOptions& options, std::string& error);
std::string boardHelp();

// Three lines, each "|", the 32 columns and "|", UTF-8 (the board's note as
// "♪"), then an empty line.
std::string boardBlock(const display::BoardEmulator& board, bool face);

// Exit statuses: 0, 1 when malformed frames were reported, 2 when the input
// cannot be read, standard output cannot be written or the command line is
// wrong.
int runBoard(const BoardReaderOptions& options);
void requestBoardStop();

}  // namespace k21::tools
