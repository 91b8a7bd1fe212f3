#include "platform/timed_text_xml.h"

#include <QByteArray>
#include <QString>
#include <QStringConverter>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/qt_text.h"

namespace k21::platform {
namespace {

using inputs::kMaxTimedCaptionLines;
using inputs::kMaxTimedCaptions;
using inputs::kMaxTimedLineBytes;
using inputs::kMaxTimedProblems;
using inputs::TimedCaption;
using inputs::TimedProblem;
using inputs::TimedReadResult;
using inputs::TimedStatus;

constexpr std::size_t kChunkBytes = 64 * 1024;
// A Text's characters gathered before they become board text: enough for the
// longest line kept, whatever the characters' UTF-8 lengths.
constexpr std::size_t kMaxGatheredBytes = 4 * kMaxTimedLineBytes;
constexpr std::size_t kMaxHeaderValueBytes = 64;
constexpr qsizetype kMaxHeaderValueChars = 64;
constexpr std::size_t kMaxNameShown = 40;

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8Of(QStringView s) {
  const QByteArray b = s.toUtf8();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// Appends `more` to `to`, which never grows past `cap` bytes nor ends inside
// a UTF-8 sequence.
void appendCapped(std::string& to, std::string_view more, std::size_t cap) {
  if (to.size() >= cap) return;
  if (more.size() <= cap - to.size()) {
    to += more;
    return;
  }
  to += more.substr(0, cap - to.size());
  std::size_t end = to.size();
  std::size_t lead = end;
  while (lead > 0 && (static_cast<unsigned char>(to[lead - 1]) & 0xC0) == 0x80) --lead;
  if (lead > 0) {
    const auto b = static_cast<unsigned char>(to[lead - 1]);
    const std::size_t need = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    if (end - (lead - 1) < need) to.resize(lead - 1);
  }
}

// A name or value from the file as the problems tell it (board text, short).
std::string shown(QStringView s) {
  std::string utf8 = utf8Of(s.left(static_cast<qsizetype>(kMaxNameShown) + 1));
  std::string text = inputs::toBoardText(utf8);
  if (text.size() > kMaxNameShown) text = text.substr(0, kMaxNameShown) + "...";
  return text;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// ---- the file's bytes as text ----

// The encoding a file without a byte order mark names in its XML
// declaration, in lower case; empty when it names none.
std::string declaredEncoding(const QByteArray& head) {
  const std::string_view h(head.constData(), static_cast<std::size_t>(std::min<qsizetype>(head.size(), 512)));
  if (h.substr(0, 5) != "<?xml") return {};
  const std::string_view decl = h.substr(0, h.find("?>"));
  std::size_t i = decl.find("encoding");
  if (i == std::string_view::npos) return {};
  i += 8;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || decl[i] != '=') return {};
  ++i;
  while (i < decl.size() && (decl[i] == ' ' || decl[i] == '\t' || decl[i] == '\r' || decl[i] == '\n')) ++i;
  if (i >= decl.size() || (decl[i] != '"' && decl[i] != '\'')) return {};
  const char quote = decl[i++];
  const std::size_t end = decl.find(quote, i);
  if (end == std::string_view::npos || end - i > 40) return {};
  return lower(decl.substr(i, end - i));
}

bool isLatinName(const std::string& n) {
  static const char* const names[] = {"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1",
                                      "windows-1252", "cp1252", "x-cp1252", "us-ascii", "ascii"};
  return std::find(std::begin(names), std::end(names), n) != std::end(names);
}

// Reads the file a piece at a time and gives it as text: the encoding from
// a byte order mark (or the UTF-16/32 shape of the first '<'), else from the
// XML declaration (Latin-1 and code page 1252 are read as code page 1252),
// else UTF-8. The XML reader is handed text, so what the declaration says
// cannot switch it to another decoding part way.
class Feeder {
 public:
  enum class Step { Text, End, Failed };
  explicit Feeder(std::istream& in) : in_(in) {}

  Step next(QString& text) {
    text.clear();
    if (ended_) return Step::End;
    if (read_ >= kMaxCinemaXmlBytes) {
      ended_ = true;
      cut_ = in_.peek() != std::char_traits<char>::eof();
      return Step::End;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, kMaxCinemaXmlBytes - read_));
    QByteArray bytes(static_cast<qsizetype>(want), Qt::Uninitialized);
    in_.read(bytes.data(), static_cast<std::streamsize>(want));
    const auto n = static_cast<qsizetype>(in_.gcount());
    if (in_.bad()) return Step::Failed;
    if (n == 0) {
      ended_ = true;
      return Step::End;
    }
    bytes.resize(n);
    read_ += static_cast<std::uint64_t>(n);
    if (!started_) {
      choose(bytes);
      started_ = true;
    }
    if (cp1252_) text = fromCp1252(std::string_view(bytes.constData(), static_cast<std::size_t>(n)));
    else text = decoder_.decode(bytes);
    return Step::Text;
  }
  bool cut() const { return cut_; }
  bool anyBytes() const { return read_ > 0; }
  // Set when the declared encoding is one this program cannot read.
  std::string encodingProblem;

 private:
  void choose(const QByteArray& head) {
    if (std::optional<QStringConverter::Encoding> e = QStringConverter::encodingForData(head, u'<')) {
      decoder_ = QStringDecoder(*e);
      return;
    }
    const std::string name = declaredEncoding(head);
    decoder_ = QStringDecoder(QStringConverter::Utf8);
    // The bytes are not UTF-16 or UTF-32 whatever the declaration says.
    if (name.empty() || name == "utf-8" || name == "utf8" || name.rfind("utf-16", 0) == 0 ||
        name.rfind("utf-32", 0) == 0 || name.rfind("ucs", 0) == 0)
      return;
    if (isLatinName(name)) {
      cp1252_ = true;
      return;
    }
    QStringDecoder named(name.c_str());
    if (named.isValid() && name != "system" && name != "locale") {
      decoder_ = std::move(named);
      return;
    }
    encodingProblem = "the text is said to be in \"" + inputs::toBoardText(name) +
                      "\", which this program cannot read: read as UTF-8";
  }

  std::istream& in_;
  QStringDecoder decoder_{QStringConverter::Utf8};
  bool started_ = false;
  bool cp1252_ = false;
  bool ended_ = false;
  bool cut_ = false;
  std::uint64_t read_ = 0;
};

// Lines as the XML reader counts them: LF, CR LF and a lone CR each end one.
class LineCounter {
 public:
  void add(char16_t c) {
    if (c == u'\n') {
      if (!afterCr_) ++line_;
      afterCr_ = false;
    } else {
      if (c == u'\r') ++line_;
      afterCr_ = c == u'\r';
    }
  }
  std::size_t line() const { return line_; }

