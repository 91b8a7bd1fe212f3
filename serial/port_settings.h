// The settings of one serial link: the record, its storage per link in the
// settings store, and the short description shown on a window's Setup
// button (e.g. "2:9600,n,8,1").
#pragma once

#include <string>
#include <vector>

#include "core/settings_store.h"
#include "forms/ports.h"
#include "forms/text.h"
#include "serial/serial_port_control.h"

namespace k21::core {
class Nox;
}

namespace k21::serial {

// The three windows that own a serial port.
enum class Link { Output, Ascii, L21Serial };

struct SerialSettings {
  Long port = 1;
  Long baud = 9600;
  Long parity = kParityNone;
  Long dataBits = 8;
  Long stopBits = kStopOne;
  bool operator==(const SerialSettings&) const = default;
};

// Keys of a link's section.
inline constexpr const char* kKeyPort = "port";
inline constexpr const char* kKeyBaud = "baud";
inline constexpr const char* kKeyParity = "parity";
inline constexpr const char* kKeyDataBits = "databits";
inline constexpr const char* kKeyStopBits = "stopbits";

struct LinkInfo {
  const char* section;      // "DWPort", "AsciiPort", "L21Port"
  SerialSettings defaults;  // used for a missing or unusable key
  bool storesStopBits;      // only the Line-21 link keeps its stop bits
};
const LinkInfo& linkInfo(Link link);

// The ranges a stored or entered value must fall in.
bool validPort(long long v);      // 1..8
bool validBaud(long long v);      // any whole number above 0
bool validParity(long long v);    // 0..4
bool validDataBits(long long v);  // 5..8
bool validStopBits(long long v);  // 0..2

// A stored value that could not be used; `used` is the default put in its place.
struct SettingProblem {
  std::string section;
  std::string key;
  std::string stored;
  Long used = 0;
};

struct LoadedSettings {
  SerialSettings settings;
  std::vector<SettingProblem> problems;
};

// Reads the link's section (four keys, five for the Line-21 link), each with
// its default; a value that is not a whole number or is out of range gives
// the default and a problem entry. The stop bits of the output and ASCII
// links are not read: `settings.stopBits` is then the default (one).
LoadedSettings readPortSettings(core::SettingsStore& store, Link link);

// One message naming every unusable value (empty when there is none).
std::string problemMessage(const std::vector<SettingProblem>& problems);

// Sets port, baud, parity, data bits and, when `withStopBits`, stop bits, in
// that order.
void applySettings(const SerialSettings& s, SerialPortControl& port, bool withStopBits);
// The five properties of the control.
SerialSettings settingsOf(const SerialPortControl& port);

// Reads the link's stored settings into the control. Unusable values are
// replaced by their defaults and reported in one message box per call.
// Returns false when something had to be replaced.
bool loadPortSettings(core::SettingsStore& store, forms::MessageBoxes& messages, Link link,
                      SerialPortControl& port);
bool loadPortSettings(core::Nox& nox, Link link, SerialPortControl& port);

// Stores the control's properties under the link's keys as decimal text
// (the output and ASCII links without stop bits).
void savePortSettings(core::SettingsStore& store, Link link, const SerialPortControl& port);
void savePortSettings(core::Nox& nox, Link link, const SerialPortControl& port);

// "port:baud,parity,databits,stopbits". Parity letters n o e m s (other
// codes "?"); stop bits "1" for code 0, "2" for code 2, "1.5" otherwise.
std::string describeSettings(const SerialSettings& s);
std::string describePort(const SerialPortControl& port);

}  // namespace k21::serial
