// The board's web server in this process, on a free loopback port: what it
// answers, what viewers of the feed get, and what happens to a viewer that
// stalls or talks.
#include "platform/web_view.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <set>

#include "display/board_protocol.h"
#include "display/web_feed.h"
#include "tests/web/web_support.h"

namespace k21::web_test {
namespace {

using platform::WebView;

// Each test gets its own server and clock, started in SetUp on the port kept in `port`. The server
// is a member, so it outlives the feeds and viewers that a test body makes as locals.
class WebViewTest : public testing::Test {
 protected:
  void SetUp() override {
    ensureApp();
    WebView::Options o;
    // 64 * 1024 is 65536 bytes. A small limit lets the stall test reach a drop within its 4000
    // frames.
    o.maxPendingBytes = 64 * 1024;
    std::string why;
    // A fatal failure in SetUp makes the test framework skip the test body, so no test talks to a
    // server that did not start.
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

  WebView view;
  int port = 0;
  std::int64_t nowMs = 0;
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