 private:
  std::size_t line_ = 1;
  bool afterCr_ = false;
};

// Watches the text before the root element. A document type with an
// internal subset ("<!DOCTYPE x [ ... ]>", where entities are declared) is
// refused before any of it reaches the XML reader, which would expand its
// entities; a document type that only names an outside one is let through
// (the XML reader never fetches it). Comments and processing instructions
// are passed over; lines are counted as the XML reader counts them.
class PrologGuard {
 public:
  // False when `text` holds the opening of an internal subset.
  bool pass(const QString& text) {
    for (const QChar ch : text) {
      const char16_t c = ch.unicode();
      lines_.add(c);
      if (state_ == State::Done) return true;
      switch (state_) {
        case State::Between:
          if (c == u'<') state_ = State::Lt;
          break;
        case State::Lt:
          state_ = c == u'?' ? State::Pi : c == u'!' ? State::Bang : State::Done;
          break;
        case State::Bang:
          if (c == u'-') {
            state_ = State::BangDash;
            break;
          }
          state_ = State::Declaration;
          if (!declaration(c)) return false;
          break;
        case State::BangDash:
          if (c == u'-') {
            state_ = State::Comment;
            dashes_ = 0;
            break;
          }
          state_ = State::Declaration;
          if (!declaration(c)) return false;
          break;
        case State::Comment:
          if (c == u'>' && dashes_ >= 2) state_ = State::Between;
          dashes_ = c == u'-' ? dashes_ + 1 : 0;
          break;
        case State::Pi:
          if (c == u'>' && question_) state_ = State::Between;
          question_ = c == u'?';
          break;
        case State::Declaration:
          if (!declaration(c)) return false;
          break;
        case State::Done:
          break;
      }
    }
    return true;
  }
  std::size_t line() const { return lines_.line(); }

