// Caption bytes as a Line-21 decoder box sends them: channel 1, 7-bit bytes,
// control pairs sent twice as the standard asks.
#pragma once

#include <string>
#include <vector>

namespace k21::test_support::cc {

inline std::string pair(int a, int b) {
  return {static_cast<char>(a), static_cast<char>(b)};
}
inline std::string ctrl(int a, int b) {
  return pair(a, b) + pair(a, b);
}
inline std::string RCL() {
  return ctrl(0x14, 0x20);
}
inline std::string EDM() {
  return ctrl(0x14, 0x2C);
}
inline std::string CR() {
  return ctrl(0x14, 0x2D);
}
inline std::string ENM() {
  return ctrl(0x14, 0x2E);
}
inline std::string EOC() {
  return ctrl(0x14, 0x2F);
}
inline std::string RU3() {
  return ctrl(0x14, 0x26);
}
// The preamble of a row (1 to 15), column 1, white.
inline std::string PAC(int row) {
  static const int first[16] = {0,    0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
  static const int second[16] = {0,    0x40, 0x60, 0x40, 0x60, 0x40, 0x60, 0x40,
                                 0x60, 0x40, 0x60, 0x40, 0x40, 0x60, 0x40, 0x60};
  return ctrl(first[row], second[row]);
}
// RCL ENM, then a preamble and the text of each row, on the bottom rows;
// no end of caption yet.
inline std::string popOnBody(const std::vector<std::string>& rows) {
  std::string s = RCL() + ENM();
  int row = 15 - static_cast<int>(rows.size()) + 1;
  for (const std::string& r : rows) s += PAC(row++) + r;
  return s;
}
// A whole pop-on caption, shown by its end-of-caption pair.
inline std::string popOn(const std::vector<std::string>& rows) {
  return popOnBody(rows) + EOC();
}
// Three-row roll-up on row 15, each line ended by a carriage return.
inline std::string rollUp(const std::vector<std::string>& lines) {
  std::string s = RU3() + PAC(15);
  for (const std::string& l : lines) s += l + CR();
  return s;
}

}  // namespace k21::test_support::cc
