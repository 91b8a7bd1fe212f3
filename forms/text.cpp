/*
 * Converts text between code page 1252 and UTF-8 one code point at a time, trims and pads rows,
 * and reads numbers from text and rounds them into fixed widths. Both directions of the conversion
 * use the same table, one by index and the other by search, so they stay inverse to each other.
 * Bad UTF-8 and characters without a 1252 byte turn into '?' and decoding goes on. No function
 * keeps state between calls.
 */
#include "forms/text.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace k21 {
namespace {

// 0x80..0x9F of code page 1252; 0 marks the five undefined bytes.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

// The lead byte carries the length and the top bits, each later byte six more bits: 0x20AC gives
// E2 82 AC. Callers must pass a valid code point.
void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t cp1252ToUnicode(unsigned char b) {
  if (b >= 0x80 && b <= 0x9F) {
    char32_t c = kHigh[b - 0x80];
    return c ? c : b;
  }
  return b;
}

int unicodeToCp1252(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i) {
    if (kHigh[i] == cp) return 0x80 + i;
    // An undefined byte is stored as 0, so its control is matched by position: 0x81 returns 0x81.
    // A control whose byte has a character of its own, such as 0x85, matches nothing and gives -1.
    if (kHigh[i] == 0 && cp == static_cast<char32_t>(0x80 + i)) return 0x80 + i;
  }
  return -1;
}

std::string cp1252ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 4);
  for (char c : bytes) appendUtf8(out, cp1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8ToCp1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char c = byteAt(s, i);
    char32_t cp = 0;
    int extra = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      extra = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      extra = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      extra = 3;
    } else {
      out += '?';
      ++i;
      continue;
    }
    bool ok = i + static_cast<std::size_t>(extra) < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      unsigned char cc = byteAt(s, i + k);
      if ((cc & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (cc & 0x3F);
    }
    if (!ok) {
      out += '?';
      ++i;
      continue;
    }
    i += 1 + extra;
    int b = unicodeToCp1252(cp);
    out += b < 0 ? '?' : static_cast<char>(b);
  }
  return out;
}

std::string rtrimSpaces(std::string_view s) {
  // Eight blanks at a time first: caption rows are mostly blank.
  constexpr std::uint64_t kEightBlanks = 0x2020202020202020ULL;
  std::size_t e = s.size();
  while (e >= 8) {
    std::uint64_t w;
    // Copied out because the address need not be aligned for a 64-bit read; the eight bytes
    // compared are equal, so byte order does not matter.
    std::memcpy(&w, s.data() + e - 8, 8);
    if (w != kEightBlanks) break;
    e -= 8;
  }
  while (e > 0 && s[e - 1] == ' ') --e;
  return std::string(s.substr(0, e));
}

std::string trimSpaces(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  // For an all-blank text b equals the size, which substr() accepts, and the result is empty.
  return rtrimSpaces(s.substr(b));
}

std::string padOrCut(std::string_view s, std::size_t width) {
  std::string r(s.substr(0, width));
  r.resize(width, ' ');
  return r;
}

double val(std::string_view s) {
  // Blanks, tabs and line feeds are ignored wherever they stand.
  std::string t;
  for (char c : s)
    if (c != ' ' && c != '\t' && c != '\n') t += c;
  std::size_t i = 0;
  double sign = 1;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
    if (t[i] == '-') sign = -1;
    ++i;
  }
  double mant = 0;
  bool any = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    mant = mant * 10 + (t[i] - '0');
    ++i;
    any = true;
  }
  if (i < t.size() && t[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      mant += (t[i] - '0') * scale;
      scale /= 10;
      ++i;
      any = true;
    }
  }
  // Without a single digit, as in "-", "." or "e5", the result is 0 and the exponent is not looked
  // at.
  if (!any) return 0;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E' || t[i] == 'd' || t[i] == 'D')) {
    std::size_t j = i + 1;
    int esign = 1;
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) {
      if (t[j] == '-') esign = -1;
      ++j;
    }
    int ex = 0;
    bool edig = false;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
      // Later digits are still consumed but no longer counted once ex reaches 10000, so it stays
      // below 100000 and cannot overflow.
      if (ex < 10000) ex = ex * 10 + (t[j] - '0');
      ++j;
      edig = true;
    }
    // An exponent letter without digits is ignored: "2e+" gives 2.
    if (edig) mant *= std::pow(10.0, esign * ex);
  }
  return sign * mant;
}

namespace {
double roundHalfEven(double v) {
  // NaN compares false with both limits in the callers and would reach their cast, which is
  // undefined for it.
  if (std::isnan(v)) return 0;
  return std::nearbyint(v);  // default rounding mode is to nearest, ties to even
}
}  // namespace

Integer roundToInteger(double v) {
  double r = roundHalfEven(v);
  // Clamped while still a double, since casting an out-of-range value is undefined: 40000 gives
  // 32767, and infinities end at the limits too.
  if (r < std::numeric_limits<Integer>::min()) return std::numeric_limits<Integer>::min();
  if (r > std::numeric_limits<Integer>::max()) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(r);
}

Long roundToLong(double v) {
  double r = roundHalfEven(v);
  if (r < std::numeric_limits<Long>::min()) return std::numeric_limits<Long>::min();
  if (r > std::numeric_limits<Long>::max()) return std::numeric_limits<Long>::max();
  return static_cast<Long>(r);
}

}  // namespace k21
