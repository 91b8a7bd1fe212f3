// The readable byte notation: board frames and operator commands are written
// as text in which the mark "û" (byte 0xFB) and two hexadecimal digits stand
// for one byte; every other character stands for itself.
#pragma once

#include <string>
#include <string_view>

namespace k21::display {

// The escape mark, "û" in code page 1252.
inline constexpr char kEscapeMark = '\xFB';

// Readable text to the bytes it denotes. Never fails: a mark at the end, or
// followed by characters that are not hexadecimal digits, still gives one
// byte (0x00 when no digit was read) and consumes the two places after it.
std::string fromReadable(std::string_view text);

// Bytes to readable text: 0x20..0x7E as themselves, every other byte (the
// mark included) as the mark and two upper-case hexadecimal digits.
// fromReadable(toReadable(b)) == b for every byte string b.
std::string toReadable(std::string_view bytes);

}  // namespace k21::display
