/*
 * Parses port numbers and carries the web page's settings between the store and a plain struct,
 * with the command line's values laid over them.
 */
#include "display/web_page.h"

#include <charconv>

namespace k21::display {

namespace {

std::string trimmed(const std::string& s) {
  const std::size_t first = s.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// 0 to 65535, digits only.
bool parsePortNumber(const std::string& text, int& port) {
  int v = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  // from_chars accepts a leading minus for an int, so "-0" has to be refused here.
  if (begin == end || *begin < '0' || *begin > '9') return false;
  const auto [stop, ec] = std::from_chars(begin, end, v);
  // "80x" stops early and "70000" is too large; on failure port keeps its old value.
  if (ec != std::errc() || stop != end || v > 65535) return false;
  port = v;
  return true;
}

}  // namespace

bool parseWebPort(const std::string& text, int& port) {
  int v = 0;
  // Zero means "not served" in the settings, so it is refused as a port to serve on.
  if (!parsePortNumber(trimmed(text), v) || v == 0) return false;
  port = v;
  return true;
}

WebPageSettings readWebPageSettings(core::SettingsStore& store) {
  WebPageSettings s;
  int port = 0;
  if (parsePortNumber(store.get(kWebSection, kWebPortKey, "0"), port)) s.port = port;
  s.network = store.get(kWebSection, kWebNetworkKey, "0") == "1";
  s.room = store.get(kWebSection, kWebRoomKey, "");
  return s;
}

void writeWebPageSettings(core::SettingsStore& store, const WebPageSettings& s) {
  const WebPageSettings now = readWebPageSettings(store);
  // Compares parsed values, not spelling: a stored "abc" reads as 0, so saving port 0 leaves it
  // alone.
  if (now.port != s.port) store.set(kWebSection, kWebPortKey, std::to_string(s.port));
  if (now.network != s.network) store.set(kWebSection, kWebNetworkKey, s.network ? "1" : "0");
  if (now.room != s.room) store.set(kWebSection, kWebRoomKey, s.room);
}

WebPageSettings withCommandLine(WebPageSettings stored, const WebPageCommandLine& commandLine) {
  if (commandLine.port != 0) stored.port = commandLine.port;
  // The command line can open the page to the network but cannot close it.
  stored.network = stored.network || commandLine.network;
  return stored;
}

}  // namespace k21::display
