#include "platform/qt_settings_store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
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
  if (!info.isFile() || !probe.open(QIODevice::ReadOnly)) {
    readable_ = false;
    return;
  }
  probe.close();
  QSettings file(path_, QSettings::IniFormat);
  if (file.status() != QSettings::NoError) {
    readable_ = false;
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
