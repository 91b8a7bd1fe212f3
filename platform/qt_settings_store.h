// The settings store on disk: an INI file read through QSettings.
//
// The file is the one named by the environment variable KESTROVA21_SETTINGS,
// or Kestrova21/Kestrova21.ini in the per-user configuration folder. Section
// "General" is the file's [General] group, every other section its own
// group; keys are kept as given. Text is UTF-8 in the file and code page
// 1252 inside the program.
//
// The store reads the whole file once, keeps the values in memory and
// writes the whole file on flush(), through a temporary file in the same
// folder that then replaces the old one, so a save never leaves a
// half-written file. A file that cannot be read (no permission, not a
// settings file: not UTF-8 text, control bytes, lines that are neither a
// section, a comment nor a key=value) gives the defaults and is never
// overwritten; neither is a read-only file or one in a folder that cannot
// be written. flush() then returns false and the old file stays as it was,
// and problem() says so for the operator.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <utility>

#include "core/settings_store.h"

namespace k21::platform {

class QtSettingsStore : public core::SettingsStore {
 public:
  // The file of KESTROVA21_SETTINGS, or the per-user one.
  QtSettingsStore();
  explicit QtSettingsStore(QString path);

  std::string get(const std::string& section, const std::string& key, const std::string& def) override;
  void set(const std::string& section, const std::string& key, const std::string& value) override;
  bool flush() override;
  std::string problem() const override;

  const QString& path() const { return path_; }
  // False when the file existed but could not be read as settings; such a
  // file is left alone.
  bool readable() const { return readable_; }

  static QString defaultPath();

 private:
  enum class ReadFailure { None, NoPermission, NotSettings };
  void load();
  // Why a flush would fail before it writes anything; empty when it can go ahead.
  std::string saveBlocker() const;

  QString path_;
  bool readable_ = true;
  ReadFailure failure_ = ReadFailure::None;
  std::map<std::pair<std::string, std::string>, std::string> values_;  // 1252 text
};

}  // namespace k21::platform
