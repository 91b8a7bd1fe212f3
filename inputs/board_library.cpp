/*
 * Answers the board calls without hardware or state, so they can come in any order.
 */
#include "inputs/board_library.h"

namespace k21::inputs {

BoardStatus NoBoardLibrary::AEC_PCTC_CHECK_BOARD(BoardAddress&) {
  return kBoardNone;
}

BoardStatus NoBoardLibrary::AEC_PCTC_GET_DLL_INFO(DllInfo&) {
  return kBoardNoDevice;
}

// The value is cleared even though the call fails: callers do not examine this status and would
// otherwise go on with whatever the variable held before.
BoardStatus NoBoardLibrary::AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset&, BoardAddress&) {
  value = 0;
  return kBoardNoDevice;
}

BoardStatus NoBoardLibrary::AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset&, BoardAddress&) {
  value = 0;
  return kBoardNoDevice;
}

BoardStatus NoBoardLibrary::AEC_PCTC_WRITE_1BYTE(std::uint8_t&, RegisterOffset&, BoardAddress&) {
  return kBoardNoDevice;
}

BoardStatus NoBoardLibrary::AEC_PCTC_WRITE_4BYTES(std::uint32_t&, RegisterOffset&, BoardAddress&) {
  return kBoardNoDevice;
}

BoardStatus NoBoardLibrary::AEC_PCTC_SEND_COMMAND(std::uint8_t&, std::uint8_t&, BoardAddress&) {
  return kBoardNoDevice;
}

}  // namespace k21::inputs
