/*
 * Starts a Chromium process, finds the debugging address of its page and drives that page with
 * JSON commands over a web socket. The Browser constructor runs the chain in order: launch, read
 * the port from the output, ask for the list of pages, connect, set the viewport. Evaluating,
 * polling and taking pictures all go through DevTools::call, which pairs replies with requests by
 * id. Replies arrive as Qt signals, so waiting has to keep the event loop running.
 */
#include "tests/web/browser_rig.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTcpServer>
#include <regex>

#include <unistd.h>

#include "tests/web/web_support.h"

namespace k21::web_test {

// Port 0 lets the system choose. The number is read while s still listens; its destructor then
// frees the port for the caller.
int freePort() {
  QTcpServer s;
  s.listen(QHostAddress::LocalHost, 0);
  return s.serverPort();
}

DevTools::DevTools(const QString& url) {
  // Connected before open so that no reply is missed. Messages without an id are events and are
  // dropped.
  QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& m) {
    const QJsonObject o = QJsonDocument::fromJson(m.toUtf8()).object();
    if (o.contains("id")) replies_[o.value("id").toInt()] = o;
  });
  socket_.open(QUrl(url));
  pumpUntil([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 20000);
}

// Ids count up from 1 and are not reused, so a reply that comes after the 20 seconds cannot be
// taken for a later one. A timeout gives an empty object.
QJsonObject DevTools::call(const QString& method, const QJsonObject& params) {
  const int id = ++next_;
  QJsonObject m{{"id", id}, {"method", method}, {"params", params}};
  socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
  pumpUntil([&] { return replies_.count(id) > 0; }, 20000);
  if (!replies_.count(id)) return {};
  QJsonObject reply = replies_[id];
  replies_.erase(id);
  return reply;
}

// The outer result is the protocol's, the inner one the evaluated value:
// {"result":{"result":{"value":true}}}. A missing level yields an undefined value, not an error.
QJsonValue DevTools::eval(const QString& expression) {
  return call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}})
      .value("result").toObject().value("result").toObject().value("value");
}

// toBool accepts a JSON true alone, so the expression must give a boolean; a non-empty string
// counts as false.
bool DevTools::waitFor(const QString& expression, int ms) {
  return pumpUntil([&] { return eval(expression).toBool(); }, ms);
}

QByteArray DevTools::screenshot(const QJsonObject& params) {
  const QString data = call("Page.captureScreenshot", params).value("result").toObject().value("data").toString();
  return QByteArray::fromBase64(data.toLatin1());
}

std::string findChromium() {
  return QStandardPaths::findExecutable(QStringLiteral("chromium")).toStdString();
}

Browser::Browser(const std::string& chromium, const std::filesystem::path& profile, const Viewport& viewport)
    : viewport_(viewport) {
  // exec replaces the shell, so signals to the child reach Chromium itself. Debugging port 0 lets
  // Chromium choose, and the choice is read back from its output.
  std::string cmd = "exec '" + chromium +
                    "' --headless --disable-gpu --disable-quic --no-first-run --disable-background-networking"
                    " --disable-component-update --disable-sync --remote-debugging-port=0 --remote-allow-origins=*"
                    " --hide-scrollbars --user-data-dir='" +
                    profile.string() + "' --window-size=" + std::to_string(viewport.width) + "," +
                    std::to_string(viewport.height);
  // Chromium refuses to run as root with its sandbox on.
  if (::geteuid() == 0) cmd += " --no-sandbox";
  cmd += " about:blank 2>&1";
  process_ = std::make_unique<test_support::Child>(std::vector<std::string>{"/bin/sh", "-c", cmd});
  std::string out;
  std::smatch m;
  const std::regex listening("DevTools listening on ws://127\\.0\\.0\\.1:([0-9]+)/");
  if (!pumpUntil(
          [&] {
            process_->readSome(out);
            return std::regex_search(out, m, listening);
          },
          30000)) {
    ADD_FAILURE() << "chromium did not start:\n" << out;
    return;
  }
  const int devPort = std::stoi(m[1].str());
  // The addresses in the answer are made from the host asked for.
  std::string list =
      rawHttp(devPort, "GET /json/list HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(devPort) + "\r\n\r\n");
  const std::size_t body = list.find("\r\n\r\n");
  QString pageUrl;
  // The JSON starts 4 characters past the match, after the blank line.
  if (body != std::string::npos)
    for (const QJsonValue t : QJsonDocument::fromJson(QByteArray::fromStdString(list.substr(body + 4))).array())
      if (t.toObject().value("type").toString() == "page")
        pageUrl = t.toObject().value("webSocketDebuggerUrl").toString();
  if (pageUrl.isEmpty()) {
    ADD_FAILURE() << "no page in the browser:\n" << list;
    return;
  }
  page_ = std::make_unique<DevTools>(pageUrl);
  if (!page_->connected()) {
    ADD_FAILURE() << "the browser's page cannot be spoken to: " << page_->error().toStdString();
    // Dropped so that page() returns null and open() does nothing.
    page_.reset();
    return;
  }
  page_->call("Emulation.setDeviceMetricsOverride", {{"width", viewport.width},
                                                      {"height", viewport.height},
                                                      {"deviceScaleFactor", viewport.scale},
                                                      {"mobile", viewport.mobile}});
  if (viewport.mobile) page_->call("Emulation.setTouchEmulationEnabled", {{"enabled", true}, {"maxTouchPoints", 5}});
}

void Browser::open(const QString& url) {
  if (page_) page_->call("Page.navigate", {{"url", url}});
}

}  // namespace k21::web_test
