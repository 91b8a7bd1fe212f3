#include "platform/web_view.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <algorithm>
#include <cctype>
#include <map>
#include <vector>

#include "platform/board_view_widget.h"

namespace k21::platform {

namespace {

constexpr const char* kPagePath = ":/web/board.html";
constexpr const char* kFeedPath = "/feed";
constexpr int kBeatMs = 4000;

// What a connection may hold on its way in: a head is well within this, so a
// client that sends more before it is answered waits in its own buffers.
constexpr qint64 kReadBufferBytes = 64 * 1024;
// Answers not yet taken by a client that sends requests back to back; past
// this, its next requests wait until it reads.
constexpr qint64 kMaxUnsentBytes = 256 * 1024;
// Requests answered on one connection before it is closed.
constexpr int kMaxRequestsPerConnection = 100;
// A refused connection's answer is given this long to leave before the
// connection is cut.
constexpr int kLingerMs = 5000;
// Everything a viewer may send in all (its upgrade request included): the
// feed goes one way, so a viewer that sends more than this is dropped.
constexpr qint64 kMaxViewerInBytes = 64 * 1024;

QByteArray readPage() {
  QFile f(QString::fromLatin1(kPagePath));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QByteArray refusal(int status, const std::string& why) {
  const QByteArray body = QByteArray::fromStdString(why) + '\n';
  QByteArray r = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) +
                 "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
                 "\r\nConnection: close\r\n";
  if (status == 405) r += "Allow: GET\r\n";
  return r + "\r\n" + body;
}

bool wantsClose(const HttpHead& head) {
  const std::string* c = head.field("connection");
  std::string v = c ? *c : std::string();
  std::transform(v.begin(), v.end(), v.begin(), [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  if (head.minorVersion == 0) return v.find("keep-alive") == std::string::npos;
  return v.find("close") != std::string::npos;
}

}  // namespace

std::string WebView::page() {
  const QByteArray p = readPage();
  return std::string(p.constData(), static_cast<std::size_t>(p.size()));
}

// {"type":"font","cells":["22 hex digits: rows 0..10 of code 0", ...]}
std::string WebView::fontMessage() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string m = "{\"type\":\"font\",\"rows\":" + std::to_string(DotCell::kRows) +
                  ",\"glyphTop\":" + std::to_string(DotCell::kGlyphTop) + ",\"cells\":[";
  for (int code = 0; code < 256; ++code) {
    const DotCell cell = dotCell(static_cast<unsigned char>(code));
    m += code ? ",\"" : "\"";
    for (std::uint8_t r : cell.rows) {
      m += kHex[r >> 4];
      m += kHex[r & 15];
    }
    m += '"';
  }
  return m + "]}";
}

// ---- the server, on its own thread ----

class WebView::Server : public QObject {
 public:
  Server(WebView& owner, const Options& options)
      : owner_(owner), options_(options) {}

  ~Server() override {
    std::vector<Viewer> all;
    all.swap(viewers_);
    for (Viewer& v : all) {
      v.socket->disconnect(this);
      delete v.socket;
    }
    std::map<QTcpSocket*, std::unique_ptr<Http>> open;
    open.swap(http_);
    for (auto& [s, c] : open) {
      s->disconnect(this);
      delete s;
    }
  }

  // On the server's thread: what the server makes lives there.
  quint16 listen(std::string& why) {
    page_ = readPage();
    if (page_.isEmpty()) {
      why = "the page is missing from the program";
      return 0;
    }
    pageHead_ = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                QByteArray::number(page_.size()) +
                "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                "Content-Security-Policy: default-src 'none'; script-src 'unsafe-inline'; "
                "style-src 'unsafe-inline'; connect-src 'self'\r\n";
    const std::string font = fontMessage();
    font_ = QString::fromUtf8(font.data(), static_cast<qsizetype>(font.size()));
    // The feed's handshake, once its request has been read and allowed
    // here, is the WebSocket server's; it never listens itself.
    ws_ = new QWebSocketServer(QStringLiteral("k21"), QWebSocketServer::NonSecureMode, this);
    ws_->setHandshakeTimeout(options_.headTimeoutMs);
    QObject::connect(ws_, &QWebSocketServer::newConnection, this, [this] { accept(); });
    tcp_ = new QTcpServer(this);
    QObject::connect(tcp_, &QTcpServer::newConnection, this, [this] { incoming(); });
    // The page hears from the feed every few seconds, so it can tell a lost
    // feed from a quiet board.
    beat_ = new QTimer(this);
    QObject::connect(beat_, &QTimer::timeout, this, [this] {
      for (QWebSocket* s : sockets()) send(s, QStringLiteral("{\"type\":\"beat\"}"));
    });
    beat_->start(kBeatMs);
    const QHostAddress address = options_.network ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    if (!tcp_->listen(address, options_.port)) {
      why = "cannot listen on port " + std::to_string(options_.port) + " (" +
            tcp_->errorString().toStdString() + ")";
      return 0;
    }
    return tcp_->serverPort();
  }

