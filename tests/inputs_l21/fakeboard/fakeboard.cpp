// A board library of our own for the loader's tests: it exports the seven
// functions by name, each taking its arguments as pointers and returning a
// 32-bit status, over a simulated board that the test reaches through
// k21_fakeboard_board(). Built without AEC_PCTC_SEND_COMMAND when
// K21_FAKEBOARD_INCOMPLETE is defined. The version text is written as the
// three characters it is, or, as libraries do:
//   K21_FAKEBOARD_INFO_CSTRING  as a C string, its terminator a fourth byte;
//   K21_FAKEBOARD_OVERLONG      64 bytes of it, and 64 bytes written over
//                               every value handed in (the value read first).
#include <cstdint>
#include <cstring>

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

// What a careless library does to memory it is handed: the value it
// returns, then 60 more bytes of its own.
template <class T>
void scribble(T* at, T value) {
#ifdef K21_FAKEBOARD_OVERLONG
  unsigned char junk[64];
  std::memset(junk, 0xA5, sizeof junk);
  std::memcpy(junk, &value, sizeof value);
  std::memcpy(at, junk, sizeof junk);
#else
  *at = value;
#endif
}

// Reads the value handed in, then scribbles over it.
template <class T>
T in(T* at) {
  T value = *at;
#ifdef K21_FAKEBOARD_OVERLONG
  scribble(at, static_cast<T>(~value));
#endif
  return value;
}

}  // namespace

extern "C" {

K21_FAKEBOARD_EXPORT k21::inputs::SimulatedBoard* k21_fakeboard_board() {
  return &sim();
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_CHECK_BOARD(std::uint16_t* address) {
  std::uint16_t a = in(address);
  return sim().AEC_PCTC_CHECK_BOARD(a);
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_GET_DLL_INFO(char* info) {
  k21::inputs::DllInfo buf{};
  std::int32_t status = sim().AEC_PCTC_GET_DLL_INFO(buf);
  for (std::size_t i = 0; i < buf.size(); ++i) info[i] = buf[i];
#if defined(K21_FAKEBOARD_INFO_CSTRING)
  info[buf.size()] = '\0';
#elif defined(K21_FAKEBOARD_OVERLONG)
  for (std::size_t i = buf.size(); i < 63; ++i) info[i] = static_cast<char>('0' + i % 10);
  info[63] = '\0';
  status = 64;  // as if it were the length
#endif
  return status;
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_READ_1BYTE(std::uint8_t* value,
                                                                     std::uint16_t* offset,
                                                                     std::uint16_t* address) {
  std::uint16_t o = in(offset), a = in(address);
  std::uint8_t v = 0;
  std::int32_t status = sim().AEC_PCTC_READ_1BYTE(v, o, a);
  scribble(value, v);
  return status;
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_READ_4BYTES(std::uint32_t* value,
                                                                      std::uint16_t* offset,
                                                                      std::uint16_t* address) {
  std::uint16_t o = in(offset), a = in(address);
  std::uint32_t v = 0;
  std::int32_t status = sim().AEC_PCTC_READ_4BYTES(v, o, a);
  scribble(value, v);
  return status;
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_WRITE_1BYTE(std::uint8_t* value,
                                                                      std::uint16_t* offset,
                                                                      std::uint16_t* address) {
  std::uint8_t v = in(value);
  std::uint16_t o = in(offset), a = in(address);
  return sim().AEC_PCTC_WRITE_1BYTE(v, o, a);
}

K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_WRITE_4BYTES(std::uint32_t* value,
                                                                       std::uint16_t* offset,
                                                                       std::uint16_t* address) {
  std::uint32_t v = in(value);
  std::uint16_t o = in(offset), a = in(address);
  return sim().AEC_PCTC_WRITE_4BYTES(v, o, a);
}

#ifndef K21_FAKEBOARD_INCOMPLETE
K21_FAKEBOARD_EXPORT std::int32_t K21_BOARD_CALL AEC_PCTC_SEND_COMMAND(std::uint8_t* command,
                                                                       std::uint8_t* second,
                                                                       std::uint16_t* address) {
  std::uint8_t c = in(command), b = in(second);
  std::uint16_t a = in(address);
  return sim().AEC_PCTC_SEND_COMMAND(c, b, a);
}
#endif

}  // extern "C"