 private:
  enum class State { Between, Lt, Bang, BangDash, Comment, Pi, Declaration, Done };
  bool declaration(char16_t c) {
    if (quote_) {
      if (c == quote_) quote_ = 0;
    } else if (c == u'"' || c == u'\'') {
      quote_ = c;
    } else if (c == u'[') {
      return false;
    } else if (c == u'>') {
      state_ = State::Between;
    }
    return true;
  }
  State state_ = State::Between;
  LineCounter lines_;
  int dashes_ = 0;
  bool question_ = false;
  char16_t quote_ = 0;
};

// ---- times ----

// "HH:MM:SS:NN" (NN in the file's own units) or "HH:MM:SS.sss".
struct Timecode {
  std::int64_t seconds = 0;  // HH:MM:SS
  std::int64_t units = 0;    // NN, or milliseconds
  bool millis = false;
};

bool digitsAt(std::string_view s, std::size_t& i, std::size_t minDigits, std::size_t maxDigits, std::int64_t& v) {
  v = 0;
  std::size_t n = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < maxDigits) v = v * 10 + (s[i++] - '0'), ++n;
  return n >= minDigits;
}

std::optional<Timecode> parseTimecode(std::string_view text) {
  const std::string_view s = trimmed(text);
  std::size_t i = 0;
  std::int64_t h = 0, m = 0, sec = 0;
  if (!digitsAt(s, i, 1, 3, h) || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!digitsAt(s, i, 2, 2, m) || m > 59 || i >= s.size() || s[i++] != ':') return std::nullopt;
  if (!digitsAt(s, i, 2, 2, sec) || sec > 59 || i >= s.size()) return std::nullopt;
  Timecode t;
  t.seconds = (h * 60 + m) * 60 + sec;
  if (s[i] == ':') {
    ++i;
    if (!digitsAt(s, i, 1, 3, t.units)) return std::nullopt;
  } else if (s[i] == '.') {
    ++i;
    std::size_t start = i;
    if (!digitsAt(s, i, 1, 3, t.units)) return std::nullopt;
    for (std::size_t d = i - start; d < 3; ++d) t.units *= 10;
    t.millis = true;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  return t;
}

// Milliseconds of a timecode whose units are `perSecond` to the second
// (rounded to the nearest).
std::int64_t toMs(const Timecode& t, std::int64_t perSecond) {
  if (t.millis) return t.seconds * 1000 + t.units;
  return t.seconds * 1000 + (t.units * 1000 + perSecond / 2) / perSecond;
}

// ---- the reader ----

enum class Form { Unknown, Reel, Interop };

// One Text element: its line and where it sits (0 the top of the screen,
// 100 the bottom).
struct TextLine {
  double fromTop = 50;
  std::size_t order = 0;
  std::string board;
};

struct PendingSubtitle {
  std::size_t line = 0;
  Timecode in, out;
  std::vector<TextLine> lines;  // top to bottom, at most kMaxTimedCaptionLines
  std::size_t texts = 0;
  bool image = false;
};

class CinemaReader {
 public:
  explicit CinemaReader(TimedReadResult& r) : r_(r) {}

  // False when reading stops (the root element ended, or no more captions
  // can be kept).
  bool token(const QXmlStreamReader& xml) {
    switch (xml.tokenType()) {
      case QXmlStreamReader::StartElement:
        return start(xml);
      case QXmlStreamReader::EndElement:
        return end(xml);
      case QXmlStreamReader::Characters:
        characters(xml.text());
        return true;
      case QXmlStreamReader::EntityReference:
        if (inText_ && skipDepth_ == 0)
          problem(xml, "&" + shown(xml.name()) + "; is declared nowhere in the file: left out");
        return true;
      default:
        return true;
    }
  }

  void problemAt(std::size_t line, std::string text) {
    if (r_.problems.size() < kMaxTimedProblems) r_.problems.push_back({line, std::move(text)});
  }
  // At the XML reader's line, which is never past the text it was given
  // (where its own count runs ahead, the last line given is told).
  void problem(const QXmlStreamReader& xml, std::string text) {
    problemAt(lineOf(xml), std::move(text));
  }
  void fed(const QString& text) {
    for (const QChar ch : text) linesFed_.add(ch.unicode());
  }
  std::size_t lineOf(const QXmlStreamReader& xml) const {
    const auto line = static_cast<std::size_t>(std::max<qint64>(1, xml.lineNumber()));
    return std::min(line, linesFed_.line());
  }
  bool sawRoot() const { return form_ != Form::Unknown; }
  // The element open at the end of the file, for telling where it stopped.
  std::string openElement() const { return open_.empty() ? std::string() : open_.back(); }

  // The captions, in ms from the reel's start, in start order.
  void finish() {
    const std::int64_t rate = unitsPerSecond();
    const std::int64_t startMs = startTime_ ? toMs(*startTime_, rate) : 0;
    r_.captions.reserve(pending_.size());
    for (PendingSubtitle& p : pending_) {
      const std::int64_t in = toMs(p.in, rate) - startMs;
      const std::int64_t out = toMs(p.out, rate) - startMs;
      if (out < 0) {
        problemAt(p.line, "the subtitle ends before the reel's StartTime");
        continue;
      }
      TimedCaption c{std::max<std::int64_t>(in, 0), out, {}};
      for (TextLine& l : p.lines) c.lines.push_back(std::move(l.board));
      r_.captions.push_back(std::move(c));
    }
    pending_.clear();
    std::stable_sort(r_.captions.begin(), r_.captions.end(),
                     [](const TimedCaption& a, const TimedCaption& b) { return a.startMs < b.startMs; });
    std::stable_sort(r_.problems.begin(), r_.problems.end(),
                     [](const TimedProblem& a, const TimedProblem& b) { return a.line < b.line; });
  }

 private:
  enum class Header { None, TimeCodeRate, EditRate, StartTime };

  std::int64_t unitsPerSecond() const {
    if (form_ == Form::Interop) return 250;
    if (rate_ > 0) return rate_;
    if (editRate_ > 0) return editRate_;
    return 24;
  }

  bool start(const QXmlStreamReader& xml) {
    const QStringView name = xml.name();
    if (open_.size() < 64) open_.push_back(shown(xml.qualifiedName()));
    ++depth_;
    if (skipDepth_ > 0) {
      ++skipDepth_;
      return true;
    }
    if (form_ == Form::Unknown) {
      if (name == u"SubtitleReel") form_ = Form::Reel;
      else if (name == u"DCSubtitle") form_ = Form::Interop;
      else {
        problem(xml, "the root element is <" + shown(xml.qualifiedName()) +
                         ">, not SubtitleReel or DCSubtitle: this is not a cinema subtitle file");
        return false;
      }
      rootNs_ = xml.namespaceUri().toString();
      return true;
    }
    // Elements of another namespace (extensions) are passed over whole.
    if (xml.namespaceUri() != rootNs_) {
      skipDepth_ = 1;
      return true;
    }
    if (inText_) {
      if (name == u"Space") appendText(u" ");
      else if (name == u"Rt") skipDepth_ = 1;  // the ruby annotation; the base text stays
      return true;
    }
    if (subtitle_) {
      if (name == u"Text") {
        inText_ = true;
        textDepth_ = depth_;
        gathered_.clear();
        textFromTop_ = fromTop(xml.attributes());
      } else if (name == u"Image") {
        subtitle_->image = true;
        skipDepth_ = 1;
      }
      return true;
    }
    if (name == u"Subtitle") {
      beginSubtitle(xml);
      return true;
    }
    if (depth_ == 2 && form_ == Form::Reel) {
      header_ = name == u"TimeCodeRate" ? Header::TimeCodeRate
                : name == u"EditRate"   ? Header::EditRate
                : name == u"StartTime"  ? Header::StartTime
                                        : Header::None;
      headerText_.clear();
    }
    return true;
  }

  bool end(const QXmlStreamReader& xml) {
    if (open_.size() == depth_) open_.pop_back();
    const std::size_t closing = depth_--;
    if (skipDepth_ > 0) {
      --skipDepth_;
      return true;
    }
    if (depth_ == 0) return false;  // the root element ended
    if (inText_) {
      if (closing == textDepth_) {
        inText_ = false;
        endText();
      }
      return true;
    }
    if (subtitle_) {
      if (closing == subtitleDepth_) return endSubtitle();
      return true;
    }
    if (header_ != Header::None && depth_ == 1) {
      endHeader(xml);
      header_ = Header::None;
    }
    return true;
  }

  void characters(QStringView text) {
    if (skipDepth_ > 0) return;
    if (inText_) appendText(text);
    else if (header_ != Header::None) appendCapped(headerText_, utf8Of(text.left(kMaxHeaderValueChars)), kMaxHeaderValueBytes);
  }

  void appendText(QStringView text) {
    if (gathered_.size() >= kMaxGatheredBytes) return;
    appendCapped(gathered_, utf8Of(text.left(static_cast<qsizetype>(kMaxGatheredBytes))), kMaxGatheredBytes);
  }

  void endHeader(const QXmlStreamReader& xml) {
    const std::string_view v = trimmed(headerText_);
    if (header_ == Header::StartTime) {
      startTime_ = parseTimecode(v);
      if (!startTime_) problem(xml, "the StartTime \"" + inputs::toBoardText(v) + "\" cannot be read: taken as 00:00:00:00");
      return;
    }
    // "24" or, for the edit rate, "24 1" (frames per so many seconds).
    std::size_t i = 0;
    std::int64_t num = 0, den = 1;
    bool ok = digitsAt(v, i, 1, 4, num) && num > 0;
    if (ok && header_ == Header::EditRate && i < v.size()) {
      while (i < v.size() && v[i] == ' ') ++i;
      ok = digitsAt(v, i, 1, 4, den) && den > 0;
    }
    ok = ok && i == v.size();
    if (header_ == Header::TimeCodeRate) {
      if (ok) rate_ = num;
      else problem(xml, "the TimeCodeRate \"" + inputs::toBoardText(v) + "\" cannot be read");
    } else if (ok) {
      editRate_ = std::max<std::int64_t>(1, (num + den / 2) / den);
    }
  }

  // Where a Text sits: Valign top/center/bottom with Vposition in percent of
  // the screen's height from that edge (from the centre, upwards, for
  // center); either form's spelling of the names.
  static double fromTop(const QXmlStreamAttributes& attrs) {
    QStringView align;
    double pos = 0;
    for (const QXmlStreamAttribute& a : attrs) {
      if (a.name().compare(u"Valign", Qt::CaseInsensitive) == 0) align = a.value();
      if (a.name().compare(u"Vposition", Qt::CaseInsensitive) == 0) {
        bool ok = false;
        const double v = a.value().trimmed().toDouble(&ok);
        if (ok && v >= -1000 && v <= 1000) pos = v;
      }
    }
    if (align.compare(u"top", Qt::CaseInsensitive) == 0) return pos;
    if (align.compare(u"bottom", Qt::CaseInsensitive) == 0) return 100 - pos;
    return 50 - pos;
  }

  void beginSubtitle(const QXmlStreamReader& xml) {
    PendingSubtitle p;
    p.line = lineOf(xml);
    const QStringView inText = xml.attributes().value(QLatin1StringView("TimeIn"));
    const QStringView outText = xml.attributes().value(QLatin1StringView("TimeOut"));
    const std::optional<Timecode> in = parseTimecode(utf8Of(inText.left(kMaxHeaderValueChars)));
    const std::optional<Timecode> out = parseTimecode(utf8Of(outText.left(kMaxHeaderValueChars)));
    if (!in || !out) {
      problem(xml, !in ? "the TimeIn \"" + shown(inText) + "\" cannot be read"
                       : "the TimeOut \"" + shown(outText) + "\" cannot be read");
      skipDepth_ = 1;
      return;
    }
    const std::int64_t perSecond = unitsPerSecond();
    for (const auto& [t, text] : {std::pair{*in, inText}, std::pair{*out, outText}}) {
      if (!t.millis && t.units >= perSecond) {
        problem(xml, "the time \"" + shown(text) + "\" counts " +
                         std::to_string(t.units) + (form_ == Form::Interop ? " ticks" : " editable units") +
                         " where a second has " + std::to_string(perSecond));
        skipDepth_ = 1;
        return;
      }
    }
    if (toMs(*out, perSecond) < toMs(*in, perSecond)) {
      problem(xml, "the subtitle ends before it starts");
      skipDepth_ = 1;
      return;
    }
    p.in = *in;
    p.out = *out;
    subtitle_ = std::move(p);
    subtitleDepth_ = depth_;
  }

  // The Text's characters as one board line: a line break in it, with the
  // spaces around it, is one space.
  void endText() {
    std::string flat;
    flat.reserve(gathered_.size());
    for (std::size_t i = 0; i < gathered_.size();) {
      char c = gathered_[i];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        std::size_t j = i;
        bool lineBreak = false;
        while (j < gathered_.size() && (gathered_[j] == ' ' || gathered_[j] == '\t' || gathered_[j] == '\n' ||
                                        gathered_[j] == '\r'))
          lineBreak |= gathered_[j] == '\n' || gathered_[j] == '\r', ++j;
        if (lineBreak) flat += ' ';
        else flat.append(gathered_, i, j - i);
        i = j;
        continue;
      }
      flat += c;
      ++i;
    }
    gathered_.clear();
    std::string board = inputs::toBoardText(flat);
    std::string_view kept = trimmed(board);
    if (kept.size() > kMaxTimedLineBytes) kept = trimmed(kept.substr(0, kMaxTimedLineBytes));
    if (kept.empty() || !subtitle_) return;
    PendingSubtitle& p = *subtitle_;
    TextLine line{textFromTop_, p.texts++, std::string(kept)};
    auto at = std::upper_bound(p.lines.begin(), p.lines.end(), line, [](const TextLine& a, const TextLine& b) {
      return a.fromTop < b.fromTop || (a.fromTop == b.fromTop && a.order < b.order);
    });
    p.lines.insert(at, std::move(line));
    if (p.lines.size() > kMaxTimedCaptionLines) {
      p.lines.pop_back();
      r_.partial = true;
    }
  }

  bool endSubtitle() {
    PendingSubtitle p = std::move(*subtitle_);
    subtitle_.reset();
    if (p.lines.empty()) {
      if (p.image) problemAt(p.line, "an image subtitle: it has no text for the board");
      return true;
    }
    if (p.image) problemAt(p.line, "the subtitle's image is left out; its text is shown");
    if (pending_.size() >= kMaxTimedCaptions) {
      r_.partial = true;
      return false;
    }
    pending_.push_back(std::move(p));
    return true;
  }

  TimedReadResult& r_;
  LineCounter linesFed_;
  Form form_ = Form::Unknown;
  QString rootNs_;
  std::size_t depth_ = 0;
  std::size_t skipDepth_ = 0;  // inside an element passed over whole
  std::vector<std::string> open_;

  Header header_ = Header::None;
  std::string headerText_;
  std::int64_t rate_ = 0;
  std::int64_t editRate_ = 0;
  std::optional<Timecode> startTime_;

  std::optional<PendingSubtitle> subtitle_;
  std::size_t subtitleDepth_ = 0;
  bool inText_ = false;
  std::size_t textDepth_ = 0;
  double textFromTop_ = 50;
  std::string gathered_;
  std::vector<PendingSubtitle> pending_;
};

}  // namespace

