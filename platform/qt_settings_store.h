// The settings store on disk: an INI file the store reads and writes itself.
//
// The file is the one named by the environment variable KESTROVA21_SETTINGS,
// or Kestrova21/Kestrova21.ini in the per-user configuration folder. Section
// "General" is the file's [General] group (keys above the first section
// belong to it too), every other section its own group; sections and keys
// are kept as given.
//
// Reading. Only a regular file of at most kMaxFileBytes is read, and no more
// than that is ever taken from it. Text is UTF-8 (a byte-order mark
// allowed); a file that is not valid UTF-8 is read as code page 1252, as an
// editor of this code page saves it. A line is blank, a comment (";" or "#"
// first), a section ("[...]") or key=value; any other line is skipped and
// named in problem(). A value is the text after the first "=", blanks around
// it trimmed, kept whole (a ";" or "," inside it is part of it); a value in
// double quotes may hold \" \\ \n \r \t and \xHH escapes. Only a file that is
// not text at all (it holds NUL bytes), one that cannot be read, one too
// large and one behind another user's link give the defaults; such a file is
// never overwritten.
//
// Writing. flush() writes only when something changed, the whole file
// through a temporary file in the same folder that then takes the file's
// name (one rename: a save never leaves a half-written file, and what was
// written is synced to the disk first). The file keeps its lines as they
// were: comments, skipped lines and the order of keys stay, changed values
// are replaced in place, new keys are added to their section. A file read
// as code page 1252 is written back in it, unless those bytes would now read
// as UTF-8 (its only bytes that were not UTF-8 replaced); otherwise UTF-8. Leftovers of a
// save that was killed (temporary and lock files of processes that are
// gone) are removed at the next save.
//
// Links. A symbolic link at the settings path is followed only when it (and
// every link after it) belongs to the user running the program or to root;
// another user's link is neither read nor written, and stays as it is. No
// folder is ever made through a link: a missing folder is created only for
// a path that is not a link.
#pragma once

#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/settings_store.h"

namespace k21::platform {

class QtSettingsStore : public core::SettingsStore {
 public:
  // A settings file is a few KiB; anything above this is not one.
  static constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;

  // The file of KESTROVA21_SETTINGS, or the per-user one.
  QtSettingsStore();
  explicit QtSettingsStore(QString path);

  std::string get(const std::string& section, const std::string& key, const std::string& def) override;
  void set(const std::string& section, const std::string& key, const std::string& value) override;
  bool flush() override;
  std::string problem() const override;
  std::string saveFailure() const override { return saveFailure_; }

  const QString& path() const { return path_; }
  // False when the file existed but could not be read as settings; such a
  // file is left alone.
  bool readable() const { return readFailure_.empty(); }
  // Lines of the file that are not settings (1-based numbers), skipped.
  const std::vector<int>& skippedLines() const { return skipped_; }

  static QString defaultPath();

 private:
  // One line of the file as read (or as last written).
  struct Line {
    enum class Kind { Other, Section, Value } kind = Kind::Other;
    QString raw;          // the line as the file has it
    std::string section;  // Section: its name; Value: the section it is in (1252)
    std::string key;      // Value: the key (1252)
    QString value;        // Value: the value the line holds
  };
  // Where a save goes: the file itself, or the end of the links at its path.
  struct Target {
    QString file;
    bool throughLink = false;
    std::string refusal;  // why it must not be written; empty when it may
  };

  void load();
  void parse(const QString& text);
  Target resolve() const;
  // Why a flush would be refused before it writes anything; empty when it can go ahead.
  std::string saveBlocker(const Target& target) const;
  std::string fileName() const;
  // The file's new text; `next` receives its lines.
  QByteArray compose(std::vector<Line>& next) const;
  bool write(const Target& target, const QByteArray& bytes, std::string& why);

  QString path_;
  std::string readFailure_;  // the sentence for the operator; empty when the file was usable
  std::vector<Line> lines_;
  std::vector<int> skipped_;
  std::vector<QString> skippedText_;
  std::map<std::pair<std::string, std::string>, QString> values_;  // (section, key) in 1252 -> text
  bool cp1252File_ = false;
  QString newline_;
  bool dirty_ = false;
  std::string saveFailure_;
};

}  // namespace k21::platform
