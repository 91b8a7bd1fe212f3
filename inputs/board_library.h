// The Line-21 capture board's library, as the board window uses it: board
// discovery, one- and four-byte register reads and writes, and board
// commands. Every argument is passed by reference and every call returns a
// 32-bit status, exactly as the maker's library takes them, so the loaded
// library (board_loader.h) passes the arguments straight through.
//
// Three implementations:
//   NoBoardLibrary      finds no board (the default where no library is present)
//   SimulatedBoard      models the registers the read cycle and the
//                       initialisation use and plays caption pairs (board_simulated.h)
//   LoadedBoardLibrary  the maker's library opened at run time (board_loader.h)
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "forms/text.h"

namespace k21::inputs {

// A board's I/O or memory address and a register offset, as the library
// takes them (16 bits; 0xCC00 and up need all sixteen).
using BoardAddress = std::uint16_t;
using RegisterOffset = std::uint16_t;
// A call's status. Only the board check's result has a meaning the program
// relies on (the board kind); every other status is kept and never examined.
using BoardStatus = std::int32_t;

// Board kinds as the board check reports them.
inline constexpr BoardStatus kBoardNone = 0;
inline constexpr BoardStatus kBoardIOR = 1;  // PC-LTC/IOR
inline constexpr BoardStatus kBoardMMR = 2;  // PC-LTC/MMR
inline constexpr BoardStatus kBoardISA = 3;  // identifies itself at 0x3E0..0x3EF
inline constexpr BoardStatus kBoardPCI = 4;  // PCI board, identified by register 8

// Status of a call that reached a board, and of one that did not.
inline constexpr BoardStatus kBoardOk = 0;
inline constexpr BoardStatus kBoardNoDevice = -1;

// The text buffer of the library's information call.
using DllInfo = std::array<char, 3>;

class BoardLibrary {
 public:
  virtual ~BoardLibrary() = default;

  // The kind of board at `address`, 0 for none.
  virtual BoardStatus AEC_PCTC_CHECK_BOARD(BoardAddress& address) = 0;
  // Fills (some of) the buffer; neither it nor the result is used.
  virtual BoardStatus AEC_PCTC_GET_DLL_INFO(DllInfo& info) = 0;
  virtual BoardStatus AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                          BoardAddress& address) = 0;
  // The four registers at `offset`, the one at `offset` in the low byte.
  virtual BoardStatus AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                           BoardAddress& address) = 0;
  virtual BoardStatus AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                           BoardAddress& address) = 0;
  virtual BoardStatus AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                            BoardAddress& address) = 0;
  virtual BoardStatus AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                            BoardAddress& address) = 0;

  // What stands behind the calls, for diagnostics ("no board library",
  // "simulated board", the library's path).
  virtual std::string description() const = 0;
  // Why the board library that was asked for is not the one in use ("cannot
  // open ...", "... has no function ..."); empty when nothing went wrong.
  virtual std::string problem() const { return {}; }
};

// Finds no board at any address; reads give 0. Used where no board library
// is installed, so the board window works and simply lists no board.
class NoBoardLibrary final : public BoardLibrary {
 public:
  NoBoardLibrary() = default;
  // Standing in for a library that could not be used, and why.
  explicit NoBoardLibrary(std::string problem) : problem_(std::move(problem)) {}
  BoardStatus AEC_PCTC_CHECK_BOARD(BoardAddress& address) override;
  BoardStatus AEC_PCTC_GET_DLL_INFO(DllInfo& info) override;
  BoardStatus AEC_PCTC_READ_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                  BoardAddress& address) override;
  BoardStatus AEC_PCTC_READ_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                   BoardAddress& address) override;
  BoardStatus AEC_PCTC_WRITE_1BYTE(std::uint8_t& value, RegisterOffset& offset,
                                   BoardAddress& address) override;
  BoardStatus AEC_PCTC_WRITE_4BYTES(std::uint32_t& value, RegisterOffset& offset,
                                    BoardAddress& address) override;
  BoardStatus AEC_PCTC_SEND_COMMAND(std::uint8_t& command, std::uint8_t& second,
                                    BoardAddress& address) override;
  std::string description() const override { return "no board library"; }
  std::string problem() const override { return problem_; }

 private:
  std::string problem_;
};

}  // namespace k21::inputs
