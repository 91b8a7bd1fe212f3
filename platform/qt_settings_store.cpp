#include "platform/qt_settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "platform/qt_text.h"

namespace k21::platform {
namespace {

constexpr const char* kEnvironmentVariable = "KESTROVA21_SETTINGS";
// QSettings keeps the keys of its root in the file's [General] group.
constexpr const char* kRootSection = "General";

QString groupKey(const std::string& section, const std::string& key) {
  QString k = fromCp1252(key);
  if (section == kRootSection) return k;
  return fromCp1252(section) + '/' + k;
}

std::filesystem::path fsPath(const QString& p) {
#ifdef _WIN32
  return std::filesystem::path(p.toStdWString());
#else
  return std::filesystem::path(QFile::encodeName(p).toStdString());
#endif
}

// What a settings file looks like: UTF-8 text (a byte-order mark allowed)
// without control bytes other than tab, CR and LF, whose lines are blank,
// comments (";" or "#"), sections ("[...]"), key=value lines, or the
// continuation of a line that ended in a backslash. Anything else is a file
// that is not ours, or a damaged one: reading it as settings would keep
// whatever fragments happen to look like keys, and saving would replace it.
bool looksLikeSettings(QByteArrayView bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) bytes = bytes.sliced(3);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b < 0x20 && b != '\t' && b != '\r' && b != '\n') || b == 0x7F) return false;
  }
  QStringDecoder utf8(QStringDecoder::Utf8);
  const QString text = utf8.decode(bytes);
  if (utf8.hasError()) return false;
  bool continued = false;
  for (QStringView line : QStringView(text).split(u'\n')) {
    const QStringView t = line.trimmed();
    const bool ok = continued || t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') ||
                    (t.startsWith(u'[') && t.endsWith(u']')) || t.contains(u'=');
    if (!ok) return false;
    continued = t.endsWith(u'\\');
  }
  return true;
}

}  // namespace

QString QtSettingsStore::defaultPath() {
  QString env = qEnvironmentVariable(kEnvironmentVariable);
  if (!env.isEmpty()) return env;
  QSettings probe(QSettings::IniFormat, QSettings::UserScope, QString::fromLatin1(core::kAppName),
                  QString::fromLatin1(core::kAppName));
  return probe.fileName();
}

QtSettingsStore::QtSettingsStore() : QtSettingsStore(defaultPath()) {}

QtSettingsStore::QtSettingsStore(QString path) : path_(std::move(path)) {
  load();
}

void QtSettingsStore::load() {
  QFileInfo info(path_);
  if (!info.exists()) return;
  QFile probe(path_);
  if (!info.isFile()) {
    readable_ = false;
    failure_ = ReadFailure::NotSettings;
    return;
  }
  if (!probe.open(QIODevice::ReadOnly)) {
    readable_ = false;
    failure_ = ReadFailure::NoPermission;
    return;
  }
  const QByteArray bytes = probe.readAll();
  const bool readOk = probe.error() == QFileDevice::NoError;
  probe.close();
  if (!readOk) {
    readable_ = false;
    failure_ = ReadFailure::NoPermission;
    return;
  }
  QSettings file(path_, QSettings::IniFormat);
  if (file.status() != QSettings::NoError || !looksLikeSettings(bytes)) {
    readable_ = false;
    failure_ = ReadFailure::NotSettings;
    return;
  }
  for (const QString& k : file.allKeys()) {
    QString section = QString::fromLatin1(kRootSection), key = k;
    qsizetype slash = k.indexOf('/');
    if (slash >= 0) {
      section = k.left(slash);
      key = k.mid(slash + 1);
    }
    QVariant v = file.value(k);
    // An unquoted value with commas comes back as a list: join it again.
    QString text =
        v.typeId() == QMetaType::QStringList ? v.toStringList().join(QStringLiteral(", ")) : v.toString();
    values_[{toCp1252(section), toCp1252(key)}] = toCp1252(text);
  }
}

std::string QtSettingsStore::get(const std::string& section, const std::string& key, const std::string& def) {
  auto it = values_.find({section, key});
  return it == values_.end() ? def : it->second;
}

void QtSettingsStore::set(const std::string& section, const std::string& key, const std::string& value) {
  values_[{section, key}] = value;
}

std::string QtSettingsStore::saveBlocker() const {
  QFileInfo info(path_);
  if (info.exists() && !info.isFile()) return "it is not a file";
  if (info.exists() && !info.isWritable()) return "the file is read-only";
  const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
  // The folder it is saved in, or the nearest one above that exists (a save
  // creates the rest).
  QString folder = QFileInfo(target).absolutePath();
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
  const std::string file = "\"" + toCp1252(QDir::toNativeSeparators(path_)) + "\"";
  switch (failure_) {
    case ReadFailure::NoPermission:
      return "The settings file " + file +
             " cannot be read. The program runs with its default settings and leaves the file as it is.";
    case ReadFailure::NotSettings:
      return "The settings file " + file +
             " is damaged: it is not a settings file. The program runs with its default settings and leaves "
             "the file as it is.";
    case ReadFailure::None:
      break;
  }
  const std::string blocker = saveBlocker();
  if (blocker.empty()) return {};
  return "The settings file " + file + " cannot be saved: " + blocker +
         ". Settings changed while the program runs will not be kept.";
}

bool QtSettingsStore::flush() {
  if (!readable_) return false;
  QFileInfo info(path_);
  if (info.exists() && (!info.isFile() || !info.isWritable())) return false;
  const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
  QDir folder = QFileInfo(target).absoluteDir();
  if (!folder.exists() && !folder.mkpath(QStringLiteral("."))) return false;

  // The new content goes to a temporary file beside the old one (QSettings
  // writes it, itself through a save file and with its own lock); one
  // rename then puts it in place.
  static std::atomic<unsigned> serial{0};
  const QString temp =
      QStringLiteral("%1.%2-%3.tmp").arg(target).arg(QCoreApplication::applicationPid()).arg(serial++);
  bool ok = false;
  {
    QFile created(temp);
    ok = created.open(QIODevice::WriteOnly | QIODevice::NewOnly);
  }
  if (ok) {
    QSettings out(temp, QSettings::IniFormat);
    for (const auto& [sk, value] : values_) out.setValue(groupKey(sk.first, sk.second), fromCp1252(value));
    out.sync();
    ok = out.status() == QSettings::NoError;
  }
  if (ok && QFileInfo::exists(target)) QFile::setPermissions(temp, QFileInfo(target).permissions());
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(fsPath(temp), fsPath(target), ec);
    ok = !ec;
  }
  if (!ok) QFile::remove(temp);
  return ok;
}

}  // namespace k21::platform
