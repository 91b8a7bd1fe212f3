// Small helpers for tests of board bytes: hex dumps that read well in a
// failure message, and bytes written as hex.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace k21::display::testing {

// Text with the mark "\xFB" written as "^": marked("^01^20") is the
// readable notation of the bytes 01 20.
inline std::string marked(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '^') c = '\xFB';
  return out;
}

// "01 20 7F" from the bytes.
inline std::string hex(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (!out.empty()) out += ' ';
    out += kHex[b >> 4];
    out += kHex[b & 0x0F];
  }
  return out;
}

// The bytes of "01 20 7F".
inline std::string bytes(std::string_view hexText) {
  std::string out;
  int acc = -1;
  for (char c : hexText) {
    int d = (c >= '0' && c <= '9')   ? c - '0'
            : (c >= 'A' && c <= 'F') ? c - 'A' + 10
            : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                     : -1;
    if (d < 0) continue;
    if (acc < 0) {
      acc = d;
    } else {
      out += static_cast<char>(acc * 16 + d);
      acc = -1;
    }
  }
  return out;
}

inline std::vector<std::string> hexAll(const std::vector<std::string>& frames) {
  std::vector<std::string> out;
  for (const auto& f : frames) out.push_back(hex(f));
  return out;
}

}  // namespace k21::display::testing
