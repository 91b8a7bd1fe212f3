// The board's web server in this process, on a free loopback port: what it
// answers, what viewers of the feed get, and what happens to a viewer that
// stalls or talks.
#include "platform/web_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "display/board_protocol.h"
#include "display/web_feed.h"
#include "tests/web/web_support.h"

namespace k21::web_test {
namespace {

using platform::WebView;

class WebViewTest : public testing::Test {
 protected:
  virtual WebView::Options options() {
    WebView::Options o;
    o.maxPendingBytes = 64 * 1024;
    return o;
  }

  void SetUp() override {
    ensureApp();
    const WebView::Options o = options();
    std::string why;
    ASSERT_TRUE(view.start(o, why)) << why;
    port = view.port();
    ASSERT_NE(port, 0);
  }

  // A feed as the program wires it: every message it builds goes to the server.
  std::unique_ptr<display::WebFeed> makeFeed(const std::string& room = "Screen 2") {
    // The callbacks hold `this`, so a feed must not outlive the fixture. Its clock is `nowMs`,
    // which moves only when a test moves it, and its time of day is fixed, so the expected
    // captions are exact.
    auto f = std::make_unique<display::WebFeed>(
        room, [this](const std::string& m) { view.publish(m); }, [this] { return nowMs; },
        [] { return std::string("20:15:00"); });
    return f;
  }

  // Runs `hostile` on a thread of its own while this thread goes on as the
  // relay does: one board change after another, each awaited at a viewer
  // that reads. `frames` counts the changes that reached it, so the
  // hostile side can wait for the feed to go on while it holds the server.
  // False when a change did not reach the viewer.
  bool whileTheFeedGoesOn(const std::function<void()>& hostile) {
    auto feed = makeFeed();
    Viewer good(port);
    if (!pumpUntil([&] { return !good.last("board").isEmpty(); }, 20000)) return false;
    std::atomic<bool> done{false};
    std::thread side([&] {
      hostile();
      done = true;
    });
    bool kept = true;
    for (int i = 0; !done; ++i) {
      feed->frameSent(display::textFrame(display::BoardOptions{}, "PACE " + std::to_string(i), 1, 1));
      const QString want = QString::fromStdString(feed->message());
      // A beat may follow the change.
      kept = pumpUntil(
          [&] {
            const auto& m = good.messages();
            return std::find(m.size() > 3 ? m.end() - 3 : m.begin(), m.end(), want) != m.end();
          },
          20000);
      if (!kept) break;
      frames = i + 1;
    }
    side.join();
    return kept && !good.closed();
  }

  // On the hostile side: waits until `n` more changes have reached the viewer.
  bool framesGoOut(int n) {
    const int from = frames.load();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (frames.load() < from + n) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }

