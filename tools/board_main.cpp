// kestrova21-board: see tools/board_reader.h and --help.
#include "tools/board_reader.h"
#include "tools/startup.h"

int main(int argc, char** argv) {
  using namespace k21::tools;
  // The parser, help, stop and run functions go to runTool together, and its result becomes the
  // exit status.
  const Tool<BoardReaderOptions> board{"kestrova21-board", parseBoardArgs, boardHelp, requestBoardStop,
                                       runBoard};
  return runTool(board, argc, argv);
}
