// The capture board's registers and commands as the board window's read
// cycle and initialisation use them, and the layout of a Line-21 data word.
// The simulated board models the same map.
#pragma once

#include <array>
#include <cstdint>

#include "inputs/board_library.h"

namespace k21::inputs::board {

// ---- PCI board (kind 4) ----
inline constexpr RegisterOffset kRegRevision1 = 0x06;  // revision, first character
inline constexpr RegisterOffset kRegRevision2 = 0x07;  // revision, second character
inline constexpr RegisterOffset kRegConfig = 0x08;     // model in the upper four bits
inline constexpr std::uint8_t kConfigModelMask = 0xF0;
inline constexpr std::uint8_t kConfigLine21 = 0x04;      // the board can capture Line-21 data
inline constexpr RegisterOffset kRegCaptureMode = 0x0F;  // reads kModeLine21 while Line-21 data is captured
inline constexpr std::uint8_t kModeLine21 = 0x1E;
inline constexpr RegisterOffset kRegLine21Preset = 0x20;  // four bytes, preset to kLine21Preset
inline constexpr std::uint32_t kLine21Preset = 0x80808080u;
inline constexpr RegisterOffset kRegControl = 0x2E;
inline constexpr std::uint8_t kControlCapture = 0x40;    // Line-21 capture on
inline constexpr RegisterOffset kRegAcknowledge = 0x2F;  // writing 0 releases the data words
inline constexpr RegisterOffset kRegStatus = 0xFE;
inline constexpr std::uint8_t kStatusDataReady = 0x01;
// The four Line-21 data words, in reading order.
inline constexpr std::array<RegisterOffset, 4> kRegData{0x50, 0x54, 0x58, 0x5C};

// Commands sent by the initialisation, in order.
inline constexpr std::uint8_t kCmdLine21Setup = 0x5A;
inline constexpr std::uint8_t kCmdLine21Start = 0x2F;

// ---- ISA board (kind 3): identification registers ----
inline constexpr RegisterOffset kRegIsaModel = 0x3E0;     // three characters
inline constexpr RegisterOffset kRegIsaRevision = 0x3E3;  // two characters
inline constexpr RegisterOffset kRegIsaFamily = 0x3EF;
inline constexpr std::uint8_t kIsaFamilyLTC = 0x98;
inline constexpr std::uint8_t kIsaFamilyVITC = 0x93;
inline constexpr std::uint8_t kIsaFamilyVLTC = 0x50;

// ---- Line-21 data word ----
inline constexpr std::uint32_t kWordNew = 0x80000000u;  // bit 31: the word holds new data
inline constexpr int kWordTagShift = 24;                // bits 24..30
inline constexpr std::uint32_t kWordTagMask = 0x7F;
inline constexpr std::uint32_t kTagCaptionPair = 0x40;
inline constexpr std::uint32_t kWordBytesMask = 0x7F7F;  // both caption bytes without parity

inline constexpr std::uint32_t wordTag(std::uint32_t w) {
  return (w >> kWordTagShift) & kWordTagMask;
}
inline constexpr std::uint8_t wordFirst(std::uint32_t w) {
  return static_cast<std::uint8_t>(w & 0x7F);
}
inline constexpr std::uint8_t wordSecond(std::uint32_t w) {
  return static_cast<std::uint8_t>((w >> 8) & 0x7F);
}

// A caption byte with odd parity in bit 7, as it comes off the line.
inline constexpr std::uint8_t withOddParity(std::uint8_t b) {
  b &= 0x7F;
  int ones = 0;
  for (int i = 0; i < 7; ++i) ones += (b >> i) & 1;
  return static_cast<std::uint8_t>((ones % 2 == 0) ? (b | 0x80) : b);
}

// The data word a board presents for one caption pair (bytes with parity).
inline constexpr std::uint32_t captionWord(std::uint8_t first, std::uint8_t second) {
  return kWordNew | (kTagCaptionPair << kWordTagShift) | (std::uint32_t{withOddParity(second)} << 8) |
         withOddParity(first);
}

}  // namespace k21::inputs::board
