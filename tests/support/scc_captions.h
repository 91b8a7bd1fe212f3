// Caption streams built word by word (one video frame each) and written as
// a Scenarist caption file (.scc) or as the raw 7-bit bytes a decoder box
// sends: the tools' tests and the timed captions' tests read the same
// files. Header only, plain C++.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace k21::test_support::scc {

inline std::uint8_t withOddParity(std::uint8_t b) {
  int ones = 0;
  for (int i = 0; i < 7; ++i) ones += (b >> i) & 1;
  return static_cast<std::uint8_t>(ones % 2 == 0 ? b | 0x80 : b);
}

// Channel-1 codes, as (first, second) byte.
struct Code {
  int first, second;
};
inline constexpr Code RCL{0x14, 0x20}, BS{0x14, 0x21}, RU2{0x14, 0x25}, RU3{0x14, 0x26}, RDC{0x14, 0x29},
    EDM{0x14, 0x2C}, CR{0x14, 0x2D}, ENM{0x14, 0x2E}, EOC{0x14, 0x2F};
// Preamble address codes, column 1.
inline constexpr Code Row13{0x13, 0x70}, Row14{0x14, 0x50}, Row15{0x14, 0x70};
// Special characters.
inline constexpr Code Note{0x11, 0x37}, Registered{0x11, 0x30}, Degree{0x11, 0x31};

// The preamble of a row (1 to 15), white, its text starting `indent`
// columns in (0, 4, 8, ... 28).
inline Code rowAt(int row, int indent = 0) {
  static const int first[16] = {0,    0x11, 0x11, 0x12, 0x12, 0x15, 0x15, 0x16,
                                0x16, 0x17, 0x17, 0x10, 0x13, 0x13, 0x14, 0x14};
  static const int lower[16] = {0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0, 1};
  const int second = 0x40 | (lower[row] ? 0x20 : 0) | 0x10 | ((indent / 4) * 2);
  return {first[row], second};
}
// The same code of channel 2.
inline Code channel2(Code c) {
  return {c.first | 0x08, c.second};
}

// Caption lines of words (one frame each), written as an .scc file or as
// the raw bytes a decoder box sends.
class Captions {
 public:
  // A new .scc line at the timecode.
  Captions& at(std::string timecode) {
    lines_.push_back({std::move(timecode), {}});
    return *this;
  }
  // A control code, sent twice as the standard asks.
  Captions& code(Code c) {
    word(c.first, c.second);
    word(c.first, c.second);
    return *this;
  }
  Captions& text(std::string_view t) {
    for (std::size_t i = 0; i < t.size(); i += 2)
      word(static_cast<unsigned char>(t[i]), i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0);
    return *this;
  }
  Captions& word(int a, int b) {
    lines_.back().words.push_back({static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b)});
    return *this;
  }
  std::string scc() const {
    std::string out = "Scenarist_SCC V1.0\n";
    for (const Line& l : lines_) {
      out += "\n" + l.timecode + "\t";
      for (std::size_t i = 0; i < l.words.size(); ++i) {
        char w[8];
        std::snprintf(w, sizeof w, "%s%02x%02x", i ? " " : "", withOddParity(l.words[i].first),
                      withOddParity(l.words[i].second));
        out += w;
      }
      out += "\n";
    }
    return out;
  }
  // The 7-bit bytes, padding nulls left out.
  std::string bytes() const {
    std::string out;
    for (const Line& l : lines_)
      for (const Word& w : l.words)
        for (std::uint8_t b : {w.first, w.second})
          if (b != 0) out += static_cast<char>(b);
    return out;
  }

 private:
  struct Word {
    std::uint8_t first, second;
  };
  struct Line {
    std::string timecode;
    std::vector<Word> words;
  };
  std::vector<Line> lines_;
};

}  // namespace k21::test_support::scc
