/*
 * Moves serial settings between a settings store, a port control and display text, with a table of
 * section name, defaults and stop-bits rule for each link. Loading checks every stored value on
 * its own, so one bad value costs only that value its setting, and the replacements are gathered
 * into one message. Saving takes the values from the control, not from the record that was loaded.
 * The overloads taking a Nox only pick out its store and message boxes and forward to the others.
 */
#include "serial/port_settings.h"

#include <limits>

#include "core/nox.h"

namespace k21::serial {
namespace {

const LinkInfo kOutput{"DWPort", {2, 9600, kParityNone, 8, kStopOne}, false};
const LinkInfo kAscii{"AsciiPort", {1, 9600, kParityNone, 8, kStopOne}, false};
const LinkInfo kL21{"L21Port", {1, 1200, kParityOdd, 7, kStopOne}, true};

// One key: the stored text if it is a whole number in range, else the default.
Long readKey(core::SettingsStore& store, const char* section, const char* key, Long def, bool (*valid)(long long),
             std::vector<SettingProblem>& problems) {
  std::string text = store.get(section, key, std::to_string(def));
  long long v = 0;
  // The Long limits given to the parser make the later cast lossless, and the range check runs
  // only after a successful parse. For example, data bits "9" parses but fails 5..8, so the output
  // link gets 8 and a problem entry.
  if (core::parseInteger(text, std::numeric_limits<Long>::min(), std::numeric_limits<Long>::max(), v) && valid(v))
    return static_cast<Long>(v);
  problems.push_back({section, key, text, def});
  return def;
}

}  // namespace

const LinkInfo& linkInfo(Link link) {
  switch (link) {
    case Link::Output:
      return kOutput;
    case Link::Ascii:
      return kAscii;
    case Link::L21Serial:
      // Leaves the switch for the final return, so a value outside the enumeration also gets a
      // valid reference.
      break;
  }
  return kL21;
}

bool validPort(long long v) { return v >= 1 && v <= 8; }
bool validBaud(long long v) { return v >= 1 && v <= std::numeric_limits<Long>::max(); }
bool validParity(long long v) { return v >= kParityNone && v <= kParitySpace; }
bool validDataBits(long long v) { return v >= 5 && v <= 8; }
bool validStopBits(long long v) { return v >= kStopOne && v <= kStopTwo; }

LoadedSettings readPortSettings(core::SettingsStore& store, Link link) {
  const LinkInfo& info = linkInfo(link);
  const SerialSettings& d = info.defaults;
  LoadedSettings out;
  out.settings.port = readKey(store, info.section, kKeyPort, d.port, validPort, out.problems);
  out.settings.baud = readKey(store, info.section, kKeyBaud, d.baud, validBaud, out.problems);
  out.settings.parity = readKey(store, info.section, kKeyParity, d.parity, validParity, out.problems);
  out.settings.dataBits = readKey(store, info.section, kKeyDataBits, d.dataBits, validDataBits, out.problems);
  // Where stop bits are not stored, a stray key in the section is neither used nor reported.
  out.settings.stopBits =
      info.storesStopBits ? readKey(store, info.section, kKeyStopBits, d.stopBits, validStopBits, out.problems)
                          : d.stopBits;
  return out;
}

std::string problemMessage(const std::vector<SettingProblem>& problems) {
  std::string text;
  for (const auto& p : problems) {
    if (!text.empty()) text += "\r\n";
    text += "The stored serial setting \"" + p.key + "\" in section \"" + p.section + "\" (\"" + p.stored +
            "\") cannot be used; using " + std::to_string(p.used) + ".";
  }
  return text;
}

void applySettings(const SerialSettings& s, SerialPortControl& port, bool withStopBits) {
  port.setPort(s.port);
  port.setBaud(s.baud);
  port.setParity(s.parity);
  port.setDataBits(s.dataBits);
  // When skipped, the control keeps the stop bits it already had; the default in the record does
  // not reach it.
  if (withStopBits) port.setStopBits(s.stopBits);
}

SerialSettings settingsOf(const SerialPortControl& port) {
  // The order must match the member order of SerialSettings: all five are Long, so a swap would
  // still compile.
  return {port.port(), port.baud(), port.parity(), port.dataBits(), port.stopBits()};
}

bool loadPortSettings(core::SettingsStore& store, forms::MessageBoxes& messages, Link link,
                      SerialPortControl& port) {
  LoadedSettings loaded = readPortSettings(store, link);
  // Applied before any message is shown, so the control already holds the replacements when the
  // operator reads about them.
  applySettings(loaded.settings, port, linkInfo(link).storesStopBits);
  if (loaded.problems.empty()) return true;
  messages.message(problemMessage(loaded.problems));
  return false;
}

bool loadPortSettings(core::Nox& nox, Link link, SerialPortControl& port) {
  return loadPortSettings(nox.settings(), nox.env().messages, link, port);
}

void savePortSettings(core::SettingsStore& store, Link link, const SerialPortControl& port) {
  const LinkInfo& info = linkInfo(link);
  core::writeInteger(store, info.section, kKeyPort, port.port());
  core::writeInteger(store, info.section, kKeyBaud, port.baud());
  core::writeInteger(store, info.section, kKeyParity, port.parity());
  core::writeInteger(store, info.section, kKeyDataBits, port.dataBits());
  if (info.storesStopBits) core::writeInteger(store, info.section, kKeyStopBits, port.stopBits());
}

void savePortSettings(core::Nox& nox, Link link, const SerialPortControl& port) {
  savePortSettings(nox.settings(), link, port);
}

std::string describeSettings(const SerialSettings& s) {
  const char* parity = "?";
  switch (s.parity) {
    case kParityNone: parity = "n"; break;
    case kParityOdd: parity = "o"; break;
    case kParityEven: parity = "e"; break;
    case kParityMark: parity = "m"; break;
    case kParitySpace: parity = "s"; break;
    default: break;
  }
  // Stop bits are codes, not counts: code 1 shows as "1.5". The Line-21 defaults (port 1, 1200
  // baud, odd, 7, code 0) come out as "1:1200,o,7,1".
  const char* stop = s.stopBits == kStopOne ? "1" : s.stopBits == kStopTwo ? "2" : "1.5";
  return std::to_string(s.port) + ":" + std::to_string(s.baud) + "," + parity + "," + std::to_string(s.dataBits) +
         "," + stop;
}

std::string describePort(const SerialPortControl& port) { return describeSettings(settingsOf(port)); }

}  // namespace k21::serial
