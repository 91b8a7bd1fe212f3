// The board's web page as the windows see it: what section "Web" of the
// settings says (Port, Network, Room), what the command line sets for one
// run, and the port through which Preferences turns the page's server on,
// off or onto another port while the program runs. The server itself is
// the platform's (platform/web_page_control.h).
#pragma once

#include <string>

#include "core/settings_store.h"

namespace k21::display {

inline constexpr const char* kWebSection = "Web";
inline constexpr const char* kWebPortKey = "Port";
inline constexpr const char* kWebNetworkKey = "Network";
inline constexpr const char* kWebRoomKey = "Room";
// The port Preferences offers when none is stored.
inline constexpr int kWebDefaultPort = 8021;
// Ports below this one are the system's own services'; Preferences offers
// only ports from here to 65535.
inline constexpr int kWebLowestPort = 1024;

struct WebPageSettings {
  int port = 0;  // 0: not served
  // Every network interface; otherwise the loopback address only.
  bool network = false;
  std::string room;  // code page 1252, as the settings hold it
  bool operator==(const WebPageSettings&) const = default;
};

// What "--web PORT" and "--web-network" set for this run: they come before
// the settings, which they leave as they are.
struct WebPageCommandLine {
  int port = 0;  // 0: no --web
  bool network = false;
  bool any() const { return port != 0 || network; }
};

// Section "Web" as stored: a Port that is no number from 0 to 65535 is 0
// (off); Network is on only as "1".
WebPageSettings readWebPageSettings(core::SettingsStore& store);
// Stores `s` in section "Web", touching only the keys whose meaning
// changes, so a file written by hand keeps its spelling, and nothing is
// added to a file that never had the section while the page stays off.
void writeWebPageSettings(core::SettingsStore& store, const WebPageSettings& s);
// The settings the page is served with this run: the command line first.
WebPageSettings withCommandLine(WebPageSettings stored, const WebPageCommandLine& commandLine);

// "8021" (blanks around it allowed) as a port from 1 to 65535; false for
// anything else.
bool parseWebPort(const std::string& text, int& port);

// Where the page is served, or why it is not.
struct WebPageStatus {
  bool served = false;
  int port = 0;  // served: the port it listens on
  bool network = false;
  // Served: the address to open from another device (open to the network)
  // or on this PC (loopback only), "http://192.168.1.20:8021/".
  std::string address;
  // Asked for but not served: why (code page 1252), e.g. the port is in use.
  std::string problem;
};

class WebPageControl {
 public:
  virtual ~WebPageControl() = default;
  virtual WebPageCommandLine commandLine() const = 0;
  // Serves the page as `stored` says, with the command line's values first:
  // port 0 stops it; another port or network moves it; the same ones keep
  // the running server (and its viewers) as they are, and a new room reaches
  // the viewers without a new server. Returns where it is served now.
  virtual WebPageStatus serve(const WebPageSettings& stored) = 0;
  virtual WebPageStatus status() const = 0;
};

}  // namespace k21::display
