/*
 * Gives the web tests their clients, from raw sockets that send any bytes to a real WebSocket
 * viewer. The raw ones block on poll() with a time limit and run no Qt events, so they suit a
 * server on another thread; Viewer works through signals and hears nothing unless pumpUntil() runs
 * the event loop, which needs ensureApp() first. RawClient gathers all it receives in one buffer
 * that its later reads go on searching, while StalledViewer stops reading after the upgrade, so
 * that the server's data piles up. Failures come back as empty text, 0 or false, for the test to
 * judge.
 */
#include "tests/web/web_support.h"

#include <QElapsedTimer>
#include <QThread>
#include <QUrl>
#include <cerrno>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/loopback_port.h"

namespace k21::web_test {

void ensureApp() {
  if (QCoreApplication::instance()) return;
  // QCoreApplication keeps references to argc and argv, so they must last as long as it does;
  // hence the statics. The object itself is left alive until the process ends.
  static int argc = 1;
  static char name[] = "k21_web_tests";
  static char* argv[] = {name, nullptr};
  new QCoreApplication(argc, argv);
}

bool pumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    // Asks once more at the deadline, so a condition met during the last round still counts.
    if (t.elapsed() > ms) return done();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // processEvents() returns at once when nothing is pending; the pause keeps the loop from using
    // a whole core.
    QThread::msleep(1);
  }
  return true;
}