  WebView view;
  int port = 0;
  std::int64_t nowMs = 0;
  std::atomic<int> frames{0};
};

struct Answer {
  const char* request;
  int status;
};

TEST_F(WebViewTest, AnswersThePageAndRefusesEverythingElse) {
  // The path counts before the method: POST / is 405 because the page exists, while POST /settings
  // is 404. A plain GET of /feed, without a WebSocket upgrade, is 404 too, and a query after /
  // still gives the page.
  const Answer cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /?room=1 HTTP/1.1\r\nHost: x\r\n\r\n", 200},
      {"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"GET /feed HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"GET /../etc/passwd HTTP/1.1\r\nHost: x\r\n\r\n", 404},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc", 405},
      {"PUT / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 405},
      {"DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
      {"POST /settings HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", 404},
  };
  for (const Answer& c : cases) {
    const std::string answer = rawHttp(port, c.request);
    EXPECT_EQ(statusOf(answer), c.status) << c.request << "\n" << answer.substr(0, 200);
  }
  const std::string page = rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_NE(page.find("text/html"), std::string::npos);
  EXPECT_NE(page.find("<canvas id=\"board\""), std::string::npos);
  // Finding the last 200 characters shows that the answer was not cut short. The page must have at
  // least 200, or the subtraction wraps round and substr throws.
  EXPECT_NE(page.find(WebView::page().substr(WebView::page().size() - 200)), std::string::npos)
      << "the whole page is served";
}

TEST_F(WebViewTest, HugeHeadersAndGarbageCostNothingAndThePageStillAnswers) {
  std::string many = "GET / HTTP/1.1\r\nHost: x\r\n";
  // Each filler line is 94 to 97 bytes, depending on the digits of `i`, so it is the number of
  // headers that is large here, not one of them.
  for (int i = 0; i < 2000; ++i) many += "X-Filler-" + std::to_string(i) + ": " + std::string(80, 'a') + "\r\n";
  const int status = statusOf(rawHttp(port, many + "\r\n", 5000));
  EXPECT_TRUE(status == 400 || status == 431) << "180 kB of headers: " << status;
  // HTTP/1.1 requires a Host header, so its absence alone must give 400.
  EXPECT_EQ(statusOf(rawHttp(port, "GET / HTTP/1.1\r\n\r\n")), 400) << "no host";
  // One endless header, and bytes that are no request at all: whatever the
  // answer, the server goes on serving.
  rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n", 5000);
  rawHttp(port, std::string(4096, '\x01'), 3000);
  // This is the check that the two unchecked requests above lead up to: an ordinary request must
  // still get the page.
  EXPECT_EQ(statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n")), 200);
}

TEST_F(WebViewTest, AViewerGetsTheFontAndTheRowsAfterEveryChange) {
  auto feed = makeFeed();
  Viewer v(port);
  // Both messages must arrive before any frame is sent, so a viewer that joins late does not wait
  // for the next change to have something to draw.
  ASSERT_TRUE(pumpUntil([&] { return !v.last("board").isEmpty() && !v.last("font").isEmpty(); }, 20000));
  EXPECT_EQ(v.last("font").value("cells").toArray().size(), 256);
  EXPECT_EQ(v.last("board").value("room").toString(), "Screen 2");

  feed->frameSent(display::textFrame(display::BoardOptions{}, "HELLO THERE", 2, 1));
  // Row 2 of the frame is index 1 of the array. Polling early is harmless, since an index or key
  // that is missing gives an empty string in Qt's JSON classes.
  ASSERT_TRUE(pumpUntil([&] { return v.last("board").value("text").toArray().at(1).toString().contains("HELLO"); },
                        20000));
  const QJsonObject board = v.last("board");
  EXPECT_EQ(board.value("text").toArray().at(1).toString().trimmed(), "HELLO THERE");
  EXPECT_EQ(board.value("text").toArray().at(0).toString(), "");
  EXPECT_EQ(board.value("lastCaption").toString(), "20:15:00");
  // The face row as the board holds it: the text sent reversed.
  EXPECT_TRUE(board.value("rows").toArray().at(1).toString().contains(QString::fromLatin1(QByteArray("EREHT OLLEH").toHex())))
      << board.value("rows").toArray().at(1).toString().toStdString();
  EXPECT_EQ(v.messages().back().toStdString(), feed->message()) << "the same bytes the feed built";

  display::WebStatus s;
  s.linkOpen = true;
  s.bytesIn = 500;
  s.filter = "Line-21 (Serial)";
  // The first sample gives the starting count. The second comes 1000 ms later on the test's clock
  // with 740 bytes, so the last minute holds 740 - 500 = 240.
  feed->sample(s);
  nowMs += 1000;
  s.bytesIn = 740;
  feed->sample(s);
  ASSERT_TRUE(pumpUntil([&] { return v.last("board").value("bytesLastMinute").toInt() == 240; }, 20000));
  EXPECT_TRUE(v.last("board").value("link").toBool());
  EXPECT_EQ(v.last("board").value("filter").toString(), "Line-21 (Serial)");
}

TEST_F(WebViewTest, FiftyViewersGetTheSameMessageBuiltOnce) {
  auto feed = makeFeed();
  std::vector<std::unique_ptr<Viewer>> viewers;
  for (int i = 0; i < 50; ++i) viewers.push_back(std::make_unique<Viewer>(port));
  // The wait needs both sides: every client has its board, and the server counts all 50. Otherwise
  // the counters read next could still move because of a late joiner.
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (auto& v : viewers)
          if (v->last("board").isEmpty()) return false;
        return view.viewers() == 50;
      },
      30000))
      << view.viewers() << " viewers";

