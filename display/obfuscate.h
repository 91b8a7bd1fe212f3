// "Wacky Output": fixed letter and syllable substitutions applied to each
// caption line on its way to the board.
#pragma once

#include <string>
#include <string_view>

#include "forms/text.h"

namespace k21::display {

// The line unchanged while `obfuscate` is off; otherwise the substitutions,
// each over the whole result of the one before, left to right, without
// overlaps and without rescanning what it inserted. `obfuscateType` picks
// the tail of a line that ends in "N." (1: lower case; any other: upper case).
std::string wackyText(std::string_view text, bool obfuscate, Integer obfuscateType);

}  // namespace k21::display