  // The newest message, if it is newer than the one sent.
  void sendLatest() {
    std::string m;
    {
      std::lock_guard lock(owner_.mutex_);
      if (owner_.latestSeq_ == sentSeq_) return;
      sentSeq_ = owner_.latestSeq_;
      m = owner_.latest_;
    }
    latest_ = QString::fromUtf8(m.data(), static_cast<qsizetype>(m.size()));
    ++owner_.broadcasts_;
    // Dropping edits the list: go through a copy of it.
    const std::vector<QWebSocket*> all = sockets();
    for (QWebSocket* s : all) send(s, latest_);
  }

 private:
  struct Viewer {
    QWebSocket* socket;
    qint64 pending = 0;
  };

  // A connection that is not a viewer: its request's head as it arrives.
  struct Http {
    explicit Http(const HttpLimits& limits) : reader(limits) {}
    HttpHeadReader reader;
    QTimer* deadline = nullptr;  // a child of the socket
    int served = 0;
  };

  // ---- HTTP ----

  void incoming() {
    while (QTcpSocket* s = tcp_->nextPendingConnection()) {
      if (static_cast<int>(http_.size()) >= options_.maxConnections) {
        ++owner_.refused_;
        s->write(refusal(503, "too many connections at once"));
        linger(s);
        continue;
      }
      auto c = std::make_unique<Http>(options_.limits);
      c->deadline = new QTimer(s);
      c->deadline->setSingleShot(true);
      QObject::connect(c->deadline, &QTimer::timeout, this, [this, s] { timedOut(s); });
      c->deadline->start(options_.headTimeoutMs);
      s->setReadBufferSize(kReadBufferBytes);
      QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readHttp(s); });
      // Requests that waited for the client to read go on.
      QObject::connect(s, &QTcpSocket::bytesWritten, this, [this, s] { readHttp(s); });
      QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
        http_.erase(s);
        s->deleteLater();
      });
      http_.emplace(s, std::move(c));
    }
  }

  void readHttp(QTcpSocket* s) {
    const auto it = http_.find(s);
    if (it == http_.end()) return;
    Http& c = *it->second;
    while (s->bytesToWrite() <= kMaxUnsentBytes) {
      // The head's bytes are kept until it is judged: an upgrade hands them
      // on to the WebSocket server as they came.
      if (!s->isTransactionStarted()) s->startTransaction();
      char buf[4096];
      const qint64 n = s->peek(buf, sizeof buf);
      if (n <= 0) return;
      const std::size_t took = c.reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
      s->read(buf, static_cast<qint64>(took));
      if (c.reader.state() == HttpHeadReader::State::Reading) continue;
      if (c.reader.state() == HttpHeadReader::State::Failed) {
        refuse(s, c.reader.status(), c.reader.why());
        return;
      }
      const HttpHead& head = c.reader.head();
      const HttpVerdict verdict = judge(head);
      if (verdict.kind == HttpVerdict::Kind::Feed) {
        handOver(s);
        return;
      }
      if (verdict.kind == HttpVerdict::Kind::Refuse) {
        refuse(s, verdict.status, verdict.why);
        return;
      }
      s->commitTransaction();
      const bool last = ++c.served >= kMaxRequestsPerConnection || wantsClose(head);
      s->write(pageHead_ + (last ? "Connection: close\r\n\r\n" : "\r\n") + page_);
      if (last) {
        linger(s);
        return;
      }
      c.reader.reset();
      c.deadline->start(options_.headTimeoutMs);
    }
  }

  void timedOut(QTcpSocket* s) {
    const auto it = http_.find(s);
    if (it == http_.end()) return;
    // A request begun and never finished is told so; an idle connection
    // between requests is simply closed.
    if (it->second->reader.taken() > 0) {
      refuse(s, 408, "the request took too long to arrive");
    } else {
      forget(s);
      linger(s);
    }
  }

  void refuse(QTcpSocket* s, int status, const std::string& why) {
    ++owner_.refused_;
    forget(s);
    if (s->isTransactionStarted()) s->commitTransaction();
    s->write(refusal(status, why));
    linger(s);
  }

  // Takes the connection out of those being read; nothing of it is read again.
  void forget(QTcpSocket* s) {
    const auto it = http_.find(s);
    if (it == http_.end()) return;
    delete it->second->deadline;
    http_.erase(it);
    s->disconnect(this);
  }

  // Closes once the answer has gone; a client that never takes it is cut.
  void linger(QTcpSocket* s) {
    s->disconnect(this);
    QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    s->disconnectFromHost();
    if (s->state() == QAbstractSocket::UnconnectedState) {
      s->deleteLater();
      return;
    }
    QTimer::singleShot(kLingerMs, s, [s] {
      s->abort();
      s->deleteLater();
    });
  }

  void handOver(QTcpSocket* s) {
    forget(s);
    s->rollbackTransaction();
    // Whatever the viewer sends is counted before the WebSocket reads it.
    auto received = std::make_shared<qint64>(0);
    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s, received] {
      *received += s->bytesAvailable();
      if (*received > kMaxViewerInBytes) {
        ++owner_.dropped_;
        s->disconnect(this);
        s->abort();
      }
    });
    ws_->handleConnection(s);
    Q_EMIT s->readyRead();
  }

  // ---- viewers ----

  std::vector<QWebSocket*> sockets() const {
    std::vector<QWebSocket*> out;
    for (const Viewer& v : viewers_) out.push_back(v.socket);
    return out;
  }

  Viewer* find(QWebSocket* s) {
    auto it = std::find_if(viewers_.begin(), viewers_.end(), [s](const Viewer& v) { return v.socket == s; });
    return it == viewers_.end() ? nullptr : &*it;
  }

  void accept() {
    while (QWebSocket* ws = ws_->nextPendingConnection()) {
      QWebSocket* s = ws;
      if (s->requestUrl().path() != QLatin1String(kFeedPath)) {
        s->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("no such feed"));
        s->deleteLater();
        continue;
      }
      if (static_cast<int>(viewers_.size()) >= options_.maxViewers) {
        s->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection, QStringLiteral("too many viewers"));
        s->deleteLater();
        continue;
      }
      s->setMaxAllowedIncomingFrameSize(1024);
      s->setMaxAllowedIncomingMessageSize(1024);
      viewers_.push_back({s, 0});
      owner_.viewers_.store(static_cast<int>(viewers_.size()));
      QObject::connect(s, &QWebSocket::bytesWritten, this, [this, s](qint64 n) {
        if (Viewer* v = find(s)) v->pending = std::max<qint64>(0, v->pending - n);
      });
      QObject::connect(s, &QWebSocket::disconnected, this, [this, s] { drop(s, false); });
      // The feed goes one way: a viewer that sends anything is dropped.
      QObject::connect(s, &QWebSocket::textMessageReceived, this, [this, s] { drop(s, true); });
      QObject::connect(s, &QWebSocket::binaryMessageReceived, this, [this, s] { drop(s, true); });
      send(s, font_);
      if (!latest_.isEmpty()) send(s, latest_);
    }
  }

  void send(QWebSocket* s, const QString& message) {
    Viewer* v = find(s);
    if (!v) return;
    if (v->pending > options_.maxPendingBytes) {
      drop(s, true);
      return;
    }
    v->pending += s->sendTextMessage(message);
  }

  void drop(QWebSocket* s, bool counted) {
    auto it = std::find_if(viewers_.begin(), viewers_.end(), [s](const Viewer& v) { return v.socket == s; });
    if (it == viewers_.end()) return;
    viewers_.erase(it);
    owner_.viewers_.store(static_cast<int>(viewers_.size()));
    if (counted) ++owner_.dropped_;
    s->disconnect(this);
    s->abort();
    s->deleteLater();
  }

  WebView& owner_;
  Options options_;
  QTcpServer* tcp_ = nullptr;
  QWebSocketServer* ws_ = nullptr;
  QTimer* beat_ = nullptr;
  QByteArray page_;
  QByteArray pageHead_;
  QString font_;
  QString latest_;
  std::uint64_t sentSeq_ = 0;
  std::vector<Viewer> viewers_;
  std::map<QTcpSocket*, std::unique_ptr<Http>> http_;
};

// ---- WebView ----

WebView::WebView() = default;

WebView::~WebView() {
  stop();
}

bool WebView::start(const Options& options, std::string& why) {
  stop();
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName(QStringLiteral("k21-web"));
  thread_->start();
  quint16 port = 0;
  auto* server = new Server(*this, options);
  server->moveToThread(thread_.get());
  QMetaObject::invokeMethod(server, [&] { port = server->listen(why); }, Qt::BlockingQueuedConnection);
  server_ = server;
  if (port == 0) {
    stop();
    return false;
  }
  port_ = port;
  return true;
}

void WebView::stop() {
  if (!thread_) return;
  if (Server* s = server_.exchange(nullptr))
    QMetaObject::invokeMethod(s, [s] { delete s; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  thread_.reset();
  port_ = 0;
  viewers_.store(0);
}

void WebView::publish(const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    latest_ = message;
    ++latestSeq_;
  }
  if (Server* s = server_.load()) QMetaObject::invokeMethod(s, [s] { s->sendLatest(); }, Qt::QueuedConnection);
}

}  // namespace k21::platform
