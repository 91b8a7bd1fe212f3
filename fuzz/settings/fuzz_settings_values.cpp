// Any stored text as the values of a settings file: the input is split at
// line feeds and each piece becomes the value of the next key of the table
// below (keys after the last piece are missing). Then everything that reads
// settings reads them: the typed reads, the preferences' load, the three
// serial links' port settings and the load that reports unusable ones.
//
// What must hold: a read gives either the stored value, by the text rules,
// or the default with the value reported as bad; what is written back reads
// back the same, with nothing reported; the startup caption splits into at
// most three trimmed, non-empty lines without a break mark; a link's
// settings are always valid, each stored value is used exactly when it is a
// valid whole number, every other one is named in the one message.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/nox.h"
#include "core/settings_store.h"
#include "forms/testing/fake_environment.h"
#include "fuzz/fuzz_check.h"
#include "serial/port_settings.h"
#include "serial/testing/fake_serial_port.h"

namespace {

using namespace k21;
using k21::serial::Link;

struct Key {
  const char* section;
  const char* key;
};

// In the order the input's pieces fill them.
constexpr std::array<Key, 20> kKeys = {{
    {"General", "BeepOnMessage"},
    {"General", "DoStartupBarker"},
    {"General", "StartupBarker"},
    {"General", "ExitDisplayTask"},
    {"General", "Obfuscate"},
    {"General", "ObfuscateType"},
    {"General", "InputFilterType"},
    {"L21Port", "port"},
    {"L21Port", "baud"},
    {"L21Port", "parity"},
    {"L21Port", "databits"},
    {"L21Port", "stopbits"},
    {"DWPort", "port"},
    {"DWPort", "baud"},
    {"DWPort", "parity"},
    {"DWPort", "databits"},
    {"AsciiPort", "port"},
    {"AsciiPort", "baud"},
    {"AsciiPort", "parity"},
    {"AsciiPort", "databits"},
}};

std::string_view stripBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

// The stored whole-number rule, written out a second time: blanks around an
// optional sign and at least one decimal digit, the value within range.
std::optional<long long> wholeNumber(std::string_view text, long long min, long long max) {
  std::string_view t = stripBlanks(text);
  bool negative = false;
  if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
    negative = t.front() == '-';
    t.remove_prefix(1);
  }
  if (t.empty()) return std::nullopt;
  for (char c : t)
    if (c < '0' || c > '9') return std::nullopt;
  while (t.size() > 1 && t.front() == '0') t.remove_prefix(1);
  if (t.size() > 15) return std::nullopt;  // far beyond every range read here
  long long v = 0;
  for (char c : t) v = v * 10 + (c - '0');
  if (negative) v = -v;
  if (v < min || v > max) return std::nullopt;
  return v;
}

