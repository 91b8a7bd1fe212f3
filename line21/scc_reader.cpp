/*
 * Turns Scenarist caption text into a stream of timed Line-21 bytes, pulled one at a time through
 * next(). Input is read in chunks and cut into lines; startLine() checks the header or timecode,
 * and next() then decodes that line's words one by one, so memory holds one chunk and one line
 * rather than the file. Frame numbers run on across lines, which keeps two words from sharing a
 * frame. Bad input is reported and skipped, and reading goes on.
 */
#include "line21/scc_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

namespace k21::line21 {

namespace {

constexpr std::size_t kChunkSize = 64 * 1024;
constexpr std::size_t kErrorTextLength = 80;
constexpr int kFramesPerSecond = 30;  // frame numbers per timecode second

// No '\n' here: readLine() has already cut the text at it.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Hexadecimal digit values by character; -1 for any other character.
constexpr std::array<std::int8_t, 256> kHexValue = [] {
  std::array<std::int8_t, 256> t{};
  t.fill(-1);
  for (int c = '0'; c <= '9'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
  return t;
}();

// A word of four hexadecimal digits, or -1.
int hexWord(std::string_view tok) {
  if (tok.size() != 4) return -1;
  int word = 0;
  for (char c : tok) {
    const int d = kHexValue[static_cast<unsigned char>(c)];
    if (d < 0) return -1;
    word = word * 16 + d;
  }
  return word;
}

// The caller guarantees that at + 1 is inside s; timecodeFrame() checks the length first.
int twoDigits(std::string_view s, std::size_t at) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

std::string printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, std::min(s.size(), kErrorTextLength))) {
    const auto b = static_cast<unsigned char>(c);
    out += (b < 0x20 || b == 0x7F) ? '?' : c;
  }
  return out;
}

}  // namespace

SccReader::SccReader(std::istream& in) : SccReader(in, Options{}) {}

SccReader::SccReader(std::istream& in, Options options) : in_(in), options_(options) {}

bool SccReader::oddParity(std::uint8_t b) {
  return std::popcount(static_cast<unsigned>(b)) % 2 == 1;
}

// Frames are counted from 00:00:00:00. Hours up to 99 are accepted.
std::optional<std::int64_t> SccReader::timecodeFrame(std::string_view tc) {
  if (tc.size() != 11 || tc[2] != ':' || tc[5] != ':' || (tc[8] != ':' && tc[8] != ';')) return std::nullopt;
  const bool drop = tc[8] == ';';
  const int hh = twoDigits(tc, 0), mm = twoDigits(tc, 3), ss = twoDigits(tc, 6), ff = twoDigits(tc, 9);
  if (hh < 0 || mm < 0 || ss < 0 || ff < 0) return std::nullopt;
  if (mm > 59 || ss > 59 || ff >= kFramesPerSecond) return std::nullopt;
  const std::int64_t minutes = std::int64_t{hh} * 60 + mm;
  std::int64_t frame = (minutes * 60 + ss) * kFramesPerSecond + ff;
  if (drop) {
    // Frame numbers 00 and 01 do not exist at the start of a minute not divisible by ten.
    if (mm % 10 != 0 && ss == 0 && ff < 2) return std::nullopt;
    // Two numbers are skipped per minute except each tenth, so the count stays gapless:
    // 00:00:59;29 is 1799 and 00:01:00;02 is 1802 - 2 = 1800.
    frame -= 2 * (minutes - minutes / 10);
  }
  return frame;
}

// A frame lasts 1001/30 ms; adding 15 rounds to the nearest millisecond, so frame 2 (66.7 ms)
// gives 67.
std::int64_t SccReader::frameToMs(std::int64_t frame) {
  return (frame * 1001 + 15) / 30;
}

// Returns false only when no character was left, so a blank line and a last line without '\n' both
// still count as lines.
bool SccReader::readLine() {
  line_.clear();
  lineTooLong_ = false;
  bool any = false;
  for (;;) {
    if (chunkPos_ >= chunk_.size()) {
      if (eof_) break;
      chunk_.resize(kChunkSize);
      in_.read(chunk_.data(), static_cast<std::streamsize>(kChunkSize));
      chunk_.resize(static_cast<std::size_t>(std::max<std::streamsize>(in_.gcount(), 0)));
      chunkPos_ = 0;
      // A short read also sets the fail state, but the characters it delivered are still used
      // before the loop ends.
      if (!in_) eof_ = true;
      if (chunk_.empty()) break;
    }
    any = true;
    const std::size_t nl = chunk_.find('\n', chunkPos_);
    const std::size_t end = nl == std::string::npos ? chunk_.size() : nl;
    if (!lineTooLong_) {
      const std::size_t room = kMaxLineLength - line_.size();
      const std::size_t take = std::min(room, end - chunkPos_);
      line_.append(chunk_, chunkPos_, take);
      // The excess is dropped while the search for '\n' goes on, so line_ stays bounded and the
      // next line starts in the right place.
      if (take < end - chunkPos_) lineTooLong_ = true;
    }
    chunkPos_ = end;
    if (nl != std::string::npos) {
      ++chunkPos_;
      break;
    }
  }
  if (!any) return false;
  if (!line_.empty() && line_.back() == '\r') line_.pop_back();
  ++lineNo_;
  ++counters_.lines;
  return true;
}

