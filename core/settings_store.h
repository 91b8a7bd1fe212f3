// The per-user settings store: text values addressed by section and key
// under the application name "Kestrova21", read with a default.
#pragma once

#include <map>
#include <string>
#include <utility>

#include "forms/text.h"

namespace k21::core {

inline constexpr const char* kAppName = "Kestrova21";

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // Values are code page 1252 text inside the program.
  virtual std::string get(const std::string& section, const std::string& key, const std::string& def) = 0;
  virtual void set(const std::string& section, const std::string& key, const std::string& value) = 0;
  // Writes everything to disk. A failed write leaves the old file whole and
  // returns false; saveFailure() then says why.
  virtual bool flush() = 0;
  // Why the stored settings cannot be used as they are (the file cannot be
  // read, or cannot be saved), as a message for the operator; empty when
  // there is nothing to tell. Start-up tells it once.
  virtual std::string problem() const { return {}; }
  // Why the last flush() did not save, as a message for the operator that
  // names the file and the reason; empty after a flush that saved. A save
  // refused for a reason problem() gives is told in the same words.
  virtual std::string saveFailure() const { return {}; }
};

// Typed reads with the store's text rules. A value that cannot be read as
// its type gives the default; `bad` (if given) is set when that happened.
bool readBool(SettingsStore& s, const std::string& section, const std::string& key, bool def,
              bool* bad = nullptr);
Integer readInteger(SettingsStore& s, const std::string& section, const std::string& key, Integer def,
                    bool* bad = nullptr);
Long readLong(SettingsStore& s, const std::string& section, const std::string& key, Long def,
              bool* bad = nullptr);
void writeBool(SettingsStore& s, const std::string& section, const std::string& key, bool v);
void writeInteger(SettingsStore& s, const std::string& section, const std::string& key, Long v);

// Parses the stored text forms; empty optional when the text is not of the type.
// Boolean: "True"/"False" in any case, or a number (0 False, other True).
bool parseBool(const std::string& text, bool& out);
// Integer: optional blanks, optional sign, decimal digits, optional blanks; in range.
bool parseInteger(const std::string& text, long long min, long long max, long long& out);

// A store held in memory (tests, and the demo, which must not touch the
// user's settings).
class MemorySettingsStore : public SettingsStore {
 public:
  std::string get(const std::string& section, const std::string& key, const std::string& def) override;
  void set(const std::string& section, const std::string& key, const std::string& value) override;
  bool flush() override {
    ++flushes;
    return failWith.empty();
  }
  std::string saveFailure() const override { return failWith; }
  std::map<std::pair<std::string, std::string>, std::string> values;
  int flushes = 0;
  // When set, every flush fails with this reason (tests).
  std::string failWith;
};

}  // namespace k21::core
