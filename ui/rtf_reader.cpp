/*
 * Converts RTF bytes into code page 1252 text plus runs of colour and bold, in one forward pass.
 * Reader::run keeps a stack with one formatting state per open group; control sequences either
 * change the top state or produce characters. Plain and escaped characters meet in character(),
 * which drops them, uses them for the colour table or passes them to append(). The colour table
 * has to be read before the \cf words that index it. A Reader serves one run, since finish() moves
 * the document out.
 */
#include "ui/rtf_reader.h"

#include <array>
#include <cctype>
#include <cstdint>

namespace k21::ui {

namespace {

// Groups nest far less than this in any real document; deeper input is read
// no further, so hostile nesting costs neither stack nor memory.
constexpr std::size_t kMaxDepth = 256;
// Further letters of a longer word are consumed but not stored; the stored part still matches no
// known word, as those are all shorter.
constexpr std::size_t kMaxWord = 32;
// Entries beyond this are dropped, so \cf256 and higher select black.
constexpr std::size_t kMaxColors = 256;

// Destinations whose text is not part of the document.
constexpr std::array<std::string_view, 30> kSkippedDestinations = {
    "fonttbl",  "filetbl",    "stylesheet",        "info",         "pict",          "object",
    "header",   "headerl",    "headerr",           "headerf",      "footer",        "footerl",
    "footerr",  "footerf",    "listtable",         "listoverridetable", "rsidtbl", "generator",
    "xmlnstbl", "themedata",  "colorschememapping", "datastore",   "latentstyles",  "pgdsctbl",
    "revtbl",   "fldinst",    "footnote",          "annotation",   "comment",       "nonshppict",
};

// Copied from the enclosing group at '{' and discarded at '}', which is how formatting reverts
// when a group ends.
struct GroupState {
  forms::Color color = forms::kBlack;
  bool bold = false;
  // Once set it is not cleared within the group, and nested groups inherit it; text resumes after
  // the closing brace.
  bool skip = false;
  bool colorTable = false;
  int uc = 1;
};

class Reader {
 public:
  explicit Reader(std::string_view in) : in_(in) {}

  RtfDocument run() {
    std::size_t start = 0;
    while (start < in_.size() && std::isspace(static_cast<unsigned char>(in_[start]))) ++start;
    // Only five characters are compared, so "{\rtf1" passes. Anything else returns an empty
    // document with ok still false.
    if (in_.substr(start, 5) != "{\\rtf") return doc_;
    doc_.ok = true;
    pos_ = start;
    while (pos_ < in_.size()) {
      char c = in_[pos_++];
      switch (c) {
        case '{':
          pendingSkip_ = 0;
          if (stack_.size() >= kMaxDepth) return finish();
          stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
          break;
        case '}':
          pendingSkip_ = 0;
          if (stack_.empty()) return finish();
          // Has to come before the pop, because it reads the closing group's colorTable flag.
          endColorEntryIfOpen();
          stack_.pop_back();
          // The outermost group has closed, so whatever follows it is ignored.
          if (stack_.empty()) return finish();
          break;
        case '\\':
          controlSequence();
          break;
        // Raw line ends are only layout of the source; breaks in the text come from control
        // sequences.
        case '\r':
        case '\n':
          break;
        default:
          character(static_cast<unsigned char>(c));
          break;
      }
    }
    return finish();
  }

 private:
  GroupState& state() {
    if (stack_.empty()) stack_.push_back(GroupState{});
    return stack_.back();
  }

  RtfDocument finish() { return std::move(doc_); }

