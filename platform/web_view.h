// The board's web page: a small read-only web server for staff outside the
// booth. It serves one page (GET /, its files built into the program) and a
// live feed (a WebSocket at /feed) of the messages it is handed, and
// answers nothing else: other paths get 404, other methods 405, a request
// that carries a body or frames it ambiguously 400, an upgrade to the feed
// from a page of another site 403 (platform/http_head.h says what is read
// and how). No handler changes anything.
//
// Qt's HTTP server answers the page and upgrades the feed, but a request
// reaches it only through a gate: its listening socket is ours, and reads
// each connection's head (without taking it) up to the header limits (431,
// and the connection is closed before the rest has arrived) and within the
// head's time (a client that trickles its headers is cut off). Each
// connection carries one request. Connections at the gate are bounded in
// number.
//
// The server runs on a thread of its own, so a viewer never holds the
// program: publish() only hands the message over. Each message is sent, as
// the same bytes, to every viewer; a message that waits behind a newer one
// is skipped. A viewer whose unsent bytes pass the bound is dropped; a
// viewer that sends anything is dropped too (the feed goes one way).
#pragma once

#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/http_head.h"

class QThread;

namespace k21::platform {

class WebView {
 public:
  struct Options {
    // 0: any free port (read it back with port()).
    quint16 port = 0;
    // Every network interface; otherwise the loopback address only.
    bool network = false;
    // Bytes written to a viewer and not yet taken by the network.
    qint64 maxPendingBytes = 1 << 20;
    int maxViewers = 200;
    // The limits of a request's head, and the time it may take to arrive
    // (a connection that sends nothing is closed after it too).
    HttpLimits limits;
    int headTimeoutMs = 10000;
    // Connections at the gate (their request not yet read) at once: room
    // for every viewer coming back at the same moment (after the program
    // restarts, each page reconnects by itself), at most 16 KiB each.
    int maxConnections = 256;
  };

  WebView();
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  // Listening when it returns true; false with the reason otherwise.
  bool start(const Options& options, std::string& why);
  void stop();
  bool running() const { return port_ != 0; }
  quint16 port() const { return port_; }

  // The latest state, from any thread.
  void publish(const std::string& message);

  // Counters, from any thread.
  int viewers() const { return viewers_.load(); }
  std::uint64_t dropped() const { return dropped_.load(); }
  // Messages sent out (once each, whatever the number of viewers).
  std::uint64_t broadcasts() const { return broadcasts_.load(); }
  // Requests refused and connections cut (too large, too slow, malformed,
  // another site's page, too many at once).
  std::uint64_t refused() const { return refused_.load(); }
  // Bytes of the page, for tests.
  static std::string page();
  // The board's font as the page draws it: 256 cells of 11 rows.
  static std::string fontMessage();

 private:
  class Server;
  friend class Server;
  std::unique_ptr<QThread> thread_;
  std::atomic<Server*> server_{nullptr};  // lives on thread_
  quint16 port_ = 0;
  std::mutex mutex_;
  std::string latest_;
  std::uint64_t latestSeq_ = 0;
  std::atomic<int> viewers_{0};
  std::atomic<std::uint64_t> dropped_{0};
  std::atomic<std::uint64_t> broadcasts_{0};
  std::atomic<std::uint64_t> refused_{0};
};

}  // namespace k21::platform
