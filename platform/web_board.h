// The board's web page wired to a running relay: the frames the output
// window sends go into a web feed, its status is looked at once a second
// (and whenever a frame goes out), and every message the feed builds is
// handed to the web server.
//
// Settings, section "Web": Port (0 or missing: off), Network (1: listen on
// every network interface; otherwise the loopback address only), Room (the
// name the page shows).
#pragma once

#include <QTimer>
#include <memory>
#include <string>

#include "core/nox.h"
#include "core/settings_store.h"
#include "display/web_feed.h"
#include "platform/web_view.h"

namespace k21::display {
class frmOutDW;
}

namespace k21::platform {

struct WebSettings {
  int port = 0;
  bool network = false;
  std::string room;  // UTF-8
};
WebSettings readWebSettings(core::SettingsStore& store);

// "--web PORT" and "--web-network" among `args` (each taken out of it);
// false with the reason when PORT is not a port number.
bool takeWebOptions(std::vector<std::string>& args, WebSettings& settings, std::string& why);

class WebBoard {
 public:
  // `timed`: a timer of the event loop samples the status once a second
  // (the program); without it the owner calls sample() (the relay).
  WebBoard(core::Nox& nox, const WebSettings& settings, bool timed);
  bool start(std::string& why);
  quint16 port() const { return view_.port(); }

  // The output window whose frames are read; null: none.
  void attach(const std::shared_ptr<display::frmOutDW>& out);
  void sample();
  // Samples when a second has passed since the last one.
  void sampleNow();

  const display::WebFeed& feed() const { return feed_; }
  const WebView& view() const { return view_; }

 private:
  core::Nox& nox_;
  WebSettings settings_;
  WebView view_;
  display::WebFeed feed_;
  std::weak_ptr<display::frmOutDW> out_;
  QTimer timer_;
  std::int64_t lastSampleMs_ = -1;

 public:
  // Serves the page with `settings` from now on (port 0: stops it): a new
  // port or network closes the old one and listens on the new one; the
  // feed and the board it has read go on, so the page shows the board as
  // it is at once. A new room reaches the viewers without a new server.
  // False with the reason when it cannot listen (then nothing is served).
  bool serve(const WebSettings& settings, std::string& why);
  // Closes the port and drops every viewer; the feed goes on reading.
  void stop();
  bool serving() const { return view_.running(); }
  const WebSettings& settings() const { return settings_; }
};

}  // namespace k21::platform