// The stored Boolean rule: "True"/"False" in any case, or a number (an
// optional sign, digits with at most one point), 0 being False.
std::optional<bool> booleanText(std::string_view text) {
  std::string t(stripBlanks(text));
  for (char& c : t) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (t == "true") return true;
  if (t == "false") return false;
  std::string_view n = t;
  if (!n.empty() && (n.front() == '+' || n.front() == '-')) n.remove_prefix(1);
  bool digits = false, point = false, nonZero = false;
  for (char c : n) {
    if (c >= '0' && c <= '9') {
      digits = true;
      nonZero = nonZero || c != '0';
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return nonZero;
}

void checkBool(core::MemorySettingsStore& store, const Key& k, bool def) {
  const std::string stored = store.get(k.section, k.key, def ? "1" : "0");
  bool bad = false;
  const bool v = core::readBool(store, k.section, k.key, def, &bad);
  const std::optional<bool> expected = booleanText(stored);
  K21_FUZZ_CHECK(bad == !expected.has_value());
  K21_FUZZ_CHECK(v == expected.value_or(def));
  core::MemorySettingsStore back;
  core::writeBool(back, k.section, k.key, v);
  bad = false;
  K21_FUZZ_CHECK(core::readBool(back, k.section, k.key, !v, &bad) == v && !bad);
}

template <class T>
void checkWhole(core::MemorySettingsStore& store, const Key& k, T def,
                T (*read)(core::SettingsStore&, const std::string&, const std::string&, T, bool*)) {
  const std::string stored = store.get(k.section, k.key, std::to_string(def));
  bool bad = false;
  const T v = read(store, k.section, k.key, def, &bad);
  const std::optional<long long> expected =
      wholeNumber(stored, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  K21_FUZZ_CHECK(bad == !expected.has_value());
  K21_FUZZ_CHECK(static_cast<long long>(v) == expected.value_or(def));
  core::MemorySettingsStore back;
  core::writeInteger(back, k.section, k.key, v);
  bad = false;
  K21_FUZZ_CHECK(read(back, k.section, k.key, static_cast<T>(v == 0 ? 1 : 0), &bad) == v && !bad);
}

// The program's main module without windows: only its settings are used.
class NoWindows : public core::WindowFactory {
 public:
  std::shared_ptr<core::MainWindow> makeMainWindow(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::L21Window> makeL21Serial(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::L21UsbWindow> makeL21USB(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeAscii(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeKey(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::InputFilterWindow> makeTDS(core::Nox&) override { return nullptr; }
  std::shared_ptr<core::OutputWindow> makeOutDW(core::Nox&) override { return nullptr; }
  void showAbout(core::Nox&, bool) override {}
  void showPrefs(core::Nox&) override {}
  void openHelp(core::Nox&) override {}
  void showAnsiTable(core::Nox&) override {}
};

struct Preferences {
  bool beep, doBarker, obfuscate;
  std::string barker;
  Integer exitTask, obfuscateType, filterType, lineCount;
  std::array<std::string, 4> lines;
  bool operator==(const Preferences&) const = default;
};

Preferences preferencesOf(const core::AppState& st) {
  return {st.BeepOnMessage, st.DoStartupBarker, st.Obfuscate,        st.StartupBarker, st.ExitDisplayTask,
          st.ObfuscateType, st.InputFilterType, st.StartupLineCount, st.StartupLines};
}

void checkPreferences(core::MemorySettingsStore& store) {
  static forms::testing::FakeEnvironment fx;
  static NoWindows windows;
  core::Nox nox(fx.env, store, windows);
  nox.loadSettings();
  const core::AppState& st = nox.state();
  // The caption's pieces between break marks, trimmed; the first three
  // that are not empty are the lines.
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t p = st.StartupBarker.find("<br>", start);
    std::string piece =
        trimSpaces(std::string_view(st.StartupBarker)
                       .substr(start, (p == std::string::npos ? st.StartupBarker.size() : p) - start));
    if (!piece.empty() && pieces.size() < 3) pieces.push_back(std::move(piece));
    if (p == std::string::npos) break;
    start = p + 4;
  }
  K21_FUZZ_CHECK(st.StartupLineCount == static_cast<Integer>(pieces.size()));
  for (std::size_t i = 1; i <= 3; ++i) {
    const std::string& line = st.StartupLines[i];
    K21_FUZZ_CHECK(line == (i <= pieces.size() ? pieces[i - 1] : std::string()));
    if (line.empty()) continue;
    K21_FUZZ_CHECK(line.front() != ' ' && line.back() != ' ');
    K21_FUZZ_CHECK(line.find("<br>") == std::string::npos);
  }

  // What is saved loads back as it was.
  const Preferences loaded = preferencesOf(st);
  nox.saveSettings();
  K21_FUZZ_CHECK(preferencesOf(st) == loaded);
  nox.state() = core::AppState{};
  nox.loadSettings();
  K21_FUZZ_CHECK(preferencesOf(nox.state()) == loaded);
}

bool describedWell(const std::string& d, const serial::SerialSettings& s) {
  const std::string parity = std::string(1, "noems"[s.parity]);
  const std::string stop = s.stopBits == serial::kStopOne   ? "1"
                           : s.stopBits == serial::kStopTwo ? "2"
                                                            : "1.5";
  return d == std::to_string(s.port) + ":" + std::to_string(s.baud) + "," + parity + "," +
                  std::to_string(s.dataBits) + "," + stop;
}

void checkLink(core::MemorySettingsStore& store, Link link) {
  const serial::LinkInfo& info = serial::linkInfo(link);
  const serial::LoadedSettings loaded = serial::readPortSettings(store, link);
  const serial::SerialSettings& s = loaded.settings;
  K21_FUZZ_CHECK(serial::validPort(s.port) && serial::validBaud(s.baud) &&
                     serial::validParity(s.parity) && serial::validDataBits(s.dataBits) &&
                     serial::validStopBits(s.stopBits));

  struct Field {
    const char* key;
    Long value, def;
    bool (*valid)(long long);
    bool read;
  };
  const Field fields[] = {
      {serial::kKeyPort, s.port, info.defaults.port, serial::validPort, true},
      {serial::kKeyBaud, s.baud, info.defaults.baud, serial::validBaud, true},
      {serial::kKeyParity, s.parity, info.defaults.parity, serial::validParity, true},
      {serial::kKeyDataBits, s.dataBits, info.defaults.dataBits, serial::validDataBits, true},
      {serial::kKeyStopBits, s.stopBits, info.defaults.stopBits, serial::validStopBits, info.storesStopBits},
  };
  std::size_t expectedProblems = 0;
  for (const Field& f : fields) {
    if (!f.read) {
      K21_FUZZ_CHECK(f.value == f.def);
      continue;
    }
    const std::string stored = store.get(info.section, f.key, std::to_string(f.def));
    std::optional<long long> v =
        wholeNumber(stored, std::numeric_limits<Long>::min(), std::numeric_limits<Long>::max());
    const bool usable = v && f.valid(*v);
    K21_FUZZ_CHECK(f.value == (usable ? static_cast<Long>(*v) : f.def));
    std::size_t named = 0;
    for (const auto& p : loaded.problems) {
      if (p.key != f.key) continue;
      ++named;
      K21_FUZZ_CHECK(p.section == info.section && p.stored == stored && p.used == f.def);
    }
    K21_FUZZ_CHECK(named == (usable ? 0u : 1u));
    expectedProblems += usable ? 0 : 1;
  }
  K21_FUZZ_CHECK(loaded.problems.size() == expectedProblems);
  const std::string message = serial::problemMessage(loaded.problems);
  K21_FUZZ_CHECK(message.empty() == loaded.problems.empty());
  K21_FUZZ_CHECK(describedWell(serial::describeSettings(s), s));

  // The load into a serial control: the same settings, one message at most.
  forms::testing::FakeMessages messages;
  serial::testing::FakeSerialPort port;
  const bool clean = serial::loadPortSettings(store, messages, link, port);
  K21_FUZZ_CHECK(clean == loaded.problems.empty());
  K21_FUZZ_CHECK(messages.shown.size() == (clean ? 0u : 1u));
  if (!clean) K21_FUZZ_CHECK(messages.shown[0] == message);
  serial::SerialSettings inPort = serial::settingsOf(port);
  K21_FUZZ_CHECK(inPort.port == s.port && inPort.baud == s.baud && inPort.parity == s.parity &&
                     inPort.dataBits == s.dataBits);
  if (info.storesStopBits) K21_FUZZ_CHECK(inPort.stopBits == s.stopBits);

  // Saved and read again: the same, nothing to report.
  core::MemorySettingsStore saved;
  serial::savePortSettings(saved, link, port);
  const serial::LoadedSettings again = serial::readPortSettings(saved, link);
  K21_FUZZ_CHECK(again.problems.empty());
  K21_FUZZ_CHECK(again.settings == s);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  core::MemorySettingsStore store;
  std::size_t at = 0;
  for (const Key& k : kKeys) {
    if (at > in.size()) break;
    std::size_t end = in.find('\n', at);
    if (end == std::string_view::npos) end = in.size();
    store.set(k.section, k.key, std::string(in.substr(at, end - at)));
    at = end + 1;
  }

  checkBool(store, kKeys[0], false);
  checkBool(store, kKeys[1], true);
  checkBool(store, kKeys[4], false);
  checkWhole<Integer>(store, kKeys[3], 1, core::readInteger);
  checkWhole<Integer>(store, kKeys[5], 0, core::readInteger);
  checkWhole<Integer>(store, kKeys[6], 1, core::readInteger);
  for (const Key& k : kKeys) checkWhole<Long>(store, k, 0, core::readLong);
  checkPreferences(store);
  checkLink(store, Link::L21Serial);
  checkLink(store, Link::Output);
  checkLink(store, Link::Ascii);
  return 0;
}
