/*
 * Serves the board page and its live feed from a Server object that lives on its own thread.
 * publish() stores the newest message under mutex_ and queues a call to the server, which copies
 * it out and sends it to each connected viewer. Viewer bookkeeping is touched only on the server's
 * thread, so it needs no lock; the counters that other threads read are atomics in WebView.
 * start() and stop() wait for that thread, so calling them from it would deadlock.
 */
#include "platform/web_view.h"

#include <QFile>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>
#include <vector>

#include "platform/board_view_widget.h"

namespace k21::platform {

namespace {

constexpr const char* kPagePath = ":/web/board.html";
constexpr const char* kFeedPath = "/feed";
constexpr int kBeatMs = 4000;

// A browser sends a few hundred bytes of headers; more than this is no viewer.
constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

// Approximates the size on the wire: the 4 stands for the colon, space and line end of each
// header. A name of 4 bytes with a value of 9 counts as 17.
qsizetype headerBytes(const QHttpServerRequest& request) {
  qsizetype n = 0;
  for (const auto& [name, value] : request.headers()) n += name.size() + value.size() + 4;
  return n;
}

// Empty when the resource cannot be opened; listen() then refuses to start.
QByteArray readPage() {
  QFile f(QString::fromLatin1(kPagePath));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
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
    // The list is emptied and each socket disconnected from this object before it is deleted, so a
    // signal sent during deletion cannot reach drop() while the server is being torn down.
    all.swap(viewers_);
    for (Viewer& v : all) {
      v.socket->disconnect(this);
      delete v.socket;
    }
  }

  // On the server's thread: what the server makes lives there (the HTTP
  // server's own WebSocket server included, which does not move with it).
  quint16 listen(std::string& why) {
    http_ = new QHttpServer(this);
    page_ = readPage();
    if (page_.isEmpty()) {
      why = "the page is missing from the program";
      return 0;
    }
    const std::string font = fontMessage();
    font_ = QString::fromUtf8(font.data(), static_cast<qsizetype>(font.size()));
    using Method = QHttpServerRequest::Method;
    http_->route("/", Method::Get, [this](const QHttpServerRequest& request) {
      if (headerBytes(request) > kMaxHeaderBytes)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::RequestHeaderFieldsTooLarge);
      // Every HTTP/1.1 request names its host; the parser also hands on a
      // request whose headers overran its limit with none at all.
      if (request.value("host").isEmpty()) return QHttpServerResponse(QHttpServerResponse::StatusCode::BadRequest);
      QHttpServerResponse r("text/html; charset=utf-8", page_);
      r.setHeader("Cache-Control", "no-store");
      r.setHeader("X-Content-Type-Options", "nosniff");
      // The browser will run only script and style written inside the page, and connect only to
      // the page's own origin. A page changed to load a separate script, style sheet or image
      // would have it refused unless this policy changes too.
      r.setHeader("Content-Security-Policy",
                  "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; connect-src 'self'");
      return r;
    });
    // Only reading: every other method on the page is refused.
    http_->route("/", Method::Post | Method::Put | Method::Delete | Method::Patch | Method::Head | Method::Options |
                         Method::Trace | Method::Connect | Method::Unknown,
                [] { return QHttpServerResponse(QHttpServerResponse::StatusCode::MethodNotAllowed); });
    // The feed: a WebSocket upgrade is taken over by the server only when
    // this writes nothing; a plain request for it has no page.
    http_->route(kFeedPath, Method::Get, [](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
      if (request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0 &&
          headerBytes(request) <= kMaxHeaderBytes)
        return;
      responder.write(QHttpServerResponder::StatusCode::NotFound);
    });
    QObject::connect(http_, &QAbstractHttpServer::newWebSocketConnection, this, [this] { accept(); });
    const QHostAddress address = options_.network ? QHostAddress(QHostAddress::Any) : QHostAddress(QHostAddress::LocalHost);
    // The page hears from the feed every few seconds, so it can tell a lost
    // feed from a quiet board.
    beat_ = new QTimer(this);
    // sockets() returns a copy, which the loop needs because send() may drop a viewer and so
    // change viewers_.
    QObject::connect(beat_, &QTimer::timeout, this, [this] {
      for (QWebSocket* s : sockets()) send(s, QStringLiteral("{\"type\":\"beat\"}"));
    });
    beat_->start(kBeatMs);
    // A requested port of 0 lets the system choose, so the returned number is the real one; a
    // returned 0 means failure.
    const quint16 port = http_->listen(address, options_.port);
    if (port == 0) why = "cannot listen on port " + std::to_string(options_.port) + " (in use, or not allowed)";
    return port;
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
    // Bytes handed to the socket and not yet reported as written.
    qint64 pending = 0;
  };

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
    // One signal may find several connections waiting, so the queue is emptied. release() takes
    // the socket from its unique_ptr; from there it is freed by deleteLater() or by the server's
    // destructor.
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
      viewers_.push_back({s, 0});
      owner_.viewers_.store(static_cast<int>(viewers_.size()));
      // Looks the viewer up again each time, as its place in the vector may have moved. The floor
      // at 0 keeps a larger report from making the count negative: 100 pending with 104 written
      // leaves 0.
      QObject::connect(s, &QWebSocket::bytesWritten, this, [this, s](qint64 n) {
        if (Viewer* v = find(s)) v->pending = std::max<qint64>(0, v->pending - n);
      });
      QObject::connect(s, &QWebSocket::disconnected, this, [this, s] { drop(s, false); });
      // The feed goes one way: a viewer that sends anything is dropped.
      QObject::connect(s, &QWebSocket::textMessageReceived, this, [this, s] { drop(s, true); });
      QObject::connect(s, &QWebSocket::binaryMessageReceived, this, [this, s] { drop(s, true); });
      // The font goes first, so the page has the cells before a board state. latest_ is empty
      // until the first broadcast; after that a new viewer gets the current state without waiting
      // for the next publish.
      send(s, font_);
      if (!latest_.isEmpty()) send(s, latest_);
    }
  }

  void send(QWebSocket* s, const QString& message) {
    Viewer* v = find(s);
    if (!v) return;
    // The bound is tested before sending, not after: a viewer at exactly 1048576 pending bytes,
    // the default bound, still gets this message, however long, and is dropped at the next one if
    // it has not caught up.
    if (v->pending > options_.maxPendingBytes) {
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
  QTimer* beat_ = nullptr;
  QByteArray page_;
  QString font_;
  QString latest_;
  // Starts equal to WebView's latestSeq_, so nothing goes out until something has been published.
  std::uint64_t sentSeq_ = 0;
  std::vector<Viewer> viewers_;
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