  void controlSequence() {
    if (pos_ >= in_.size()) return;
    char c = in_[pos_];
    if (std::isalpha(static_cast<unsigned char>(c))) {
      std::string word;
      while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_])) && word.size() < kMaxWord)
        word += in_[pos_++];
      while (pos_ < in_.size() && std::isalpha(static_cast<unsigned char>(in_[pos_]))) ++pos_;
      bool hasParam = false;
      bool negative = false;
      long param = 0;
      if (pos_ < in_.size() && in_[pos_] == '-') {
        negative = true;
        ++pos_;
      }
      int digits = 0;
      while (pos_ < in_.size() && std::isdigit(static_cast<unsigned char>(in_[pos_]))) {
        if (digits < 10) param = param * 10 + (in_[pos_] - '0');
        ++digits;
        ++pos_;
        hasParam = true;
      }
      if (negative) param = -param;
      // A single space belongs to the control word as its delimiter; a second one is text.
      if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
      controlWord(word, hasParam, param);
      return;
    }
    ++pos_;
    switch (c) {
      case '\'': {
        int value = 0;
        int read = 0;
        // Accepts one or two hex digits. For \'e9, 'e' gives 14 and then 14 * 16 + 9 = 233; with
        // no digit, nothing is added.
        while (read < 2 && pos_ < in_.size() && std::isxdigit(static_cast<unsigned char>(in_[pos_]))) {
          char h = static_cast<char>(std::tolower(static_cast<unsigned char>(in_[pos_++])));
          value = value * 16 + (h <= '9' ? h - '0' : h - 'a' + 10);
          ++read;
        }
        if (read > 0) character(static_cast<unsigned char>(value), true);
        break;
      }
      case '\\':
      case '{':
      case '}':
        character(static_cast<unsigned char>(c), true);
        break;
      case '~':
        character(0xA0, true);
        break;
      case '_':
        character('-', true);
        break;
      case '*':
        // An optional destination this reader does not know: read past it.
        state().skip = true;
        break;
      // A backslash before a raw line end acts like \par. With CR LF, run() then ignores the LF,
      // so only one break results.
      case '\r':
      case '\n':
        pendingSkip_ = 0;
        newLine();
        break;
      default:  // \- (optional hyphen), \| and others: nothing to show
        break;
    }
  }

  void controlWord(const std::string& w, bool hasParam, long param) {
    if (w != "u") pendingSkip_ = 0;
    GroupState& s = state();
    if (w == "par" || w == "line" || w == "page" || w == "sect" || w == "row") {
      newLine();
    } else if (w == "tab" || w == "cell") {
      character('\t', true);
    } else if (w == "cf") {
      // A bare \cf means entry 0; negative or too large indexes give black.
      long i = hasParam ? param : 0;
      s.color = (i >= 0 && static_cast<std::size_t>(i) < colors_.size()) ? colors_[static_cast<std::size_t>(i)]
                                                                          : forms::kBlack;
    } else if (w == "b") {
      // \b and \b1 turn bold on, \b0 turns it off.
      s.bold = !hasParam || param != 0;
    } else if (w == "plain") {
      s.bold = false;
      s.color = colors_.empty() ? forms::kBlack : colors_[0];
    } else if (w == "uc") {
      s.uc = hasParam && param >= 0 && param < 16 ? static_cast<int>(param) : 1;
    } else if (w == "u") {
      long cp = param;
      // The parameter is a signed 16-bit number, so larger code points arrive negative: -3913 +
      // 65536 = 61623.
      if (cp < 0) cp += 65536;
      int byte = cp > 0 ? unicodeToCp1252(static_cast<char32_t>(cp)) : -1;
      character(byte >= 0 ? static_cast<unsigned char>(byte) : static_cast<unsigned char>('?'), true);
      pendingSkip_ = s.uc;
    } else if (w == "bin") {
      std::size_t n = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0;
      // Jumps over raw binary data, whose braces and backslashes must not be parsed. Comparing
      // with the bytes left avoids overflow in pos_ + n; an oversized count moves to the end.
      pos_ = n < in_.size() - pos_ ? pos_ + n : in_.size();
    } else if (w == "colortbl") {
      s.colorTable = true;
      colors_.clear();
      entry_ = {};
    } else if (s.colorTable && (w == "red" || w == "green" || w == "blue")) {
      int v = hasParam && param >= 0 && param <= 255 ? static_cast<int>(param) : 0;
      (w == "red" ? entry_.r : w == "green" ? entry_.g : entry_.b) = v;
      // Marks that a component was given, which tells an explicit black from an empty entry.
      entry_.open = true;
    } else if (w == "emdash") {
      character(0x97, true);
    } else if (w == "endash") {
      character(0x96, true);
    } else if (w == "bullet") {
      character(0x95, true);
    } else if (w == "lquote") {
      character(0x91, true);
    } else if (w == "rquote") {
      character(0x92, true);
    } else if (w == "ldblquote") {
      character(0x93, true);
    } else if (w == "rdblquote") {
      character(0x94, true);
    } else {
      for (std::string_view d : kSkippedDestinations)
        if (w == d) s.skip = true;
    }
  }

  // One character of text. `escaped`: it came from a control sequence.
  void character(unsigned char c, bool escaped = false) {
    GroupState& s = state();
    // In "{\colortbl;\red255\green0\blue0;}" the first ';' closes an empty entry, stored as black
    // at index 0, and the second stores red at index 1, so \cf1 means red.
    if (s.colorTable && !escaped) {
      if (c == ';') {
        if (colors_.size() < kMaxColors)
          colors_.push_back(entry_.open ? forms::rgb(entry_.r, entry_.g, entry_.b) : forms::kBlack);
        entry_ = {};
      }
      return;
    }
    if (pendingSkip_ > 0) {
      --pendingSkip_;
      return;
    }
    if (s.skip || s.colorTable) return;
    append(std::string_view(reinterpret_cast<const char*>(&c), 1), s);
  }

  // Does not check pendingSkip_, as both callers have cleared it by then.
  void newLine() {
    GroupState& s = state();
    if (s.skip || s.colorTable) return;
    append(kRtfNewLine, s);
  }

  void endColorEntryIfOpen() {
    // A colour table closed without a final ';' still keeps its last entry.
    GroupState& s = state();
    // A final ';' has already reset entry_, so the same colour is not added twice.
    if (s.colorTable && entry_.open && colors_.size() < kMaxColors) {
      colors_.push_back(forms::rgb(entry_.r, entry_.g, entry_.b));
      entry_ = {};
    }
  }

  // The only writer of text and runs, which keeps them in step. Two plain characters make one run
  // {0, 2}; a bold one after them starts {2, 1}.
  void append(std::string_view t, const GroupState& s) {
    std::size_t at = doc_.text.size();
    doc_.text += t;
    if (!doc_.runs.empty()) {
      RtfRun& last = doc_.runs.back();
      if (last.color == s.color && last.bold == s.bold && last.start + last.length == at) {
        last.length += t.size();
        return;
      }
    }
    doc_.runs.push_back({at, t.size(), s.color, s.bold});
  }

  struct ColorEntry {
    int r = 0, g = 0, b = 0;
    bool open = false;
  };

  // A view, so the caller's buffer must stay alive until run() returns.
  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  std::vector<forms::Color> colors_;
  ColorEntry entry_;
  int pendingSkip_ = 0;
  RtfDocument doc_;
};

}  // namespace

RtfDocument readRtf(std::string_view rtf) { return Reader(rtf).run(); }

}  // namespace k21::ui
