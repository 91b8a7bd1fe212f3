#include "display/obfuscate.h"

namespace k21::display {
namespace {

void replaceAll(std::string& s, std::string_view find, std::string_view with) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at = s.find(find); at != std::string::npos; at = s.find(find, from)) {
    out.append(s, from, at - from);
    out += with;
    from = at + find.size();
  }
  if (from == 0) return;
  out.append(s, from, std::string::npos);
  s = std::move(out);
}

}  // namespace

std::string wackyText(std::string_view text, bool obfuscate, Integer obfuscateType) {
  std::string s(text);
  if (!obfuscate) return s;
  // The order matters: a "th" before a blank becomes "f" before the plain
  // "th" becomes "d", in both cases.
  replaceAll(s, "r", "w");
  replaceAll(s, "l", "w");
  replaceAll(s, "qu", "qw");
  replaceAll(s, "th ", "f ");
  replaceAll(s, "th", "d");
  replaceAll(s, "n.", "n, uh-hah-hah-hah. ");
  replaceAll(s, "R", "W");
  replaceAll(s, "L", "W");
  replaceAll(s, "Qu", "Qw");
  replaceAll(s, "QU", "QW");
  replaceAll(s, "TH ", "F ");
  replaceAll(s, "TH", "D");
  replaceAll(s, "Th", "D");
  replaceAll(s, "N.", obfuscateType == 1 ? "N, uh-hah-hah-hah. " : "N, UH-HAH-HAH-HAH. ");
  return s;
}

}  // namespace k21::display
