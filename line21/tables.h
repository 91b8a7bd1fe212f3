// The Line-21 code words and character tables of data channel 1. Characters
// are code page 1252 bytes; the comments give the glyph.
#pragma once

#include <array>
#include <cstdint>

namespace k21::line21 {

// ---- first bytes of the two-byte codes ----
// Every code belongs to a channel: first bytes 0x10..0x17 to channel 1,
// 0x18..0x1F (the same codes with kChannel2Bit set) to channel 2. Below are
// the channel-1 forms. 0x14 carries the miscellaneous control codes in
// field 1; 0x15 is their field-2 form, which the decoder takes as the same
// channel. The same first bytes with second bytes 0x40..0x7F are preamble
// address codes (rows 14/15 and 5/6).
namespace first {
constexpr int kPac11 = 0x10;      // preamble: row 11 (upper half only)
constexpr int kSpecial = 0x11;    // mid-row codes, special characters; preamble rows 1/2
constexpr int kExtended1 = 0x12;  // extended set 1; preamble rows 3/4
constexpr int kExtended2 = 0x13;  // extended set 2; preamble rows 12/13
constexpr int kMiscCC1 = 0x14;
constexpr int kMiscCC1Field2 = 0x15;
constexpr int kPac7 = 0x16;  // preamble rows 7/8
constexpr int kTabs = 0x17;  // tab offsets; preamble rows 9/10
constexpr int kMiscCC2 = 0x1C;
constexpr int kMiscCC2Field2 = 0x1D;
constexpr int kLowest = 0x10;
constexpr int kHighest = 0x1F;
constexpr int kChannel2Bit = 0x08;
}  // namespace first

// Second bytes of the miscellaneous control codes (after a first byte of
// 0x14, 0x15, 0x1C or 0x1D).
enum class Misc : std::uint8_t {
  RCL = 0x20,  // resume caption loading (pop-on)
  BS = 0x21,   // backspace
  AOF = 0x22,  // reserved (alarm off)
  AON = 0x23,  // reserved (alarm on)
  DER = 0x24,  // delete to end of row
  RU2 = 0x25,  // roll-up, 2 rows
  RU3 = 0x26,  // roll-up, 3 rows
  RU4 = 0x27,  // roll-up, 4 rows
  FON = 0x28,  // flash on
  RDC = 0x29,  // resume direct captioning (paint-on)
  TR = 0x2A,   // text restart
  RTD = 0x2B,  // resume text display
  EDM = 0x2C,  // erase displayed memory
  CR = 0x2D,   // carriage return
  ENM = 0x2E,  // erase non-displayed memory
  EOC = 0x2F,  // end of caption (swap memories)
};
constexpr int kMiscLowest = 0x20;
constexpr int kMiscHighest = 0x2F;

// Second bytes after first byte 0x11.
constexpr int kMidRowLowest = 0x20;  // 0x20..0x2F: mid-row codes (colour, italics, underline)
constexpr int kMidRowHighest = 0x2F;
constexpr int kSpecialLowest = 0x30;  // 0x30..0x3F: special characters
constexpr int kSpecialHighest = 0x3F;
// Second bytes after 0x12 / 0x13.
constexpr int kExtendedLowest = 0x20;
constexpr int kExtendedHighest = 0x3F;
// Tab offsets TO1..TO3 after first byte 0x17.
constexpr int kTO1 = 0x21;
constexpr int kTO3 = 0x23;
// Preamble address codes: second bytes 0x40..0x7F; bit 0x20 picks the lower
// of the two rows a first byte addresses; within each half, 0x10 marks an
// indent code and the low four bits give the indent (two codes per step of four columns).
constexpr int kPacLowest = 0x40;
constexpr int kPacHighest = 0x7F;
constexpr int kPacLowerRowBit = 0x20;
constexpr int kPacIndentBit = 0x10;

// The music note of the special characters (0x11 0x37) stands for the
// program's music-note character, which the decoder substitutes.
constexpr int kSpecialMusicNote = 0x37;

// ---- characters ----
constexpr char ch(int code) {
  return static_cast<char>(static_cast<unsigned char>(code));
}

// Special characters, second bytes 0x30..0x3F after 0x11.
constexpr std::array<char, 16> specialSet = {
    ch(0xAE),  // 0x30 ®
    ch(0xB0),  // 0x31 °
    ch(0xBD),  // 0x32 ½
    ch(0xBF),  // 0x33 ¿
    ch(0x99),  // 0x34 ™
    ch(0xA2),  // 0x35 ¢
    ch(0xA3),  // 0x36 £
    ch(0x95),  // 0x37 music note: the program's music-note character (bullet by default)
    ch(0xE0),  // 0x38 à
    ' ',       // 0x39 transparent space: an ordinary space
    ch(0xE8),  // 0x3A è
    ch(0xE2),  // 0x3B â
    ch(0xEA),  // 0x3C ê
    ch(0xEE),  // 0x3D î
    ch(0xF4),  // 0x3E ô
    ch(0xFB),  // 0x3F û
};

// Extended characters, set 1: second bytes 0x20..0x3F after 0x12
// (Spanish, miscellaneous, French).
constexpr std::array<char, 32> extendedSet1 = {
    ch(0xC1), ch(0xC9), ch(0xD3), ch(0xDA),  // 0x20 Á É Ó Ú
    ch(0xDC), ch(0xFC), ch(0x91), ch(0xA1),  // 0x24 Ü ü ‘ ¡
    '*',      '\'',     ch(0x97), ch(0xA9),  // 0x28 * ' — ©
    // 0x2C service mark: no glyph in code page 1252, the trade mark is the
    // nearest. 0x2D bullet: the 1252 bullet (149) is the program's music
    // note, which the board shows as its note; the middle dot stands in.
    ch(0x99), ch(0xB7), ch(0x93), ch(0x94),  // 0x2C ™ (for ℠) · (for •) “ ”
    ch(0xC0), ch(0xC2), ch(0xC7), ch(0xC8),  // 0x30 À Â Ç È
    ch(0xCA), ch(0xCB), ch(0xEB), ch(0xCE),  // 0x34 Ê Ë ë Î
    ch(0xCF), ch(0xEF), ch(0xD4), ch(0xD9),  // 0x38 Ï ï Ô Ù
    ch(0xF9), ch(0xDB), ch(0xAB), ch(0xBB),  // 0x3C ù Û « »
};

// Extended characters, set 2: second bytes 0x20..0x3F after 0x13
// (Portuguese, German, Danish; the four box corners have no 1252 glyph and
// are shown as '+').
constexpr std::array<char, 32> extendedSet2 = {
    ch(0xC3), ch(0xE3), ch(0xCD), ch(0xCC),  // 0x20 Ã ã Í Ì
    ch(0xEC), ch(0xD2), ch(0xF2), ch(0xD5),  // 0x24 ì Ò ò Õ
    ch(0xF5), '{',      '}',      '\\',      // 0x28 õ { } backslash
    '^',      '_',      '|',      '~',       // 0x2C ^ _ | ~
    ch(0xC4), ch(0xE4), ch(0xD6), ch(0xF6),  // 0x30 Ä ä Ö ö
    ch(0xDF), ch(0xA5), ch(0xA4), ch(0xA6),  // 0x34 ß ¥ ¤ ¦
    ch(0xC5), ch(0xE5), ch(0xD8), ch(0xF8),  // 0x38 Å å Ø ø
    '+',      '+',      '+',      '+',       // 0x3C box corners ┌ ┐ └ ┘
};

// The nine text bytes whose Line-21 glyph differs from ASCII.
struct TextSubstitution {
  char from;
  char to;
};
constexpr std::array<TextSubstitution, 9> textSubstitutions = {{
    {'*', ch(0xE1)},   // á
    {'\\', ch(0xE9)},  // é
    {'^', ch(0xED)},   // í
    {'_', ch(0xF3)},   // ó
    {'`', ch(0xFA)},   // ú
    {'{', ch(0xE7)},   // ç
    {'|', ch(0xF7)},   // ÷
    {'}', ch(0xD1)},   // Ñ
    {'~', ch(0xF1)},   // ñ
}};

// The stored character of every text byte 0x00..0x7F (identity except for
// the nine substitutions), for a lookup per byte.
constexpr std::array<char, 128> makeTextCharTable() {
  std::array<char, 128> t{};
  for (int i = 0; i < 128; ++i) t[static_cast<std::size_t>(i)] = ch(i);
  for (const auto& s : textSubstitutions) t[static_cast<unsigned char>(s.from)] = s.to;
  return t;
}
constexpr std::array<char, 128> textCharTable = makeTextCharTable();

}  // namespace k21::line21
