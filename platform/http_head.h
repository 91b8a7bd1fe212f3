// The head of an HTTP/1.x request as the board's web server reads it, and
// what the server answers to it. Plain C++, no Qt: the server feeds it the
// bytes it receives and acts on the verdict; the fuzz target feeds it
// anything.
//
// The reader is strict and bounded. A line longer than the line limit, a
// head longer than the head limit or with too many fields ends reading at
// once (414 for the request line, 431 for the fields), before the rest has
// arrived; a line folded onto the next, a blank before a field's colon, a
// control byte in a line and anything but HTTP/1.0 or HTTP/1.1 end it too.
// It never keeps more than the head limit.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace k21::platform {

struct HttpLimits {
  std::size_t maxLine = 8 * 1024;
  std::size_t maxHead = 16 * 1024;
  std::size_t maxFields = 64;
};

struct HttpHead {
  std::string method;
  std::string target;
  int minorVersion = 1;  // HTTP/1.x
  // Names in lower case, values with the blanks around them trimmed, in order.
  std::vector<std::pair<std::string, std::string>> fields;

  // The first value of `name` (lower case); null when there is none.
  const std::string* field(std::string_view name) const;
  std::size_t count(std::string_view name) const;
};

class HttpHeadReader {
 public:
  enum class State { Reading, Done, Failed };

  explicit HttpHeadReader(HttpLimits limits = {}) : limits_(limits) {}

  // Takes bytes up to the end of the head (the blank line after the
  // fields) or up to the fault; returns how many it took. What follows the
  // head (a body, the next request) is left to the caller.
  std::size_t feed(std::string_view bytes);
  State state() const { return state_; }
  // Bytes of the head taken so far.
  std::size_t taken() const { return taken_; }
  // After Failed: the status to answer and why, in a few words.
  int status() const { return status_; }
  const std::string& why() const { return why_; }
  // After Done.
  const HttpHead& head() const { return head_; }
  // Ready for the next request on the same connection.
  void reset();

 private:
  bool line(std::string_view text);
  bool requestLine(std::string_view text);
  bool fieldLine(std::string_view text);
  bool fail(int status, std::string why);

  HttpLimits limits_;
  State state_ = State::Reading;
  std::string line_;
  bool sawRequestLine_ = false;
  std::size_t taken_ = 0;
  std::size_t blankLines_ = 0;
  int status_ = 0;
  std::string why_;
  HttpHead head_;
};

// What the server does with a request whose head was read.
struct HttpVerdict {
  enum class Kind { Page, Feed, Refuse };
  Kind kind = Kind::Refuse;
  int status = 0;    // Refuse: the status to answer
  std::string why;   // Refuse: for the answer's body
};

// The server answers GET / with the page and a WebSocket upgrade of GET
// /feed with the feed, and refuses the rest: a request that carries a body
// or frames it ambiguously (Transfer-Encoding, more than one Content-Length)
// 400, an HTTP/1.1 request without Host 400, another path 404, another
// method 405, a plain GET /feed 404, and a WebSocket upgrade from a page of
// another site 403.
HttpVerdict judge(const HttpHead& head);

// Whether the Origin a browser sent names the host and port the request's
// Host does: the page that opens the feed is the server's own. "null", a
// scheme other than http or https, and anything that is not a bare origin
// are refused.
bool sameOrigin(std::string_view origin, std::string_view host);

// The status line's reason phrase for the statuses the server answers.
const char* reasonPhrase(int status);

}  // namespace k21::platform
