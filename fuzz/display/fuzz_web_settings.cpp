// Any stored text as section "Web" of the settings, and any text typed as
// the web page's port: the input is split at line feeds into Port, Network,
// Room (keys after the last piece are missing) and the typed port.
//
// What must hold: a stored port is used exactly when it is digits only and
// at most 65535, otherwise the page is off; the network is open only for
// "1"; the room is kept as stored; writing back what was read touches no
// key, and what is written reads back the same; a typed port is taken
// exactly when, blanks around it aside, it is digits only from 1 to 65535;
// the command line's port and network come first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings_store.h"
#include "display/web_page.h"
#include "fuzz/fuzz_check.h"

namespace {

using namespace k21;

// Counts what is written, so that a write of nothing new can be told.
class CountingStore : public core::MemorySettingsStore {
 public:
  void set(const std::string& section, const std::string& key, const std::string& value) override {
    ++sets;
    MemorySettingsStore::set(section, key, value);
  }
  int sets = 0;
};

// The digits-only rule written out a second time; -1 when it does not hold.
long long digitsValue(std::string_view t) {
  if (t.empty() || t.size() > 12) return -1;
  long long v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string_view stripBlanks(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
  return t;
}

bool allDigits(std::string_view t) {
  if (t.empty()) return false;
  for (char c : t)
    if (c < '0' || c > '9') return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> pieces;
  std::size_t at = 0;
  while (at <= in.size() && pieces.size() < 4) {
    const std::size_t end = std::min(in.find('\n', at), in.size());
    pieces.emplace_back(in.substr(at, end - at));
    at = end + 1;
  }
  const char* keys[] = {display::kWebPortKey, display::kWebNetworkKey, display::kWebRoomKey};
  CountingStore store;
  for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) store.set(display::kWebSection, keys[i], pieces[i]);

  const display::WebPageSettings s = display::readWebPageSettings(store);
  K21_FUZZ_CHECK(s.port >= 0 && s.port <= 65535);
  if (!pieces.empty()) {
    const std::string_view port = pieces[0];
    // Digits only (any number of leading zeros) up to 65535: that port.
    bool used = allDigits(port);
    if (used) {
      const std::string_view significant = port.substr(std::min(port.find_first_not_of('0'), port.size()));
      const long long v = digitsValue(significant.empty() ? "0" : significant);
      used = v >= 0 && v <= 65535;
      if (used) K21_FUZZ_CHECK(s.port == v);
    }
    if (!used) K21_FUZZ_CHECK(s.port == 0);
  } else {
    K21_FUZZ_CHECK(s.port == 0);
  }
  K21_FUZZ_CHECK(s.network == (pieces.size() > 1 && pieces[1] == "1"));
  K21_FUZZ_CHECK(s.room == (pieces.size() > 2 ? pieces[2] : std::string()));

  // Writing back what was read changes nothing.
  const int before = store.sets;
  display::writeWebPageSettings(store, s);
  K21_FUZZ_CHECK(store.sets == before);

  // Anything written reads back the same.
  display::WebPageSettings other = s;
  other.port = pieces.size() > 3 ? static_cast<int>(pieces[3].size() * 257 % 65536) : 8021;
  other.network = !s.network;
  other.room = pieces.size() > 3 ? pieces[3] : std::string("Screen 1");
  display::writeWebPageSettings(store, other);
  K21_FUZZ_CHECK(display::readWebPageSettings(store) == other);

  // The typed port.
  const std::string typed = pieces.size() > 3 ? pieces[3] : std::string(in);
  int port = -7;
  const bool taken = display::parseWebPort(typed, port);
  const std::string_view t = stripBlanks(typed);
  bool expected = allDigits(t);
  if (expected) {
    const std::string_view significant = t.substr(std::min(t.find_first_not_of('0'), t.size()));
    const long long v = digitsValue(significant.empty() ? "0" : significant);
    expected = v >= 1 && v <= 65535;
    if (expected && taken) K21_FUZZ_CHECK(port == v);
  }
  K21_FUZZ_CHECK(taken == expected);
  if (!taken) K21_FUZZ_CHECK(port == -7);

  // The command line first.
  const display::WebPageSettings cl = display::withCommandLine(s, {taken ? port : 0, s.room.size() % 2 == 1});
  K21_FUZZ_CHECK(cl.port == (taken ? port : s.port));
  K21_FUZZ_CHECK(cl.network == (s.network || s.room.size() % 2 == 1));
  K21_FUZZ_CHECK(cl.room == s.room);
  return 0;
}
