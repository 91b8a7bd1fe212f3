/*
 * Reads timed caption files into a list of captions sorted by start time, with their text in the
 * board's own bytes. For SubRip and WebVTT, LineReader cuts the stream into lines and Reader takes
 * them one at a time through a small state machine, which opens a cue at a timing line and closes
 * it at a blank line, at the next timing line or at the end of input. Scenarist and cinema XML go
 * to readers of their own. Text loses its markup while still UTF-8 and is turned into board bytes
 * only after that. Bad cues are noted as problems and skipped, so one of them does not end the
 * reading.
 */
#include "inputs/timed_captions.h"

#include "inputs/timed_scc.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <fstream>
#include <istream>
#include <sstream>

#include "forms/text.h"

namespace k21::inputs {

namespace {

// ---- characters ----

// Latin Extended-A (U+0100..U+017F) without its marks; the letters code
// page 1252 has itself (Œ, Š, Ÿ, Ž, ...) are taken before this table.
constexpr std::string_view kLatinExtA =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "IiIiJjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "OoOoRrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

// The nearest board text for one code point; empty drops it.
std::string nearest(char32_t cp) {
  // The order of these tests matters: tab is taken before the control characters that are dropped,
  // and the special cases before the code page lookup.
  if (cp == U'\t') return " ";
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return {};
  if (cp == 0x266A || cp == 0x266B || cp == 0x2669 || cp == 0x266C) return std::string(1, kTimedMusicNote);
  // Must come before unicodeToCp1252(), because code page 1252 has the bullet at byte 149.
  if (cp == 0x2022) return "*";  // the board shows byte 149 as a music note
  if (cp == 0xA0 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x202F || cp == 0x205F || cp == 0x3000) return " ";
  if ((cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || cp == 0x2060 || cp == 0xFEFF ||
      (cp >= 0x0300 && cp <= 0x036F))
    return {};
  int b = unicodeToCp1252(cp);
  if (b >= 0) return std::string(1, static_cast<char>(b));
  // The table is indexed by the distance from U+0100: U+0105 (a with ogonek) is entry 5, "a".
  if (cp >= 0x0100 && cp <= 0x017F) return std::string(1, kLatinExtA[cp - 0x0100]);
  switch (cp) {
    case 0x0218: return "S";
    case 0x0219: return "s";
    case 0x021A: return "T";
    case 0x021B: return "t";
    case 0x2010: case 0x2011: case 0x2012: case 0x2212: return "-";
    case 0x2015: return std::string(1, static_cast<char>(0x97));
    case 0x201B: case 0x2032: return "'";
    case 0x201F: case 0x2033: return "\"";
    case 0x2044: return "/";
    default: return "?";
  }
}

// Decodes one UTF-8 sequence at s[i]; false (and i past one byte) when the
// bytes there are not one.
bool nextCodePoint(std::string_view s, std::size_t& i, char32_t& cp) {
  // The caller must keep i below s.size(). As an example, E2 99 AA starts with 2 from the lead
  // byte, becomes 0x99 with the second byte and 0x266A with the third, a music note.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07, min = 0x10000;
  else {
    ++i;
    return false;
  }
  // A sequence cut off by the end of the text fails like a bad one, and i moves on by one byte
  // only, so the bytes after it are still looked at by themselves.
  if (i + static_cast<std::size_t>(len) > s.size()) {
    ++i;
    return false;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses a code point written with more bytes than it needs (C0 80 for 0, below the minimum of
  // 0x80), one past the Unicode range, and the surrogates, which UTF-8 may not carry.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += static_cast<std::size_t>(len);
  return true;
}

bool validUtf8(std::string_view s) {
  std::size_t i = 0;
  char32_t cp = 0;
  while (i < s.size())
    if (!nextCodePoint(s, i, cp)) return false;
  return true;
}

// ---- markup ----

// WebVTT's character references, as UTF-8; empty when not one.
std::string characterReference(std::string_view name) {
  if (name == "amp") return "&";
  if (name == "lt") return "<";
  if (name == "gt") return ">";
  if (name == "quot") return "\"";
  if (name == "apos") return "'";
  if (name == "nbsp") return "\xC2\xA0";
  // A single NUL marks a reference that is known but gives no text, so that it differs from the
  // empty string for "not a reference". A numeric reference to 0 is refused below and cannot be
  // mistaken for it.
  if (name == "lrm" || name == "rlm") return std::string("\0", 1);  // dropped below
  if (name.size() >= 2 && name[0] == '#') {
    char32_t cp = 0;
    bool hex = name[1] == 'x' || name[1] == 'X';
    std::string_view digits = name.substr(hex ? 2 : 1);
    // Six digits are enough for 10FFFF and for 1114111 less its seventh digit's range, and keep cp
    // far from overflowing.
    if (digits.empty() || digits.size() > 6) return {};
    for (char c : digits) {
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else return {};
      cp = cp * (hex ? 16u : 10u) + static_cast<char32_t>(d);
    }
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    std::string out;
    appendUtf8(out, cp);
    return out;
  }
  return {};
}

// Digits count because WebVTT puts times inside the text, as in <00:01.000>. A "<" before a space,
// as in "a < b", stays text.
bool isTagStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '/' || std::isdigit(static_cast<unsigned char>(c));
}

// ---- times ----

bool readNumber(std::string_view s, std::size_t& i, std::size_t maxDigits, std::int64_t& v, std::size_t& digits) {
  // Stops after maxDigits even when more digits follow; the callers then find an unexpected
  // character at i and refuse the text. The limit also keeps v from overflowing.
  v = 0;
  digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < maxDigits) {
    v = v * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  return digits > 0;
}

// ---- lines ----

// Lines of a byte stream: ends at LF, CR LF or a lone CR; each cut to
// kMaxTimedLineBytes (the rest of an over-long line is skipped).
class LineReader {
 public:
  explicit LineReader(std::istream& in) : in_(in) {}
  // Returns false only when the input is used up and no character was read since the last line
  // end, so a last line without a line end is still delivered.
  bool next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      if (pos_ == len_) {
        if (!fill()) return any;
      }
      char c = buf_[pos_++];
      // The LF of a CR LF is dropped when the next character is read, not at the CR, because the
      // pair may be split between two buffer fills.
      if (pendingCr_) {
        pendingCr_ = false;
        if (c == '\n') continue;
      }
      if (c == '\n') return true;
      if (c == '\r') {
        pendingCr_ = true;
        return true;
      }
      any = true;
      if (line.size() < kMaxTimedLineBytes) line += c;
    }
  }
  bool failed() const { return failed_; }

 private:
  bool fill() {
    if (!in_) return false;
    in_.read(buf_, sizeof buf_);
    // The last read usually comes up short and sets the stream's fail state, yet its bytes count;
    // the test at the top ends the reading on the following call.
    len_ = static_cast<std::size_t>(in_.gcount());
    pos_ = 0;
    if (in_.bad()) failed_ = true;
    return len_ > 0;
  }
  std::istream& in_;
  char buf_[16384];
  std::size_t pos_ = 0, len_ = 0;
  bool pendingCr_ = false;
  bool failed_ = false;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "start --> end [settings]": false when the line is not one.
bool parseTiming(std::string_view line, std::int64_t& start, std::int64_t& end) {
  std::size_t arrow = line.find("-->");
  if (arrow == std::string_view::npos) return false;
  // parseCueTime() gives -1 for an unreadable time, so both results are checked at the end. start
  // and end are written even when this returns false.
  start = parseCueTime(trim(line.substr(0, arrow)));
  std::string_view rest = trim(line.substr(arrow + 3));
  // Cue settings after the end time are cut off: "00:04.000 align:start" leaves "00:04.000".
  // Without settings sp is npos and the whole rest is taken.
  std::size_t sp = rest.find_first_of(" \t");
  end = parseCueTime(rest.substr(0, sp));
  return start >= 0 && end >= 0;
}

// The word must stand alone: "NOTE" and "NOTE text" match, while "NOTES" does not and is read as a
// cue identifier.
bool startsWithWord(std::string_view line, std::string_view word) {
  if (line.substr(0, word.size()) != word) return false;
  return line.size() == word.size() || line[word.size()] == ' ' || line[word.size()] == '\t';
}

class Reader {
 public:
  explicit Reader(TimedFormat format) : format_(format) {}

  void line(std::string_view raw) {
    ++lineNo_;
    if (lineNo_ == 1) {
      if (raw.substr(0, 3) == "\xEF\xBB\xBF") {
        // The byte order mark has to go before the WEBVTT test. It also settles the encoding, so
        // addText() no longer falls back to code page 1252 for lines that are not valid UTF-8.
        raw.remove_prefix(3);
        utf8Only_ = true;
      }
      // The signature outranks the format taken from the file name, so WebVTT content under
      // another name still gets its comments skipped and its character references decoded.
      if (raw.substr(0, 6) == "WEBVTT") format_ = TimedFormat::WebVTT;
      if (format_ == TimedFormat::WebVTT) {
        if (raw.substr(0, 6) == "WEBVTT") {
          state_ = State::Skip;  // the header block
          return;
        }
        problem("the file does not begin with WEBVTT");  // read on as cues
      }
    }
    std::string_view t = trim(raw);
    std::int64_t s = 0, e = 0;
    switch (state_) {
      case State::Skip:
        if (t.empty()) state_ = State::Seek;
        return;
      case State::Seek:
        if (t.empty()) return;
        // Outside a cue the arrow alone marks a timing line, so damaged times are reported by
        // startCue(). Inside a cue both times must parse; otherwise a line with an arrow is
        // caption text.
        if (t.find("-->") != std::string_view::npos) {
          startCue(t);
          return;
        }
        if (format_ == TimedFormat::WebVTT) {
          if (startsWithWord(t, "NOTE") || startsWithWord(t, "STYLE") || startsWithWord(t, "REGION")) {
            state_ = State::Skip;
            return;
          }
          state_ = State::Id;  // a cue identifier
          return;
        }
        if (allDigits(t)) {
          state_ = State::Id;  // the cue's number
          return;
        }
        problem("text without a time");
        state_ = State::Skip;
        return;
      case State::Id:
        if (t.find("-->") != std::string_view::npos) {
          startCue(t);
          return;
        }
        problem("a cue number or name without a time after it");
        // A blank line already ends the faulty block, so the search goes on at once; other text is
        // skipped up to the next blank line.
        state_ = t.empty() ? State::Seek : State::Skip;
        return;
      case State::Text:
        if (t.empty()) {
          endCue();
          state_ = State::Seek;
          return;
        }
        // A timing line where a blank line is missing starts the next cue;
        // a number just before it was that cue's number, not text.
        if (parseTiming(t, s, e)) {
          if (!cue_.lines.empty() && allDigits(lastRawText_)) cue_.lines.pop_back();
          endCue();
          startCue(t);
          return;
        }
        addText(raw);
        return;
    }
  }

  TimedReadResult finish() {
    // The last cue may have no blank line after it and is still open here.
    if (state_ == State::Text) endCue();
    // Captions with the same start time keep their order in the file.
    std::stable_sort(result_.captions.begin(), result_.captions.end(),
                     [](const TimedCaption& a, const TimedCaption& b) { return a.startMs < b.startMs; });
    if (result_.captions.empty() && result_.status == TimedStatus::Ok) result_.status = TimedStatus::NoCaptions;
    // The result is moved out, so the Reader is used up after this call.
    return std::move(result_);
  }

  bool full() const { return result_.captions.size() >= kMaxTimedCaptions; }
  void markPartial() { result_.partial = true; }

 private:
  enum class State { Seek, Id, Text, Skip };

  void problem(std::string text) {
    // Problems beyond the limit are dropped without a mark; reading goes on.
    if (result_.problems.size() < kMaxTimedProblems) result_.problems.push_back({lineNo_, std::move(text)});
  }

  void startCue(std::string_view t) {
    std::int64_t s = 0, e = 0;
    if (!parseTiming(t, s, e)) {
      problem("the times cannot be read");
      state_ = State::Skip;
      return;
    }
    if (e < s) {
      problem("the caption ends before it starts");
      state_ = State::Skip;
      return;
    }
    cue_ = TimedCaption{s, e, {}};
    lastRawText_.clear();
    state_ = State::Text;
  }

  void addText(std::string_view raw) {
    lastRawText_ = std::string(trim(raw));
    std::string utf8 =
        (utf8Only_ || validUtf8(raw)) ? std::string(raw) : cp1252ToUtf8(raw);
    std::string text = toBoardText(stripCaptionMarkup(utf8, format_));
    std::string_view kept = trim(text);
    // Trimmed again because markup and references may leave nothing: a line of only "&nbsp;"
    // becomes a space here and is dropped.
    if (kept.empty()) return;
    if (cue_.lines.size() >= kMaxTimedCaptionLines) {
      result_.partial = true;
      return;
    }
    cue_.lines.emplace_back(kept);
  }

  void endCue() {
    // A cue without text left is not stored and does not count towards the limit.
    if (!cue_.lines.empty()) {
      if (full()) {
        result_.partial = true;
      } else {
        result_.captions.push_back(std::move(cue_));
      }
    }
    cue_ = TimedCaption{};
  }

  TimedFormat format_;
  State state_ = State::Seek;
  std::size_t lineNo_ = 0;
  bool utf8Only_ = false;
  TimedCaption cue_;
  std::string lastRawText_;
  TimedReadResult result_;
};

}  // namespace

// Each byte that cannot be decoded gives one "?", since nextCodePoint() moves on by a single byte
// when it fails.
std::string toBoardText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  std::size_t i = 0;
  while (i < utf8.size()) {
    char32_t cp = 0;
    if (nextCodePoint(utf8, i, cp)) out += nearest(cp);
    else out += '?';
  }
  return out;
}

std::string stripCaptionMarkup(std::string_view line, TimedFormat format) {
  std::string out;
  out.reserve(line.size());
  for (std::size_t i = 0; i < line.size();) {
    char c = line[i];
    if (c == '<' && i + 1 < line.size() && isTagStart(line[i + 1])) {
      std::size_t close = line.find('>', i + 1);
      // Without a closing ">" the "<" is kept as ordinary text; the same goes for an override such
      // as {\an8} that lacks its "}".
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    if (c == '{' && i + 1 < line.size() && line[i + 1] == '\\') {
      std::size_t close = line.find('}', i + 2);
      if (close != std::string_view::npos) {
        i = close + 1;
        continue;
      }
    }
    if (c == '&' && format == TimedFormat::WebVTT) {
      std::size_t semi = line.find(';', i + 1);
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string ref = characterReference(line.substr(i + 1, semi - i - 1));
        if (!ref.empty()) {
          // Decoded text goes straight to the output and is not scanned again, so "&lt;i&gt;"
          // shows as "<i>" and is not removed as a tag.
          if (ref[0] != '\0') out += ref;
          i = semi + 1;
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// Returns -1 for text that is not wholly a time. "1:02:03,4" gives parts 1, 2 and 3 and a fraction
// of 400, so 3723 s and 3723400 ms. At least minutes and seconds are needed.
std::int64_t parseCueTime(std::string_view text) {
  std::int64_t part[3] = {0, 0, 0};
  std::size_t digits[3] = {0, 0, 0};
  std::size_t i = 0;
  int n = 0;
  for (;;) {
    if (n == 3) return -1;
    if (!readNumber(text, i, n == 0 ? 6 : 2, part[n], digits[n])) return -1;
    ++n;
    if (i < text.size() && text[i] == ':') {
      ++i;
      continue;
    }
    break;
  }
  if (n < 2) return -1;
  std::int64_t h = n == 3 ? part[0] : 0;
  std::int64_t m = part[n - 2];
  std::int64_t s = part[n - 1];
  // The hours may have up to six digits, but the same first part holds the minutes when there are
  // only two parts, so its digits are checked again here.
  if (m > 59 || s > 59 || digits[n - 1] != 2 || digits[n - 2] > 2) return -1;
  std::int64_t ms = 0;
  if (i < text.size() && (text[i] == ',' || text[i] == '.')) {
    ++i;
    std::int64_t f = 0;
    std::size_t fd = 0;
    if (!readNumber(text, i, 3, f, fd)) return -1;
    while (fd < 3) f *= 10, ++fd;
    ms = f;
  }
  if (i != text.size()) return -1;
  return ((h * 60 + m) * 60 + s) * 1000 + ms;
}

std::string formatShowTime(std::int64_t ms) {
  std::string sign;
  // The sign is taken off first so that the remainders below are not negative: -1500 gives
  // "-00:00:01.500".
  if (ms < 0) {
    sign = "-";
    ms = -ms;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3600000),
                static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                static_cast<long long>(ms % 1000));
  return sign + buf;
}

// Looser than parseCueTime(): a sign and plain seconds are allowed, and the first part may pass
// 59. "90" and "1:30" both give 90000, "-2.5" gives -2500. ms is left alone on failure.
bool parseTypedTime(std::string_view text, std::int64_t& ms) {
  std::string_view t = trim(text);
  bool negative = false;
  if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
    negative = t[0] == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return false;
  std::int64_t part[3] = {0, 0, 0};
  int n = 0;
  std::size_t i = 0;
  for (;;) {
    if (n == 3) return false;
    std::size_t d = 0;
    if (!readNumber(t, i, n == 0 ? 6 : 2, part[n], d)) return false;
    if (n > 0 && part[n] > 59) return false;
    ++n;
    if (i < t.size() && t[i] == ':') {
      ++i;
      continue;
    }
    break;
  }
  std::int64_t frac = 0;
  if (i < t.size() && (t[i] == '.' || t[i] == ',')) {
    ++i;
    std::size_t fd = 0;
    if (!readNumber(t, i, 3, frac, fd)) return false;
    while (fd < 3) frac *= 10, ++fd;
  }
  if (i != t.size()) return false;
  std::int64_t secs = 0;
  for (int k = 0; k < n; ++k) secs = secs * 60 + part[k];
  std::int64_t v = secs * 1000 + frac;
  ms = negative ? -v : v;
  return true;
}

TimedFormat timedFormatOfName(std::string_view name) {
  if (name.size() >= 4) {
    std::string ext(name.substr(name.size() - 4));
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".vtt") return TimedFormat::WebVTT;
    if (ext == ".scc") return TimedFormat::Scenarist;
    if (ext == ".xml") return TimedFormat::CinemaXml;
  }
  // Other endings, and names too short to have one, are read as SubRip.
  return TimedFormat::SubRip;
}

namespace {
// Null until setTimedReader() installs one; until then cinema XML gives NoReader.
TimedStreamReader installedXmlReader = nullptr;
}

void setTimedReader(TimedFormat format, TimedStreamReader reader) {
  if (format == TimedFormat::CinemaXml) installedXmlReader = reader;
}

TimedReadResult readTimedCaptions(std::istream& in, TimedFormat format) {
  if (format == TimedFormat::Scenarist) return readSccTimedCaptions(in);
  if (format == TimedFormat::CinemaXml) {
    if (installedXmlReader) return installedXmlReader(in);
    TimedReadResult r;
    r.status = TimedStatus::NoReader;
    return r;
  }
  Reader reader(format);
  LineReader lines(in);
  std::string line;
  while (lines.next(line)) {
    // Tested before the line is handed on, so a file over the limit is not read to its end.
    if (reader.full()) {
      reader.markPartial();
      break;
    }
    reader.line(line);
  }
  TimedReadResult r = reader.finish();
  if (lines.failed()) {
    // A failed read discards the captions already found, so a broken-off file is not taken for a
    // complete one.
    r = TimedReadResult{};
    r.status = TimedStatus::ReadError;
  }
  return r;
}

TimedReadResult readTimedCaptions(std::string_view bytes, TimedFormat format) {
  std::istringstream in{std::string(bytes)};
  return readTimedCaptions(in, format);
}

TimedReadResult readTimedCaptionFile(const std::string& utf8Path) {
  // Binary mode leaves the line ends as they are in the file; LineReader handles them.
  std::ifstream in(utf8Path, std::ios::binary);
  if (!in) {
    TimedReadResult r;
    r.status = TimedStatus::CannotOpen;
    return r;
  }
  return readTimedCaptions(in, timedFormatOfName(utf8Path));
}

}  // namespace k21::inputs