namespace {

bool sendAll(int fd, const std::string& s) {
  std::size_t off = 0;
  while (off < s.size()) {
    // send() may take just part of the data, hence the loop. MSG_NOSIGNAL turns a connection
    // closed by the server into an error return instead of a SIGPIPE that would end the test
    // program.
    ssize_t n = ::send(fd, s.data() + off, s.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

std::string rawHttp(int port, const std::string& request, int timeoutMs) {
  int fd = test_support::connectLoopback(port);
  if (fd < 0) return {};
  // The result is not looked at: a server may refuse and close before it has taken everything, and
  // its answer can still be read.
  sendAll(fd, request);
  std::string out;
  QElapsedTimer t;
  t.start();
  char buf[4096];
  while (t.elapsed() < timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    // An answer is complete once the server has been quiet a while after it.
    if (::poll(&p, 1, out.empty() ? 200 : 500) <= 0) {
      // Once something has come, 500 ms of quiet ends the answer. Before that, an empty wait of
      // 200 ms only leads to another, until timeoutMs is over.
      if (!out.empty()) break;
      continue;
    }
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

int statusOf(const std::string& answer) {
  // The status starts after the 9 characters of "HTTP/1.1 " and has 3 digits, so anything shorter
  // than 12 cannot hold one. 0 means no answer.
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

std::vector<int> statusesOf(const std::string& answer) {
  std::vector<int> out;
  std::size_t at = 0;
  while (at < answer.size()) {
    const std::string rest = answer.substr(at);
    const int status = statusOf(rest);
    if (status == 0) break;
    out.push_back(status);
    const std::size_t end = answer.find("\r\n\r\n", at);
    if (end == std::string::npos) break;
    std::size_t length = 0;
    const std::string head = answer.substr(at, end - at);
    // Lowering the case keeps the length, so a position found in the copy is good in head as well.
    std::string lower = head;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t cl = lower.find("\r\ncontent-length:");
    // 17 is the length of "\r\ncontent-length:", and strtoul skips the blank after it. With no
    // such header the body counts as empty.
    if (cl != std::string::npos) length = std::strtoul(head.c_str() + cl + 17, nullptr, 10);
    // Steps over the blank line's 4 bytes and the body. With the head ending at 80 and a length of
    // 20, the next answer is looked for at 104.
    at = end + 4 + length;
  }
  return out;
}

RawClient::RawClient(int port, int receiveBuffer) : fd_(test_support::connectLoopback(port, receiveBuffer)) {}

RawClient::~RawClient() {
  if (fd_ >= 0) ::close(fd_);
}

bool RawClient::send(const std::string& bytes) {
  return fd_ >= 0 && !closed_ && sendAll(fd_, bytes);
}

const std::string& RawClient::read(const std::function<bool(const std::string&)>& enough, int ms) {
  QElapsedTimer t;
  t.start();
  char buf[65536];
  // The condition is tested on everything received since the connection was made, so the call
  // returns without reading if it already holds.
  while (fd_ >= 0 && !closed_ && !enough(in_) && t.elapsed() < ms) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
      closed_ = true;
      break;
    }
    in_.append(buf, static_cast<std::size_t>(n));
  }
  return in_;
}

bool RawClient::waitClosed(int ms) {
  // A condition that is never met keeps the reading going until the server closes or the time is
  // up.
  read([](const std::string&) { return false; }, ms);
  return closed_;
}

int RawClient::upgrade(const std::string& host, const std::string& extra) {
  // extra must be whole header lines, each with its line end, since the blank line follows
  // directly.
  send("GET /feed HTTP/1.1\r\nHost: " + host +
       "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" +
       extra + "\r\n");
  read([](const std::string& in) { return in.find("\r\n\r\n") != std::string::npos; }, 20000);
  // Reads the status at the very start of the buffer, so this has to be the first request on the
  // connection.
  return statusOf(in_);
}

std::string clientFrame(int opcode, const std::string& payload) {
  std::string f;
  // The high bit marks the frame as final, so each payload goes out as one whole message.
  f += static_cast<char>(0x80 | opcode);
  const std::size_t n = payload.size();
  if (n < 126) {
    f += static_cast<char>(0x80 | n);
  } else {
    // 126 says that the length follows in two bytes, high byte first: 300 becomes 0x01 0x2c. The
    // form reaches up to 65535 bytes.
    f += static_cast<char>(0x80 | 126);
    f += static_cast<char>((n >> 8) & 0xff);
    f += static_cast<char>(n & 0xff);
  }
  const char mask[4] = {0x12, 0x34, 0x56, 0x78};
  f.append(mask, 4);
  // A client's frames must be masked: each byte is XORed with the mask's four bytes in turn.
  for (std::size_t i = 0; i < n; ++i) f += static_cast<char>(payload[i] ^ mask[i % 4]);
  return f;
}

Viewer::Viewer(int port, const std::string& path) : socket_(std::make_unique<QWebSocket>()) {
  // The callbacks hold this, so a Viewer must stay where it was made. open() returns before the
  // connection stands, and the flags change only as events are pumped.
  QObject::connect(socket_.get(), &QWebSocket::connected, [this] { connected_ = true; });
  QObject::connect(socket_.get(), &QWebSocket::disconnected, [this] { closed_ = true; });
  QObject::connect(socket_.get(), &QWebSocket::textMessageReceived,
                   [this](const QString& m) { messages_.push_back(m); });
  socket_->open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(QString::fromStdString(path))));
}

QJsonObject Viewer::last(const QString& type) const {
  // Searches from the newest message back; with none of the type, the result is an empty object.
  for (auto it = messages_.rbegin(); it != messages_.rend(); ++it) {
    QJsonObject o = QJsonDocument::fromJson(it->toUtf8()).object();
    if (o.value(QStringLiteral("type")).toString() == type) return o;
  }
  return {};
}

StalledViewer::StalledViewer(int port) {
  // The small receive buffer fills soon, so the server's sends back up after little data.
  fd_ = test_support::connectLoopback(port, 1024);
  if (fd_ < 0) return;
  sendAll(fd_,
          "GET /feed HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  // Only the answer to the upgrade is read, byte by byte, up to its blank line.
  std::string head;
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 10000 && head.find("\r\n\r\n") == std::string::npos) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    char c;
    // A larger read could also take feed messages that came right behind the answer.
    if (::recv(fd_, &c, 1, 0) != 1) break;
    head += c;
  }
  upgraded_ = head.find(" 101 ") != std::string::npos;
}

StalledViewer::~StalledViewer() {
  if (fd_ >= 0) ::close(fd_);
}

bool StalledViewer::cut() {
  if (fd_ < 0) return true;
  // Whatever is waiting is read and thrown away, a little at a time, up to
  // the end of the stream: the stall has been seen once this is asked.
  char buf[65536];
  for (;;) {
    ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return true;
    // No data yet on an open connection is an error too, EAGAIN, and means not cut; a reset counts
    // as cut.
    if (n < 0) return errno == ECONNRESET || errno == EPIPE;
  }
}

}  // namespace k21::web_test
