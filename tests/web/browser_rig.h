// Headless Chromium for the web page's tests: Debian's browser started with
// a profile of its own, one page of it spoken to over the DevTools protocol,
// in a viewport of a phone or a desktop.
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QWebSocket>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "tests/support/process.h"

namespace k21::web_test {

// A free port of the loopback address (closed again at once).
int freePort();

// One page of the browser, spoken to over the DevTools protocol.
class DevTools {
 public:
  explicit DevTools(const QString& url);
  bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
  QString error() const { return socket_.errorString(); }

  QJsonObject call(const QString& method, const QJsonObject& params = {});
  // The value of a JavaScript expression in the page.
  QJsonValue eval(const QString& expression);
  // Asks `expression` until it is true or `ms` pass.
  bool waitFor(const QString& expression, int ms);
  // A picture of what the page shows now (Page.captureScreenshot with
  // `params`), decoded; empty when none came.
  QByteArray screenshot(const QJsonObject& params);

 private:
  QWebSocket socket_;
  int next_ = 0;
  std::map<int, QJsonObject> replies_;
};

struct Viewport {
  const char* name;
  int width, height;
  double scale;
  bool mobile;  // a phone: mobile metrics and a touch screen
};

// The browser's executable; empty when Chromium is not installed.
std::string findChromium();

// A headless Chromium of its own, its page in `viewport`.
class Browser {
 public:
  Browser(const std::string& chromium, const std::filesystem::path& profile, const Viewport& viewport);
  // The page, or null (with the test failed) when the browser did not start.
  DevTools* page() const { return page_.get(); }
  const Viewport& viewport() const { return viewport_; }
  // Opens `url` in the page.
  void open(const QString& url);

 private:
  Viewport viewport_;
  std::unique_ptr<test_support::Child> process_;
  std::unique_ptr<DevTools> page_;
};

}  // namespace k21::web_test
