// A small reader of Rich Text Format, for the prepared documents the program
// shows (the character table). It understands what those documents use:
// plain text, paragraph and line breaks, tabs, \'hh and \uN escapes, the
// colour table with \cfN, bold on and off; fonts, sizes, style sheets and
// other destinations are read past. Malformed input is data, not an error:
// whatever can be read is kept, and `ok` says whether the text was RTF at all.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "forms/controls.h"

namespace k21::ui {

struct RtfRun {
  std::size_t start = 0;
  std::size_t length = 0;
  forms::Color color = forms::kBlack;
  bool bold = false;
  bool operator==(const RtfRun&) const = default;
};

struct RtfDocument {
  bool ok = false;      // the input began with "{\rtf"
  std::string text;     // code page 1252; paragraphs end with kRtfNewLine
  std::vector<RtfRun> runs;  // cover `text` in order, neighbours differ
};

// What a paragraph or line break becomes in the text.
inline constexpr std::string_view kRtfNewLine = "\n";

RtfDocument readRtf(std::string_view rtf);

}  // namespace k21::ui