  // Taken after everyone has joined, so the differences checked below come from the one frame
  // alone.
  const std::uint64_t builds = feed->builds(), broadcasts = view.broadcasts();
  feed->frameSent(display::textFrame(display::BoardOptions{}, "FIFTY AT ONCE", 3, 1));
  EXPECT_EQ(feed->builds(), builds + 1) << "one build for all viewers";
  ASSERT_TRUE(pumpUntil(
      [&] {
        for (auto& v : viewers)
          if (!v->last("board").value("text").toArray().at(2).toString().contains("FIFTY")) return false;
        return true;
      },
      30000));
  // Equal messages collapse in the set, so a size of 1 means that all 50 viewers ended on
  // identical bytes. back() is valid because the waits above proved that each viewer has a
  // message.
  std::set<QString> distinct;
  for (auto& v : viewers) distinct.insert(v->messages().back());
  EXPECT_EQ(distinct.size(), 1u);
  EXPECT_EQ(distinct.begin()->toStdString(), feed->message());
  EXPECT_EQ(view.broadcasts(), broadcasts + 1) << "sent once, to all";
  EXPECT_EQ(view.dropped(), 0u);
}

TEST_F(WebViewTest, AStalledViewerIsDroppedAndTheOthersKeepUp) {
  // Big messages fill the stalled viewer's buffers sooner.
  auto feed = makeFeed(std::string(16 * 1024, 'R'));
  StalledViewer stalled(port);
  ASSERT_TRUE(stalled.upgraded());
  Viewer good(port);
  ASSERT_TRUE(pumpUntil([&] { return view.viewers() == 2 && !good.last("board").isEmpty(); }, 20000));

  std::uint64_t lastSent = view.broadcasts();
  bool dropped = false;
  // The loop ends at the first drop; 4000 is only a bound, so that a server that never drops fails
  // the test instead of hanging it. The changing number makes each frame's board differ from the
  // one before.
  for (int i = 0; i < 4000 && !dropped; ++i) {
    feed->frameSent(display::textFrame(display::BoardOptions{}, "LINE " + std::to_string(i), 1, 1));
    // Each one sent before the next (none is skipped for a newer one).
    pumpUntil([&] { return view.broadcasts() > lastSent; }, 20000);
    lastSent = view.broadcasts();
    dropped = view.dropped() >= 1;
  }
  ASSERT_TRUE(dropped) << "the stalled viewer was never dropped";
  // The count falls from 2 to 1, so the reading viewer was not dropped along with the stalled one.
  EXPECT_TRUE(pumpUntil([&] { return view.viewers() == 1; }, 20000));
  EXPECT_TRUE(pumpUntil([&] { return stalled.cut(); }, 20000)) << "its connection is closed";
  // The viewer that reads has every message up to the last one.
  ASSERT_TRUE(pumpUntil([&] { return good.messages().back().toStdString() == feed->message(); }, 30000));
  EXPECT_FALSE(good.closed());
}

TEST_F(WebViewTest, AViewerThatTalksOrAFeedElsewhereIsClosed) {
  Viewer elsewhere(port, "/other");
  EXPECT_TRUE(pumpUntil([&] { return elsewhere.closed(); }, 20000));
  // The wrong path is refused before anything of the feed is sent to it.
  EXPECT_TRUE(elsewhere.messages().empty());

  Viewer talker(port);
  ASSERT_TRUE(pumpUntil([&] { return !talker.last("font").isEmpty(); }, 20000));
  talker.socket().sendTextMessage(QStringLiteral("{\"type\":\"erase\"}"));
  EXPECT_TRUE(pumpUntil([&] { return talker.closed(); }, 20000));
  // Only the talker counts as dropped; the client on the other path was closed without being
  // counted.
  EXPECT_EQ(view.dropped(), 1u);
  EXPECT_EQ(view.viewers(), 0);
}

struct RawCase {
  const char* name;
  std::string request;
  std::vector<int> statuses;  // the answers, in order
  bool closed;                // the server ends the connection after them
};

std::string many(int lines, int width) {
  std::string s;
  for (int i = 0; i < lines; ++i) s += "X-Filler-" + std::to_string(i) + ": " + std::string(static_cast<std::size_t>(width), 'a') + "\r\n";
  return s;
}

// Requests no browser sends, each on a connection of its own while board
// changes keep going out to a viewer: what each is answered, and whether
// the connection is closed after it.
TEST_F(WebViewTest, BadRequestsAreAnsweredAndClosedWhileTheFeedGoesOn) {
  const std::string get = "GET / HTTP/1.1\r\nHost: x\r\n";
  const RawCase cases[] = {
      {"a page, then closed", get + "\r\n", {200}, true},
      {"a page, asked to close", get + "Connection: close\r\n\r\n", {200}, true},
      {"HTTP/1.0 closes", "GET / HTTP/1.0\r\n\r\n", {200}, true},
      {"one header of 200 kB", get + "X-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n", {431}, true},
      {"one header just over the line limit", get + "X-Big: " + std::string(8 * 1024, 'a') + "\r\n\r\n", {431}, true},
      {"a header just under it", get + "X-Big: " + std::string(8 * 1024 - 8, 'a') + "\r\n\r\n", {200}, true},
      {"180 kB of short headers", get + many(2000, 80) + "\r\n", {431}, true},
      {"20 kB of headers in all, each line short enough", get + many(20, 1000) + "\r\n", {431}, true},
      {"65 header lines", get + many(64, 4) + "\r\n", {431}, true},
      {"64 header lines", "GET / HTTP/1.1\r\n" + many(63, 4) + "Host: x\r\n\r\n", {200}, true},
      {"a request line of 10 kB", "GET /" + std::string(10 * 1024, 'p') + " HTTP/1.1\r\nHost: x\r\n\r\n", {414}, true},
      {"an unknown method", "BREW / HTTP/1.1\r\nHost: x\r\n\r\n", {405}, true},
      {"a method that is no token", "G(T / HTTP/1.1\r\nHost: x\r\n\r\n", {400}, true},
      {"HTTP/2 in plain text", "GET / HTTP/2.0\r\nHost: x\r\n\r\n", {505}, true},
      {"not a path", "GET http://x/ HTTP/1.1\r\nHost: x\r\n\r\n", {400}, true},
      {"two Content-Length",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 30\r\n\r\nabc", {400}, true},
      {"Transfer-Encoding on a GET", get + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", {400}, true},
      {"a body on a GET", get + "Content-Length: 5\r\n\r\nhello", {400}, true},
      {"a request hidden in a GET's body",
       get + "Content-Length: 34\r\n\r\nGET /feed HTTP/1.1\r\nHost: x\r\n\r\n", {400}, true},
      {"a blank before the colon", get + "Content-Length : 5\r\n\r\nhello", {400}, true},
      {"a folded header line", get + "X-A: 1\r\n X-B: 2\r\n\r\n", {400}, true},
      {"two Hosts", "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", {400}, true},
      {"a NUL in a header", get + std::string("X-A: a\0b\r\n\r\n", 11), {400}, true},
      {"bytes that are no request", std::string(4096, '\x01'), {400}, true},
      // One request a connection: what follows it is not read.
      {"two pages back to back", get + "\r\n" + get + "\r\n", {200}, true},
      {"a page, then a request the gate would refuse", get + "\r\n" + "GET /x HTTP/1.1\r\nHost: x\r\n\r\n",
       {200}, true},
      {"a page, then 200 kB of header", get + "\r\n" + get + "X-Big: " + std::string(200 * 1024, 'a') + "\r\n\r\n",
       {200}, true},
  };
  struct Seen {
    std::vector<int> statuses;
    bool closed = false;
    bool feedWentOn = false;
  };
  std::vector<Seen> seen(std::size(cases));
  const std::uint64_t refusedBefore = view.refused();
  ASSERT_TRUE(whileTheFeedGoesOn([&] {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const RawCase& c = cases[i];
      RawClient client(port);
      client.send(c.request);
      // The request sits in the server, answered or not: the feed goes on.
      seen[i].feedWentOn = framesGoOut(2);
      client.read([&](const std::string& in) { return statusesOf(in).size() >= c.statuses.size(); }, 20000);
      // Kept open: quiet a while; closed: it ends by itself.
      seen[i].closed = client.waitClosed(c.closed ? 20000 : 700);
      seen[i].statuses = statusesOf(client.received());
    }
  })) << "a board change did not reach the viewer that reads";
  std::uint64_t refusals = 0;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(seen[i].statuses, cases[i].statuses);
    EXPECT_EQ(seen[i].closed, cases[i].closed);
    EXPECT_TRUE(seen[i].feedWentOn);
    for (int s : cases[i].statuses) refusals += s != 200;
  }
  EXPECT_EQ(view.refused() - refusedBefore, refusals);
  EXPECT_EQ(view.dropped(), 0u);
  EXPECT_EQ(statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n")), 200);
}

// The upgrade to the feed as browsers and other clients send it: a page of
// another site must not read the board through a viewer's browser.
TEST_F(WebViewTest, TheFeedOpensForTheBoardsOwnPageOnly) {
  const std::string self = "127.0.0.1:" + std::to_string(port);
  struct Case {
    const char* name;
    std::string host;
    std::string extra;
    int status;
  } cases[] = {
      {"no Origin (no browser)", self, "", 101},
      {"the page's own origin", self, "Origin: http://" + self + "\r\n", 101},
      {"the page's own origin over a proxy's https", "booth.example", "Origin: https://booth.example\r\n", 101},
      {"the host named in capitals", "Booth:8021", "Origin: http://booth:8021\r\n", 101},
      {"another site", self, "Origin: http://evil.example\r\n", 403},
      {"another site on the same port", self, "Origin: http://evil.example:" + std::to_string(port) + "\r\n", 403},
      {"the same host, another port", self, "Origin: http://127.0.0.1:" + std::to_string(port + 1) + "\r\n", 403},
      {"another name of the same machine", self, "Origin: http://localhost:" + std::to_string(port) + "\r\n", 403},
      {"an opaque origin", self, "Origin: null\r\n", 403},
      {"a file", self, "Origin: file://\r\n", 403},
      {"two Origins", self, "Origin: http://" + self + "\r\nOrigin: http://evil.example\r\n", 403},
      {"an origin with a path", self, "Origin: http://" + self + "/x\r\n", 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The last case's viewer has gone.
    ASSERT_TRUE(pumpUntil([&] { return view.viewers() == 0; }, 20000));
    const int before = 0;
    const std::uint64_t refusedBefore = view.refused();
    RawClient client(port);
    EXPECT_EQ(client.upgrade(c.host, c.extra), c.status) << client.received().substr(0, 200);
    if (c.status == 101) {
      EXPECT_TRUE(pumpUntil([&] { return view.viewers() == before + 1; }, 20000));
      // It gets the font at once: a viewer like any other.
      EXPECT_NE(client.read([](const std::string& in) { return in.find("\"font\"") != std::string::npos; }, 20000)
                    .find("\"font\""),
                std::string::npos);
    } else {
      EXPECT_TRUE(client.waitClosed(20000));
      EXPECT_EQ(view.refused(), refusedBefore + 1);
      EXPECT_EQ(view.viewers(), before);
    }
  }
}

TEST_F(WebViewTest, AViewerThatFloodsFramesIsDroppedWhileTheFeedGoesOn) {
  struct Case {
    const char* name;
    std::string frame;
    bool repeated;  // sent again and again, never reading, until cut
    bool counted;   // among the viewers dropped (not closed by the WebSocket for a fault)
  } cases[] = {
      {"pings, one after another", clientFrame(9, std::string(125, 'p')), true, true},
      {"empty text frames, one after another", clientFrame(1, ""), true, true},
      {"text", clientFrame(1, "{\"type\":\"erase\"}"), false, true},
      {"one frame over the frame limit", clientFrame(2, std::string(60000, 'b')), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(pumpUntil([&] { return view.viewers() == 0; }, 20000));
    const std::uint64_t droppedBefore = view.dropped();
    RawClient flooder(port, 1024);
    ASSERT_EQ(flooder.upgrade("x", ""), 101);
    ASSERT_TRUE(pumpUntil([&] { return view.viewers() == 1; }, 20000));
    int sent = 0;
    bool cut = false;
    ASSERT_TRUE(whileTheFeedGoesOn([&] {
      // Nothing is read until the server has let go of the flooder (only
      // the viewer of the feed's pace is left).
      auto gone = [&] { return view.viewers() <= 1 && frames.load() > 0; };
      do {
        if (!flooder.send(c.frame)) break;
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      } while (c.repeated && sent < 5000 && !gone());
      for (int i = 0; i < 30000 && !gone(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      framesGoOut(2);
      cut = flooder.waitClosed(20000);
    }));
    EXPECT_TRUE(cut);
    EXPECT_LT(sent, 5000) << "never dropped";
    EXPECT_EQ(view.dropped(), droppedBefore + (c.counted ? 1 : 0));
  }
}

// The same server with a short time for a head and few connections at once.
class WebViewTimedTest : public WebViewTest {
 protected:
  WebView::Options options() override {
    WebView::Options o = WebViewTest::options();
    o.headTimeoutMs = 1500;
    o.maxConnections = 8;
    return o;
  }
};

TEST_F(WebViewTimedTest, HeadersTrickledForeverAreCutOffAndTheFeedGoesOn) {
  std::size_t trickled = 0;
  bool cut = false;
  std::string answer;
  ASSERT_TRUE(whileTheFeedGoesOn([&] {
    RawClient loris(port);
    loris.send("GET / HTTP/1.1\r\nHost: x\r\nX-Slow: ");
    // A byte now and then, at least 50 ms apart: 600 of them would take half
    // a minute, twenty times the head's time.
    while (trickled < 600 && loris.send("a")) {
      ++trickled;
      framesGoOut(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      loris.read([](const std::string&) { return false; }, 1);
      if (loris.closed()) break;
    }
    cut = loris.waitClosed(20000);
    answer = loris.received();
  }));
  EXPECT_TRUE(cut);
  EXPECT_LT(trickled, 600u) << "still reading after half a minute";
  EXPECT_EQ(statusOf(answer), 408) << answer;
}

TEST_F(WebViewTimedTest, IdleConnectionsAreClosedAndTheirNumberIsBounded) {
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(std::make_unique<RawClient>(port));
  // The server has taken them all before the one over the bound comes.
  ASSERT_TRUE(idle.back()->send("G"));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  RawClient over(port);
  over.send("GET / HTTP/1.1\r\nHost: x\r\n\r\n");
  EXPECT_TRUE(over.waitClosed(20000));
  EXPECT_EQ(statusOf(over.received()), 503) << over.received();
  // Each idle one is closed after the head's time: silently when it sent
  // nothing, with 408 when it had begun a request.
  for (std::size_t i = 0; i < idle.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(idle[i]->waitClosed(30000));
    EXPECT_EQ(statusOf(idle[i]->received()), i + 1 == idle.size() ? 408 : 0) << idle[i]->received();
  }
  EXPECT_EQ(statusOf(rawHttp(port, "GET / HTTP/1.1\r\nHost: x\r\n\r\n")), 200);
}

TEST(WebViewListen, APortInUseIsToldAndTheLoopbackIsTheDefault) {
  ensureApp();
  WebView first, second;
  std::string why;
  ASSERT_TRUE(first.start({}, why)) << why;
  WebView::Options o;
  // The first server's actual port is asked for again while that server still listens, so the
  // second start has to fail.
  o.port = first.port();
  EXPECT_FALSE(second.start(o, why));
  // The reason must name the port, so that a user can tell which setting clashes.
  EXPECT_NE(why.find(std::to_string(first.port())), std::string::npos) << why;
  EXPECT_FALSE(second.running());
}

}  // namespace
}  // namespace k21::web_test
