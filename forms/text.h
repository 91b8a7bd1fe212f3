// Text helpers shared by every layer. All caption and board text is held as
// 8-bit code page 1252 bytes in std::string; Unicode appears only at the edges
// (widgets, settings file, terminal), converted through the one table here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace k21 {

// The old toolkit's numeric widths: Integer is 16-bit, Long is 32-bit.
using Integer = std::int16_t;
using Long = std::int32_t;

// Code page 1252 <-> UTF-8. Bytes 0x81, 0x8D, 0x8F, 0x90, 0x9D have no
// character in 1252; they map to the C1 control of the same value so that
// every byte survives a round trip. Characters outside 1252 become '?'.
std::string cp1252ToUtf8(std::string_view bytes);
std::string utf8ToCp1252(std::string_view utf8);
// One code point of a 1252 byte, and the reverse (-1 when not representable).
// Appends the UTF-8 form of one code point.
void appendUtf8(std::string& out, char32_t cp);
char32_t cp1252ToUnicode(unsigned char byte);
int unicodeToCp1252(char32_t cp);

inline unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }
inline std::string oneByte(int b) { return std::string(1, static_cast<char>(static_cast<unsigned char>(b))); }

// Trimming of blanks (space only, as the old string functions do).
std::string rtrimSpaces(std::string_view s);
std::string trimSpaces(std::string_view s);

// Fixed-width row: pad with spaces or cut to `width` characters.
std::string padOrCut(std::string_view s, std::size_t width);

// The old toolkit's Val(): leading blanks, tabs and line feeds are skipped
// (also between digits), reading stops at the first character that cannot
// continue the number; a text that does not begin with a number gives 0.
// Accepts a sign, digits, one decimal point and an exponent.
double val(std::string_view s);

// Round half to even, then clamp into the 16-bit range.
Integer roundToInteger(double v);
// Round half to even, then clamp into the 32-bit range.
Long roundToLong(double v);

}  // namespace k21
