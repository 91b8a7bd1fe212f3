#include "platform/web_view.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <functional>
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
// Arrivals of bytes from a viewer after its handshake before it is dropped.
constexpr int kMaxViewerArrivals = 16;
// A refused connection's answer is given this long to leave before the
// connection is cut.
constexpr int kLingerMs = 5000;

// Empty when the resource cannot be opened; listen() then refuses to start.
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

// The listening socket in front of the HTTP server: a connection reaches the
// HTTP server (addPendingConnection, which it listens to) only once its
// request's head has been read here and allowed.
class GateServer : public QTcpServer {
 public:
  using QTcpServer::QTcpServer;
  std::function<void(QTcpSocket*)> onConnection;
  void admit(QTcpSocket* s) { addPendingConnection(s); }

 protected:
  void incomingConnection(qintptr handle) override {
    auto* s = new QTcpSocket(this);
    if (!s->setSocketDescriptor(handle)) {
      delete s;
      return;
    }
    onConnection(s);
  }
};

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
    // High half of the row first: a row of 0x1f is written as "1f", so 11 rows give 22 digits.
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
    std::map<QTcpSocket*, std::unique_ptr<Gate>> open;
    open.swap(gates_);
    for (auto& [s, c] : open) {
      s->disconnect(this);
      delete s;
    }
  }

  // On the server's thread: what the server makes lives there (the HTTP
  // server's own WebSocket server included, which does not move with it).
  quint16 listen(std::string& why) {
    page_ = readPage();
    if (page_.isEmpty()) {
      why = "the page is missing from the program";
      return 0;
    }
    const std::string font = fontMessage();
    font_ = QString::fromUtf8(font.data(), static_cast<qsizetype>(font.size()));
    http_ = new QHttpServer(this);
    using Method = QHttpServerRequest::Method;
    // Every request reaching these has passed the gate (readHead): the
    // page, or the feed's upgrade. Each connection carries one request.
    http_->route("/", Method::Get, [this] {
      QHttpServerResponse r("text/html; charset=utf-8", page_);
      r.setHeader("Cache-Control", "no-store");
      r.setHeader("X-Content-Type-Options", "nosniff");
      r.setHeader("Content-Security-Policy",
                  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
      r.setHeader("Connection", "close");
      return r;
    });
    // The feed: a WebSocket upgrade is taken over by the server only when
    // this writes nothing.
    http_->route(kFeedPath, Method::Get, [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
      if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0) return;
      responder.write(QHttpServerResponder::StatusCode::NotFound);
    });
    QObject::connect(http_, &QAbstractHttpServer::newWebSocketConnection, this, [this] { accept(); });
    gate_ = new GateServer;
    gate_->onConnection = [this](QTcpSocket* s) { incoming(s); };
    // The page hears from the feed every few seconds, so it can tell a lost
    // feed from a quiet board.
    beat_ = new QTimer(this);
    QObject::connect(beat_, &QTimer::timeout, this, [this] {
      for (QWebSocket* s : sockets()) send(s, QStringLiteral("{\"type\":\"beat\"}"));
    });
    beat_->start(kBeatMs);
    const QHostAddress address = options_.network ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    if (!gate_->listen(address, options_.port)) {
      // Qt's reason, as part of the sentence: "(the bound address is already in use)".
      QString reason = gate_->errorString();
      if (!reason.isEmpty()) reason[0] = reason[0].toLower();
      why = "cannot listen on port " + std::to_string(options_.port) + " (" + reason.toStdString() + ")";
      delete gate_;
      gate_ = nullptr;
      return 0;
    }
    http_->bind(gate_);  // the HTTP server owns it from here
    return gate_->serverPort();
  }

  // The newest message, if it is newer than the one sent.
  void sendLatest() {
    // The lock covers only the copy, so publishers never wait for the network. Several publishes
    // may queue several calls: if 5, 6 and 7 are stored before the first call runs, it sends 7 and
    // the other two find sentSeq_ equal and return.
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
    // Its connection, whose unsent bytes are what the viewer holds here
    // (the feed's messages and anything the WebSocket answers by itself).
    QPointer<QTcpSocket> tcp;
    qint64 pending = 0;  // without the connection: the messages' bytes not yet written
  };

  // A connection at the gate: its request's head as it arrives.
  struct Gate {
    explicit Gate(const HttpLimits& limits) : reader(limits) {}
    HttpHeadReader reader;
    qint64 fed = 0;              // bytes of the buffer the reader has seen
    QTimer* deadline = nullptr;  // a child of the socket
  };

  // ---- the gate ----

  void incoming(QTcpSocket* s) {
    // Connections still closing count too: a client that opens one after
    // another is not answered at all once they pass the bound.
    if (lingering_ >= options_.maxConnections) {
      ++owner_.refused_;
      s->abort();
      s->deleteLater();
      return;
    }
    if (static_cast<int>(gates_.size()) >= options_.maxConnections) {
      ++owner_.refused_;
      s->write(refusal(503, "too many connections at once"));
      linger(s);
      return;
    }
    auto g = std::make_unique<Gate>(options_.limits);
    g->deadline = new QTimer(s);
    g->deadline->setSingleShot(true);
    QObject::connect(g->deadline, &QTimer::timeout, this, [this, s] { timedOut(s); });
    g->deadline->start(options_.headTimeoutMs);
    s->setReadBufferSize(kReadBufferBytes);
    QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { readHead(s); });
    QObject::connect(s, &QTcpSocket::disconnected, this, [this, s] {
      gates_.erase(s);
      s->deleteLater();
    });
    gates_.emplace(s, std::move(g));
  }

  // The head is only looked at here (peeked): the HTTP server reads the
  // same bytes, untouched, once the request is allowed.
  void readHead(QTcpSocket* s) {
    const auto it = gates_.find(s);
    if (it == gates_.end()) return;
    Gate& g = *it->second;
    const QByteArray buffered = s->peek(kReadBufferBytes);
    if (buffered.size() > g.fed) {
      const std::string_view fresh(buffered.constData() + g.fed, static_cast<std::size_t>(buffered.size() - g.fed));
      g.fed += static_cast<qint64>(g.reader.feed(fresh));
    }
    switch (g.reader.state()) {
      case HttpHeadReader::State::Reading:
        return;
      case HttpHeadReader::State::Failed:
        refuse(s, g.reader.status(), g.reader.why());
        return;
      case HttpHeadReader::State::Done:
        break;
    }
    const HttpVerdict verdict = judge(g.reader.head());
    if (verdict.kind == HttpVerdict::Kind::Refuse) {
      refuse(s, verdict.status, verdict.why);
      return;
    }
    forget(s);
    if (verdict.kind == HttpVerdict::Kind::Feed) {
      // The viewer it becomes (later: the handshake is answered from the
      // event loop) is told by its peer's address and port.
      upgrading_.erase(std::remove(upgrading_.begin(), upgrading_.end(), nullptr), upgrading_.end());
      upgrading_.push_back(s);
    }
    gate_->admit(s);
    // The HTTP server has its hands on the connection now; what it has
    // buffered is the request it reads.
    Q_EMIT s->readyRead();
    if (verdict.kind == HttpVerdict::Kind::Feed) return;  // a viewer's, or closed by the WebSocket server
    // The page has been answered, with "Connection: close"; whatever came
    // after its request is not read.
    s->readAll();
    linger(s);
  }

  void timedOut(QTcpSocket* s) {
    const auto it = gates_.find(s);
    if (it == gates_.end()) return;
    // A request begun and never finished is told so; a connection that
    // sent nothing is simply closed.
    if (it->second->reader.taken() > 0) {
      refuse(s, 408, "the request took too long to arrive");
    } else {
      ++owner_.refused_;
      forget(s);
      linger(s);
    }
  }

  // `why` by value: it may belong to the gate that forget() ends.
  void refuse(QTcpSocket* s, int status, std::string why) {
    ++owner_.refused_;
    forget(s);
    s->write(refusal(status, why));
    linger(s);
  }

  // Takes the connection away from the gate; nothing of it is read here again.
  void forget(QTcpSocket* s) {
    const auto it = gates_.find(s);
    if (it == gates_.end()) return;
    delete it->second->deadline;
    gates_.erase(it);
    s->disconnect(this);
  }

  // Closes once the answer has gone; a client that never takes it is cut.
  void linger(QTcpSocket* s) {
    s->disconnect(this);
    ++lingering_;
    QObject::connect(s, &QObject::destroyed, this, [this] { --lingering_; });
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

  // ---- viewers ----

  std::vector<QWebSocket*> sockets() const {
    std::vector<QWebSocket*> out;
    for (const Viewer& v : viewers_) out.push_back(v.socket);
    return out;
  }

  // The pointer goes into the vector, so it is good only until viewers_ next changes.
  Viewer* find(QWebSocket* s) {
    auto it = std::find_if(viewers_.begin(), viewers_.end(), [s](const Viewer& v) { return v.socket == s; });
    return it == viewers_.end() ? nullptr : &*it;
  }

  void accept() {
    while (std::unique_ptr<QWebSocket> ws = http_->nextPendingWebSocketConnection()) {
      QWebSocket* s = ws.release();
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
      QPointer<QTcpSocket> tcp;
      const auto up = std::find_if(upgrading_.begin(), upgrading_.end(), [s](const QPointer<QTcpSocket>& t) {
        return t && t->peerPort() == s->peerPort() && t->peerAddress() == s->peerAddress();
      });
      if (up != upgrading_.end()) {
        tcp = *up;
        upgrading_.erase(up);
      }
      viewers_.push_back({s, tcp, 0});
      if (tcp) {
        // The feed goes one way: past its handshake a viewer sends nothing
        // but its closing. One that keeps sending (frames of any kind, pings
        // the WebSocket would answer by itself included) is dropped.
        auto arrivals = std::make_shared<int>(0);
        QObject::connect(tcp, &QTcpSocket::readyRead, this, [this, s, arrivals] {
          if (++*arrivals > kMaxViewerArrivals) drop(s, true);
        });
      }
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
    const qint64 unsent = v->tcp ? v->tcp->bytesToWrite() : v->pending;
    if (unsent > options_.maxPendingBytes) {
      drop(s, true);
      return;
    }
    v->pending += s->sendTextMessage(message);
  }

  // The entry is erased and the signals disconnected before abort(), since abort() can raise
  // disconnected and lead back here. A second call for the same socket finds no entry, so it is
  // counted once at most. deleteLater() is needed because the call may come from the socket's own
  // signal, and because a caller may still be walking a copied list that holds the pointer.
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
  QHttpServer* http_ = nullptr;
  GateServer* gate_ = nullptr;  // owned by http_
  // Connections handed on for the feed, not yet viewers.
  std::vector<QPointer<QTcpSocket>> upgrading_;
  QTimer* beat_ = nullptr;
  QByteArray page_;
  QString font_;
  QString latest_;
  std::uint64_t sentSeq_ = 0;
  std::vector<Viewer> viewers_;
  std::map<QTcpSocket*, std::unique_ptr<Gate>> gates_;
  int lingering_ = 0;  // refused or answered, not yet closed
};

// ---- WebView ----

WebView::WebView() = default;

WebView::~WebView() {
  stop();
}

bool WebView::start(const Options& options, std::string& why) {
  // A second start replaces the running server.
  stop();
  thread_ = std::make_unique<QThread>();
  thread_->setObjectName(QStringLiteral("k21-web"));
  thread_->start();
  quint16 port = 0;
  auto* server = new Server(*this, options);
  server->moveToThread(thread_.get());
  // Blocking, because the lambda writes port and why on this stack frame; both are set once the
  // call returns.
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
  // server_ is cleared first, so later publishes find no server. The delete runs on the server's
  // thread, where its timer and sockets live, and must come before quit(), since the blocking call
  // needs that event loop running.
  if (Server* s = server_.exchange(nullptr))
    QMetaObject::invokeMethod(s, [s] { delete s; }, Qt::BlockingQueuedConnection);
  thread_->quit();
  thread_->wait();
  thread_.reset();
  port_ = 0;
  viewers_.store(0);
}

// The message is stored before the call is queued, so sendLatest() finds this one or a newer one.
// With no server running it is only stored.
void WebView::publish(const std::string& message) {
  {
    std::lock_guard lock(mutex_);
    latest_ = message;
    ++latestSeq_;
  }
  if (Server* s = server_.load()) QMetaObject::invokeMethod(s, [s] { s->sendLatest(); }, Qt::QueuedConnection);
}

}  // namespace k21::platform