inputs::TimedReadResult readCinemaTimedText(std::istream& in) {
  TimedReadResult r;
  CinemaReader reader(r);
  Feeder feeder(in);
  PrologGuard guard;
  QXmlStreamReader xml;
  std::uint64_t sinceToken = 0;  // characters fed since the last token
  bool fileEnded = false;
  for (bool going = true; going;) {
    const QXmlStreamReader::TokenType t = xml.readNext();
    if (t != QXmlStreamReader::Invalid) {
      sinceToken = 0;
      going = t != QXmlStreamReader::EndDocument && reader.token(xml);
      continue;
    }
    if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
      reader.problem(xml, "the XML cannot be read: " + inputs::toBoardText(utf8Of(xml.errorString())));
      break;
    }
    if (fileEnded) {
      if (!feeder.anyBytes()) reader.problemAt(1, "the file is empty");
      else
        reader.problem(xml, reader.sawRoot() ? "the file ends inside <" + reader.openElement() + ">"
                                             : "the file ends before its first element");
      break;
    }
    if (sinceToken > kMaxCinemaXmlTokenBytes) {
      reader.problem(xml, "more than " + std::to_string(kMaxCinemaXmlTokenBytes >> 20) +
                              " MiB without a break in the markup: reading stopped");
      r.partial = true;
      break;
    }
    QString text;
    switch (feeder.next(text)) {
      case Feeder::Step::Failed: {
        TimedReadResult failed;
        failed.status = TimedStatus::ReadError;
        return failed;
      }
      case Feeder::Step::End:
        fileEnded = true;
        if (feeder.cut()) {
          // What was read is kept as it stands.
          reader.problem(xml, "only the first " + std::to_string(kMaxCinemaXmlBytes >> 20) +
                                  " MiB of the file are read");
          r.partial = true;
          going = false;
        }
        break;
      case Feeder::Step::Text:
        if (!feeder.encodingProblem.empty()) {
          reader.problemAt(1, std::move(feeder.encodingProblem));
          feeder.encodingProblem.clear();
        }
        if (!guard.pass(text)) {
          reader.problemAt(guard.line(),
                           "the document type declares entities or other markup of its own "
                           "(<!DOCTYPE ... [ ]>): such a file is not read");
          going = false;
          break;
        }
        sinceToken += static_cast<std::uint64_t>(text.size());
        reader.fed(text);
        xml.addData(text);
        break;
    }
  }
  reader.finish();
  if (r.captions.empty()) r.status = TimedStatus::NoCaptions;
  return r;
}

void installTimedTextReaders() {
  inputs::setTimedReader(inputs::TimedFormat::CinemaXml, &readCinemaTimedText);
}

}  // namespace k21::platform
