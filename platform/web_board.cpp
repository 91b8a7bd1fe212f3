/*
 * Carries a relay's output to its web page. Frames from the attached window and status samples
 * enter feed_, and each message the feed builds goes through its callback to view_, which hands it
 * to the server's own thread. Feed and server are independent: serve() and stop() open and close
 * the port while the feed keeps its state, so a restarted server can be given the current message
 * at once.
 */
#include "platform/web_board.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <charconv>

#include "display/frmOutDW.h"
#include "display/web_page.h"
#include "forms/text.h"

namespace k21::platform {

namespace {

// Counts from the first call and is unmoved by changes to the wall clock. It is never negative,
// which leaves -1 free in lastSampleMs_ for "not sampled yet".
std::int64_t steadyMs() {
  static QElapsedTimer since = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return since.elapsed();
}

std::string timeOfDay() {
  return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
}

// The whole text must be the number: "80x" stops short of the end and "70000" is out of range, and
// both leave `port` as it was. 0 passes here, so a caller that needs a real port must exclude it.
bool parsePort(const std::string& text, int& port) {
  int v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < 0 || v > 65535) return false;
  port = v;
  return true;
}

}  // namespace

WebSettings readWebSettings(core::SettingsStore& store) {
  const display::WebPageSettings stored = display::readWebPageSettings(store);
  WebSettings s;
  s.port = stored.port;
  s.network = stored.network;
  s.room = cp1252ToUtf8(stored.room);
  return s;
}

bool takeWebOptions(std::vector<std::string>& args, WebSettings& settings, std::string& why) {
  // `i` moves only past arguments that are kept, since an erase brings the next one to the same
  // index. Options taken before a bad one stay taken and applied.
  for (std::size_t i = 0; i < args.size();) {
    if (args[i] == "--web-network") {
      settings.network = true;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (args[i] == "--web" || args[i].rfind("--web=", 0) == 0) {
      std::string value;
      std::size_t n = 1;
      if (args[i] == "--web") {
        if (i + 1 >= args.size()) {
          why = "--web needs a port number";
          return false;
        }
        value = args[i + 1];
        n = 2;
      } else {
        value = args[i].substr(6);
      }
      int port = 0;
      if (!parsePort(value, port) || port == 0) {
        why = "--web needs a port number from 1 to 65535, not \"" + value + "\"";
        return false;
      }
      settings.port = port;
      args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i + n));
    } else {
      ++i;
    }
  }
  return true;
}

WebBoard::WebBoard(core::Nox& nox, const WebSettings& settings, bool timed)
    : nox_(nox),
      settings_(settings),
      feed_(settings.room, [this](const std::string& m) { view_.publish(m); }, steadyMs, timeOfDay) {
  if (timed) {
    QObject::connect(&timer_, &QTimer::timeout, [this] { sample(); });
    // The interval survives timer_.stop(), and serve() reads it to tell a timed board from one its
    // owner samples.
    timer_.start(1000);
  }
}

bool WebBoard::start(std::string& why) {
  WebView::Options o;
  o.port = static_cast<quint16>(settings_.port);
  o.network = settings_.network;
  if (!view_.start(o, why)) return false;
  view_.publish(feed_.message());
  return true;
}

void WebBoard::attach(const std::shared_ptr<display::frmOutDW>& out) {
  out_ = out;
  if (!out) return;
  out->onFrame = [this](const std::string& frame, bool) {
    feed_.frameSent(frame);
    sampleNow();
  };
}

void WebBoard::sample() {
  lastSampleMs_ = steadyMs();
  display::WebStatus s;
  const std::shared_ptr<display::frmOutDW> out = out_.lock();
  // A window that has been destroyed reads as a closed link.
  s.linkOpen = out && out->isLinkOpen();
  s.bytesIn = nox_.state().totChars;
  s.filter = display::inputFilterName(nox_.state());
  feed_.sample(s);
}

void WebBoard::sampleNow() {
  if (lastSampleMs_ < 0 || steadyMs() - lastSampleMs_ >= 1000) sample();
}

bool WebBoard::serve(const WebSettings& settings, std::string& why) {
  // Compared before settings_ is overwritten below, or every call would look unchanged.
  const bool samePlace = view_.running() && settings.port == settings_.port && settings.network == settings_.network;
  settings_ = settings;
  feed_.setRoom(settings.room);
  if (settings.port == 0) {
    stop();
    return true;
  }
  if (samePlace) return true;
  // start() closes the old port first: the same port on another address
  // cannot be bound while the old one listens.
  if (!start(why)) {
    timer_.stop();
    return false;
  }
  // The program's board samples its status once a second while served.
  if (timer_.interval() > 0 && !timer_.isActive()) timer_.start();
  return true;
}

void WebBoard::stop() {
  view_.stop();
  timer_.stop();
}

}  // namespace k21::platform
