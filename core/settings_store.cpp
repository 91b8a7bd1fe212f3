/*
 * Turns stored text into booleans and integers and back, on top of whatever store is passed in. A
 * typed read fetches the text with its default already in text form, so a missing key and a stored
 * value take the same path through the parsers; text they refuse yields the default. Nothing here
 * flushes: a written value stays in the store until its owner commits it.
 */
#include "core/settings_store.h"

#include <cctype>
#include <limits>

namespace k21::core {
namespace {

// The cast to unsigned char matters for code page 1252 letters above 127, which may be negative as
// char and are then undefined input for tolower.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string stripBlanks(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
  return s.substr(b, e - b);
}

}  // namespace

// Leaves `out` untouched on failure. Blanks inside the number, as in "- 5", are refused.
bool parseInteger(const std::string& text, long long min, long long max, long long& out) {
  std::string t = stripBlanks(text);
  if (t.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  if (i >= t.size()) return false;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return false;
    v = v * 10 + (t[i] - '0');
    // Checked after each digit, so the next step starts from at most 10^12 and cannot overflow;
    // longer numbers fail whatever `max` allows.
    if (v > 1'000'000'000'000LL) return false;
  }
  if (neg) v = -v;
  if (v < min || v > max) return false;
  out = v;
  return true;
}

// A decimal number with an optional fraction ("2", "-0.5", ".5"): is it zero?
static bool parseNumberIsZero(const std::string& text, bool& zero) {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = false, nonZero = false, point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digits = true;
      nonZero = nonZero || c != '0';
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Refuses "", "-" and ".", which pass the loop without a digit.
  if (!digits) return false;
  zero = !nonZero;
  return true;
}

bool parseBool(const std::string& text, bool& out) {
  std::string t = lower(stripBlanks(text));
  if (t == "true") {
    out = true;
    return true;
  }
  if (t == "false") {
    out = false;
    return true;
  }
  // Any number: 0 is False, every other number True.
  bool zero = false;
  if (parseNumberIsZero(t, zero)) {
    out = !zero;
    return true;
  }
  return false;
}

// `bad` is only ever set, not cleared, so one flag can gather the result of several reads.
bool readBool(SettingsStore& s, const std::string& section, const std::string& key, bool def, bool* bad) {
  std::string text = s.get(section, key, def ? "1" : "0");
  bool v = def;
  if (!parseBool(text, v)) {
    if (bad) *bad = true;
    return def;
  }
  return v;
}

Integer readInteger(SettingsStore& s, const std::string& section, const std::string& key, Integer def, bool* bad) {
  std::string text = s.get(section, key, std::to_string(def));
  long long v = 0;
  if (!parseInteger(text, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max(), v)) {
    if (bad) *bad = true;
    return def;
  }
  return static_cast<Integer>(v);
}

Long readLong(SettingsStore& s, const std::string& section, const std::string& key, Long def, bool* bad) {
  std::string text = s.get(section, key, std::to_string(def));
  long long v = 0;
  if (!parseInteger(text, std::numeric_limits<Long>::min(), std::numeric_limits<Long>::max(), v)) {
    if (bad) *bad = true;
    return def;
  }
  return static_cast<Long>(v);
}

void writeBool(SettingsStore& s, const std::string& section, const std::string& key, bool v) {
  s.set(section, key, v ? "True" : "False");
}

void writeInteger(SettingsStore& s, const std::string& section, const std::string& key, Long v) {
  s.set(section, key, std::to_string(v));
}

// Looks up with find, so reading a missing key adds no entry; a stored empty string is returned as
// it is, not replaced by `def`.
std::string MemorySettingsStore::get(const std::string& section, const std::string& key, const std::string& def) {
  auto it = values.find({section, key});
  return it == values.end() ? def : it->second;
}

void MemorySettingsStore::set(const std::string& section, const std::string& key, const std::string& value) {
  values[{section, key}] = value;
}

}  // namespace k21::core
