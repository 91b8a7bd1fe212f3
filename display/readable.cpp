#include "display/readable.h"

namespace k21::display {
namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The two places after a mark read as a hexadecimal number the way the old
// numeric parser reads "&H..": blanks, tabs and line feeds are skipped,
// digits are taken from the left up to the first other character.
int escapeValue(std::string_view digits) {
  int value = 0;
  for (char c : digits) {
    if (c == ' ' || c == '\t' || c == '\n') continue;
    int d = hexDigit(c);
    if (d < 0) break;
    value = value * 16 + d;
  }
  return value;
}

}  // namespace

std::string fromReadable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    if (text[i] == kEscapeMark) {
      out += static_cast<char>(static_cast<unsigned char>(escapeValue(text.substr(i + 1, 2))));
      i += 3;
    } else {
      out += text[i];
      i += 1;
    }
  }
  return out;
}

std::string toReadable(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b >= 32 && b <= 126) {
      out += c;
    } else {
      out += kEscapeMark;
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

}  // namespace k21::display
