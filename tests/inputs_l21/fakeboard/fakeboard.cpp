// A board library of our own for the loader's tests: it exports the seven
// functions by name, each taking its arguments as pointers and returning a
// 32-bit status, over a simulated board that the test reaches through
// k21_fakeboard_board(). Built without AEC_PCTC_SEND_COMMAND when
// K21_FAKEBOARD_INCOMPLETE is defined.
#include <cstdint>

#include "inputs/board_loader.h"
#include "inputs/board_simulated.h"

#if defined(_WIN32)
#define K21_FAKEBOARD_EXPORT __declspec(dllexport)
#else
#define K21_FAKEBOARD_EXPORT __attribute__((visibility("default")))
#endif

namespace {

k21::inputs::SimulatedBoard& sim() {
  static k21::inputs::SimulatedBoard board;
  return board;
}

}  // namespace

extern "C" {

K21_FAKEBOARD_EXPORT k21::inputs::SimulatedBoard* k21_fakeboard_board() {
  return &sim();
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_CHECK_BOARD(std::uint16_t* address) {
  return sim().AEC_PCTC_CHECK_BOARD(*address);
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_GET_DLL_INFO(char* info) {
  k21::inputs::DllInfo buf{};
  std::int32_t status = sim().AEC_PCTC_GET_DLL_INFO(buf);
  for (std::size_t i = 0; i < buf.size(); ++i) info[i] = buf[i];
  return status;
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_READ_1BYTE(std::uint8_t* value,
                                                                     std::uint16_t* offset,
                                                                     std::uint16_t* address) {
  return sim().AEC_PCTC_READ_1BYTE(*value, *offset, *address);
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_READ_4BYTES(std::uint32_t* value,
                                                                      std::uint16_t* offset,
                                                                      std::uint16_t* address) {
  return sim().AEC_PCTC_READ_4BYTES(*value, *offset, *address);
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_WRITE_1BYTE(std::uint8_t* value,
                                                                      std::uint16_t* offset,
                                                                      std::uint16_t* address) {
  return sim().AEC_PCTC_WRITE_1BYTE(*value, *offset, *address);
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_WRITE_4BYTES(std::uint32_t* value,
                                                                       std::uint16_t* offset,
                                                                       std::uint16_t* address) {
  return sim().AEC_PCTC_WRITE_4BYTES(*value, *offset, *address);
}

#ifndef K21_FAKEBOARD_INCOMPLETE
K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_SEND_COMMAND(std::uint8_t* command,
                                                                       std::uint8_t* second,
                                                                       std::uint16_t* address) {
  return sim().AEC_PCTC_SEND_COMMAND(*command, *second, *address);
}
#endif

}  // extern "C"
