// What the web page's tests share: a Qt application for the clients, raw
// HTTP over a socket, and a WebSocket client that takes every message.
#pragma once

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebSocket>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace k21::web_test {

// The application object the clients need, made once.
void ensureApp();
// Runs the event loop until `done` holds or `ms` pass; whether it held.
bool pumpUntil(const std::function<bool()>& done, int ms);

// Sends `request` as it is to 127.0.0.1:port and reads the answer until the
// server closes or goes quiet; empty when nothing came.
std::string rawHttp(int port, const std::string& request, int timeoutMs = 10000);
// The status code of an HTTP answer; 0 when there is none.
int statusOf(const std::string& answer);

// The status of every answer in `answer`, in order (answers one after
// another on one connection, each framed by its Content-Length).
std::vector<int> statusesOf(const std::string& answer);

// A plain TCP connection to 127.0.0.1:port, for requests no client would send.
class RawClient {
 public:
  explicit RawClient(int port, int receiveBuffer = 0);
  ~RawClient();
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  bool open() const { return fd_ >= 0; }
  // False when the server has closed or reset the connection.
  bool send(const std::string& bytes);
  // Reads until `enough` holds for what came, the server closes or resets
  // the connection, or `ms` pass; returns all that came so far.
  const std::string& read(const std::function<bool(const std::string&)>& enough, int ms);
  // Reads until the server ends the connection or `ms` pass: whether it did.
  bool waitClosed(int ms);
  bool closed() const { return closed_; }
  const std::string& received() const { return in_; }
  // The WebSocket upgrade of /feed, with `extra` header lines (each ending
  // in CRLF); the status of the answer (101 when it is a viewer now).
  int upgrade(const std::string& host, const std::string& extra);

 private:
  int fd_ = -1;
  bool closed_ = false;
  std::string in_;
};

// A WebSocket frame as a client sends it (masked); opcode 1 text, 9 ping.
std::string clientFrame(int opcode, const std::string& payload);

class Viewer {
 public:
  explicit Viewer(int port, const std::string& path = "/feed");
  bool connected() const { return connected_; }
  bool closed() const { return closed_; }
  const std::vector<QString>& messages() const { return messages_; }
  // The last message of `type`, parsed; empty when none came.
  QJsonObject last(const QString& type) const;
  QWebSocket& socket() { return *socket_; }

 private:
  std::unique_ptr<QWebSocket> socket_;
  bool connected_ = false;
  bool closed_ = false;
  std::vector<QString> messages_;
};

// A viewer that opens the feed and then never reads: its receive buffer is
// made as small as the system allows.
class StalledViewer {
 public:
  explicit StalledViewer(int port);
  ~StalledViewer();
  bool upgraded() const { return upgraded_; }
  // The server has closed or reset the connection (reads without draining
  // more than a little).
  bool cut();

 private:
  int fd_ = -1;
  bool upgraded_ = false;
};

}  // namespace k21::web_test
