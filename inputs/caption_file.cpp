#include "inputs/caption_file.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <istream>

namespace k21::inputs {

// ---- CaptionList ----

std::string_view CaptionList::caption(std::size_t i) const {
  if (i < 1 || i > ends_.size()) return {};
  std::size_t start = i == 1 ? 0 : static_cast<std::size_t>(ends_[i - 2]);
  std::size_t end = static_cast<std::size_t>(ends_[i - 1]);
  return std::string_view(text_).substr(start, end - start);
}

void CaptionList::clear() {
  text_.clear();
  ends_.clear();
}

void CaptionList::add(std::string_view caption) {
  text_ += caption;
  ends_.push_back(text_.size());
}

void CaptionList::swap(CaptionList& other) noexcept {
  text_.swap(other.text_);
  ends_.swap(other.ends_);
}

// ---- CaptionCollector ----

namespace {

std::string_view stripSpaces(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] == ' ') ++b;
  while (e > b && s[e - 1] == ' ') --e;
  return s.substr(b, e - b);
}

bool isCommentLine(std::string_view s) {
  return s[0] == ';' || s[0] == '_' || s[0] == '^';
}

}  // namespace

void CaptionCollector::line(std::string_view raw, bool cut) {
  if (full_) return;
  std::string_view s = stripSpaces(raw);
  if (s.empty()) {
    endCaption();
    return;
  }
  if (isCommentLine(s)) return;
  if (cut) partial_ = true;
  if (s.size() > kMaxCaptionBytes) {
    s = s.substr(0, kMaxCaptionBytes);
    partial_ = true;
  }
  if (!open_) {
    current_.assign(s);
    open_ = true;
    return;
  }
  if (current_.size() + 2 + s.size() > kMaxCaptionBytes) {
    partial_ = true;  // the line is left out of this caption
    return;
  }
  current_ += "\r\n";
  current_ += s;
}

void CaptionCollector::endCaption() {
  if (!open_) return;
  if (out_.count() >= kMaxCaptions || out_.textBytes() + current_.size() > kMaxListBytes) {
    full_ = true;
    partial_ = true;
  } else {
    out_.add(current_);
  }
  current_.clear();
  open_ = false;
}

void CaptionCollector::finish() {
  endCaption();
}

// ---- reading ----

namespace {

// Splits bytes into lines at CR LF, LF and lone CR, keeping at most
// kMaxCaptionBytes of each line from its first non-space byte on (more can
// never belong to a caption), and hands them to the collector.
class LineSplitter {
 public:
  explicit LineSplitter(CaptionCollector& c) : collector_(c) { line_.reserve(256); }

  void feed(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      char b = p[i];
      if (afterCR_) {
        afterCR_ = false;
        if (b == '\n') continue;  // the LF of a CR LF pair
      }
      if (b == '\r') {
        emit();
        afterCR_ = true;
      } else if (b == '\n') {
        emit();
      } else if (line_.empty() && b == ' ') {
        // Leading spaces are stripped anyway; not holding them keeps the
        // bound about the line's text.
      } else if (line_.size() < kMaxCaptionBytes) {
        line_ += b;
      } else if (b != ' ') {
        cut_ = true;
      }
    }
  }

  void finish() {
    if (!line_.empty()) emit();
    collector_.finish();
  }

 private:
  void emit() {
    collector_.line(line_, cut_);
    line_.clear();
    cut_ = false;
  }

  CaptionCollector& collector_;
  std::string line_;
  bool cut_ = false;
  bool afterCR_ = false;
};

// Opens a file named by a UTF-8 path for binary reading. The path goes
// through std::filesystem::path from UTF-8 text, which on Windows makes the
// wide path the system wants (a narrow path there would be read in the
// ANSI code page and names outside it would not open); elsewhere the bytes
// are used as they are.
void openUtf8Path(std::ifstream& in, const std::string& utf8Path) {
  std::u8string u8(utf8Path.begin(), utf8Path.end());
  in.open(std::filesystem::path(u8), std::ios::in | std::ios::binary);
}

}  // namespace

ReadResult readCaptions(std::istream& in, CaptionList& out) {
  CaptionList list;
  CaptionCollector collector(list);
  LineSplitter splitter(collector);
  std::array<char, 64 * 1024> buf;
  while (collector.accepting() && in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    std::streamsize n = in.gcount();
    if (n > 0) splitter.feed(buf.data(), static_cast<std::size_t>(n));
  }
  ReadResult result;
  if (in.bad()) {
    out.clear();
    result.status = ReadStatus::ReadError;
    return result;
  }
  splitter.finish();
  result.partial = collector.partial();
  out.swap(list);
  return result;
}

ReadResult readCaptions(std::string_view bytes, CaptionList& out) {
  CaptionList list;
  CaptionCollector collector(list);
  LineSplitter splitter(collector);
  splitter.feed(bytes.data(), bytes.size());
  splitter.finish();
  out.swap(list);
  return ReadResult{ReadStatus::Ok, collector.partial()};
}

ReadResult readCaptionFile(const std::string& utf8Path, CaptionList& out) {
  std::ifstream in;
  openUtf8Path(in, utf8Path);
  if (!in.is_open()) return ReadResult{ReadStatus::CannotOpen, false};
  CaptionList list;
  ReadResult r = readCaptions(in, list);
  if (r.ok()) out.swap(list);
  return r;
}

}  // namespace k21::inputs
