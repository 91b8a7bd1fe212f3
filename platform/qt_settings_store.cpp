#include "platform/qt_settings_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/qt_text.h"

namespace k21::platform {
namespace {

constexpr const char* kEnvironmentVariable = "KESTROVA21_SETTINGS";
constexpr const char* kGeneral = "General";
// Links followed at most, one after the other.
constexpr int kMaxLinks = 16;
// Skipped lines named in the start-up message, at most.
constexpr std::size_t kNamedLines = 5;

std::filesystem::path fsPath(const QString& p) {
#ifdef _WIN32
  return std::filesystem::path(p.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

std::string quoted(const QString& path) {
  // Quoted from a named string: prepending to a temporary (`"\"" +
  // toCp1252(...)`) makes g++ 12 at -O3 warn about an overlapping copy
  // inside std::string::insert that cannot happen.
  const std::string name = toCp1252(QDir::toNativeSeparators(path));
  return "\"" + name + "\"";
}

bool isHexDigit(QChar c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A value as the file holds it: whole, unless it needs quotes (blanks at
// either end, a leading quote, control characters).
QString encodeValue(const QString& v) {
  bool quote = !v.isEmpty() && (v.front().isSpace() || v.back().isSpace() || v.front() == u'"');
  for (QChar c : v)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) quote = true;
  if (!quote) return v;
  QString out(QLatin1Char('"'));
  bool hexFollows = false;  // after \xHH a hex digit is escaped too
  for (QChar c : v) {
    const char16_t u = c.unicode();
    const bool afterHex = hexFollows;
    hexFollows = false;
    if (c == u'"') {
      out += QLatin1String("\\\"");
    } else if (c == u'\\') {
      out += QLatin1String("\\\\");
    } else if (u == '\n') {
      out += QLatin1String("\\n");
    } else if (u == '\r') {
      out += QLatin1String("\\r");
    } else if (u == '\t') {
      out += QLatin1String("\\t");
    } else if (u < 0x20 || u == 0x7F || (afterHex && isHexDigit(c))) {
      out += QString::asprintf("\\x%02x", static_cast<unsigned>(u));
      hexFollows = true;
    } else {
      out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

// The text between the quotes of a quoted value, its escapes undone. An
// escape the store does not know keeps its backslash.
QString decodeQuoted(QStringView inner) {
  QString out;
  for (qsizetype i = 0; i < inner.size(); ++i) {
    const QChar c = inner[i];
    if (c != u'\\' || i + 1 >= inner.size()) {
      out += c;
      continue;
    }
    const QChar e = inner[++i];
    switch (e.unicode()) {
      case 'n': out += QLatin1Char('\n'); break;
      case 'r': out += QLatin1Char('\r'); break;
      case 't': out += QLatin1Char('\t'); break;
      case 'a': out += QLatin1Char('\a'); break;
      case 'b': out += QLatin1Char('\b'); break;
      case 'f': out += QLatin1Char('\f'); break;
      case 'v': out += QLatin1Char('\v'); break;
      case '"':
      case '\\':
      case '\'':
      case '?': out += e; break;
      case 'x': {
        char16_t v = 0;
        int digits = 0;
        while (digits < 4 && i + 1 < inner.size() && isHexDigit(inner[i + 1])) {
          v = static_cast<char16_t>(v * 16 + QString(inner[++i]).toUInt(nullptr, 16));
          ++digits;
        }
        if (digits > 0) out += QChar(v);
        else out += QLatin1String("\\x");
        break;
      }
      default:
        out += c;
        out += e;
        break;
    }
  }
  return out;
}

QString decodeValue(QStringView v) {
  if (v.size() >= 2 && v.front() == u'"' && v.back() == u'"') return decodeQuoted(v.sliced(1, v.size() - 2));
  return v.toString();
}

// The text of bytes that are UTF-8 throughout; nothing when they are not,
// a sequence cut short at the end included (a 1252 file ending in "\xE9"),
// which the decoder would otherwise hold back as a character still to come.
std::optional<QString> utf8Text(QByteArrayView bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8.decode(bytes);
  if (utf8.hasError()) return std::nullopt;
  qsizetype lead = bytes.size();
  int following = 0;
  while (lead > 0 && following < 4 && (static_cast<unsigned char>(bytes[lead - 1]) & 0xC0) == 0x80) {
    --lead;
    ++following;
  }
  if (lead > 0) {
    const unsigned char b = static_cast<unsigned char>(bytes[lead - 1]);
    const int needs = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
    if (needs > following) return std::nullopt;
  }
  return text;
}

// Whether load() reads these bytes as UTF-8: a byte-order mark first (which
// it drops) or UTF-8 throughout.
bool readsAsUtf8(QByteArrayView bytes) {
  return bytes.startsWith("\xEF\xBB\xBF") || utf8Text(bytes).has_value();
}

// A temporary file of a save that never finished: "<name>.<pid>-<n>.tmp",
// possibly with a suffix of its own (a lock or save file beside it).
bool processGone(qint64 pid, const QFileInfo& file) {
  if (pid == QCoreApplication::applicationPid()) return true;  // ours: a save that failed
#ifndef _WIN32
  (void)file;
  return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#else
  // No cheap test for a process here: one untouched for ten minutes is gone.
  return file.lastModified().secsTo(QDateTime::currentDateTime()) > 600;
#endif
}

void removeLeftovers(const QString& folder, const QString& name) {
  const QRegularExpression temp(QStringLiteral("^%1\\.(\\d+)-\\d+\\.tmp(\\..*)?$")
                                    .arg(QRegularExpression::escape(name)));
  const QString lock = name + QStringLiteral(".lock");
  const QDir dir(folder);
  for (const QFileInfo& e : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
    qint64 pid = 0;
    if (const QRegularExpressionMatch m = temp.match(e.fileName()); m.hasMatch()) {
      pid = m.captured(1).toLongLong();
    } else if (e.fileName() == lock) {
      // A lock file names its process on its first line.
      QFile f(e.absoluteFilePath());
      if (e.size() > 4096 || !f.open(QIODevice::ReadOnly)) continue;
      pid = f.readLine(64).trimmed().toLongLong();
    } else {
      continue;
    }
    if (processGone(pid, e)) QFile::remove(e.absoluteFilePath());
  }
}

#ifndef _WIN32
std::string userName(uid_t uid) {
  if (const passwd* pw = ::getpwuid(uid)) return pw->pw_name;
  return "user " + std::to_string(uid);
}
#endif

}  // namespace

QString QtSettingsStore::defaultPath() {
  QString env = qEnvironmentVariable(kEnvironmentVariable);
  if (!env.isEmpty()) return env;
  // Where an INI file of the application's name lives for this user.
#ifdef _WIN32
  const QString base = qEnvironmentVariable("APPDATA");
#else
  const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
  const QString app = QString::fromLatin1(core::kAppName);
  return QDir(base).filePath(app + '/' + app + QStringLiteral(".ini"));
}

QtSettingsStore::QtSettingsStore() : QtSettingsStore(defaultPath()) {}

QtSettingsStore::QtSettingsStore(QString path) : path_(std::move(path)) {
#ifdef _WIN32
  newline_ = QStringLiteral("\r\n");
#else
  newline_ = QStringLiteral("\n");
#endif
  load();
}

std::string QtSettingsStore::fileName() const {
  return quoted(path_);
}

QtSettingsStore::Target QtSettingsStore::resolve() const {
  Target t;
  QString at = QFileInfo(path_).absoluteFilePath();
#ifndef _WIN32
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    const QByteArray native = QFile::encodeName(at);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      t.file = at;
      return t;
    }
    if (st.st_uid != ::geteuid() && st.st_uid != 0) {
      t.file = at;
      t.refusal = "it is a symbolic link" + (at == QFileInfo(path_).absoluteFilePath() ? std::string() : " (" + quoted(at) + ")") +
                  " that belongs to another user (" + userName(st.st_uid) + "), and the program follows only its own links";
      return t;
    }
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = ::readlink(native.constData(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      t.file = at;
      t.refusal = "its symbolic link cannot be read";
      return t;
    }
    const QString next = QFile::decodeName(QByteArray(target.data(), n));
    at = QDir::isAbsolutePath(next) ? next : QFileInfo(at).path() + '/' + next;
    t.throughLink = true;
  }
  t.file = at;
  t.refusal = "it is a chain of more than " + std::to_string(kMaxLinks) + " symbolic links";
#else
  const QFileInfo info(at);
  t.throughLink = info.isSymLink();
  t.file = t.throughLink ? info.symLinkTarget() : at;
#endif
  return t;
}

void QtSettingsStore::load() {
  const std::string file = fileName();
  const std::string defaults = " The program runs with its default settings and leaves the file as it is.";
  const Target t = resolve();
  if (!t.refusal.empty()) {
    readFailure_ = "The settings file " + file + " is not read and will not be saved: " + t.refusal + "." +
                   " The program runs with its default settings and leaves the link as it is.";
    return;
  }
  const QFileInfo info(t.file);
  if (!info.exists()) return;  // nothing saved yet
  if (!info.isFile()) {
    readFailure_ = "The settings file " + file + " is not a file (a folder, a device or a pipe)." + defaults;
    return;
  }
  const std::string tooLarge = "The settings file " + file + " is larger than a settings file can be (" +
                               std::to_string(info.size() / 1024) + " KiB; at most " +
                               std::to_string(kMaxFileBytes / 1024 / 1024) + " MiB): it is not read." + defaults;
  if (info.size() > kMaxFileBytes) {
    readFailure_ = tooLarge;
    return;
  }
  QFile in(t.file);
  if (!in.open(QIODevice::ReadOnly)) {
    readFailure_ = "The settings file " + file + " cannot be read (" + toCp1252(in.errorString()) + ")." + defaults;
    return;
  }
  QByteArray bytes = in.read(kMaxFileBytes + 1);
  if (in.error() != QFileDevice::NoError) {
    readFailure_ = "The settings file " + file + " cannot be read (" + toCp1252(in.errorString()) + ")." + defaults;
    return;
  }
  if (bytes.size() > kMaxFileBytes) {
    readFailure_ = tooLarge;
    return;
  }
  // Text of any kind holds no NUL byte; a program, a picture or a file in
  // a two-byte encoding does.
  if (bytes.contains('\0')) {
    readFailure_ = "The settings file " + file + " is damaged: it is not a settings file." + defaults;
    return;
  }
  QByteArrayView view(bytes);
  if (view.startsWith("\xEF\xBB\xBF")) view = view.sliced(3);
  QString text;
  if (std::optional<QString> utf8 = utf8Text(view)) {
    text = std::move(*utf8);
  } else {
    text = fromCp1252(std::string_view(view.data(), static_cast<std::size_t>(view.size())));
    cp1252File_ = true;
  }
  parse(text);
}

void QtSettingsStore::parse(const QString& text) {
  if (text.contains(QLatin1String("\r\n"))) newline_ = QStringLiteral("\r\n");
  QStringList raw = text.split(u'\n');
  if (!raw.isEmpty() && raw.back().isEmpty()) raw.removeLast();
  std::string section = kGeneral;
  for (qsizetype i = 0; i < raw.size(); ++i) {
    QString lineText = raw[i];
    if (lineText.endsWith(u'\r')) lineText.chop(1);
    Line line;
    line.raw = lineText;
    const QStringView t = QStringView(lineText).trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#')) {
      line.kind = Line::Kind::Other;
    } else if (t.startsWith(u'[') && t.endsWith(u']')) {
      line.kind = Line::Kind::Section;
      section = toCp1252(t.sliced(1, t.size() - 2).trimmed().toString());
      line.section = section;
    } else if (const qsizetype eq = t.indexOf(u'='); eq > 0 && !t.first(eq).trimmed().isEmpty()) {
      line.kind = Line::Kind::Value;
      line.section = section;
      line.key = toCp1252(t.first(eq).trimmed().toString());
      line.value = decodeValue(t.sliced(eq + 1).trimmed());
      values_[{line.section, line.key}] = line.value;  // the last of two wins
    } else {
      line.kind = Line::Kind::Other;  // kept as it is, but not a setting
      skipped_.push_back(static_cast<int>(i + 1));
      skippedText_.push_back(t.toString());
    }
    lines_.push_back(std::move(line));
  }
}

std::string QtSettingsStore::get(const std::string& section, const std::string& key, const std::string& def) {
  auto it = values_.find({section, key});
  return it == values_.end() ? def : toCp1252(it->second);
}

void QtSettingsStore::set(const std::string& section, const std::string& key, const std::string& value) {
  auto it = values_.find({section, key});
  // A stored text with characters outside 1252 stays as it is while the
  // program gives it back unchanged.
  if (it != values_.end() && toCp1252(it->second) == value) return;
  values_[{section, key}] = fromCp1252(value);
  dirty_ = true;
}

std::string QtSettingsStore::saveBlocker(const Target& target) const {
  if (!target.refusal.empty()) return target.refusal;
  const QFileInfo info(target.file);
  if (info.exists() && !info.isFile()) return "it is not a file";
  if (info.exists() && !info.isWritable()) return "the file is read-only";
  QString folder = info.absolutePath();
  if (target.throughLink && !QFileInfo(folder).isDir())
    return "its link points into " + quoted(folder) + ", which is not a folder (no folder is made through a link)";
  // The folder it is saved in, or the nearest one above that exists (a save
  // creates the rest).
  while (!QFileInfo::exists(folder)) {
    const QString up = QFileInfo(folder).absolutePath();
    if (up == folder) break;
    folder = up;
  }
  const QFileInfo f(folder);
  if (!f.isDir()) return "its folder is a file";
  if (!f.isWritable()) return "its folder cannot be written";
  return {};
}

std::string QtSettingsStore::problem() const {
  std::string text = readFailure_;
  if (text.empty()) {
    const std::string blocker = saveBlocker(resolve());
    if (!blocker.empty())
      text = "The settings file " + fileName() + " cannot be saved: " + blocker +
             ". Settings changed while the program runs will not be kept.";
  }
  if (!skipped_.empty()) {
    if (!text.empty()) text += "\r\n\r\n";
    text += "The settings file " + fileName() + " has " +
            (skipped_.size() == 1 ? std::string("a line that is not a setting (no \"=\"); it was skipped:")
                                  : std::to_string(skipped_.size()) +
                                        " lines that are not settings (no \"=\"); they were skipped:");
    for (std::size_t i = 0; i < skipped_.size() && i < kNamedLines; ++i) {
      QString shown = skippedText_[i];
      if (shown.size() > 40) shown = shown.left(40) + QStringLiteral("...");
      text += (i == 0 ? " line " : ", line ") + std::to_string(skipped_[i]) + " \"" + toCp1252(shown) + "\"";
    }
    if (skipped_.size() > kNamedLines) text += " and " + std::to_string(skipped_.size() - kNamedLines) + " more";
    text += ".";
  }
  return text;
}

QByteArray QtSettingsStore::compose(std::vector<Line>& next) const {
  auto valueLine = [](const std::string& section, const std::string& key, const QString& value) {
    Line l;
    l.kind = Line::Kind::Value;
    l.section = section;
    l.key = key;
    l.value = value;
    l.raw = fromCp1252(key) + u'=' + encodeValue(value);
    return l;
  };
  std::set<std::pair<std::string, std::string>> written;
  // Where the keys a section gains go: after its last setting (or header).
  std::map<std::string, std::size_t> endOf;
  for (const Line& l : lines_) {
    if (l.kind == Line::Kind::Value) {
      auto it = values_.find({l.section, l.key});
      // A value the program changed is written anew; one it kept stays as written.
      next.push_back(it == values_.end() || it->second == l.value ? l : valueLine(l.section, l.key, it->second));
      written.insert({l.section, l.key});
    } else {
      next.push_back(l);
    }
    if (l.kind != Line::Kind::Other) endOf[l.section] = next.size();
  }
  // New keys of sections the file has, the last section first (the places
  // before it stay where they are).
  std::vector<std::pair<std::size_t, std::vector<Line>>> inserts;
  std::map<std::string, std::vector<Line>> newSections;
  for (const auto& [sk, value] : values_) {
    if (written.count(sk)) continue;
    auto at = endOf.find(sk.first);
    if (at == endOf.end()) {
      newSections[sk.first].push_back(valueLine(sk.first, sk.second, value));
      continue;
    }
    auto slot = std::find_if(inserts.begin(), inserts.end(), [&](const auto& p) { return p.first == at->second; });
    if (slot == inserts.end()) {
      inserts.push_back({at->second, {}});
      slot = std::prev(inserts.end());
    }
    slot->second.push_back(valueLine(sk.first, sk.second, value));
  }
  std::sort(inserts.begin(), inserts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (auto& [at, add] : inserts) next.insert(next.begin() + static_cast<std::ptrdiff_t>(at), add.begin(), add.end());
  // Sections the file does not have yet: "General" first, the others after
  // what is there.
  auto section = [&](const std::string& name, std::vector<Line>& keys) {
    std::vector<Line> block;
    Line header;
    header.kind = Line::Kind::Section;
    header.section = name;
    header.raw = u'[' + fromCp1252(name) + u']';
    block.push_back(header);
    block.insert(block.end(), keys.begin(), keys.end());
    return block;
  };
  Line blank;
  for (auto& [name, keys] : newSections) {
    std::vector<Line> block = section(name, keys);
    if (name == kGeneral) {
      if (!next.empty()) block.push_back(blank);
      next.insert(next.begin(), block.begin(), block.end());
    } else {
      if (!next.empty() && !next.back().raw.trimmed().isEmpty()) next.push_back(blank);
      next.insert(next.end(), block.begin(), block.end());
    }
  }
  QString text;
  for (const Line& l : next) text += l.raw + newline_;
  if (cp1252File_) {
    const std::string bytes = toCp1252(text);
    // Kept in 1252 only while it still reads as 1252: once the bytes that
    // were not UTF-8 are gone, what is left ("\xC3\xA9", a mark at the
    // start) would be read as UTF-8, as other text. UTF-8 keeps the text.
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!readsAsUtf8(view)) return view.toByteArray();
  }
  return text.toUtf8();
}

bool QtSettingsStore::write(const Target& target, const QByteArray& bytes, std::string& why) {
  const QFileInfo file(target.file);
  const QString folder = file.absolutePath();
  if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
    why = "its folder " + quoted(folder) + " cannot be made";
    return false;
  }
  removeLeftovers(folder, file.fileName());

  static std::atomic<unsigned> serial{0};
  const QString temp = QStringLiteral("%1/%2.%3-%4.tmp")
                           .arg(folder, file.fileName())
                           .arg(QCoreApplication::applicationPid())
                           .arg(serial++);
  QFile out(temp);
  if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    why = toCp1252(out.errorString());
    return false;
  }
  if (file.exists()) out.setPermissions(file.permissions());
  bool ok = out.write(bytes) == bytes.size() && out.flush();
  if (!ok) why = toCp1252(out.errorString());
#ifndef _WIN32
  // On the disk before it takes the file's name: a power cut leaves the
  // old settings or the new ones.
  if (ok && ::fsync(out.handle()) != 0) {
    why = std::strerror(errno);
    ok = false;
  }
#endif
  out.close();
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(fsPath(temp), fsPath(target.file), ec);
    if (ec) why = ec.message();
    ok = !ec;
  }
  if (!ok) {
    QFile::remove(temp);
    return false;
  }
#ifndef _WIN32
  if (int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY); fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
  return true;
}

bool QtSettingsStore::flush() {
  saveFailure_.clear();
  if (!readFailure_.empty()) {
    saveFailure_ = readFailure_;
    return false;
  }
  const Target target = resolve();
  if (!dirty_) return true;
  if (std::string blocker = saveBlocker(target); !blocker.empty()) {
    saveFailure_ = "The settings file " + fileName() + " cannot be saved: " + blocker +
                   ". Settings changed while the program runs will not be kept.";
    return false;
  }
  std::vector<Line> next;
  const QByteArray bytes = compose(next);
  std::string why;
  if (!write(target, bytes, why)) {
    saveFailure_ = "The settings could not be saved to " + fileName() + ": " + why +
                   ". The file keeps the settings it had before.";
    return false;
  }
  lines_ = std::move(next);
  for (Line& l : lines_)
    if (l.kind == Line::Kind::Value) l.value = values_[{l.section, l.key}];
  dirty_ = false;
  return true;
}

}  // namespace k21::platform
