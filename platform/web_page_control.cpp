/*
 * Turns stored preferences into a running or stopped web page and reports the outcome. serve()
 * merges the preferences with the command line, passes them to the board as UTF-8, keeps any
 * failure in problem_ and answers with status(), which reads the board afresh on each call.
 */
#include "platform/web_page_control.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

#include "forms/text.h"

namespace k21::platform {

namespace {

// Loopback and link-local addresses are passed over because another device could not normally open
// the page with them. With several usable interfaces the first one listed wins.
std::string networkHost() {
  for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
    const auto flags = i.flags();
    if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
        flags.testFlag(QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& e : i.addressEntries()) {
      const QHostAddress a = e.ip();
      if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback() && !a.isLinkLocal())
        return a.toString().toStdString();
    }
  }
  const QString name = QHostInfo::localHostName();
  return name.isEmpty() ? std::string("127.0.0.1") : name.toStdString();
}

}  // namespace

std::string webPageAddress(int port, bool network) {
  return "http://" + (network ? networkHost() : std::string("127.0.0.1")) + ":" + std::to_string(port) + "/";
}

QtWebPageControl::QtWebPageControl(core::Nox& nox, const display::WebPageCommandLine& commandLine, bool timed)
    : commandLine_(commandLine), board_(nox, WebSettings{}, timed) {
  // A timed board's constructor has already started its timer, so this halts it until serve()
  // succeeds with a port.
  board_.stop();  // nothing is served until asked
}

display::WebPageStatus QtWebPageControl::serve(const display::WebPageSettings& stored) {
  const display::WebPageSettings s = display::withCommandLine(stored, commandLine_);
  WebSettings web;
  web.port = s.port;
  web.network = s.network;
  web.room = cp1252ToUtf8(s.room);
  std::string why;
  // Replaced on every call, so a success, switching off with port 0 included, clears an earlier
  // failure.
  problem_ = board_.serve(web, why) ? std::string() : utf8ToCp1252(why);
  return status();
}

display::WebPageStatus QtWebPageControl::status() const {
  display::WebPageStatus st;
  st.network = board_.settings().network;
  if (board_.serving()) {
    st.served = true;
    st.port = board_.port();
    st.address = webPageAddress(st.port, st.network);
  } else {
    st.problem = problem_;
  }
  return st;
}

}  // namespace k21::platform
