// The web server's reading of a request's head and what it answers, on
// their own: bytes in, the head or the refusal out, however the bytes are
// cut into pieces on their way.
#include "platform/http_head.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace k21::platform {
namespace {

using State = HttpHeadReader::State;

// Feeds `bytes` in pieces of `piece` bytes (0: all at once) until the
// reader stops; the bytes it took.
std::size_t feedInPieces(HttpHeadReader& r, const std::string& bytes, std::size_t piece) {
  // Returns the bytes the reader accepted, not the bytes offered, so a caller can see how far into
  // the stream it went before it finished or refused.
  std::size_t at = 0;
  while (at < bytes.size() && r.state() == State::Reading) {
    // The last piece is cut to what is left: 10 bytes in pieces of 4 go in as 4, 4 and 2.
    const std::size_t n = piece ? std::min(piece, bytes.size() - at) : bytes.size() - at;
    const std::size_t took = r.feed(std::string_view(bytes).substr(at, n));
    at += took;
    // A short take means the reader wants no more. Without this break, a reader that took nothing
    // and still said Reading would be offered the same bytes for ever.
    if (took < n) break;
  }
  return at;
}

struct ReadCase {
  const char* name;
  // A std::string and not a C string, because some rows hold a NUL that would otherwise end the
  // text early.
  std::string bytes;
  State state;
  int status;  // when Failed
};

TEST(HttpHeadReader, ReadsOrRefusesTheSameWayHoweverTheBytesArrive) {
  // A sound request line put before the header rows, so that a refusal there can come only from
  // the header under test.
  const std::string line = "GET / HTTP/1.1\r\n";
  // The limit of 8192 counts a line without its line end. "GET /" and " HTTP/1.1" are 14
  // characters, so 8192 - 14 letters make a line of exactly 8192, which is read, and one letter
  // more makes 8193 and gives 414. For a header, "X: " takes 3 of the 8192, and going over gives
  // 431 instead.
  const ReadCase cases[] = {
      {"a request", line + "Host: x\r\n\r\n", State::Done, 0},
      {"lines ended by LF alone", "GET / HTTP/1.1\nHost: x\n\n", State::Done, 0},
      {"blank lines before it", "\r\n\r\n" + line + "Host: x\r\n\r\n", State::Done, 0},
      {"too many blank lines before it", "\r\n\r\n\r\n\r\n\r\n" + line + "\r\n", State::Failed, 400},
      {"not finished", line + "Host: x\r\n", State::Reading, 0},
      {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", State::Done, 0},
      {"HTTP/2.0", "GET / HTTP/2.0\r\n\r\n", State::Failed, 505},
      {"HTTP/1.2", "GET / HTTP/1.2\r\n\r\n", State::Failed, 505},
      {"no version", "GET /\r\n\r\n", State::Failed, 400},
      {"a lower-case version", "GET / http/1.1\r\n\r\n", State::Failed, 400},
      {"two blanks in the request line", "GET  / HTTP/1.1\r\n\r\n", State::Failed, 400},
      {"a word after the version", "GET / HTTP/1.1 x\r\n\r\n", State::Failed, 400},
      {"a method that is no token", "GE\"T / HTTP/1.1\r\n\r\n", State::Failed, 400},
      {"a target that is no path", "GET * HTTP/1.1\r\n\r\n", State::Failed, 400},
      {"a tab in the target", "GET /a\tb HTTP/1.1\r\n\r\n", State::Failed, 400},
      {"a stray CR in a line", line + "X-A: a\rb\r\n\r\n", State::Failed, 400},
      {"a NUL", line + std::string("X-A: \0\r\n\r\n", 9), State::Failed, 400},
      {"DEL", line + "X-A: \x7f\r\n\r\n", State::Failed, 400},
      {"a tab in a value", line + "X-A: a\tb\r\n\r\n", State::Done, 0},
      {"bytes above ASCII in a value", line + "X-A: caf\xc3\xa9\r\n\r\n", State::Done, 0},
      {"a folded line", line + "X-A: a\r\n b\r\n\r\n", State::Failed, 400},
      {"no colon", line + "X-A\r\n\r\n", State::Failed, 400},
      {"a blank before the colon", line + "X-A : a\r\n\r\n", State::Failed, 400},
      {"an empty name", line + ": a\r\n\r\n", State::Failed, 400},
      {"a request line at its limit", "GET /" + std::string(8192 - 14, 'p') + " HTTP/1.1\r\n\r\n", State::Done, 0},
      {"a request line over its limit", "GET /" + std::string(8192 - 13, 'p') + " HTTP/1.1\r\n\r\n", State::Failed, 414},
      {"a header line at its limit", line + "X: " + std::string(8192 - 3, 'a') + "\r\n\r\n", State::Done, 0},
      {"a header line over its limit", line + "X: " + std::string(8192 - 2, 'a') + "\r\n\r\n", State::Failed, 431},
      {"a header line over its limit, never ended", line + "X: " + std::string(20000, 'a'), State::Failed, 431},
      // Whichever fault comes first in the stream is the one answered.
      {"a NUL early in an endless line", line + "X: a" + std::string(1, '\0') + std::string(20000, 'a'), State::Failed,
       400},
      {"a NUL after an overlong line's limit", line + "X: " + std::string(9000, 'a') + std::string(1, '\0'),
       State::Failed, 431},
      {"a request line over its limit with a NUL at its end", std::string(8193, 'G') + std::string(1, '\0'),
       State::Failed, 414},
  };
  for (const ReadCase& c : cases) {
    // Pieces of 1 part each CR from its LF, pieces of 3 let the cuts fall at shifting places
    // within lines, and 4096 splits just the long rows. 0 gives the whole text in one call, the
    // result the others must agree with.
    for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      // A new reader for each run, since one that has finished or failed would take nothing of the
      // next case.
      HttpHeadReader r;
      feedInPieces(r, c.bytes, piece);
      EXPECT_EQ(r.state(), c.state) << r.why();
      // The status is compared for refusals alone; the 0 in the other rows is a filler that is not
      // checked.
      if (c.state == State::Failed) {
        EXPECT_EQ(r.status(), c.status) << r.why();
        EXPECT_FALSE(r.why().empty());
      }
    }
  }
}

TEST(HttpHeadReader, KeepsNamesInLowerCaseAndValuesTrimmedInOrder) {
  HttpHeadReader r;
  // The blanks are uneven on purpose: two before and one after the host's value, and tabs on both
  // sides of "b". "X-Two" and "x-two" differ in case yet must count as one name.
  r.feed("GET /?room=1 HTTP/1.1\r\nHOST:  booth:8021 \r\nX-Two: a\r\nx-two:\tb\t\r\nEmpty:\r\n\r\n");
  ASSERT_EQ(r.state(), State::Done);
  const HttpHead& h = r.head();
  EXPECT_EQ(h.method, "GET");
  EXPECT_EQ(h.target, "/?room=1");
  EXPECT_EQ(h.minorVersion, 1);
  // An ASSERT, because the next line dereferences the pointer and a missing field is a null one.
  ASSERT_NE(h.field("host"), nullptr);
  EXPECT_EQ(*h.field("host"), "booth:8021");
  EXPECT_EQ(*h.field("x-two"), "a") << "the first of two";
  EXPECT_EQ(h.count("x-two"), 2u);
  // A field that is there without a value gives a pointer to an empty string, which callers can
  // tell from the null of a field that is absent.
  EXPECT_EQ(*h.field("empty"), "");
  EXPECT_EQ(h.field("HOST"), nullptr) << "names are asked in lower case";
}

TEST(HttpHeadReader, TakesTheHeadAndLeavesWhatFollowsForTheNextRequest) {
  const std::string first = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string second = "GET /feed HTTP/1.1\r\nHost: y\r\n\r\n";
  HttpHeadReader r;
  // Both requests arrive in one call, but the count returned ends at the first blank line: 16 + 9
  // + 2 = 27 bytes. The caller has to offer the rest again after reset().
  EXPECT_EQ(r.feed(first + second), first.size());
  ASSERT_EQ(r.state(), State::Done);
  EXPECT_EQ(r.taken(), first.size());
  EXPECT_EQ(r.feed("more"), 0u) << "nothing is taken once the head is read";
  r.reset();
  EXPECT_EQ(r.taken(), 0u);
  // The second request is fed from its own start, as a caller would do with the bytes the first
  // feed() left over.
  EXPECT_EQ(r.feed(second), second.size());
  ASSERT_EQ(r.state(), State::Done);
  EXPECT_EQ(r.head().target, "/feed");
  EXPECT_EQ(*r.head().field("host"), "y");
  EXPECT_EQ(r.head().count("host"), 1u) << "nothing is left of the first request";
}

TEST(HttpHeadReader, StopsAtTheHeadsLimitsBeforeTheRestArrives) {
  const std::string line = "GET / HTTP/1.1\r\n";
  // Many short lines: the head's total limit, then the number of lines.
  std::string big = line;
  // Twenty lines of a little over 1000 bytes come to about 20 kB, past the total of 16 kB, while
  // no single line comes near 8192 and 20 lines are far fewer than 65.
  for (int i = 0; i < 20; ++i) big += "X-" + std::to_string(i) + ": " + std::string(1000, 'a') + "\r\n";
  std::string numerous = line;
  // These 65 lines are under 600 bytes together, so nothing but their number can be what is
  // refused.
  for (int i = 0; i < 65; ++i) numerous += "X-" + std::to_string(i) + ": a\r\n";
  struct Case {
    const char* name;
    std::string bytes;
    // The most bytes the reader may have taken when it refuses. For the 65 lines this leaves out
    // the closing blank line, so the refusal must come with the last header line and not wait for
    // the end of the head. The endless line is allowed its limit plus one piece of 4096.
    std::size_t mostTaken;
  } cases[] = {
      {"16 kB of lines", big + "\r\n", 16 * 1024 + 4096},
      {"65 lines", numerous + "\r\n", numerous.size()},
      {"an endless line", line + "X: " + std::string(1 << 20, 'a'), 8 * 1024 + 4096 + line.size() + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpHeadReader r;
    // The piece size matches the 4096 of slack in the bounds above; with larger pieces those
    // bounds would no longer fit.
    const std::size_t taken = feedInPieces(r, c.bytes, 4096);
    ASSERT_EQ(r.state(), State::Failed);
    EXPECT_EQ(r.status(), 431);
    EXPECT_LE(taken, c.mostTaken) << "read on past the limit";
  }
  // Smaller limits are kept as well.
  HttpHeadReader small(HttpLimits{64, 128, 2});
  // The whole head is 16 + 3 * 6 + 2 = 36 bytes, below both 64 and 128, so it is the third header
  // line, one over the 2 allowed, that brings the 431.
  small.feed("GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n");
  EXPECT_EQ(small.state(), State::Failed);
  EXPECT_EQ(small.status(), 431);
}

// Gives a copy of the head, since the reader it came from ends with this function. The check is an
// EXPECT because gtest's ASSERT macros work only in functions that return void; a head that was
// not read shows as a failure here and the caller still goes on.
HttpHead headOf(const std::string& bytes) {
  HttpHeadReader r;
  r.feed(bytes);
  EXPECT_EQ(r.state(), State::Done) << bytes << r.why();
  return r.head();
}

// Each request must be well formed as a head, or headOf() reports it before judge() is asked. What
// is tested here is the meaning of a head that was read without fault.
TEST(HttpJudge, ThePageTheFeedAndEveryRefusal) {
  using Kind = HttpVerdict::Kind;
  // Ends with a line end, so a row needs to add just one more "\r\n" to close the head, or further
  // headers and then that.
  const std::string ws = "Upgrade: websocket\r\nConnection: Upgrade\r\n";
  // Several rows fix which refusal wins when more than one would fit. A POST to / with
  // Transfer-Encoding is 400 and not 405, so the body headers count before the method. A POST to
  // /settings is 404 and not 405, so an unknown path counts before the method too. A plain GET of
  // /feed without both upgrade headers is 404, as if the path did not exist.
  struct Case {
    std::string request;
    Kind kind;
    int status;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Page, 200},
      {"GET /?room=2 HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Page, 200},
      {"GET /#top HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Page, 200},
      {"GET / HTTP/1.0\r\n\r\n", Kind::Page, 200},
      {"GET / HTTP/1.1\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost: a\r\nHost: a\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n", Kind::Page, 200},
      {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 000\r\n\r\n", Kind::Page, 200},
      {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0, 0\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\nContent-Length: 0\r\n\r\n", Kind::Refuse, 400},
      {"GET / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: identity\r\n\r\n", Kind::Refuse, 400},
      {"POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n", Kind::Refuse, 400},
      {"POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\n", Kind::Refuse, 405},
      {"HEAD / HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 405},
      {"get / HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 405},
      {"BREW / HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 405},
      {"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 404},
      {"GET //feed HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 404},
      {"GET /feed/ HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 404},
      {"POST /settings HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 404},
      {"GET /feed HTTP/1.1\r\nHost: x\r\n\r\n", Kind::Refuse, 404},
      {"GET /feed HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n\r\n", Kind::Refuse, 404},
      {"GET /feed HTTP/1.1\r\nHost: x\r\n" + ws + "\r\n", Kind::Feed, 101},
      {"GET /feed?x=1 HTTP/1.1\r\nHost: x\r\nUpgrade: WebSocket\r\nConnection: keep-alive, Upgrade\r\n\r\n",
       Kind::Feed, 101},
      {"GET /feed HTTP/1.1\r\nHost: x:8021\r\n" + ws + "Origin: http://x:8021\r\n\r\n", Kind::Feed, 101},
      {"GET /feed HTTP/1.1\r\nHost: x:8021\r\n" + ws + "Origin: http://y:8021\r\n\r\n", Kind::Refuse, 403},
      {"GET /feed HTTP/1.1\r\nHost: x:8021\r\n" + ws + "Origin: null\r\n\r\n", Kind::Refuse, 403},
      {"GET /feed HTTP/1.0\r\n" + ws + "Origin: http://x\r\n\r\n", Kind::Refuse, 403},
      {"POST /feed HTTP/1.1\r\nHost: x\r\n" + ws + "\r\n", Kind::Refuse, 405},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const HttpVerdict v = judge(headOf(c.request));
    EXPECT_EQ(v.kind, c.kind);
    EXPECT_EQ(v.status, c.status);
    // A reason is given exactly when the request is refused: the page and the feed must leave it
    // empty.
    EXPECT_EQ(v.why.empty(), c.kind != Kind::Refuse);
  }
}

TEST(HttpSameOrigin, TheHostAndPortOfTheOriginAgainstTheHostHeader) {
  struct Case {
    const char* origin;
    const char* host;
    bool same;
  } cases[] = {
      {"http://booth:8021", "booth:8021", true},
      {"http://BOOTH:8021", "booth:8021", true},
      {"http://booth", "booth", true},
      {"http://booth:80", "booth", true},
      {"http://booth", "booth:80", true},
      {"https://booth", "booth", true},
      {"https://booth:443", "booth", true},
      {"http://192.168.1.20:8021", "192.168.1.20:8021", true},
      {"http://[::1]:8021", "[::1]:8021", true},
      {"http://[::1]:8021", "[::2]:8021", false},
      {"http://booth:8021", "booth:8022", false},
      {"http://booth", "booth:8021", false},
      {"https://booth", "booth:80", false},
      {"http://evil.example", "booth", false},
      {"http://booth.evil.example", "booth", false},
      {"http://evil.example/booth", "booth", false},
      {"http://booth:8021/", "booth:8021", false},
      {"http://user@booth:8021", "booth:8021", false},
      {"http://booth:", "booth", false},
      {"http://booth:99999", "booth:99999", false},
      {"http://booth:80a", "booth", false},
      {"http://", "", false},
      {"null", "booth", false},
      {"file://", "booth", false},
      {"ws://booth:8021", "booth:8021", false},
      {"HTTP://booth", "booth", false},
      {"", "booth", false},
      {"http://booth", "", false},
      {"http://booth", "booth/x", false},
  };
  // The arguments are not interchangeable: the origin carries the scheme and comes first, the bare
  // Host value second.
  for (const Case& c : cases) EXPECT_EQ(sameOrigin(c.origin, c.host), c.same) << c.origin << " against " << c.host;
}

}  // namespace
}  // namespace k21::platform