// Keeps the first problem of a line and ignores later ones. The count and the callback go on after
// the stored list is full.
void SccReader::report(std::string reason) {
  if (lineReported_) return;
  lineReported_ = true;
  ++counters_.lineErrors;
  SccLineError e{lineNo_, std::move(reason), printable(line_)};
  if (onError_) onError_(e);
  if (errors_.size() < kMaxStoredErrors) errors_.push_back(std::move(e));
}

// The view points into line_ and is valid until the next readLine(). Empty means the line has no
// more tokens.
std::string_view SccReader::nextToken() {
  std::string_view s(line_);
  while (tokPos_ < s.size() && isBlank(s[tokPos_])) ++tokPos_;
  const std::size_t start = tokPos_;
  while (tokPos_ < s.size() && !isBlank(s[tokPos_])) ++tokPos_;
  return s.substr(start, tokPos_ - start);
}

void SccReader::startLine() {
  inWords_ = false;
  lineReported_ = false;
  tokPos_ = 0;
  wordIndex_ = 0;
  if (lineNo_ == 1 && line_.starts_with("\xEF\xBB\xBF")) tokPos_ = 3;  // UTF-8 byte order mark
  if (lineTooLong_) {
    report("line longer than " + std::to_string(kMaxLineLength) + " characters");
    return;
  }
  const std::string_view first = nextToken();
  if (first.empty()) return;  // blank line
  // The header is looked for once, on the first line that is neither blank nor too long.
  if (!headerChecked_) {
    headerChecked_ = true;
    std::string_view rest(line_);
    rest.remove_prefix(tokPos_ - first.size());
    while (!rest.empty() && isBlank(rest.back())) rest.remove_suffix(1);
    if (rest == kHeader) {
      headerSeen_ = true;
      return;
    }
    // Reported, then read as a caption line all the same.
    report("not the header line \"" + std::string(kHeader) + "\"");
  }
  const auto frame = timecodeFrame(first);
  if (!frame) {
    report("not a timecode: " + printable(first.substr(0, 20)));
    return;
  }
  ++counters_.captionLines;
  const std::string timecode = printable(first.substr(0, 20));
  if (prevFrame_ && *frame < *prevFrame_) {
    ++counters_.backwardLines;
    report("timecode " + timecode + " goes back before " + prevTimecode_ + " on line " +
           std::to_string(prevLine_) + ": sent right after the line before, not at its time");
  }
  // A line that went back becomes the new reference, so the lines after it are compared with the
  // lower timecode.
  prevFrame_ = *frame;
  prevTimecode_ = timecode;
  prevLine_ = lineNo_;
  lineFrame_ = *frame;
  inWords_ = true;
}

bool SccReader::next(SccByte& out) {
  for (;;) {
    if (pendingLow_) {
      out = *pendingLow_;
      pendingLow_.reset();
      return true;
    }
    if (inWords_) {
      const std::string_view tok = nextToken();
      if (tok.empty()) {
        inWords_ = false;
        continue;
      }
      // One word per frame, never two in the same frame.
      const std::int64_t wanted = lineFrame_ + wordIndex_;
      if (wordIndex_ == 0 && wanted < nextFreeFrame_) ++counters_.lateLines;
      // A line that comes too early queues behind the previous one: five words from frame 100 fill
      // 100 to 104, so a line timed at 102 starts at 105. The frame is taken before the word is
      // checked, so a bad word still uses up its slot and the words after it keep their times.
      const std::int64_t frame = std::max(wanted, nextFreeFrame_);
      ++wordIndex_;
      nextFreeFrame_ = frame + 1;
      const int word = hexWord(tok);
      if (word < 0) {
        report("not a hexadecimal word: " + printable(tok.substr(0, 20)));
        continue;
      }
      ++counters_.words;
      const auto hi = static_cast<std::uint8_t>(word >> 8);
      const auto lo = static_cast<std::uint8_t>(word & 0xFF);
      // One bad byte drops the whole word, so a code pair is never passed on by half.
      if (!oddParity(hi) || !oddParity(lo)) {
        ++counters_.parityErrors;
        if (onParityError_) onParityError_(lineNo_, tok);
        continue;
      }
      // Bit 7 is the parity bit: 9420 gives 0x14 and 0x20, while c180 gives 0x41 and a null.
      const auto hiValue = static_cast<std::uint8_t>(hi & 0x7F);
      const auto loValue = static_cast<std::uint8_t>(lo & 0x7F);
      const bool keepHi = hiValue != 0 || options_.keepNulls;
      const bool keepLo = loValue != 0 || options_.keepNulls;
      counters_.nullBytes += (hiValue == 0 ? 1 : 0) + (loValue == 0 ? 1 : 0);
      if (!keepHi && !keepLo) continue;
      const SccByte b{keepHi ? hiValue : loValue, frameToMs(frame), frame, lineNo_};
      if (keepHi && keepLo) {
        // The low byte waits for the next call and carries the same frame and time as the high
        // byte.
        pendingLow_ = b;
        pendingLow_->value = loValue;
        counters_.bytes += 2;
      } else {
        counters_.bytes += 1;
      }
      out = b;
      return true;
    }
    if (!readLine()) return false;
    startLine();
  }
}

}  // namespace k21::line21
